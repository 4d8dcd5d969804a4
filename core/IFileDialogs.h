#pragma once
// The seam through which code below ui/ asks the user for a file or folder. The Qt application
// installs its implementation at start-up; without one every dialog is cancelled. Tests install a
// scripted fake (tests/core/FakeFileDialogs.h). The process's current folder is never changed:
// the folder of the last confirmed choice is remembered here and offered to the next dialog that
// names no folder of its own.

#include <string>
#include <vector>

namespace orva {

// What a dialog shows. Filter uses the "caption|patterns|caption|patterns" form ("Newick
// Files|*.nwk;*.tre|All Files|*.*"); empty shows every file.
struct TFileDialogRequest {
  std::string Title;
  std::string DefaultExt;  // added to a typed name without extension ("NWK" or ".nwk")
  std::string FileName;    // preselected name
  std::string InitialDir;  // empty: the remembered folder
  std::string Filter;
  int HelpContext = 0;
  bool ConfirmOverwrite = true;  // a save dialog asks before a file is replaced
};

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // Each returns true with Chosen set when the user confirmed; Request.InitialDir is already
  // resolved when these are called.
  virtual bool OpenFile(const TFileDialogRequest& request, std::string& chosen) = 0;
  virtual bool SaveFile(const TFileDialogRequest& request, std::string& chosen) = 0;
  virtual bool ChooseFolder(const TFileDialogRequest& request, std::string& chosen) = 0;
};

// The installed implementation (never null: without one every dialog is cancelled).
IFileDialogs& FileDialogs();
// Installs dialogs (not owned); nullptr restores the cancelling default. Returns the previous one.
IFileDialogs* SetFileDialogs(IFileDialogs* dialogs);

// The dialogs through the installed implementation. An empty InitialDir becomes the remembered
// folder; a confirmed choice becomes the remembered folder (a file's own folder).
bool PromptOpenFile(TFileDialogRequest request, std::string& chosen);
bool PromptSaveFile(TFileDialogRequest request, std::string& chosen);
bool PromptFolder(TFileDialogRequest request, std::string& chosen);

// The folder remembered from the last confirmed dialog (empty before any).
std::string LastDialogFolder();
// Remembers Path's folder (Path itself when it is a folder) for the next dialog.
void RememberDialogFolder(const std::string& path);

// The designed "caption|patterns|..." filter as display filters "caption (pattern pattern)", one
// per entry; the one conversion used by every dialog.
std::vector<std::string> DialogFilters(const std::string& designFilter);

}  // namespace orva
