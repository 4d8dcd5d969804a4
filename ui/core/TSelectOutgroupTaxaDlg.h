#pragma once
// "Select Outgroup Taxa": the user moves taxa between the outgroup and the ingroup list, or
// imports the outgroup from a groups text file. The results are the two lists in list order;
// callers use them on OK when the outgroup has a taxon and the ingroup at least three.

#include <QDialog>
#include <QStringList>
#include <functional>

class QAction;
class QListWidget;

namespace orva {

class TPictureButton;

class TSelectOutgroupTaxaDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectOutgroupTaxaDlg(QWidget* parent = nullptr);

  // The names become the ingroup; the outgroup is emptied.
  void SetTaxa(const QStringList& names);
  const QStringList& OutgroupTaxa() const { return FOutgroupTaxa; }
  const QStringList& IngroupTaxa() const { return FIngroupTaxa; }
  // At least one outgroup taxon and three ingroup taxa.
  bool IsSelectionUsable() const { return !FOutgroupTaxa.isEmpty() && FIngroupTaxa.size() >= 3; }

  // Moves the taxa named in a groups file (Name=Value lines; value empty or "outgroup") to the
  // outgroup. Errors are shown to the user; the taxa moved before a bad line stay moved.
  void ImportGroupsFromFile(const QString& fileName);
  // Replaces the file dialog of the import action (tests); an empty result cancels.
  void SetChooseFileHook(std::function<QString()> hook) { FChooseFile = std::move(hook); }

  QListWidget* OutgroupListBox = nullptr;
  QListWidget* IngroupListBox = nullptr;
  QAction* MoveLeftAction = nullptr;
  QAction* MoveRightAction = nullptr;
  QAction* ImportGroupsAction = nullptr;
  TPictureButton* SaveBtn = nullptr;
  TPictureButton* CancelBtn = nullptr;

 private:
  void MoveSelected(QListWidget* from, QListWidget* to);
  void ImportGroupsActionExecute();
  void UpdateResults();

  QStringList FOutgroupTaxa, FIngroupTaxa;
  QString FLastFolder;  // the import dialog starts where the last import was made
  std::function<QString()> FChooseFile;
};

}  // namespace orva
