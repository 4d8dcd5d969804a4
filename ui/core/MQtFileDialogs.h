#pragma once
// The Qt file and folder dialogs behind core/IFileDialogs.h (non-native, so that they look and
// behave alike everywhere and tests can drive them). Installed by its constructor and uninstalled
// by its destructor.

#include <QStringList>
#include <string>

#include "core/IFileDialogs.h"

class QWidget;

namespace orva {

class TQtFileDialogs : public IFileDialogs {
 public:
  TQtFileDialogs();
  ~TQtFileDialogs() override;
  TQtFileDialogs(const TQtFileDialogs&) = delete;
  TQtFileDialogs& operator=(const TQtFileDialogs&) = delete;

  bool OpenFile(const TFileDialogRequest& request, std::string& chosen) override;
  bool SaveFile(const TFileDialogRequest& request, std::string& chosen) override;
  bool ChooseFolder(const TFileDialogRequest& request, std::string& chosen) override;

 private:
  IFileDialogs* FPrevious = nullptr;
};

// The designed "caption|patterns|..." filter as the dialog's name filters.
QStringList QtNameFilters(const std::string& designFilter);

// Runs one open or save dialog with Parent as its owner (nullptr: the active window).
bool RunQtFileDialog(QWidget* parent, const TFileDialogRequest& request, bool save, std::string& chosen);

}  // namespace orva
