#pragma once

// The file dialogs the player shows, as an interface: the real one shows Qt
// file dialogs (QtFileDialogs.h); tests pass a stand-in. No widget type is
// named here, so code without widgets can hold one.

#include <optional>
#include <string>
#include <vector>

// How one file dialog looks and behaves. Texts are UTF-8 display texts.
struct FileDialogRequest {
    std::string title;           // window title
    std::string fileTypeName;    // the file type offered, e.g. "MP3 files (*.mp3)"; several are
                                 // separated by ";;", the first chosen at the start
    std::string pattern;         // its pattern, e.g. "*.mp3"
    std::string initialName;     // preset file name; a pattern like "*.mp3" presets nothing
    std::string defaultSuffix;   // added to a typed name that has no suffix, without the dot
    bool overwritePrompt = true; // a save dialog asks before replacing an existing file
};

// Modal file dialogs. Each call runs a nested event loop on the window thread
// and returns when the user has closed the dialog, so timers keep running
// meanwhile. Paths come back as the system's bytes, absolute, unchanged.
class IFileDialogs
{
  public:
    virtual ~IFileDialogs() = default;

    // An open dialog in which the user may choose several files. The chosen
    // paths in the dialog's order; empty when cancelled.
    virtual std::vector<std::string> ChooseOpenFiles(const FileDialogRequest &request) = 0;
    // An open dialog for one file, which need not exist. Nothing when cancelled.
    virtual std::optional<std::string> ChooseOpenFile(const FileDialogRequest &request) = 0;
    // A save dialog for one file. Nothing when cancelled.
    virtual std::optional<std::string> ChooseSaveFile(const FileDialogRequest &request) = 0;
    // An open dialog for one existing folder (the request's file type and
    // suffix do not apply). Nothing when cancelled; a stand-in that offers
    // no folders answers nothing.
    virtual std::optional<std::string> ChooseFolder(const FileDialogRequest &request)
    {
        (void)request;
        return std::nullopt;
    }
};
