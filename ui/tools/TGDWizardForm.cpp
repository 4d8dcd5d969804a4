/*
 * Shows the gene-duplication steps as panels and lets one be worked at a time. FStep is the
 * current step, and UpdateStepView derives from it which action is enabled, which label is
 * highlighted and which picture each button shows. The buttons are plain labels, so eventFilter
 * turns mouse events into action triggers or skip calls; a step handler then goes through RunStep,
 * which calls the TGeneDuplicationsWizard and on success sets the next step. An enabled action is
 * the sign that a step may run, and handlers and skips alike check it. Launching ends the sequence
 * and hides the window.
 */
#include "ui/tools/TGDWizardForm.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <exception>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MHelpContext.h"
#include "ui/core/MLocalModal.h"
#include "ui/core/MWizardPictures.h"
#include "ui/tools/TGeneDuplicationsWizard.h"

namespace orva {

namespace {

constexpr int kGeneDupsHelpContext = 3094;
// The picture of each button: 0 load, 1 map, 2 root, 3 launch, 4 skip.
const char* const kButtonCaptions[9] = {"LOAD GENE TREE", "LOAD SPECIES TREE", "MAP SPECIES", "ROOT GENE TREE",
                                        "LAUNCH",         "SKIP",              "SKIP",        "ROOT SPECIES TREE",
                                        "SKIP"};

// QColor::name() gives the #rrggbb form, so pure red becomes 'color: #ff0000;'.
QString ColorStyle(const QColor& c) { return QString("color: %1;").arg(c.name()); }

}  // namespace

TGDWizardForm::TGDWizardForm(ICommandHost* Host, QWidget* parent) : QWidget(parent, Qt::Window) {
  OnWizardCancel = nullptr;
  FWizard = std::make_unique<TGeneDuplicationsWizard>(Host, this);
  // The process pack has to be in place before the first step, because LoadGeneTree dereferences
  // it when it makes the analysis.
  auto pack = std::make_unique<TProcessPack>();
  pack->AddProcessType(ppInferGeneDups);
  FWizard->SetProcessPack(std::move(pack));

  setWindowTitle("ORVA");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, WizardBackColor());
  pal.setColor(QPalette::WindowText, WizardInactiveColor());
  setPalette(pal);
  setProperty("HelpKeyword", QString::fromStdString(MapHelpContextToPage(kGeneDupsHelpContext)));

  // No menu holds these actions, so addAction() on the window is what makes their shortcuts work;
  // an empty QKeySequence leaves an action without one.
  auto action = [this](const QString& caption, const QKeySequence& key, const QString& hint) {
    auto* a = new QAction(caption, this);
    a->setShortcut(key);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    addAction(a);
    return a;
  };
  FActions[aLoadGeneTree] = action("Load &Gene Tree...      ", QKeySequence(Qt::CTRL | Qt::Key_G), "Load a gene tree file");
  FActions[aMapSpecies] = action("&Map species names...", QKeySequence(Qt::CTRL | Qt::Key_M), "Display the species map dialog");
  FActions[aLoadSpeciesTree] = action("Load &Species Tree...  ", QKeySequence(Qt::CTRL | Qt::Key_S), "Load a species tree file");
  FActions[aRootGeneTree] = action("Set Ge&ne Tree Root...", QKeySequence(), "Root the gene tree using the Tree Viewer");
  FActions[aRootSpeciesTree] = action("Set S&pecies Tree Root...", QKeySequence(), "Set the root for the species tree");
  FActions[aInferGeneDups] = action("&Launch Analysis", QKeySequence(), "Launch the gene duplication inferrence calculation");
  QAction* cancel = action("&Cancel", QKeySequence(Qt::ALT | Qt::Key_F4), "Quit the gene duplication wizard");
  QAction* help = action("&Help", QKeySequence(Qt::CTRL | Qt::Key_H), "");
  connect(FActions[aLoadGeneTree], &QAction::triggered, this, &TGDWizardForm::LoadGeneTreeActionExecute);
  connect(FActions[aMapSpecies], &QAction::triggered, this, &TGDWizardForm::MapSpeciesActionExecute);
  connect(FActions[aLoadSpeciesTree], &QAction::triggered, this, &TGDWizardForm::LoadSpeciesTreeActionExecute);
  connect(FActions[aRootGeneTree], &QAction::triggered, this, &TGDWizardForm::RootGeneTreeActionExecute);
  connect(FActions[aRootSpeciesTree], &QAction::triggered, this, &TGDWizardForm::RootSpeciesTreeActionExecute);
  connect(FActions[aInferGeneDups], &QAction::triggered, this, &TGDWizardForm::InferGeneDupsActionExecute);
  connect(cancel, &QAction::triggered, this, &TGDWizardForm::CancelActionExecute);
  connect(help, &QAction::triggered, this, &TGDWizardForm::HelpActionExecute);
  // F1 asks for the window's help context, as the window's own help does.
  QAction* formHelp = action("", QKeySequence(Qt::Key_F1), "");
  connect(formHelp, &QAction::triggered, this, &TGDWizardForm::HelpActionExecute);
  action("&Contents", QKeySequence(), "Help Contents")->setEnabled(false);  // the designed help-contents action

  // The three pictures of a button are drawn once here, so a state change only swaps pixmaps. The
  // index i is a TButtonIndex, and kButtonCaptions must keep that order: 4 is bLaunch with
  // 'LAUNCH', 7 is bRootSpeciesTree with 'ROOT SPECIES TREE'.
  for (int i = 0; i < 9; ++i) {
    const bool skip = i == bSkipSpTree || i == bSkipRootGeneTree || i == bSkipRootSpTree;
    const QSize size = skip ? QSize(70, 36) : WizardStepButtonSize();
    FPictures[i][0] = WizardButtonPicture(kButtonCaptions[i], TWizardPictureState::Normal, size);
    FPictures[i][1] = WizardButtonPicture(kButtonCaptions[i], TWizardPictureState::Hover, size);
    FPictures[i][2] = WizardButtonPicture(kButtonCaptions[i], TWizardPictureState::Disabled, size);
    FButtons[i] = new QLabel(this);
    FButtons[i]->setObjectName(QString("WizardButton%1").arg(i));
    FButtons[i]->setFixedSize(size);
    FButtons[i]->setMouseTracking(true);
    FButtons[i]->installEventFilter(this);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  auto* header = new QFrame(this);
  header->setObjectName("HeaderPanel");
  auto* headerLayout = new QHBoxLayout(header);
  auto* headerPicture = new QLabel(header);
  headerPicture->setPixmap(QIcon(QStringLiteral(":/tools/breeze/view-process-tree.svg")).pixmap(32, 32));
  auto* headerLabel = new QLabel("Gene Duplication Wizard", header);
  headerLabel->setObjectName("HeaderLabel");
  QFont hf = headerLabel->font();
  hf.setPointSize(hf.pointSize() + 6);
  headerLabel->setFont(hf);
  headerLabel->setStyleSheet(ColorStyle(WizardActiveColor()));
  headerLayout->addWidget(headerPicture);
  headerLayout->addWidget(headerLabel, 1);
  layout->addWidget(header);

  // The cast relies on MakePanel giving every panel a QHBoxLayout. Adding a button to the row also
  // makes the panel its parent instead of the window, and it lands to the right of the stretch.
  auto addPanel = [&](QFrame* panel, std::initializer_list<int> buttons) {
    auto* row = static_cast<QHBoxLayout*>(panel->layout());
    for (int b : buttons) row->addWidget(FButtons[b]);
    layout->addWidget(panel);
  };
  addPanel(MakePanel("LOAD GENE TREE FILE", FLabels[lLoadGeneTree],
                     "The gene tree is the phylogeny for which duplication/ speciation events will be analyzed. The tree "
                     "file should be in the newick format.", 0),
           {bLoadGeneTree});
  addPanel(MakePanel("MAP SPECIES NAMES TO TAXA", FLabels[lMapSpecies],
                     "For this analysis, the species name of each taxon in the gene tree must be known. You can enter the "
                     "names manually or load a text file that gives each mapping in the form 'taxon=species'.", 1),
           {bMapSpecies});
  addPanel(MakePanel("LOAD SPECIES TREE (OPTIONAL)", FLabels[lLoadSpeciesTree],
                     "If a trusted species tree is given, the species-tree reconciliation algorithm is used, which "
                     "identifies all duplication and speciation events. Without a species tree, only those duplications "
                     "are inferred where the same species is found in both descendant lineages of a node.", 2),
           {bLoadSpeciesTree, bSkipSpTree});
  addPanel(MakePanel("ROOT THE GENE TREE (OPTIONAL)", FLabels[lRootGeneTree],
                     "The analysis requires a rooted gene tree. If the root is unknown, all possible rootings will be "
                     "analyzed and the one(s) producing the fewest number of duplication events will be retained.", 3),
           {bRootGeneTree, bSkipRootGeneTree});
  addPanel(MakePanel("ROOT THE SPECIES TREE", FLabels[lRootSpeciesTree],
                     "If a trusted species tree is used, then the analysis requires that the root of the tree is known. ", 4),
           {bRootSpeciesTree, bSkipRootSpTree});
  FButtons[bSkipRootSpTree]->setVisible(false);  // the species tree's root must be chosen

  auto* launch = new QFrame(this);
  launch->setObjectName("LaunchAnalysisPanel");
  auto* launchRow = new QHBoxLayout(launch);
  FCancelLabel = new QLabel("CANCEL", launch);
  FHelpLabel = new QLabel("HELP", launch);
  for (QLabel* l : {FCancelLabel, FHelpLabel}) {
    l->setStyleSheet(ColorStyle(palette().color(QPalette::Disabled, QPalette::WindowText).darker(150)));
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(this);
  }
  launchRow->addWidget(FCancelLabel);
  launchRow->addSpacing(16);
  launchRow->addWidget(FHelpLabel);
  launchRow->addStretch(1);
  launchRow->addWidget(FButtons[bLaunch]);
  layout->addWidget(launch);
  layout->addStretch(1);

  ShowDisabledButtons();
  ResetSteps();
  FStep = wsLoadGeneTree;
  UpdateStepView();
  resize(560, 400);
}

// Defined here, where TGeneDuplicationsWizard is a complete type; the header only declares it, and
// the unique_ptr could not delete it there.
TGDWizardForm::~TGDWizardForm() = default;

// Builds one step's row: caption, help picture, then a stretch that pushes later buttons to the
// right edge. Label is an output that receives the caption's QLabel, for ResetSteps and
// UpdateStepView to colour. HelpIndex is the slot in FStepImages and must be 0 to 4.
QFrame* TGDWizardForm::MakePanel(const QString& Caption, QLabel*& Label, const QString& Hint, int HelpIndex) {
  auto* panel = new QFrame(this);
  panel->setAutoFillBackground(true);  // its own colour, not the window's
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 4, 4, 4);
  Label = new QLabel(Caption, panel);
  QFont f = Label->font();
  f.setBold(true);
  Label->setFont(f);
  auto* image = new QLabel(panel);
  image->setPixmap(WizardHelpPicture(false));
  image->setToolTip(Hint);
  image->setProperty("HelpImage", true);
  image->installEventFilter(this);
  FStepImages[HelpIndex] = image;
  row->addWidget(Label);
  row->addWidget(image);
  row->addStretch(1);
  return panel;
}

void TGDWizardForm::SetButtonPicture(int Index, int Picture) {
  FButtonPicture[Index] = Picture;
  FButtons[Index]->setPixmap(FPictures[Index][Picture]);
}

void TGDWizardForm::ShowDisabledButtons() {
  for (int i = 0; i < 9; ++i) SetButtonPicture(i, 2);
}

// Puts the window in a state where no step can run; UpdateStepView then opens one. Only the skip
// buttons are disabled as widgets, since the step buttons take their state from their actions.
// Cancel and Help are not in FActions, so they stay usable.
void TGDWizardForm::ResetSteps() {
  for (QLabel* l : FLabels) l->setStyleSheet(ColorStyle(WizardInactiveColor()));
  for (QAction* a : FActions) a->setEnabled(false);
  for (int b : {bSkipSpTree, bSkipRootGeneTree, bSkipRootSpTree}) FButtons[b]->setEnabled(false);
  ShowDisabledButtons();
  update();
}

// A switch is needed because the two enums differ in order: wsLoadSpeciesTree is 1 but
// lLoadSpeciesTree is 2, and wsMapSpecies is 2 but lMapSpecies is 1.
QLabel* TGDWizardForm::ActiveLabel() const {
  switch (FStep) {
    case wsLoadGeneTree: return FLabels[lLoadGeneTree];
    case wsLoadSpeciesTree: return FLabels[lLoadSpeciesTree];
    case wsMapSpecies: return FLabels[lMapSpecies];
    case wsRootGeneTree: return FLabels[lRootGeneTree];
    case wsRootSpeciesTree: return FLabels[lRootSpeciesTree];
    case wsLaunch: return nullptr;
  }
  return nullptr;
}

// Painting is held back until the end, so the in-between state with every step disabled is not
// drawn. For wsLoadSpeciesTree the result is one enabled step action, picture 0 on
// bLoadSpeciesTree and bSkipSpTree, and picture 2 on the other seven buttons.
void TGDWizardForm::UpdateStepView() {
  setUpdatesEnabled(false);
  ResetSteps();
  if (QLabel* l = ActiveLabel()) l->setStyleSheet(ColorStyle(WizardActiveColor()));
  auto enable = [this](TActionIndex a, TButtonIndex b, int skip) {
    FActions[a]->setEnabled(true);
    SetButtonPicture(b, 0);
    if (skip >= 0) {
      FButtons[skip]->setEnabled(true);
      SetButtonPicture(skip, 0);
    }
  };
  switch (FStep) {
    case wsLoadGeneTree: enable(aLoadGeneTree, bLoadGeneTree, -1); break;
    case wsLoadSpeciesTree: enable(aLoadSpeciesTree, bLoadSpeciesTree, bSkipSpTree); break;
    case wsMapSpecies: enable(aMapSpecies, bMapSpecies, -1); break;
    case wsRootGeneTree: enable(aRootGeneTree, bRootGeneTree, bSkipRootGeneTree); break;
    case wsRootSpeciesTree: enable(aRootSpeciesTree, bRootSpeciesTree, bSkipRootSpTree); break;
    case wsLaunch: enable(aInferGeneDups, bLaunch, -1); break;
  }
  setUpdatesEnabled(true);
  update();
}

// Takes a step without checking that the earlier ones were done, which lets an opener start past
// the gene tree; the caller must see that the wizard holds what the step needs.
void TGDWizardForm::SetWizardStep(TGDWizardStep Step) {
  FStep = Step;
  UpdateStepView();
}

void TGDWizardForm::InitFromTreeExplorer(std::unique_ptr<TAnalysisInfo> Info, IGeneDupsExplorer* Explorer) {
  FWizard->InitFromTreeExplorer(std::move(Info), Explorer);
}

// A species tree needs a root only when it is used. Used and unrooted gives wsRootSpeciesTree;
// used and rooted, or not used at all, gives wsLaunch.
TGDWizardStep TGDWizardForm::AfterGeneTreeRoot() const {
  return FWizard->UsesSpeciesTree() && !FWizard->SpeciesTreeRooted() ? wsRootSpeciesTree : wsLaunch;
}

// Runs one step and moves on only when Step returns true. Next is called after Step, so it decides
// on the state the step has just left, such as whether the loaded tree turned out to be rooted.
void TGDWizardForm::RunStep(QAction* Action, const std::function<bool()>& Step, const std::function<TGDWizardStep()>& Next) {
  if (!Action->isEnabled()) return;
  Action->setEnabled(false);  // a second click while the step runs does nothing
  bool moved = false;
  // Qt does not support exceptions that leave a slot, so a failing step ends as a message here.
  try {
    if (Step()) {
      SetWizardStep(Next());
      moved = true;
    }
  } catch (const std::exception& e) {
    MessageDlg("Oh no! An error has occurred: " + std::string(e.what()), mtError, {mbOK});
  }
  // After a cancel or an error the user can try the same step again. After a move the action must
  // stay as UpdateStepView set it, or two steps would be open at once.
  if (!moved) Action->setEnabled(true);
}

// The steps run gene tree, species map, species tree, roots, launch; the numbers of TGDWizardStep
// do not follow that order, so each handler names its successor.
void TGDWizardForm::LoadGeneTreeActionExecute() {
  RunStep(FActions[aLoadGeneTree], [this] { return FWizard->LoadGeneTree(); }, [] { return wsMapSpecies; });
}

void TGDWizardForm::MapSpeciesActionExecute() {
  RunStep(FActions[aMapSpecies], [this] { return FWizard->MapSpeciesNames(); }, [] { return wsLoadSpeciesTree; });
}

// Rooting the gene tree is left out when it already has a root. With a rooted gene tree and an
// unrooted species tree the next step is wsRootSpeciesTree; with both rooted it is wsLaunch.
void TGDWizardForm::LoadSpeciesTreeActionExecute() {
  RunStep(FActions[aLoadSpeciesTree], [this] { return FWizard->LoadSpeciesTree(); },
          [this] { return FWizard->GeneTreeRooted() ? AfterGeneTreeRoot() : wsRootGeneTree; });
}

void TGDWizardForm::RootGeneTreeActionExecute() {
  RunStep(FActions[aRootGeneTree], [this] { return FWizard->RootTree(true); }, [this] { return AfterGeneTreeRoot(); });
}

void TGDWizardForm::RootSpeciesTreeActionExecute() {
  RunStep(FActions[aRootSpeciesTree], [this] { return FWizard->RootTree(false); }, [] { return wsLaunch; });
}

// The guard uses the step's own action, which RunStep disables while a file is being loaded, so a
// skip can't cut in. Without a species tree no species root is needed, so a rooted gene tree leads
// straight to the launch.
void TGDWizardForm::SkipSpTreeBtnClick() {
  if (!FActions[aLoadSpeciesTree]->isEnabled()) return;
  FWizard->SetUsedSpeciesTree(false);
  SetWizardStep(FWizard->GeneTreeRooted() ? wsLaunch : wsRootGeneTree);
}

void TGDWizardForm::SkipRootGeneTreeBtnClick() {
  if (!FActions[aRootGeneTree]->isEnabled()) return;
  FWizard->SetGeneTreeRooted(false);
  SetWizardStep(AfterGeneTreeRoot());
}

void TGDWizardForm::SkipRootSpTreeBtnClick() {
  if (!FActions[aRootSpeciesTree]->isEnabled()) return;
  FWizard->SetSpeciesTreeRooted(false);
  SetWizardStep(wsLaunch);
}

// RunStep is not used, since no step follows. The launch moves the trees and the analysis out of
// the wizard, so the action stays disabled and the window hidden, also after an error.
void TGDWizardForm::InferGeneDupsActionExecute() {
  if (!FActions[aInferGeneDups]->isEnabled()) return;
  FActions[aInferGeneDups]->setEnabled(false);
  hide();
  try {
    FWizard->LaunchGeneDupsSearch();
  } catch (const std::exception& e) {
    MessageDlg("Oh no! An error occurred: " + std::string(e.what()), mtError, {mbOK});
  }
}

// The handler may arrange for the window to be freed, so nothing is touched after it returns.
// Without one, the result is stored before the modal loop ends, so that ModalResult() is already
// right when the caller resumes.
void TGDWizardForm::CancelActionExecute() {
  if (OnWizardCancel) {
    OnWizardCancel(this);
    return;
  }
  FModalResult = 3;
  if (IsLocalModalRunning(this))
    FinishLocalModal(this, 3);
  else
    close();
}

void TGDWizardForm::HelpActionExecute() {
  try {
    BrowserWindows().ShowHelpPage(MapHelpContextToPage(kGeneDupsHelpContext));
  } catch (const std::exception& e) {
    MessageDlg("Oh no! Failed to initialize the help browser: " + std::string(e.what()), mtError, {mbOK});
  }
}

int TGDWizardForm::ButtonIndexOf(const QObject* Object) const {
  for (int i = 0; i < 9; ++i)
    if (FButtons[i] == Object) return i;
  return -1;
}

// A skip button shares the action of the step it skips, so one enabled flag governs both.
QAction* TGDWizardForm::ActionOfButton(int Index) const {
  switch (Index) {
    case bLoadGeneTree: return FActions[aLoadGeneTree];
    case bLoadSpeciesTree: case bSkipSpTree: return FActions[aLoadSpeciesTree];
    case bMapSpecies: return FActions[aMapSpecies];
    case bRootGeneTree: case bSkipRootGeneTree: return FActions[aRootGeneTree];
    case bRootSpeciesTree: case bSkipRootSpTree: return FActions[aRootSpeciesTree];
    case bLaunch: return FActions[aInferGeneDups];
    default: return nullptr;
  }
}

// Serves three groups of labels in turn: Cancel and Help, the help pictures, then the nine
// buttons. Returning true ends the event here; false lets the label handle it as well.
bool TGDWizardForm::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (Watched == FCancelLabel || Watched == FHelpLabel) {
    auto* label = static_cast<QLabel*>(Watched);
    if (type == QEvent::Enter) label->setStyleSheet(ColorStyle(WizardActiveColor()));
    if (type == QEvent::Leave) label->setStyleSheet(ColorStyle(palette().color(QPalette::Disabled, QPalette::WindowText).darker(150)));
    if (type == QEvent::MouseButtonRelease) {
      if (Watched == FCancelLabel)
        CancelActionExecute();
      else
        HelpActionExecute();
      return true;
    }
    return false;
  }
  if (Watched->property("HelpImage").toBool()) {
    if (type == QEvent::Enter) static_cast<QLabel*>(Watched)->setPixmap(WizardHelpPicture(true));
    if (type == QEvent::Leave) static_cast<QLabel*>(Watched)->setPixmap(WizardHelpPicture(false));
    return false;
  }
  const int b = ButtonIndexOf(Watched);
  if (b < 0) return QWidget::eventFilter(Watched, Event);
  QAction* action = ActionOfButton(b);
  const bool skip = b == bSkipSpTree || b == bSkipRootGeneTree || b == bSkipRootSpTree;
  // Hover pictures follow the mouse only on a button that can be used; otherwise leaving a
  // disabled one would put picture 0 over picture 2.
  const bool live = skip ? FButtons[b]->isEnabled() && action && action->isEnabled() : action && action->isEnabled();
  if (type == QEvent::Enter && live) SetButtonPicture(b, 1);
  if (type == QEvent::Leave && live) SetButtonPicture(b, 0);
  if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    switch (b) {
      case bSkipSpTree: SkipSpTreeBtnClick(); break;
      case bSkipRootGeneTree: SkipRootGeneTreeBtnClick(); break;
      case bSkipRootSpTree: SkipRootSpTreeBtnClick(); break;
      default:
        // Goes through the action, so a click and a shortcut take the same path to the step
        // handler.
        if (action) action->trigger();
    }
    return true;
  }
  return false;
}

}  // namespace orva
