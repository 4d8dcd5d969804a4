#pragma once
// The event browser of a gene-duplication result: steps the focus of a tree explorer's tree
// through the internal nodes marked as gene duplications or speciations, with the count of each
// kind and the ordinal of the focused one.
//
// Use (the tree explorer): create it once, owned by the explorer window (a Qt child: it goes
// with the explorer); before each showing call SetTree with the explorer's tree box and set
// OnJumpToNode to the explorer's ScrollToNode, then show() it (modeless). Done only hides it.

#include <QDialog>
#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace orva {

class TTreeCustomControl;

class TJumpToGeneDupForm : public QDialog {
  Q_OBJECT
 public:
  explicit TJumpToGeneDupForm(QWidget* owner = nullptr);
  ~TJumpToGeneDupForm() override;

  // The drawn tree whose marks are stepped through (not owned; null allowed).
  void SetTree(TTreeCustomControl* Tree) { FTree = Tree; }
  TTreeCustomControl* Tree() const { return FTree; }
  // Run after each successful jump with the focused node number (1-based).
  std::function<void(int Node)> OnJumpToNode;

  // The step actions (Next F3, Previous Shift+F3, Next F5, Previous Shift+F5) and Done.
  QAction* NextGeneDupAction() const { return FNextGeneDup; }
  QAction* PrevGeneDupAction() const { return FPrevGeneDup; }
  QAction* NextSpeciationAction() const { return FNextSpeciation; }
  QAction* PrevSpeciationAction() const { return FPrevSpeciation; }
  QAction* QuitAction() const { return FQuit; }

  // What the window shows.
  QString GeneDupCountText() const;
  QString GeneDupCurrentText() const;
  QString SpeciationsCountText() const;
  QString SpeciationsCurrentText() const;
  QString StatusText() const;
  int CurrentEvent() const { return FCurrentEvent; }
  int FocusedNode() const { return FFocusedNode; }

  // Refreshes the counts, the current labels and the status (also run on every show).
  void RefreshFromTree();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Jump(bool GeneDuplication, bool Backward);
  void UpdateStatus();

  TTreeCustomControl* FTree = nullptr;
  int FCurrentEvent = 0;
  int FFocusedNode = 0;
  QAction *FNextGeneDup, *FPrevGeneDup, *FNextSpeciation, *FPrevSpeciation, *FQuit;
  QLabel *FGeneDupCount, *FGeneDupCurrent, *FSpeciationsCount, *FSpeciationsCurrent;
  QStatusBar* FStatus;
};

}  // namespace orva
