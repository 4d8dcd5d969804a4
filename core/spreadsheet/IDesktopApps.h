#pragma once
// The seam to the desktop: which application opens a file type, opening a document in it, and
// the save-file dialog. The default speaks to the XDG desktop through xdg-mime and xdg-open and
// shows no dialog; the Qt application installs its own, tests a scripted fake.

#include <string>

namespace orva {

struct TSaveFileRequest {
  std::string DefaultExt;  // "*.csv"
  std::string Filter;      // "CSV (*.csv)|*.csv|All files | *.*"
  int FilterIndex = 1;     // 1-based
  std::string InitialDir;  // empty: the folder of the last confirmed dialog
  std::string Title;       // empty: the dialog's own
  // False where the caller asks itself about the name it will write (it may add an extension):
  // the dialog then does not ask as well.
  bool ConfirmOverwrite = true;
};

class IDesktopApps {
 public:
  virtual ~IDesktopApps() = default;
  // The command of the application that opens files with EXTENSION (with its dot); "" for none.
  virtual std::string AssociatedCommand(const std::string& extension) = 0;
  // Opens the file in its application; raises EOrvaError when that fails.
  virtual void OpenDocument(const std::string& fileName) = 0;
  // Shows a save dialog (by default the installed file dialogs, core/IFileDialogs.h, with FileName
  // preselected); False when it was cancelled.
  virtual bool PromptSaveFileName(const TSaveFileRequest& request, std::string& fileName) = 0;
};

// The installed implementation (never null).
IDesktopApps& DesktopApps();
// Installs APPS (not owned); nullptr restores the default. Returns the previous one.
IDesktopApps* SetDesktopApps(IDesktopApps* apps);

// The MIME type of a file extension known to the exporters ("" when not known).
std::string MimeTypeOfExtension(const std::string& extension);
// The program of a command line: a command beginning with a double quote is cut to the text up
// to the next quote; any other command is returned as it stands.
std::string ProgramOfCommand(const std::string& command);
// The Exec command of the [Desktop Entry] group of desktop-file text ("" when there is none).
std::string ExecOfDesktopEntry(const std::string& desktopFileText);

}  // namespace orva
