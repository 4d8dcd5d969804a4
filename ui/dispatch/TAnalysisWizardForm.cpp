/*
 * Shows a guided analysis as a column of panels of which the current step's is lit. The form holds
 * the widgets, while a TAnalysisWizard set from outside does the loading, settings and launching
 * and reports its progress through OnStep. A reported step goes through SetWizardStep to
 * UpdateView, which greys everything and then applies the table entry from WizardStepView. Clicks
 * on pictures and triggered actions lead to the same handlers, which test the action's enabled
 * state themselves. The constructor builds the widgets, and the first showing picks the starting
 * step.
 */
#include "ui/dispatch/TAnalysisWizardForm.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStatusBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <map>

#include "core/IBrowserWindows.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MHelpContext.h"
#include "core/MWindowTray.h"
#include "dispatch/MAnalysisWizard.h"
#include "ui/core/MQtStrings.h"
#include "ui/options/TAppOptionsDlg.h"

namespace orva {

// ---- the glyph ----

void TWizardGlyph::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  emit entered();
}

void TWizardGlyph::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  emit left();
}

void TWizardGlyph::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Letting the button go outside the picture cancels the click, as with an ordinary push button.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// ---- the view of each step ----

TWizardStepView WizardStepView(std::uint8_t step) {
  // The braces fill, in order, the checks to tick, the labels to colour, the actions to enable,
  // the button to light, its picture and the status text. The checks named belong to panels that
  // come before the step: the tree step, for example, ticks the sequence data panel. A step with
  // no case gets a default-constructed view.
  TWizardStepView v;
  switch (step) {
    case kWizardStepLoadTree:
      v = {{wcCheck}, {wlLoadTree}, {waLoadTree, waSkipTree}, wbLoadTree, 0, "Ready to load a tree file"};
      break;
    case kWizardStepLoadSeqData:
      v = {{}, {wlLoadSeqData}, {waLoadSeqData}, wbLoadSeqData, 0, "Ready to load a sequence data file"};
      break;
    case kWizardStepIQTreeSettings:
      v = {{wcCheck7}, {wlChooseIQTreeSettings}, {waIQTreeSettings}, wbIQTreeSettings, 4, "Ready to select IQTREE settings"};
      break;
    case kWizardStepRunType:
      v = {{wcCheck4}, {wlLocalIQTree, wlServerIQTree}, {waLocalIQTree, waServerIQTree}, wbNone, 0,
           "Ready to select IQTREE run type"};
      break;
    case kWizardStepAnalysisSettings:
      v = {{wcCheck1}, {wlChooseSettings}, {waAnalysisPreferences}, wbAnalysisOptions, 4, "Ready to select analysis settings"};
      break;
    case kWizardStepLaunch:
      // The null status makes UpdateView leave the text of the step before in place.
      v = {{wcCheck5, wcCheck4}, {}, {waLaunchAnalysis}, wbLaunch, 5, nullptr};
      break;
    default:
      break;
  }
  return v;
}

namespace {

constexpr const char* kImageLists[] = {"DefaultButtons", "HoverButtons", "DisabledButtons"};
// The position of a caption is its picture index in the three button lists, so 0 is BROWSE and 5
// is LAUNCH. The step table, kStepButtons and Hovered use these numbers; reordering the captions
// means changing them there as well.
constexpr const char* kButtonCaptions[] = {"BROWSE", "SELECT BRANCH", "SPECIFY TAXA", "CALIBRATIONS", "SET OPTIONS", "LAUNCH"};
constexpr const char* kSettingsHint =
    "You can set preferences for substitution model to be used, distribution of evolutionary rates,  treatment of "
    "missing data, etc...";
constexpr const char* kDataHint =
    "The ORVA or Fasta formatted sequence alignment file to infer dN and dS substitution rates";

// The ten step actions, disabled by every view update.
constexpr const char* kStepActions[] = {"LoadTreeAction",        "SpecifyOutgroupTaxaAction", "LoadSeqDataAction",
                                        "SpecifyCalibrationsAction", "AnalysisPreferencesAction", "SkipAction",
                                        "LaunchAnalysisAction",  "SpecifyOutgroupTEAction", "IQTreeSettingsAction",
                                        "SkipTreeAction"};

// These names must match the ones given to newAction in the constructor. A new action needs a case
// here, because the empty name finds no action and UpdateView uses the result without a test.
const char* ActionName(TWizardAction a) {
  switch (a) {
    case waLoadTree: return "LoadTreeAction";
    case waSkipTree: return "SkipTreeAction";
    case waLoadSeqData: return "LoadSeqDataAction";
    case waAnalysisPreferences: return "AnalysisPreferencesAction";
    case waIQTreeSettings: return "IQTreeSettingsAction";
    case waLaunchAnalysis: return "LaunchAnalysisAction";
    case waLocalIQTree: return "LocalIQTreeAction";
    case waServerIQTree: return "ServerIQTreeAction";
  }
  return "";
}

// The step buttons: their glyph and the index of their pictures.
struct TStepButton {
  TWizardButton Button;
  const char* Glyph;
  int Index;
};
// Buttons may share a picture: both loading buttons show BROWSE and both settings buttons SET
// OPTIONS.
constexpr TStepButton kStepButtons[] = {{wbLoadSeqData, "LoadSeqDataBtn", 0}, {wbLoadTree, "LoadTreeBtn", 0},
                                        {wbAnalysisOptions, "AnalysisOptionsBtn", 4},
                                        {wbIQTreeSettings, "IQTreeSettingsBtn", 4}, {wbLaunch, "LaunchBtn", 5}};

// The numbers do not follow the panels from top to bottom: Check is sequence data, Check1 the
// tree, Check4 the analysis settings, Check7 the run type and Check5 the IQ-TREE settings.
const char* CheckName(TWizardCheck c) {
  switch (c) {
    case wcCheck: return "Check";
    case wcCheck1: return "Check1";
    case wcCheck4: return "Check4";
    case wcCheck5: return "Check5";
    case wcCheck7: return "Check7";
  }
  return "";
}

QPixmap CheckPicture(bool done) {
  QPixmap pm(20, 20);
  // A new pixmap has undefined contents, so it is cleared before the round shape is drawn; the
  // corners then show the panel behind.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (done) {
    p.setPen(Qt::NoPen);
    // Done is a filled disc with a white tick, not done an empty ring of nearly the same size, so
    // the column does not seem to shift when a step completes.
    p.setBrush(WizardActiveColor());
    p.drawEllipse(QRectF(1, 1, 18, 18));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(5.5, 10.5), QPointF(8.5, 13.5), QPointF(14.5, 6.5)}));
  } else {
    p.setPen(QPen(WizardInactiveColor(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
  }
  return pm;
}

QColor GrayText() { return QApplication::palette().color(QPalette::Disabled, QPalette::WindowText); }

void SetTextColor(QWidget* w, const QColor& c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, c);
  w->setPalette(pal);
}

}  // namespace

// Widgets are looked up by their object names. The pointers do not own anything: the widgets and
// actions belong to their Qt parents and go with the form. Lists holds the pictures by list name
// and index.
struct TAnalysisWizardForm::TControls {
  std::map<std::string, QAction*> Actions;
  std::map<std::string, TWizardGlyph*> Glyphs;
  std::map<std::string, QFrame*> Panels;
  std::map<QString, std::vector<QPixmap>> Lists;
  std::map<TWizardStepLabel, QLabel*> StepLabels;
  QLabel* HeaderLabel = nullptr;
  QLabel* SpecifyOutgroupLabel = nullptr;
  QLabel* SpecifyCalibrationsLabel = nullptr;
  QLabel* Status = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  // The four arrays built when the window is shown.
  std::vector<QLabel*> LabelArray;
  std::vector<QFrame*> PanelArray;
  std::vector<QAction*> ActionArray;
  std::vector<TWizardGlyph*> ButtonArray;
};

TAnalysisWizardForm::TAnalysisWizardForm(QWidget* parent) : QDialog(parent), C(std::make_unique<TControls>()) {
  setObjectName("AnalysisWizardForm");
  // Closing deletes the form, so it must be created with new and not used by its maker after it
  // has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  QFont font(QStringLiteral("Open Sans"));
  font.setPixelSize(13);
  setFont(font);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, WizardBackColor());
  pal.setColor(QPalette::WindowText, WizardInactiveColor());
  setPalette(pal);
  // The pictures must exist before any button is made, because SetGlyph looks the list up with
  // at(), which throws for a missing name.
  BuildImageLists();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto newPanel = [&](const char* name, int height) {
    auto* f = new QFrame(this);
    f->setObjectName(name);
    f->setAutoFillBackground(true);
    f->setFixedHeight(height);
    C->Panels[name] = f;
    // Panels appear from top to bottom in the order they are created.
    outer->addWidget(f);
    auto* row = new QHBoxLayout(f);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    return f;
  };
  // The cast relies on newPanel having given the frame a QHBoxLayout, so it must not be used on
  // other frames.
  auto rowOf = [](QFrame* f) { return static_cast<QHBoxLayout*>(f->layout()); };
  auto newGlyph = [&](QWidget* owner, const char* name) {
    auto* g = new TWizardGlyph(owner);
    g->setObjectName(name);
    C->Glyphs[name] = g;
    const QString key = QString::fromLatin1(name);
    // Hovering is reported by name to one method, which ignores names it has no branch for. That
    // lets all glyphs be connected alike.
    connect(g, &TWizardGlyph::entered, this, [this, key] { Hovered(key, true); });
    connect(g, &TWizardGlyph::left, this, [this, key] { Hovered(key, false); });
    return g;
  };
  auto newLabel = [&](QFrame* panel, const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromLatin1(caption), panel);
    l->setObjectName(name);
    QFont f = font;
    f.setBold(true);
    f.setPixelSize(12);
    l->setFont(f);
    // The stretch gives the label the free width and pushes the button and check to the right
    // edge, where they line up between panels.
    rowOf(panel)->addWidget(l, 1);
    return l;
  };
  auto newHelp = [&](QFrame* panel, const char* name, const char* hint) {
    TWizardGlyph* g = newGlyph(panel, name);
    g->setToolTip(QString::fromLatin1(hint));
    SetGlyph(g, "HelpButtons", 0);
    // A click shows the hint at once instead of after the usual delay. The text is read at the
    // time of the click, so a hint changed later, as FormShow does for the data button, is the one
    // shown.
    connect(g, &TWizardGlyph::clicked, this, [g] { QToolTip::showText(g->mapToGlobal(QPoint(0, 0)), g->toolTip(), g); });
    rowOf(panel)->addWidget(g);
    return g;
  };
  auto newButton = [&](QFrame* panel, const char* name, int index) {
    TWizardGlyph* g = newGlyph(panel, name);
    // Buttons start in their disabled look; UpdateView lights the one of the current step.
    SetGlyph(g, "DisabledButtons", index);
    rowOf(panel)->addWidget(g);
    return g;
  };
  auto newCheck = [&](QFrame* panel, const char* name) {
    TWizardGlyph* g = newGlyph(panel, name);
    SetGlyph(g, "ImageList1", 1);
    rowOf(panel)->addWidget(g);
  };

  // Header.
  QFrame* header = newPanel("HeaderPanel", 58);
  C->HeaderLabel = new QLabel(header);
  C->HeaderLabel->setObjectName("HeaderLabel");
  QFont hf = font;
  hf.setPixelSize(22);
  hf.setBold(true);
  C->HeaderLabel->setFont(hf);
  auto* separator = new QFrame(header);
  separator->setObjectName("Separator");
  separator->setFrameShape(QFrame::HLine);
  separator->setFixedHeight(2);
  separator->setStyleSheet(QStringLiteral("background: #1F9C9D; border: none;"));
  auto* headerBox = new QVBoxLayout;
  headerBox->addWidget(C->HeaderLabel);
  headerBox->addWidget(separator);
  rowOf(header)->addLayout(headerBox, 1);

  QFrame* data = newPanel("LoadSeqDataPanel", 52);
  newHelp(data, "LoadDataHelpBtn", "");
  C->StepLabels[wlLoadSeqData] = newLabel(data, "LoadSeqDataLabel", "LOAD SEQUENCE DATA");
  newButton(data, "LoadSeqDataBtn", 0);
  newCheck(data, "Check");

  QFrame* tree = newPanel("LoadTreePanel", 52);
  newHelp(tree, "LoadTreeHelpBtn", "The Newick formatted file that contains the phylogeny for which divergence times will be estimated.");
  C->StepLabels[wlLoadTree] = newLabel(tree, "LoadTreeLabel", "LOAD TREE FILE");
  // The skip picture sits before the button, so that the buttons line up.
  TWizardGlyph* skip = newGlyph(tree, "SkipTreeBtn");
  SetGlyph(skip, "SkipButtons", 2);
  rowOf(tree)->addWidget(skip);
  newButton(tree, "LoadTreeBtn", 0);
  newCheck(tree, "Check1");

  // This panel and the next two are built like the others but hidden by FormShow, so the lookups
  // by name still find their widgets.
  QFrame* partition = newPanel("PartitionPanel", 52);
  newLabel(partition, "LoadPartitionLabel", "LOAD PARTITION FILE");
  newButton(partition, "LoadPartitionBtn", 0);
  QFrame* outgroup = newPanel("OutgroupPanel", 52);
  C->SpecifyOutgroupLabel = newLabel(outgroup, "SpecifyOutgroupLabel", "SPECIFY OUTGROUP");
  newButton(outgroup, "SpecifyOutgroupTEBtn", 1);
  newButton(outgroup, "SpecifyOutgroupBtn", 2);
  QFrame* calibrations = newPanel("CalibrationsPanel", 52);
  C->SpecifyCalibrationsLabel = newLabel(calibrations, "SpecifyCalibrationsLabel", "SPECIFY CALIBRATIONS");
  newButton(calibrations, "SpecifyCalibrationsBtn", 3);
  TWizardGlyph* skipCal = newGlyph(calibrations, "SkipBtn");
  SetGlyph(skipCal, "SkipButtons", 2);
  rowOf(calibrations)->addWidget(skipCal);

  QFrame* settings = newPanel("AnalysisSettingsPanel", 52);
  newHelp(settings, "SettingsHelpBtn", kSettingsHint);
  C->StepLabels[wlChooseSettings] = newLabel(settings, "ChooseSettingsLabel", "CHOOSE ANALYSIS SETTINGS");
  newButton(settings, "AnalysisOptionsBtn", 4);
  newCheck(settings, "Check4");

  QFrame* runType = newPanel("RunIQTreeOptionPanel", 52);
  rowOf(runType)->addSpacing(26);
  for (const auto& [name, caption, label] :
       {std::tuple{"LocalIQTreeLabel", "LOCAL", wlLocalIQTree}, std::tuple{"ServerIQTreeLabel", "SERVER", wlServerIQTree}}) {
    // These two are text labels used as buttons. They are kept both as glyphs, for clicks, and as
    // step labels, so that UpdateView colours them.
    TWizardGlyph* g = newGlyph(runType, name);
    g->setText(QString::fromLatin1(caption));
    QFont f = font;
    f.setBold(true);
    g->setFont(f);
    g->setCursor(Qt::PointingHandCursor);
    C->StepLabels[label] = g;
    rowOf(runType)->addWidget(g);
  }
  rowOf(runType)->addStretch(1);
  newCheck(runType, "Check7");

  QFrame* iqSettings = newPanel("IQTreeSettingsPanel", 52);
  newHelp(iqSettings, "SettingsHelpBtn1", kSettingsHint);
  C->StepLabels[wlChooseIQTreeSettings] = newLabel(iqSettings, "ChooseIQTreeSettingsLabel", "CHOOSE IQTREE SETTINGS");
  newButton(iqSettings, "IQTreeSettingsBtn", 4);
  newCheck(iqSettings, "Check5");

  QFrame* launch = newPanel("LaunchPanel", 60);
  for (const char* name : {"CancelLabel", "HelpLabel", "ResetLabel"}) {
    TWizardGlyph* g = newGlyph(launch, name);
    // The caption is the object name without its last five letters, "Label": "CancelLabel" has 11
    // characters, of which the first 6 become "CANCEL". A name without that ending would be cut
    // wrongly.
    g->setText(QString::fromLatin1(name, static_cast<int>(std::string_view(name).size() - 5)).toUpper());
    g->setCursor(Qt::PointingHandCursor);
    SetTextColor(g, GrayText());
    rowOf(launch)->addWidget(g);
  }
  rowOf(launch)->addStretch(1);
  newButton(launch, "LaunchBtn", 5);
  rowOf(launch)->addSpacing(26);  // the check column (a spacer gets no spacing of its own)

  C->StatusBar1 = new QStatusBar(this);
  C->StatusBar1->setObjectName("StatusBar1");
  C->StatusBar1->setSizeGripEnabled(false);
  C->Status = new QLabel(C->StatusBar1);
  C->StatusBar1->addWidget(C->Status, 1);
  outer->addWidget(C->StatusBar1);

  // Actions.
  auto newAction = [&](const char* name, const char* caption, const char* hint, void (TAnalysisWizardForm::*handler)(),
                       const QKeySequence& keys = {}) {
    auto* a = new QAction(QString::fromLatin1(caption), this);
    a->setObjectName(name);
    a->setToolTip(QString::fromLatin1(hint));
    a->setStatusTip(QString::fromLatin1(hint));
    if (!keys.isEmpty()) {
      a->setShortcut(keys);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    // The action is in no menu or toolbar, so it has to be added to the form itself for its
    // shortcut to work.
    addAction(a);
    C->Actions[name] = a;
    // Actions without a handler still exist, so that the code that enables or queries them by name
    // gets a valid pointer.
    if (handler) connect(a, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    return a;
  };
  newAction("LoadTreeAction", " B&rowse...            ", "Load the newick tree file for the phylogeny to be timed",
            &TAnalysisWizardForm::LoadTreeBtnClick);
  newAction("LoadSeqDataAction", "B&rowse...            ", "Load the sequence data file to be used",
            &TAnalysisWizardForm::LoadSeqDataBtnClick);
  newAction("AnalysisPreferencesAction", "Set &Options...       ", "Set analysis settings for the analysis",
            &TAnalysisWizardForm::AnalysisOptionsBtnClick);
  newAction("LaunchAnalysisAction", "&Execute", "Launch the analysis", &TAnalysisWizardForm::LaunchBtnClick);
  newAction("QuitAction", "&Quit", "Quit the Timetree Wizard", &TAnalysisWizardForm::QuitActionExecute,
            QKeySequence(Qt::ALT | Qt::Key_F4));
  newAction("ResetAction", "Reset", "Reset this form and start over", &TAnalysisWizardForm::ResetActionExecute);
  newAction("HelpAction", "&Help", "", &TAnalysisWizardForm::HelpActionExecute, QKeySequence(Qt::CTRL | Qt::Key_H));
  newAction("IQTreeSettingsAction", "", "", &TAnalysisWizardForm::IQTreeSettingsBtnClick);
  newAction("SkipTreeAction", "", "", &TAnalysisWizardForm::SkipTreeBtnClick);
  newAction("LocalIQTreeAction", "", "", &TAnalysisWizardForm::LocalIQTreeLabelClick);
  newAction("ServerIQTreeAction", "", "", &TAnalysisWizardForm::ServerIQTreeLabelClick);
  newAction("LoadPartitionAction", "", "", nullptr);
  // The panels of these actions are hidden in this wizard: nothing can invoke them.
  for (const char* name : {"SpecifyOutgroupTaxaAction", "SpecifyOutgroupTEAction", "SpecifyCalibrationsAction", "SkipAction"})
    newAction(name, "", "", nullptr);
  newAction("DeveloperAction", "", "", nullptr, QKeySequence(Qt::CTRL | Qt::Key_D));
  auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
  // FormHelp catches its own errors, which is why this connection does not go through Guarded.
  connect(f1, &QShortcut::activated, this, [this] { FormHelp(); });

  // Clicks on the pictures.
  auto onClick = [&](const char* glyph, void (TAnalysisWizardForm::*handler)()) {
    // A picture is a label and stays clickable in its disabled look, so the step handlers ask
    // whether their action is enabled. The at() call requires the glyph to have been created above
    // under exactly this name.
    connect(C->Glyphs.at(glyph), &TWizardGlyph::clicked, this, [this, handler] { Guarded(handler); });
  };
  onClick("LoadSeqDataBtn", &TAnalysisWizardForm::LoadSeqDataBtnClick);
  onClick("LoadTreeBtn", &TAnalysisWizardForm::LoadTreeBtnClick);
  onClick("SkipTreeBtn", &TAnalysisWizardForm::SkipTreeBtnClick);
  onClick("AnalysisOptionsBtn", &TAnalysisWizardForm::AnalysisOptionsBtnClick);
  onClick("IQTreeSettingsBtn", &TAnalysisWizardForm::IQTreeSettingsBtnClick);
  onClick("LaunchBtn", &TAnalysisWizardForm::LaunchBtnClick);
  onClick("LocalIQTreeLabel", &TAnalysisWizardForm::LocalIQTreeLabelClick);
  onClick("ServerIQTreeLabel", &TAnalysisWizardForm::ServerIQTreeLabelClick);
  onClick("CancelLabel", &TAnalysisWizardForm::QuitActionExecute);
  onClick("ResetLabel", &TAnalysisWizardForm::ResetActionExecute);
  onClick("HelpLabel", &TAnalysisWizardForm::HelpActionExecute);

  // This size still counts the panels that FormShow hides; it sets the height again afterwards.
  resize(kWidth, sizeHint().height());
  FormCreate();
}

TAnalysisWizardForm::~TAnalysisWizardForm() = default;

void TAnalysisWizardForm::BuildImageLists() {
  // The count must equal the number of entries in kButtonCaptions.
  for (int i = 0; i < 6; ++i) {
    const QString caption = QString::fromLatin1(kButtonCaptions[i]);
    C->Lists["DefaultButtons"].push_back(WizardButtonPicture(caption, TWizardPictureState::Normal));
    C->Lists["HoverButtons"].push_back(WizardButtonPicture(caption, TWizardPictureState::Hover));
    C->Lists["DisabledButtons"].push_back(WizardButtonPicture(caption, TWizardPictureState::Disabled));
  }
  // The order fixes the indexes used elsewhere: 0 is normal, 1 hovered and 2 disabled.
  for (TWizardPictureState s : {TWizardPictureState::Normal, TWizardPictureState::Hover, TWizardPictureState::Disabled})
    C->Lists["SkipButtons"].push_back(WizardButtonPicture(QStringLiteral("SKIP"), s, WizardSmallButtonSize()));
  C->Lists["HelpButtons"] = {WizardHelpPicture(false), WizardHelpPicture(true)};
  // Index 0 is the ticked picture and 1 the empty ring, the reverse of what a bool would give.
  // SetCheck and CheckDone depend on this.
  C->Lists["ImageList1"] = {CheckPicture(true), CheckPicture(false)};
}

void TAnalysisWizardForm::SetGlyph(TWizardGlyph* glyph, const QString& list, int index) {
  const std::vector<QPixmap>& pictures = C->Lists.at(list);
  // An index outside the list throws; in a handler run by Guarded this ends as an error message.
  glyph->setPixmap(pictures.at(static_cast<std::size_t>(index)));
  // The key records which picture is shown, for example "HoverButtons 5", since a pixmap cannot be
  // asked which list it came from.
  glyph->PictureKey = list + " " + QString::number(index);
}

void TAnalysisWizardForm::SetCheck(TWizardCheck check, bool done) {
  SetGlyph(C->Glyphs.at(CheckName(check)), "ImageList1", done ? 0 : 1);
}

bool TAnalysisWizardForm::CheckDone(TWizardCheck check) const {
  // The shown picture is the one record of whether a step is ticked, so checks must be changed
  // through SetCheck or SetGlyph.
  return C->Glyphs.at(CheckName(check))->PictureKey == "ImageList1 0";
}

void TAnalysisWizardForm::SetLabelColor(QLabel* label, bool teal) {
  SetTextColor(label, teal ? WizardActiveColor() : WizardInactiveColor());
}

QAction* TAnalysisWizardForm::Action(const char* name) const {
  // An unknown name gives null, as it does in the two lookups below.
  auto it = C->Actions.find(name);
  return it == C->Actions.end() ? nullptr : it->second;
}
TWizardGlyph* TAnalysisWizardForm::Glyph(const char* name) const {
  auto it = C->Glyphs.find(name);
  return it == C->Glyphs.end() ? nullptr : it->second;
}
QFrame* TAnalysisWizardForm::Panel(const char* name) const {
  auto it = C->Panels.find(name);
  return it == C->Panels.end() ? nullptr : it->second;
}
QLabel* TAnalysisWizardForm::StepLabel(TWizardStepLabel label) const { return C->StepLabels.at(label); }
QString TAnalysisWizardForm::StatusText() const { return C->Status->text(); }
// The name must be one given to newAction, because the result is used without a null test.
bool TAnalysisWizardForm::Enabled(const char* action) const { return Action(action)->isEnabled(); }

void TAnalysisWizardForm::SetWizard(TAnalysisWizard* wizard) {
  FWizard = wizard;
  if (!wizard) return;
  // The callback holds a plain pointer to this form, so the wizard must not report steps after the
  // form is gone.
  wizard->OnStep = [this](std::uint8_t step) { SetWizardStep(step); };
  // A maker the wizard already has is kept; otherwise the options dialog is made with this form as
  // its parent.
  if (!wizard->OptionsDialogMaker)
    wizard->OptionsDialogMaker = [this]() -> std::unique_ptr<IAppOptionsDialog> { return std::make_unique<TAppOptionsDlg>(this); };
}

void TAnalysisWizardForm::Guarded(void (TAnalysisWizardForm::*handler)()) {
  // Exceptions must not pass through Qt's event handling, so the handlers run by signals are
  // called from here and a std::exception becomes a message box. After a failure the form stays as
  // the handler left it.
  try {
    (this->*handler)();
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

void TAnalysisWizardForm::SetWizardStep(std::uint8_t step) {
  // Quitting is not a step to display: it closes the form and leaves FCurrentStep as it was.
  if (step == kWizardStepQuit) {
    QuitActionExecute();
    return;
  }
  FCurrentStep = step;
  UpdateView();
}

void TAnalysisWizardForm::FormCreate() {
  // Runs at the end of the constructor, when the header and the actions it changes have been made.
  SetTextColor(C->HeaderLabel, GrayText());
  Action("DeveloperAction")->setEnabled(false);
}

void TAnalysisWizardForm::FormShow() {
  setWhatsThis(ToQString(MapHelpContextToPage(kHelpContext)));
  C->LabelArray = {C->StepLabels[wlLoadSeqData], C->StepLabels[wlLoadTree], C->SpecifyOutgroupLabel,
                   C->SpecifyCalibrationsLabel, C->StepLabels[wlChooseSettings], C->StepLabels[wlChooseIQTreeSettings],
                   C->StepLabels[wlLocalIQTree], C->StepLabels[wlServerIQTree]};
  C->PanelArray = {Panel("LoadTreePanel"), Panel("LoadSeqDataPanel"), Panel("OutgroupPanel"), Panel("CalibrationsPanel"),
                   Panel("AnalysisSettingsPanel"), Panel("LaunchPanel"), Panel("IQTreeSettingsPanel"),
                   Panel("RunIQTreeOptionPanel")};
  C->ActionArray.clear();
  for (const char* a : kStepActions) C->ActionArray.push_back(Action(a));
  C->ButtonArray.clear();
  for (const TStepButton& b : kStepButtons) C->ButtonArray.push_back(Glyph(b.Glyph));
  for (QFrame* p : C->PanelArray) {
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, WizardBackColor());
    p->setPalette(pal);
  }
  // Sets the neutral look first; the UpdateView call at the end lights what the starting step
  // needs.
  for (const TStepButton& b : kStepButtons) SetGlyph(Glyph(b.Glyph), "DisabledButtons", b.Index);
  SetGlyph(Glyph("SkipTreeBtn"), "SkipButtons", 2);
  SetGlyph(Glyph("SkipBtn"), "SkipButtons", 2);
  // A step shown before the window opened leaves no check behind.
  for (TWizardCheck c : {wcCheck, wcCheck1, wcCheck4, wcCheck5, wcCheck7}) SetCheck(c, false);
  Glyph("SkipTreeBtn")->hide();
  // The IQ-TREE layout.
  setWindowTitle(QStringLiteral("IQTREE"));
  C->HeaderLabel->setText(QStringLiteral("IQTREE"));
  C->HeaderLabel->adjustSize();
  Glyph("LoadDataHelpBtn")->setToolTip(QString::fromLatin1(kDataHint));
  for (const char* hidden : {"OutgroupPanel", "CalibrationsPanel", "PartitionPanel"}) Panel(hidden)->hide();
  Glyph("SkipTreeBtn")->show();
  // Replaces any step reported earlier. With sequence data already open the form starts at the
  // tree step, whose view ticks the data panel; otherwise it starts by asking for data.
  FCurrentStep = MainWindowHost().HasSequenceData() ? kWizardStepLoadTree : kWizardStepLoadSeqData;
  Action("ResetAction")->setVisible(true);
  // The layout is brought up to date after hiding the panels, so that sizeHint no longer counts
  // their height.
  layout()->activate();
  resize(kWidth, sizeHint().height());
  UpdateView();
}

void TAnalysisWizardForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow runs on the first showing only. A form that is hidden and shown again keeps its step
  // and its checks.
  if (FShown) return;
  FShown = true;
  Guarded(&TAnalysisWizardForm::FormShow);
}

// First puts colours, actions and buttons into the neutral state and then applies the current
// step, so nothing lit by the step before remains. Calling it again for the same step gives the
// same view.
void TAnalysisWizardForm::UpdateView() {
  for (auto& [name, panel] : C->Panels) {
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, WizardBackColor());
    panel->setPalette(pal);
  }
  for (auto& [id, label] : C->StepLabels) SetLabelColor(label, false);
  for (const char* a : kStepActions) Action(a)->setEnabled(false);
  for (const TStepButton& b : kStepButtons) SetGlyph(Glyph(b.Glyph), "DisabledButtons", b.Index);
  const TWizardStepView v = WizardStepView(FCurrentStep);
  // Ticks are added here but not removed, so the panels finished in earlier steps keep theirs.
  // FormShow and ResetActionExecute clear them.
  for (TWizardCheck c : v.Done) SetCheck(c, true);
  for (TWizardStepLabel l : v.Teal) SetLabelColor(C->StepLabels.at(l), true);
  // In the tree step, for example, this enables both LoadTreeAction and SkipTreeAction, and the
  // loop below lights the tree button with picture 0.
  for (TWizardAction a : v.Enabled) Action(ActionName(a))->setEnabled(true);
  for (const TStepButton& b : kStepButtons)
    if (b.Button == v.Button) SetGlyph(Glyph(b.Glyph), "DefaultButtons", v.ButtonPicture);
  // The skip picture looks as its action is.
  SetGlyph(Glyph("SkipTreeBtn"), "SkipButtons", Enabled("SkipTreeAction") ? 0 : 2);
  if (v.Status) C->Status->setText(QString::fromLatin1(v.Status));
  // Draws the form at once instead of waiting for the next paint event.
  if (FCurrentStep == kWizardStepLaunch) repaint();
}

void TAnalysisWizardForm::Hovered(const QString& name, bool entered) {
  TWizardGlyph* g = C->Glyphs.at(name.toStdString());
  const std::string n = name.toStdString();
  auto swap = [&](const char* action, int index) {
    // A button whose action is disabled ignores the pointer and keeps its disabled picture.
    // Leaving restores the normal picture, not the disabled one, which is right as long as the
    // action is still enabled.
    if (Enabled(action)) SetGlyph(g, entered ? "HoverButtons" : "DefaultButtons", index);
  };
  if (n == "LoadSeqDataBtn") swap("LoadSeqDataAction", 0);
  else if (n == "LoadTreeBtn") swap("LoadTreeAction", 0);
  else if (n == "LoadPartitionBtn") swap("LoadPartitionAction", 0);
  else if (n == "SpecifyOutgroupTEBtn") swap("SpecifyOutgroupTEAction", 1);
  else if (n == "SpecifyOutgroupBtn") swap("SpecifyOutgroupTaxaAction", 2);
  else if (n == "SpecifyCalibrationsBtn") swap("SpecifyCalibrationsAction", 3);
  else if (n == "AnalysisOptionsBtn") swap("AnalysisPreferencesAction", 4);
  else if (n == "IQTreeSettingsBtn") swap("IQTreeSettingsAction", 4);
  else if (n == "LaunchBtn") swap("LaunchAnalysisAction", 5);
  else if (n == "SkipTreeBtn") {
    // Entering and leaving ask the same action, so the hover look never stays behind.
    if (Enabled("LoadTreeAction")) SetGlyph(g, "SkipButtons", entered ? 1 : 0);
  } else if (n == "SkipBtn") {
    if (Enabled(entered ? "LoadTreeAction" : "SpecifyCalibrationsAction")) SetGlyph(g, "SkipButtons", entered ? 1 : 0);
  } else if (n == "CancelLabel" || n == "HelpLabel" || n == "ResetLabel") {
    // These three labels have no enabled state to ask about, so they react to the pointer in any
    // step.
    SetTextColor(g, entered ? WizardActiveColor() : GrayText());
  } else if (n.find("HelpBtn") != std::string::npos) {
    // The search is for a part of the name because the buttons are called LoadDataHelpBtn,
    // LoadTreeHelpBtn, SettingsHelpBtn and SettingsHelpBtn1. HelpLabel does not match and was
    // handled before.
    SetGlyph(g, "HelpButtons", entered ? 1 : 0);
  }
}

// ---- the handlers ----

void TAnalysisWizardForm::LoadSeqDataBtnClick() {
  if (!Enabled("LoadSeqDataAction") || !FWizard) return;
  // The action is disabled before the wizard is called. A second click during the load then does
  // nothing, and if the wizard reports a step from within the call, the states UpdateView sets are
  // not overwritten here.
  Action("LoadSeqDataAction")->setEnabled(false);
  SetGlyph(Glyph("LoadSeqDataBtn"), "DisabledButtons", 0);
  SetLabelColor(C->StepLabels[wlLoadSeqData], false);
  FWizard->LoadSequenceData();
  SetCheck(wcCheck, true);
}

void TAnalysisWizardForm::LoadTreeBtnClick() {
  if (!Enabled("LoadTreeAction") || !FWizard) return;
  Action("LoadTreeAction")->setEnabled(false);
  SetGlyph(Glyph("LoadTreeBtn"), "DisabledButtons", 0);
  SetLabelColor(C->StepLabels[wlLoadTree], false);
  // No tick is set here: the tree panel's check comes with the view of
  // kWizardStepAnalysisSettings.
  FWizard->LoadTree();
}

void TAnalysisWizardForm::SkipTreeBtnClick() {
  if (!Enabled("SkipTreeAction")) return;
  // Skipping needs no work from the wizard, so the form moves itself on, and this handler also
  // works with no wizard set.
  FCurrentStep = kWizardStepAnalysisSettings;
  UpdateView();
}

void TAnalysisWizardForm::AnalysisOptionsBtnClick() {
  if (!Enabled("AnalysisPreferencesAction") || !FWizard) return;
  // The action comes back when UpdateView next shows a step that lists it.
  Action("AnalysisPreferencesAction")->setEnabled(false);
  FWizard->ChooseAnalysisSettings();
}

void TAnalysisWizardForm::IQTreeSettingsBtnClick() {
  if (!Enabled("IQTreeSettingsAction") || !FWizard) return;
  // Disabled before the call for the same reason as in LoadSeqDataBtnClick.
  Action("IQTreeSettingsAction")->setEnabled(false);
  FWizard->ChooseIQTreeSettings();
}

void TAnalysisWizardForm::LaunchBtnClick() {
  if (!Enabled("LaunchAnalysisAction") || !FWizard) return;
  // The window leaves the tray, hides and finishes before the analysis starts, so a long run does
  // not have the modal form in front of it.
  RemoveWindowFromTray(this);
  Action("LaunchAnalysisAction")->setEnabled(false);
  FQuitting = true;  // leaving by launch: no cancel steps
  hide();
  setResult(QDialog::Accepted);
  done(QDialog::Accepted);
  // Qt puts off the deletion on close until control returns to the event loop, so FWizard can
  // still be read after done().
  FWizard->LaunchAnalysis();
}

void TAnalysisWizardForm::LocalIQTreeLabelClick() {
  if (!Enabled("LocalIQTreeAction") || !FWizard) return;
  Action("LocalIQTreeAction")->setEnabled(false);
  // Both choices were coloured by the step, so both go back to grey whichever one was clicked.
  SetLabelColor(C->StepLabels[wlLocalIQTree], false);
  SetLabelColor(C->StepLabels[wlServerIQTree], false);
  FWizard->SetRunLocal();
  SetCheck(wcCheck7, true);
  // Repainting at once shows the choice even if the code that follows keeps the event loop
  // waiting.
  C->StepLabels[wlLocalIQTree]->repaint();
  C->StepLabels[wlServerIQTree]->repaint();
}

void TAnalysisWizardForm::ServerIQTreeLabelClick() {
  if (!Enabled("ServerIQTreeAction") || !FWizard) return;
  Action("ServerIQTreeAction")->setEnabled(false);
  SetLabelColor(C->StepLabels[wlLocalIQTree], false);
  SetLabelColor(C->StepLabels[wlServerIQTree], false);
  // Mirrors LocalIQTreeLabelClick, apart from telling the wizard to run on the server; a change to
  // one usually belongs in the other.
  FWizard->SetRunOnServer();
  SetCheck(wcCheck7, true);
  C->StepLabels[wlLocalIQTree]->repaint();
  C->StepLabels[wlServerIQTree]->repaint();
}

void TAnalysisWizardForm::QuitActionExecute() { reject(); }

void TAnalysisWizardForm::reject() {
  // The Cancel label, the quit action, a reported quit step, Escape and the window's close button
  // all end here. The flag makes the clean-up run once, and a launch sets it beforehand so that
  // the clean-up is skipped.
  if (!FQuitting) {
    FQuitting = true;
    RemoveWindowFromTray(this);
    IMainWindowHost& host = MainWindowHost();
    // The main window's close button for data is hidden when leaving with no data loaded; with
    // data open it stays.
    if (!host.HasSequenceData()) host.HideCloseDataButton();
  }
  QDialog::reject();
}

void TAnalysisWizardForm::ResetActionExecute() {
  IMainWindowHost& host = MainWindowHost();
  // The question comes first because its outcome decides the next line: if data is still open
  // afterwards the form returns to the tree step, otherwise to loading data.
  host.PromptCloseActiveData();
  SetWizardStep(host.HasSequenceData() ? kWizardStepLoadTree : kWizardStepLoadSeqData);
  if (FWizard) FWizard->Reset();
  // The ticks have to be cleared explicitly, because UpdateView does not take any away.
  for (TWizardCheck c : {wcCheck, wcCheck1, wcCheck4, wcCheck5, wcCheck7}) SetCheck(c, false);
}

// Reached through Guarded from both the action and the label, so a failure here is reported with
// the general message.
void TAnalysisWizardForm::HelpActionExecute() { BrowserWindows().ShowHelpPage(MapHelpContextToPage(kHelpContext)); }

void TAnalysisWizardForm::FormHelp() {
  // This path has its own message about the help browser, as it is called straight from the
  // shortcut.
  try {
    std::string page = MapHelpContextToPage(kHelpContext);
    // If the lookup gives no page, the text FormShow stored in the window's "What's This" property
    // is used.
    if (page.empty()) page = ToStdString(whatsThis());
    BrowserWindows().ShowHelpPage(page);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! Failed to initialize the help browser: ") + e.what(), mtError, {mbOK});
  }
}

void TAnalysisWizardForm::LoadDataHelpBtnClick() {
  TWizardGlyph* g = Glyph("LoadDataHelpBtn");
  QToolTip::showText(g->mapToGlobal(QPoint(0, 0)), g->toolTip(), g);
}

}  // namespace orva
