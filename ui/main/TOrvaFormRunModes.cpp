// Run modes and action availability, recent files and preference items of the main window.

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <exception>

#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MPrivateFolder.h"
#include "core/OrvaConsts.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/main/MActionStates.h"
#include "ui/main/TOrvaForm.h"

namespace orva {
namespace {

// Moves the main window between analysis and prototyping, and keeps its recent files and
// preferences menus in step with the lists behind them. SetRunMode settles active data first, then
// sets IsPrototyper and, for prototyping, has LoadPrototypeData apply a row of the table below.
// UpdateActionStates, ApplyRunModeImages and ApplyRunModeToControls read that flag, so it must be
// final before they run. The menu entries carry their own link back: a recent file's action holds
// its path, a preference's action is found by its position.
constexpr const char* kRecentFilesItem = "DataRecentlyUsedFilesSessionsItem";

// What LoadPrototypeData applies for one answer of AskPrototypeDataType.
struct TPrototypeKind {
  const char* File;  // private relative name; null: no file
  TSnTokenCode DataType;
  int Coding;        // 0 false, 1 true, -1 unchanged
  const char* Status;
};

// The answer of AskPrototypeDataType is the index here, so the row order must match that question.
// Answer 1, for example, opens cnuc.orv, sets snNucleotide and turns the coding flag on; answer 4
// opens no file and sets only the type and the status text.
const TPrototypeKind kPrototypeKinds[] = {
    {"Private\\prototyper\\nuc.orv", snNucleotide, 0, "Nucleotide (Non-coding) data specified"},
    {"Private\\prototyper\\cnuc.orv", snNucleotide, 1, "Nucleotide (coding) data specified"},
    {"Private\\prototyper\\prot.orv", snProtein, -1, "Protein (amino acid) data specified"},
    {"Private\\prototyper\\dist.orv", snDistance, -1, "Distance matrix (ORVA format) specified"},
    {nullptr, snTree, -1, "Newick Tree (with branch lengths) specified"},
};

}  // namespace

// Mode 0 is analysis, 1 is prototyping. The early returns leave the mode, the pictures and
// FRequestedRunMode as they were.
void TOrvaForm::SetRunMode(int mode) {
  IMainWindowHost& host = MainWindowHost();
  // Asked whenever real data is active, so that data never leaves through the prototype path
  // (which skips the session question), also after a cancelled data-type question.
  if (mode == 1 && !IsPrototyper.load() && host.HasActiveData()) {
    if (MessageDlg("Switching to prototyper mode will require that the active data file be closed. Close the "
                   "current active data file?",
                   mtConfirmation, {mbYes, mbCancel}) != mrYes)
      return;
    Action("CloseDataAction")->trigger();
    // The close action has run by the time trigger() returns, so this asks for its result.
    if (host.HasActiveData()) return;  // the user kept the data after all
  }
  FRequestedRunMode = mode;
  // Shared by the switch to analysis and by a cancelled data-type question, which must leave the
  // same picture.
  auto analysePictures = [this] {
    AnalyzeBtn->SetPictures(Images.RunModeImages.Pixmap(2), Images.RunModeImages.Pixmap(1));
    PrototypeBtn->SetPictures(Images.RunModeImages.Pixmap(3), Images.RunModeImages.Pixmap(4));
    MenuEntry(kRecentFilesItem)->setVisible(true);
  };
  if (mode == 0) {
    // Closed while IsPrototyper is still true, so that prototype data leaves by the prototype
    // path; clearing the flag first would make it look like real data.
    if (IsPrototyper.load() && host.HasActiveData()) Action("CloseDataAction")->trigger();
    IsPrototyper = false;
    analysePictures();
  } else {
    // A negative answer means that no type was chosen. The window then ends in analysis mode, and
    // data closed above is not opened again.
    const int kind = AskPrototypeDataType();
    if (kind >= 0) {
      // The tree prototype is only a data type with no file behind it, so resetting the type is
      // all it takes to drop it.
      if (host.ActiveDataType() == snTree) host.SetActiveDataType(snNoToken);
      MenuEntry(kRecentFilesItem)->setVisible(false);
      // Set before LoadPrototypeData, which refreshes the actions from this flag.
      IsPrototyper = true;
      AnalyzeBtn->SetPictures(Images.RunModeImages.Pixmap(0), Images.RunModeImages.Pixmap(1));
      PrototypeBtn->SetPictures(Images.RunModeImages.Pixmap(5), Images.RunModeImages.Pixmap(4));
      LoadPrototypeData(kind);
    } else {
      IsPrototyper = false;
      analysePictures();
    }
  }
  // All paths that changed the mode meet here. The refresh is needed even though LoadPrototypeData
  // does one, because analysis mode and a cancelled question never get there.
  RebuildMainMenuBar();
  UpdateActionStates();
  ApplyRunModeImages();
}

// An index outside the table changes no data but still refreshes the actions. When a step throws,
// the later ones are skipped, so the status text changes only after the file, type and flag have
// been set.
void TOrvaForm::LoadPrototypeData(int kind) {
  if (kind >= 0 && kind < static_cast<int>(std::size(kPrototypeKinds))) {
    const TPrototypeKind& k = kPrototypeKinds[kind];
    IMainWindowHost& host = MainWindowHost();
    try {
      if (k.File) host.OpenFileByType(GetPrivateFile(k.File, true), ".orv", 2);
      // Comes after the file is opened, so that the table's type has the last word over whatever
      // opening it set.
      host.SetActiveDataType(k.DataType);
      if (k.Coding >= 0) host.SetProtoCodingFlag(k.Coding == 1);
      StatusPanels[1]->setText(k.Status);
    } catch (const std::exception& e) {
      MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
    }
  }
  UpdateActionStates();
}

// Computes the enabled states from a snapshot of type, mode, coding flag and developer flag, so it
// has to be called again after a change to one of them. Names without an action are skipped.
void TOrvaForm::UpdateActionStates() {
  const IMainWindowHost& host = MainWindowHost();
  TActionStateInput in;
  in.DataType = host.ActiveDataType();
  in.Prototype = IsPrototyper.load();
  in.Coding = host.ProtoCodingFlag();
  in.Developer = IsDeveloper.load();
  for (const TActionState& s : ComputeActionStates(in))
    if (QAction* a = Action(ToQString(s.Name))) a->setEnabled(s.Enabled);
  Action("PredictLivingSequenceAction")->setVisible(in.Developer);
}

void TOrvaForm::ApplyRunModeImages() {
  const bool proto = IsPrototyper.load();
  MenuAreaImages[maData]->SetPictures((proto ? Images.Gray72x90 : Images.Default72x90).Pixmap(2),
                                      Images.Hover72x90.Pixmap(2));
  MenuAreaImages[maDiagnose]->SetPictures((proto ? Images.Gray78x90 : Images.Default78x90).Pixmap(1),
                                          Images.Hover78x90.Pixmap(1));
  BottomButtons[bbExamples]->SetPictures((proto ? Images.BtGray : Images.BtBlue).Pixmap(2), Images.BtRed.Pixmap(2));
}

void TOrvaForm::ApplyRunModeToControls() {
  if (IsPrototyper.load()) {
    Action("GeneDupsAction")->setVisible(false);
    Action("GeneDupsAction")->setEnabled(false);
    MenuEntry("EditTreeMenuItemSpacer")->setVisible(false);
    MenuEntry("OpenTreeSessionMenuItemSpacer")->setVisible(false);
    Action("ShowOrvaBrowserMenuItem")->setVisible(false);
    for (int b : {bbUpdates, bbExamples, bbToolbar, bbPreferences}) BottomButtons[b]->hide();
    MenuAreaImages[maData]->hide();
    MenuAreaImages[maDiagnose]->hide();
    Action("EditTreeAction")->setVisible(false);
    Action("DisplayNewickTreeAction")->setVisible(false);
    Action("OpenTreeSessionAction")->setVisible(false);
    // Offered only when prototyping and developer mode are both on; the other branch hides it
    // regardless of developer mode.
    Action("ComputeTimetreeLSAction")->setVisible(IsDeveloper.load());
    ShowDeveloperNotice();
  } else {
    Action("ComputeTimetreeLSAction")->setVisible(false);
  }
  LayoutTopToolbar();
  UpdateActionStates();
}

// ---- recent files ----

void TOrvaForm::InitRecentFiles() {
  // The old list is destroyed before its successor is built, so two lists never work on the same
  // file and menu at once.
  FRecentFiles.reset();
  try {
    FRecentFiles = std::make_unique<TRecentlyUsedFilesList>(GetPrivateFile(kMainMruFilesName, false),
                                                            static_cast<IRecentFilesMenu*>(this));
  } catch (const std::exception&) {
    // Without a private folder the list starts empty and is not kept.
    FRecentFiles = std::make_unique<TRecentlyUsedFilesList>(std::string(), static_cast<IRecentFilesMenu*>(this));
  }
  QMenu* menu = Menu(kRecentFilesItem);
  for (int i = 0; i < FRecentFiles->Count(); ++i)
    if (auto* item = static_cast<QAction*>(FRecentFiles->GetItem(i)->MenuItem)) menu->addAction(item);
}

// A file already listed keeps its place and gets no second entry. Before InitRecentFiles and after
// destruction there is no list, and the call does nothing.
void TOrvaForm::AddToRecentlyUsedFiles(const std::string& fileName) {
  if (!FRecentFiles || FRecentFiles->HasFile(fileName)) return;
  TRecentlyUsedFile* entry = FRecentFiles->Add(fileName);
  if (auto* item = static_cast<QAction*>(entry->MenuItem)) Menu(kRecentFilesItem)->addAction(item);
}

TMenuItemHandle TOrvaForm::CreateMenuItem(const std::string& caption, const std::string& hint) {
  auto* item = new QAction(ToQString(caption), this);
  // RecentFileClick reads the path from here and not from the caption, so the hint must be the
  // full file name.
  item->setData(ToQString(hint));
  item->setStatusTip(ToQString(hint));
  connect(item, &QAction::triggered, this, [this, item] { RecentFileClick(item); });
  return item;
}

void TOrvaForm::DropMenuItem(TMenuItemHandle handle) {
  auto* item = static_cast<QAction*>(handle);
  Menu(kRecentFilesItem)->removeAction(item);
  // Deferred to the event loop, because the action may be the one whose click is being handled.
  item->deleteLater();
}

void TOrvaForm::RecentFileClick(QAction* item) {
  if (!item) return;
  const QString path = item->data().toString();
  IMainWindowHost& host = MainWindowHost();
  try {
    if (QFileInfo::exists(path)) {
      // A .qtsx file is opened without touching the active data. For other files the user is asked
      // first, and the file opens only if no data is left active afterwards.
      if (path.endsWith(".qtsx")) {
        host.OpenDataFile(ToStdString(path));
      } else {
        host.PromptCloseActiveData();
        if (!host.HasActiveData()) host.OpenDataFile(ToStdString(path));
      }
      return;
    }
    MessageDlg("Uh oh! Cannot find the file specified: " + ToStdString(path), mtInformation, {mbOK});
    QMenu* menu = Menu(kRecentFilesItem);
    // actions() returns a copy of the list, so taking an entry off the menu does not disturb the
    // loop.
    for (QAction* entry : menu->actions()) {
      if (entry->data().toString() != path) continue;
      // Off the menu first, so that no drop-down row outlives the entry.
      menu->removeAction(entry);
      if (FRecentFiles) FRecentFiles->RemoveByMenuItem(entry);
      // This is normally the clicked action itself, still inside its triggered signal, so it must
      // outlive this call.
      entry->deleteLater();
      break;
    }
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

// ---- preference items ----

void TOrvaForm::LoadPreferenceItems() {
  // PreferenceItemAdded appends, so loading twice without this would double the entries and shift
  // them away from their indexes.
  Menu("PreferencesPopupMenu")->clear();
  // Registered before loading, so that the form is in place when the items arrive.
  SetPreferencesMenu(static_cast<IPreferencesMenu*>(this));
  try {
    LoadMenuPreferences(GetPrivateFile(kSettingsIniName, true));
  } catch (const std::exception&) {
    // A settings file that cannot be read leaves the menu empty; the window stays usable.
    Menu("PreferencesPopupMenu")->clear();
  }
}

// The index must equal the entry's position in the menu, because PreferenceItemChanged looks the
// action up by position. Nothing else may be added to this menu, and items must arrive in index
// order.
void TOrvaForm::PreferenceItemAdded(int index, const TPreferenceItem& item) {
  QMenu* menu = Menu("PreferencesPopupMenu");
  auto* a = new QAction(ToQString(item.Caption), menu);
  a->setCheckable(item.AutoCheck);
  a->setChecked(item.Checked);
  a->setEnabled(item.Enabled);
  const bool developerItem = item.Caption == kDeveloperModePreference;
  // Connected after the initial state is set, so that building a ticked entry does not count as a
  // choice by the user.
  connect(a, &QAction::toggled, this, [this, index, developerItem](bool checked) {
    SetPreferenceItemChecked(index, checked);
    // Every item of the menu is enabled again after a choice.
    for (int i = 0; i < static_cast<int>(PreferenceItems().size()); ++i) SetPreferenceItemEnabled(i, true);
    // Ticking developer mode turns it on at once as well as at the next start.
    if (developerItem && checked && !IsDeveloper.load()) {
      // Set before the refresh below, which reads it. Unticking the item does not come here, so
      // the running program stays in developer mode.
      IsDeveloper = true;
      ShowDeveloperNotice();
      UpdateActionStates();
    }
  });
  menu->addAction(a);
}

void TOrvaForm::PreferenceItemChanged(int index, const TPreferenceItem& item) {
  const QList<QAction*> actions = Menu("PreferencesPopupMenu")->actions();
  if (index < 0 || index >= actions.size()) return;
  QAction* a = actions[index];
  // Without the blocker, setChecked would emit toggled and send the change back to
  // SetPreferenceItemChecked.
  const QSignalBlocker block(a);
  a->setChecked(item.Checked);
  a->setEnabled(item.Enabled);
}

}  // namespace orva
