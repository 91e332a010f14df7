#pragma once
// Fixtures too large to keep in the tree, made once per test program by one
// of the scripts in tests/fixtures/ into a scratch folder of their own.

#include "support/ScratchDir.h"

#include <cstdlib>
#include <string>

class CMadeFixtures
{
  public:
    // script: the script's path; it is given the folder to make the files in.
    CMadeFixtures(const std::string &script, const std::string &scratchPrefix) : m_dir(scratchPrefix)
    {
        const std::string command = script + " " + m_dir.Path() + " >/dev/null 2>&1";
        m_made = std::system(command.c_str()) == 0;
    }
    bool Made() const { return m_made; }
    std::string Path(const std::string &name) const { return m_dir.Path(name); }

  private:
    ScratchDir m_dir;
    bool m_made = false;
};
