/*
 * Shows a wizard as one window with a column of step panels and keeps the window in line with the
 * step the wizard has reached. A click on a picture button triggers the step's action, whose
 * handler disables the action and calls the wizard inside RunStep, which turns exceptions into a
 * message. The wizard answers through its OnStep callback, which leads to SetWizardStep and on to
 * UpdateView, where the enabled actions, label colours, check marks, pictures and status text are
 * set for that step. SetWizard belongs before the first show, because it chooses the layout and
 * size; without a wizard the window falls back to the plain timetree view.
 */
#include "ui/timetree/TTimeTreeWizardForm.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QStatusBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/IBrowserWindows.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MHelpContext.h"
#include "core/MWindowTray.h"
#include "core/OrvaConsts.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/MWizardPictures.h"
#include "ui/core/TPictureButton.h"
#include "ui/timetree/TTimeTreeWizard.h"

namespace orva {

namespace {

// The captions drawn on the step buttons, by picture index.
const char* const kStepPictureCaptions[6] = {"Browse...",          "Select Branch...", "Specify Taxa...",
                                             "Add Constraints...", "Set Options...",   "Execute"};

// Replaces the label's whole style sheet, so any other style set on such a label is lost at the
// next colour change.
void SetTextColor(QLabel* Label, const QColor& Color) {
  Label->setStyleSheet(QStringLiteral("color: %1;").arg(Color.name()));
}

QLabel* NewCaption(const QString& Text, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  QFont f = label->font();
  f.setBold(true);
  f.setPointSize(11);
  label->setFont(f);
  return label;
}

// A QLabel has no clicked signal: the caller must install the window's event filter on the label,
// and eventFilter then does the hover colour and the click.
QLabel* NewTextButton(const QString& Text, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

}  // namespace

// The colours and pictures come first, because BuildWindow reads FPanelColor for every panel and
// takes the inactive pictures for its buttons.
TTimeTreeWizardForm::TTimeTreeWizardForm(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Timetree Wizard"));
  FPanelColor = WizardBackColor();
  FInactiveColor = WizardInactiveColor();
  FActiveColor = WizardActiveColor();
  // The state is the first index and the picture the second, so 3 states of 6 captions give 18
  // pictures. ShowButtonPicture uses state 0 for an active step, 1 for hovering and 2 for an
  // inactive step.
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < 6; ++i)
      FStepPictures[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] =
          WizardButtonPicture(QString::fromLatin1(kStepPictureCaptions[i]), static_cast<TWizardPictureState>(s));
  for (int s = 0; s < 3; ++s)
    FSkipPictures[static_cast<std::size_t>(s)] =
        WizardButtonPicture(QStringLiteral("Skip"), static_cast<TWizardPictureState>(s), WizardSmallButtonSize());
  FCheckedPicture = QIcon(QStringLiteral(":/timetree/breeze/emblem-checked.svg")).pixmap(22, 22);
  // Not checked: an empty grey box of the same size.
  FUncheckedPicture = QPixmap(22, 22);
  // A new QPixmap has undefined contents, so it is cleared before the box is drawn on it.
  FUncheckedPicture.fill(Qt::transparent);
  {
    // The painter lives in its own scope so that painting has ended before BuildWindow hands the
    // pixmap to the check marks.
    QPainter p(&FUncheckedPicture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(FInactiveColor, 2));
    // With a pen 2 wide the outline of this 16 by 16 box covers 2 to 20, which leaves 2 pixels
    // free on every side of the 22 pixel picture.
    p.drawRoundedRect(QRectF(3, 3, 16, 16), 3, 3);
  }
  BuildWindow();
  resize(418, 561);
}

// The callback captures this window, so it must go before the window does; otherwise a wizard that
// lives longer would call into a destroyed object at its next step.
TTimeTreeWizardForm::~TTimeTreeWizardForm() {
  if (FWizard && FWizard->OnStep) FWizard->OnStep = nullptr;
}

void TTimeTreeWizardForm::SetWizard(TTimeTreeWizard* Wizard) {
  FWizard = Wizard;
  if (!FWizard) return;
  // From here on the wizard drives the view: its handlers return nothing about the next step to
  // the window, they report it through this callback.
  FWizard->OnStep = [this](TTimeTreeWizardStep Step) { SetWizardStep(Step); };
  // The layout follows the wizard's set-up before the window first shows, so the window opens at
  // its final size.
  InitializeView();
}

// Creates all widgets and actions once; later code only hides, recolours or relabels them. Panels
// appear from top to bottom in the order of the newPanel calls, and the tables filled at the end
// are what the rest of the class uses to reach the widgets by index.
void TTimeTreeWizardForm::BuildWindow() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto newPanel = [&](int height) {
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);  // every panel paints its own background
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, FPanelColor);
    panel->setPalette(p);
    // The minimum height is also the figure that ApplyModeLayout and ApplyBLensLayout calculate
    // the window height from, so a changed height here carries over to both.
    panel->setMinimumHeight(height);
    root->addWidget(panel);
    return panel;
  };
  auto newAction = [&](const char* caption, const char* hint, void (TTimeTreeWizardForm::*handler)()) {
    auto* a = new QAction(QString::fromLatin1(caption), this);
    a->setToolTip(QString::fromLatin1(hint));
    a->setStatusTip(QString::fromLatin1(hint));
    connect(a, &QAction::triggered, this, handler);
    // The window has no menu, so the action is added to the window itself; without that its
    // shortcut would not work.
    addAction(a);
    return a;
  };
  LoadTreeAction = newAction(" B&rowse...            ", "Load the newick tree file for the phylogeny to be timed",
                             &TTimeTreeWizardForm::LoadTreeActionExecute);
  LoadSeqDataAction = newAction("B&rowse...            ", "Load the sequence data file to be used",
                                &TTimeTreeWizardForm::LoadSeqDataActionExecute);
  SpecifyOutgroupTaxaAction = newAction("Specify &Taxa...     ", "Specify the taxa which are in the outgroup",
                                        &TTimeTreeWizardForm::SpecifyOutgroupTaxaActionExecute);
  SpecifyOutgroupTEAction =
      newAction("Select &Branch...   ", "Specify an outgroup by selecting a branch using the Tree Explorer window",
                &TTimeTreeWizardForm::SpecifyOutgroupTEActionExecute);
  SpecifyCalibrationsAction = newAction("Add &Constraints...", "Specify divergence time calibration points",
                                        &TTimeTreeWizardForm::SpecifyCalibrationsActionExecute);
  AnalysisPreferencesAction = newAction("Set &Options...       ", "Set analysis settings for the analysis",
                                        &TTimeTreeWizardForm::AnalysisPreferencesActionExecute);
  LaunchAnalysisAction =
      newAction("&Execute", "Launch the analysis", &TTimeTreeWizardForm::LaunchAnalysisActionExecute);
  SkipAction = newAction("S&kip This Step   ", "Skip this step", &TTimeTreeWizardForm::SkipActionExecute);
  QuitAction = newAction("&Quit", "Quit the Timetree Wizard", &TTimeTreeWizardForm::QuitActionExecute);
  QuitAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  ResetAction = newAction("Reset", "Reset this form and start over", &TTimeTreeWizardForm::ResetActionExecute);
  HelpAction = newAction("&Help", "", &TTimeTreeWizardForm::HelpActionExecute);
  HelpAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));

  // Both pictures start as the inactive one; UpdateView gives the button its real pair once a step
  // is known.
  auto newStepButton = [&](int index, QWidget* parent) {
    auto* b = new TPictureButton(StepPicture(index, 2), StepPicture(index, 2), parent);
    b->setFixedSize(WizardStepButtonSize());
    b->installEventFilter(this);
    return b;
  };
  auto newHelpButton = [&](const char* hint, QWidget* parent) {
    auto* b = new TPictureButton(WizardHelpPicture(false), WizardHelpPicture(true), parent);
    b->setToolTip(QString::fromLatin1(hint));
    b->setCursor(Qt::PointingHandCursor);
    // The hint is read from the button's tool tip at the click, so the texts that ApplyModeLayout
    // and ApplyBLensLayout set later are the ones shown.
    connect(b, &TPictureButton::clicked, this, [this, b] { ShowHelpHint(b); });
    return b;
  };
  // One step panel: check mark, caption over its buttons, help button.
  auto fillStep = [&](QFrame* panel, QLabel* caption, std::vector<QWidget*> buttons, TPictureButton* help,
                      int check) {
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 6, 16, 6);
    auto* mark = new QLabel(panel);
    mark->setPixmap(FUncheckedPicture);
    mark->setFixedSize(24, 24);
    // This index is the one SetCheck takes: 0 sequence data, 1 tree, 2 outgroup, 3 calibrations, 4
    // settings.
    Checks[static_cast<std::size_t>(check)] = mark;
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(caption, 0, Qt::AlignLeft);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    for (QWidget* w : buttons) line->addWidget(w, 0, Qt::AlignVCenter);
    line->addStretch(1);
    column->addLayout(line);
    row->addSpacing(8);
    row->addLayout(column, 1);
    row->addWidget(help, 0, Qt::AlignTop);
  };

  // The header is not in FPanels, so ResetView leaves it alone and InitializeView colours it.
  HeaderPanel = newPanel(50);
  {
    auto* row = new QHBoxLayout(HeaderPanel);
    HeaderLabel = new QLabel(QStringLiteral("Timetree Wizard"), HeaderPanel);
    QFont f = HeaderLabel->font();
    f.setPointSize(15);
    f.setBold(true);
    HeaderLabel->setFont(f);
    row->addWidget(HeaderLabel, 0, Qt::AlignCenter);
  }
  LoadSeqDataPanel = newPanel(85);
  LoadSeqDataLabel = NewCaption(QStringLiteral("LOAD SEQUENCE DATA"), LoadSeqDataPanel);
  LoadSeqDataBtn = newStepButton(0, LoadSeqDataPanel);
  LoadDataHelpBtn = newHelpButton(
      "The ORVA or Fasta formatted multiple sequence alignment file which was used for inferring the phylogeny to be "
      "timed.",
      LoadSeqDataPanel);
  fillStep(LoadSeqDataPanel, LoadSeqDataLabel, {LoadSeqDataBtn}, LoadDataHelpBtn, 0);

  LoadTreePanel = newPanel(77);
  LoadTreeLabel = NewCaption(QStringLiteral("LOAD TREE FILE"), LoadTreePanel);
  // Loading the tree and loading the sequences share picture 0, "Browse...".
  LoadTreeBtn = newStepButton(0, LoadTreePanel);
  LoadTreeHelpBtn = newHelpButton(
      "The Newick formatted file that contains the phylogeny for which divergence times will be estimated.",
      LoadTreePanel);
  fillStep(LoadTreePanel, LoadTreeLabel, {LoadTreeBtn}, LoadTreeHelpBtn, 1);

  OutgroupPanel = newPanel(88);
  SpecifyOutgroupLabel = NewCaption(QStringLiteral("SPECIFY OUTGROUP"), OutgroupPanel);
  SpecifyOutgroupTEBtn = newStepButton(1, OutgroupPanel);
  SpecifyOutgroupBtn = newStepButton(2, OutgroupPanel);
  SpecifyOutgroupHelpBtn = newHelpButton(
      "The outgroup in the tree can be specified by selecting the taxa comprising the outgroup from a list or by "
      "selecting the outgroup branch in the Tree Explorer window.",
      OutgroupPanel);
  fillStep(OutgroupPanel, SpecifyOutgroupLabel, {SpecifyOutgroupTEBtn, SpecifyOutgroupBtn}, SpecifyOutgroupHelpBtn, 2);

  CalibrationsPanel = newPanel(78);
  SpecifyCalibrationsLabel = NewCaption(QStringLiteral("SPECIFY CALIBRATIONS"), CalibrationsPanel);
  SpecifyCalibrationsBtn = newStepButton(3, CalibrationsPanel);
  // The skip button is smaller than the step buttons and has its own set of pictures, so it is not
  // made by newStepButton.
  SkipBtn = new TPictureButton(SkipPicture(2), SkipPicture(2), CalibrationsPanel);
  SkipBtn->setFixedSize(WizardSmallButtonSize());
  SkipBtn->installEventFilter(this);
  SpecifyCalibrationsHelpBtn = newHelpButton(
      "Optional divergence time calibration constraints that will be used to convert relative divergence times to "
      "absolute divergence times.",
      CalibrationsPanel);
  fillStep(CalibrationsPanel, SpecifyCalibrationsLabel, {SpecifyCalibrationsBtn, SkipBtn}, SpecifyCalibrationsHelpBtn,
           3);

  AnalysisSettingsPanel = newPanel(70);
  ChooseSettingsLabel = NewCaption(QStringLiteral("CHOOSE ANALYSIS SETTINGS"), AnalysisSettingsPanel);
  AnalysisOptionsBtn = newStepButton(4, AnalysisSettingsPanel);
  SettingsHelpBtn = newHelpButton(
      "You can set preferences for substitution model to be used, distribution of evolutionary rates,  treatment of "
      "missing data, etc...",
      AnalysisSettingsPanel);
  fillStep(AnalysisSettingsPanel, ChooseSettingsLabel, {AnalysisOptionsBtn}, SettingsHelpBtn, 4);

  // The launch panel has no check mark, caption or help button, so it is laid out here and not by
  // fillStep.
  LaunchPanel = newPanel(80);
  {
    auto* column = new QVBoxLayout(LaunchPanel);
    column->setContentsMargins(16, 10, 16, 10);
    LaunchBtn = newStepButton(5, LaunchPanel);
    column->addWidget(LaunchBtn, 0, Qt::AlignHCenter);
    auto* texts = new QHBoxLayout;
    CancelLabel = NewTextButton(QStringLiteral("CANCEL"), LaunchPanel);
    HelpLabel = NewTextButton(QStringLiteral("HELP"), LaunchPanel);
    ResetLabel = NewTextButton(QStringLiteral("RESET"), LaunchPanel);
    texts->addStretch(1);
    for (QLabel* l : {CancelLabel, HelpLabel, ResetLabel}) {
      SetTextColor(l, QColor(Qt::gray));
      l->installEventFilter(this);
      texts->addWidget(l);
      texts->addSpacing(18);
    }
    texts->addStretch(1);
    column->addLayout(texts);
    column->addStretch(1);
  }
  // Height beyond what the panels ask for goes to the launch panel, so the step panels keep their
  // sizes when the window grows.
  root->setStretchFactor(LaunchPanel, 1);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  root->addWidget(StatusBar1);

  // Indexed by the label number that WizardStepView returns in ActiveLabel, so the order must
  // follow that enumeration and not the order on the screen.
  FLabels = {LoadSeqDataLabel, LoadTreeLabel, SpecifyOutgroupLabel, SpecifyCalibrationsLabel, ChooseSettingsLabel};
  FPanels = {LoadTreePanel, LoadSeqDataPanel, OutgroupPanel, CalibrationsPanel, AnalysisSettingsPanel, LaunchPanel};
  // FActions is indexed by the twa values and FImages by the twb values, and the two orders
  // differ: the outgroup taxa action is at 1 here while its button is at 2 in FImages. Code that
  // goes from a button to its action therefore needs a table such as byButton; using one index for
  // both would pair the wrong ones.
  FActions = {LoadTreeAction,           SpecifyOutgroupTaxaAction, LoadSeqDataAction,    SpecifyCalibrationsAction,
              AnalysisPreferencesAction, SkipAction,               LaunchAnalysisAction, SpecifyOutgroupTEAction};
  FImages = {LoadTreeBtn, LoadSeqDataBtn, SpecifyOutgroupBtn, SpecifyCalibrationsBtn,
             SkipBtn,     AnalysisOptionsBtn, LaunchBtn,      SpecifyOutgroupTEBtn};
  // Each picture button runs its step's action.
  const std::array<QAction*, twbCount> byButton = {LoadTreeAction, LoadSeqDataAction, SpecifyOutgroupTaxaAction,
                                                   SpecifyCalibrationsAction, SkipAction, AnalysisPreferencesAction,
                                                   LaunchAnalysisAction, SpecifyOutgroupTEAction};
  // Clicks go through the action, so a button, a shortcut and a mnemonic all end in the same
  // handler and obey the same enabled state.
  for (int b = 0; b < twbCount; ++b) {
    QAction* a = byButton[static_cast<std::size_t>(b)];
    connect(FImages[static_cast<std::size_t>(b)], &TPictureButton::clicked, a, [a] {
      if (a->isEnabled()) a->trigger();
    });
  }
}

// The arguments come in the opposite order to the array's indexes. Neither is checked: Index must
// be 0 to 5 and State 0 to 2.
QPixmap TTimeTreeWizardForm::StepPicture(int Index, int State) const {
  return FStepPictures[static_cast<std::size_t>(State)][static_cast<std::size_t>(Index)];
}

QPixmap TTimeTreeWizardForm::SkipPicture(int State) const { return FSkipPictures[static_cast<std::size_t>(State)]; }

// Index must be 0 to 4. FChecked and the picture change together here, so marks should be set only
// through this method.
void TTimeTreeWizardForm::SetCheck(int Index, bool Checked) {
  FChecked[static_cast<std::size_t>(Index)] = Checked;
  Checks[static_cast<std::size_t>(Index)]->setPixmap(Checked ? FCheckedPicture : FUncheckedPicture);
}

// Gives the button its resting and hover pictures. An active button with an enabled action gets 0
// and 1; an inactive one with a disabled action gets 2 and 2, so nothing changes under the mouse.
// The action's enabled state is read here, so it must be set before this call.
void TTimeTreeWizardForm::ShowButtonPicture(TTimeTreeWizardButton B, bool Active) {
  TPictureButton* button = FImages[B];
  // A button hovers only while its action can run.
  const std::array<TTimeTreeWizardAction, twbCount> action = {twaLoadTree, twaLoadSeqData, twaSpecifyOutgroupTaxa,
                                                              twaSpecifyCalibrations, twaSkip, twaAnalysisPreferences,
                                                              twaLaunchAnalysis, twaSpecifyOutgroupTE};
  const bool enabled = FActions[action[B]]->isEnabled();
  if (B == twbSkip) {
    button->SetPictures(SkipPicture(Active ? 0 : 2), SkipPicture(enabled ? 1 : (Active ? 0 : 2)));
    return;
  }
  const int index = WizardButtonPictureIndex(B);
  button->SetPictures(StepPicture(index, Active ? 0 : 2), StepPicture(index, enabled ? 1 : (Active ? 0 : 2)));
}

bool TTimeTreeWizardForm::OutgroupChangeAllowed() const {
  // The qualifier picks the free function; without it the name would find this member, which takes
  // no arguments. With no wizard both answers passed on are false.
  return orva::OutgroupChangeAllowed(FWizard && FWizard->FromTreeExplorer(), FWizard && FWizard->IsOutgroupDefined());
}

void TTimeTreeWizardForm::showEvent(QShowEvent* event) {
  // Only the first show of a window without SetWizard builds the view here. Building it on every
  // show would throw the user back to the first step.
  if (!FViewBuilt) InitializeView();
  const bool explorer = FWizard && FWizard->FromTreeExplorer();
  // A wizard started from a tree explorer cannot be started over, so both ways to reset disappear.
  ResetAction->setVisible(!explorer);
  ResetLabel->setVisible(!explorer);
  QDialog::showEvent(event);
}

// Puts the window into its starting state for the wizard's mode. The branch-length or sequence
// layout comes before ApplyModeLayout, because the first may set the window's height from scratch
// and the second then takes the hidden panels off it.
void TTimeTreeWizardForm::InitializeView() {
  FViewBuilt = true;
  const TTimeTreeWizardMode mode = FWizard ? FWizard->WizardMode() : twmTimetree;
  FHelpContext = mode == twmCodonSelection ? 2588 : 3093;
  FHelpKeyword = ToQString(MapHelpContextToPage(FHelpContext));
  QPalette p = HeaderPanel->palette();
  p.setColor(QPalette::Window, FPanelColor);
  HeaderPanel->setPalette(p);
  SetTextColor(HeaderLabel, QColor(Qt::gray));
  ResetView();
  if (FWizard && FWizard->IsBLensOnly())
    ApplyBLensLayout();
  else
    ApplySequenceLayout();
  // The step is set before ApplyModeLayout, whose codon-selection case already draws the view for
  // it.
  FWizardStep = FWizard ? FWizard->FirstStep() : twsLoadTree;
  ApplyModeLayout();
  UpdateView();
}

// Brings everything that depends on the step to its inactive look, so that UpdateView only has to
// light up what the new step needs. Check marks are left alone, since they record finished steps.
void TTimeTreeWizardForm::ResetView() {
  for (QFrame* panel : FPanels) {
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, FPanelColor);
    panel->setPalette(p);
  }
  // The actions are disabled before the pictures are set below, otherwise the buttons would keep
  // their hover picture.
  for (QAction* a : FActions) a->setEnabled(false);
  for (QLabel* l : FLabels) SetTextColor(l, FInactiveColor);
  for (int b = 0; b < twbCount; ++b) ShowButtonPicture(static_cast<TTimeTreeWizardButton>(b), false);
}

void TTimeTreeWizardForm::UpdateView() {
  ResetView();
  const TTimeTreeWizardMode mode = FWizard ? FWizard->WizardMode() : twmTimetree;
  // Settings for codon selection make sense only with protein-coding data. Otherwise the data are
  // closed and the wizard is reset; the reset draws the view itself through SetWizardStep, so this
  // call returns without drawing the old step over it.
  if (FWizardStep == twsChooseSettings && mode == twmCodonSelection && !MainWindowHost().HasCodingNucData() &&
      !FCheckingCodonData) {
    // The reset below shows a step again; the data are not asked about twice.
    FCheckingCodonData = true;
    MessageDlg("Codon selection analysis requires protein-coding sequence data", mtWarning, {mbOK});
    MainWindowHost().CloseDataActionExecute();
    ResetActionExecute();
    FCheckingCodonData = false;
    return;
  }
  const TTimeTreeWizardView view = WizardStepView(FWizardStep, mode, OutgroupChangeAllowed());
  for (int a = 0; a < twaCount; ++a) FActions[static_cast<std::size_t>(a)]->setEnabled(view.Enabled[static_cast<std::size_t>(a)]);
  if (view.ActiveLabel != twlNone) SetTextColor(FLabels[static_cast<std::size_t>(view.ActiveLabel)], FActiveColor);
  // A step can add a mark but a negative CheckSet adds none, and marks from earlier steps stay.
  // ClearFirstCheck is applied afterwards, so it wins if both concern mark 0.
  if (view.CheckSet >= 0) SetCheck(view.CheckSet, true);
  if (view.ClearFirstCheck) SetCheck(0, false);
  // This must follow the loop that enables the actions, since the hover pictures depend on it.
  for (int b = 0; b < twbCount; ++b)
    ShowButtonPicture(static_cast<TTimeTreeWizardButton>(b), view.Active[static_cast<std::size_t>(b)]);
  // A step without a text of its own leaves the previous message standing.
  if (view.StatusText) StatusBar1->showMessage(ToQString(*view.StatusText));
  update();
}

QString TTimeTreeWizardForm::StatusText() const { return StatusBar1->currentMessage(); }

// Adapts titles, hints and visible panels to the wizard's mode. The timetree mode keeps what
// BuildWindow set up.
void TTimeTreeWizardForm::ApplyModeLayout() {
  const TTimeTreeWizardMode mode = FWizard ? FWizard->WizardMode() : twmTimetree;
  auto hide = [&](QFrame* panel) {
    // A panel that is already hidden must not be taken off the height twice. The test is isHidden
    // and not isVisible, because before the window first shows no panel counts as visible.
    if (panel->isHidden()) return;
    const int h = panel->minimumHeight();
    panel->hide();
    // The window shrinks by the panel's minimum height: codon selection hides panels of 78, 88 and
    // 77, which asks for 318 from a height of 561.
    resize(width(), height() - h);
  };
  switch (mode) {
    case twmTimetree:
      break;
    case twmCorrTest:
    case twmEpCalculation:
      setWindowTitle(mode == twmCorrTest ? QStringLiteral("Rate Correlation Test")
                                         : QStringLiteral("Evolutionary Probabilities"));
      HeaderLabel->setText(mode == twmCorrTest ? QStringLiteral("Rate Correlation Test Wizard")
                                               : QStringLiteral("EP Calculation Wizard"));
      LoadDataHelpBtn->setToolTip(QStringLiteral(
          "The ORVA or Fasta formatted sequence alignment file which was used to infer the phylogeny to be tested"));
      LoadTreeHelpBtn->setToolTip(QStringLiteral("The Newick formatted file which contains the phylogeny to be tested"));
      hide(CalibrationsPanel);
      break;
    case twmCodonSelection:
      setWindowTitle(QStringLiteral("Codon-by-Codon Selection (Datamonkey)"));
      HeaderLabel->setText(QStringLiteral("Codon-by-Codon Selection (Datamonkey)"));
      // The long title sets the header's minimum width so that it is not cut off; it is measured
      // after the text is set, with the header's own font.
      HeaderLabel->setMinimumWidth(HeaderLabel->fontMetrics().horizontalAdvance(HeaderLabel->text()));
      LoadDataHelpBtn->setToolTip(
          QStringLiteral("The ORVA or Fasta formatted sequence alignment file to infer dN and dS substitution rates"));
      hide(CalibrationsPanel);
      hide(OutgroupPanel);
      hide(LoadTreePanel);
      UpdateView();
      break;
  }
}

// The layout for a wizard that works from a tree with branch lengths alone: there is no sequence
// step, and for timetrees and the rate correlation test the settings step asks only for the
// maximum rate ratio.
void TTimeTreeWizardForm::ApplyBLensLayout() {
  LoadSeqDataPanel->hide();
  LoadSeqDataAction->setEnabled(false);
  const TTimeTreeWizardMode mode = FWizard ? FWizard->WizardMode() : twmTimetree;
  if (mode == twmTimetree || mode == twmCorrTest) {
    ChooseSettingsLabel->setText(QStringLiteral("SET MAX RATE RATIO"));
    // Centred above the button it belongs to.
    const int text = ChooseSettingsLabel->fontMetrics().horizontalAdvance(ChooseSettingsLabel->text());
    // The left margin is half of the difference in width: a button of 200 and a text of 150 give
    // 25. A text wider than the button gives a negative value, which the maximum turns into 0.
    ChooseSettingsLabel->setContentsMargins(std::max(0, qRound((AnalysisOptionsBtn->width() - text) / 2.0)), 0, 0, 0);
    SettingsHelpBtn->setToolTip(QStringLiteral("Constrains the maximum relative rate ratio among lineages"));
  }
  // The height is added up from the panels that stay: 20 + 50 + 77 + 88 + 78 + 70 + 80 = 463,
  // raised to the layout's minimum if that is larger. The calibrations panel is counted even for
  // the rate correlation test, because ApplyModeLayout takes its 78 off again when it hides it.
  int h = 20;
  for (QFrame* panel : {HeaderPanel, LoadTreePanel, OutgroupPanel, CalibrationsPanel, AnalysisSettingsPanel, LaunchPanel})
    h += panel->minimumHeight();
  resize(width(), std::max(h, minimumSizeHint().height()));
}

void TTimeTreeWizardForm::ApplySequenceLayout() {
  const TTimeTreeWizardMode mode = FWizard ? FWizard->WizardMode() : twmTimetree;
  if (mode == twmCorrTest || mode == twmEpCalculation) ChooseSettingsLabel->setText(QStringLiteral("CHOOSE ANALYSIS SETTINGS"));
}

// The entry point for each step the wizard reports. Quitting is not a step that can be shown, so
// it ends the window and leaves FWizardStep as it was.
void TTimeTreeWizardForm::SetWizardStep(TTimeTreeWizardStep Step) {
  if (Step == twsQuit) {
    QuitActionExecute();
    return;
  }
  FWizardStep = Step;
  UpdateView();
}

// The handlers run as Qt slots, and an exception must not travel through Qt's event handling, so
// it ends here as a message. Only exceptions derived from std::exception are caught.
void TTimeTreeWizardForm::RunStep(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

void TTimeTreeWizardForm::LoadSeqDataActionExecute() {
  if (!LoadSeqDataAction->isEnabled()) return;
  // The action is disabled before the wizard runs, so a second click while loading does nothing,
  // and before ShowButtonPicture, so the button also stops hovering. The step the wizard reports
  // next enables what is needed again.
  LoadSeqDataAction->setEnabled(false);
  ShowButtonPicture(twbLoadSeqData, false);
  SetTextColor(LoadSeqDataLabel, FInactiveColor);
  if (FWizard) RunStep([this] { FWizard->LoadSequenceData(); });
}

void TTimeTreeWizardForm::LoadTreeActionExecute() {
  if (!LoadTreeAction->isEnabled()) return;
  LoadTreeAction->setEnabled(false);
  ShowButtonPicture(twbLoadTree, false);
  SetTextColor(LoadTreeLabel, FInactiveColor);
  if (FWizard) RunStep([this] { FWizard->LoadTree(); });
}

void TTimeTreeWizardForm::SpecifyOutgroupTaxaActionExecute() {
  if (!SpecifyOutgroupTaxaAction->isEnabled()) return;
  // The two ways to name an outgroup belong to one step, so starting either one disables both.
  SpecifyOutgroupTaxaAction->setEnabled(false);
  SpecifyOutgroupTEAction->setEnabled(false);
  if (FWizard) RunStep([this] {
    // Without sequence data there is no list of data taxa to choose from, so the choice is made
    // among the taxa of the tree.
    if (FWizard->IsBLensOnly())
      FWizard->SelectOutgroupFromTreeTaxa();
    else
      FWizard->SelectOutgroupFromTaxaList();
  });
}

void TTimeTreeWizardForm::SpecifyOutgroupTEActionExecute() {
  if (!SpecifyOutgroupTEAction->isEnabled()) return;
  SpecifyOutgroupTaxaAction->setEnabled(false);
  SpecifyOutgroupTEAction->setEnabled(false);
  if (FWizard) RunStep([this] { FWizard->SelectOutgroupInTreeExplorer(); });
}

void TTimeTreeWizardForm::SpecifyCalibrationsActionExecute() {
  if (!SpecifyCalibrationsAction->isEnabled()) return;
  SpecifyCalibrationsAction->setEnabled(false);
  // The outgroup must not change while calibrations are being specified, so its actions go off as
  // well; UpdateView restores them if the step allows it.
  SpecifyOutgroupTaxaAction->setEnabled(false);
  SpecifyOutgroupTEAction->setEnabled(false);
  if (FWizard) RunStep([this] {
    // A cancelled category question leaves the step as it was.
    if (!FWizard->SpecifyCalibrations()) UpdateView();
  });
}

void TTimeTreeWizardForm::AnalysisPreferencesActionExecute() {
  if (!AnalysisPreferencesAction->isEnabled()) return;
  AnalysisPreferencesAction->setEnabled(false);
  if (FWizard) RunStep([this] { FWizard->ChooseAnalysisSettings(); });
}

// Ends the window with Result. A modal window, or one whose result differs, goes through done,
// which also emits finished. A modeless window that already has this result is only hidden:
// quitting one whose result is still the initial 0, which is Rejected, emits nothing.
void TTimeTreeWizardForm::EndModal(int Result) {
  RemoveWindowFromTray(this);
  if (isModal() || result() != Result) done(Result);
  hide();
}

void TTimeTreeWizardForm::LaunchAnalysisActionExecute() {
  if (!LaunchAnalysisAction->isEnabled()) return;
  RunStep([this] {
    // When the wizard serves a tree explorer, the explorer does the launch, so this window neither
    // hides nor finishes here.
    if (FWizard && FWizard->FromTreeExplorer()) {
      if (OnExplorerLaunch) OnExplorerLaunch();
      return;
    }
    LaunchAnalysisAction->setEnabled(false);
    RemoveWindowFromTray(this);
    // Out of sight while the launch prepares the run, but finished only once the launch has
    // returned: the owner may free the wizard when the window finishes. A launch abandoned at the
    // memory warning has quit the window meanwhile.
    hide();
    // The result serves as a marker during the launch. If the wizard reports twsQuit meanwhile,
    // EndModal(Rejected) sees a different result and finishes the window as rejected; the test
    // after the launch then fails, and the window does not finish a second time as accepted.
    setResult(QDialog::Accepted);
    // The window may be destroyed while LaunchAnalysis runs, so no member may be touched
    // afterwards unless this pointer is still set.
    QPointer<TTimeTreeWizardForm> self(this);
    if (FWizard) FWizard->LaunchAnalysis();
    if (self && result() == QDialog::Accepted) done(QDialog::Accepted);
  });
}

void TTimeTreeWizardForm::SkipActionExecute() {
  if (!SkipAction->isEnabled() || !FWizard) return;
  const bool explorer = FWizard->FromTreeExplorer();
  // An open calibration editor belongs to the step being skipped, so it is closed before the next
  // step shows. Codon selection has no calibration step.
  if (FWizard->WizardMode() != twmCodonSelection) FWizard->CloseCalibrationEditor();
  FWizardStep = StepAfterSkip(FWizard->WizardMode(), explorer, IsDeveloper);
  UpdateView();
}

// The common way out for the Quit action, the CANCEL label, the Escape key and a wizard that
// reports twsQuit. With a tree explorer its callback runs first and the window is then simply
// closed; otherwise EndModal also removes it from the tray and sets the result.
void TTimeTreeWizardForm::QuitActionExecute() {
  RunStep([this] {
    const bool explorer = FWizard && FWizard->FromTreeExplorer();
    if (explorer && OnExplorerQuit) OnExplorerQuit();
    if (!MainWindowHost().HasSequenceData()) MainWindowHost().HideCloseDataButton();
    if (explorer)
      close();
    else
      EndModal(QDialog::Rejected);
  });
}

// Starts over. The user is asked about the active data first, because StepAfterReset chooses the
// step from what is still loaded after the answer. A wizard with branch lengths only skips that
// question.
void TTimeTreeWizardForm::ResetActionExecute() {
  if (!FWizard) return;
  IMainWindowHost& host = MainWindowHost();
  if (!FWizard->IsBLensOnly()) host.PromptCloseActiveData();
  const TTimeTreeWizardMode mode = FWizard->WizardMode();
  if (mode != twmCodonSelection) FWizard->Reset();
  SetWizardStep(StepAfterReset(mode, host.HasSequenceData(), host.HasActiveData(), FWizard->IsBLensOnly()));
  // The marks are cleared after SetWizardStep, since showing the new step may itself set one; in
  // the other order that mark would survive the reset.
  for (int i = 0; i < 5; ++i) SetCheck(i, false);
}

void TTimeTreeWizardForm::HelpActionExecute() { ShowHelp(ToStdString(FHelpKeyword)); }

// Failures are reported here, so callers such as HelpActionExecute and keyPressEvent need no
// RunStep around it.
void TTimeTreeWizardForm::ShowHelp(const std::string& Page) {
  try {
    BrowserWindows().ShowHelpPage(Page);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! Failed to initialize the help browser: ") + e.what(), mtError, {mbOK});
  }
}

void TTimeTreeWizardForm::ShowHelpHint(QWidget* HelpButton) {
  // The tool tip appears at once at the button's top left corner, without the usual wait; showText
  // expects screen coordinates, hence the mapping.
  QToolTip::showText(HelpButton->mapToGlobal(QPoint(1, 1)), HelpButton->toolTip(), HelpButton);
}

void TTimeTreeWizardForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    // F1 opens the page of the window's help context, else its keyword.
    const std::string page = MapHelpContextToPage(FHelpContext);
    ShowHelp(page.empty() ? ToStdString(FHelpKeyword) : page);
    event->accept();
    return;
  }
  // QDialog would answer Escape with reject, which passes by the explorer's callback and the tray
  // clean-up in the quit handler, so the key is taken here.
  if (event->key() == Qt::Key_Escape) {
    QuitActionExecute();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Makes the three text labels act as buttons. It also sees the events of the picture buttons, but
// these match none of the labels and go on unchanged.
bool TTimeTreeWizardForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
    const bool enter = event->type() == QEvent::Enter;
    for (QLabel* l : {CancelLabel, HelpLabel, ResetLabel})
      if (watched == l) SetTextColor(l, enter ? FActiveColor : QColor(Qt::gray));
  } else if (event->type() == QEvent::MouseButtonRelease) {
    // The labels act on release, whichever mouse button was used, and call the handlers directly
    // and not through the actions.
    if (watched == CancelLabel) QuitActionExecute();
    else if (watched == HelpLabel) HelpActionExecute();
    else if (watched == ResetLabel) ResetActionExecute();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace orva
