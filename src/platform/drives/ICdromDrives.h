#pragma once

#include <string>
#include <vector>

// The machine's CD-ROM drives, for the player's eject button: list them and open their doors. CCdromDrives
// is the real one; a test of the player gives a fake (there are no drives where tests run).
//
// Not thread-safe: one thread uses an instance at a time. No call throws; failures are silent.
class ICdromDrives
{
  public:
    virtual ~ICdromDrives() = default;

    // Device names of the CD-ROM drives ("sr0", ...); empty when there are none or they cannot be listed.
    // Blocking: reads a small kernel file.
    virtual std::vector<std::string> ListDrives() = 0;
    // Opens the door of the drive with that name (as ListDrives gives it). Returns 0, or an errno value that
    // the caller may ignore. Blocking: the drive may take a moment to answer.
    virtual int OpenDoor(const std::string &drive) = 0;
};
