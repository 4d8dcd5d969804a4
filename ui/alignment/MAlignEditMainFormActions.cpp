// The alignment explorer's actions, menus, tool bars, popups and status bar, and the one update
// routine that applies the enabling rules.
#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "core/IUserDialogs.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/TAlignGridView.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5PopupMenu.h"

namespace orva {
namespace {

// Builds the alignment explorer's commands from tables and keeps their enabled and checked states
// in step with the grid. CreateActions must run first, because menus, tool bars and popups look up
// the actions it makes by name and share the same QAction objects, so one state change shows in
// several places. The QMenu objects are then loaded into self-drawn menus, which makes
// CreateSelfDrawnMenus dependent on CreateMenus and CreatePopups. A triggered action typically
// closes open menus, works on the current grid, repaints and forces ActionList1Update, which
// collects the grid's state, passes it to AlignActionRules and applies the result.
struct TActionDesign {
  // Serves as object name and as lookup key for Action() and IconOf(), so a rename here must be
  // matched in every list that spells the name out.
  const char* Name;
  // The '&' marks the menu mnemonic; NewAction strips it when the caption has to stand in for a
  // tool tip.
  const char* Caption;
  const char* Hint;
  // Portable key text parsed by QKeySequence; an empty string gives an empty sequence, and
  // NewAction then sets no shortcut.
  const char* Shortcut;
};

// Caption, hint and shortcut of every action, as designed.
const TActionDesign kActions[] = {
    {"ActionNewFile", "Create &New", "Create a new blank sequence alignment", "Ctrl+Alt+N"},
    {"ActionOpenFile", "&Open", "Open ORVA/FASTA formatted file", "Ctrl+O"},
    {"ActionExportFASTA", "&FASTA Format", "Export the alignment to a FASTA formatted file", ""},
    {"ActionExit", "&Quit", "Quit Alignment Explorer", ""},
    {"ActionUndo", "&Undo", "Undo the last editing action", "Ctrl+Z"},
    {"ActionMuscleAlign", "Align by &MUSCLE", "Align using the MUSCLE algorithm", ""},
    {"ActionCopy", "&Copy", "Copy the selected block to the clipboard", "Ctrl+C"},
    {"ActionCut", "Cu&t", "Cut the selected block", "Ctrl+X"},
    {"ActionEditSequenceName", "Edit Sequence Name", "Edit the name of the currently selected sequence", ""},
    {"ActionPaste", "&Paste", "Paste from the clipboard", "Ctrl+V"},
    {"ActionEditGrpName", "Edit &Group Name", "Edit the selected group name", ""},
    {"ActionDelete", "&Delete", "Delete selected block", ""},
    {"ActionAddSeq", "&Insert Blank Sequence", "Insert a new blank sequence", "Ctrl+N"},
    {"ActionAddClipbrd", "Insert Sequence From Clipboard", "Insert sequence from clipboard", "Ctrl+B"},
    {"ActionSelectAll", "Select &All", "Select all data", "Ctrl+A"},
    {"ActionFind", "&Find Motif", "Find motif sequence", "Ctrl+F"},
    {"ActionFindNext", "Find &Next", "Jump to next motif sequence", "F3"},
    {"ActionFindPrevious", "Find &Previous", "Jump to previous motif sequence", "Shift+F3"},
    {"ActionHighlightMotif", "&Highlight Motif", "Highlight motif sequence", ""},
    {"ActionMarkSite", "Ma&rk/Unmark Site", "Mark or unmark a site (Ctrl + mouse click)", "Ctrl+M"},
    {"ActionFindMark", "Find M&arked Site", "Find marked site in current sequence", "F4"},
    {"ActionAlignMarkedSites", "&Align Marked Sites", "Align marked sites", "Ctrl+L"},
    {"ActionUnmarkSite", "U&nmark All Sites", "", ""},
    {"ActionClustalAlign", "Align by &ClustalW", "Align selected block by ClustalW", ""},
    {"ActionSetupClustal", "Setup ClustalW", "Setup parameters for ClustalW", ""},
    {"ActionTranslate", "&Translate/Untranslate", "Translate DNA to protein and vice versa", ""},
    {"ActionGeneticCode", "&Genetic Code", "Select genetic code table for translating DNA sequences to protein", ""},
    {"ActionRevComp", "&Reverse Complement", "Reverse selected DNA sequences to complementary strand", ""},
    {"ActionDelGap", "Delete &Gaps", "Delete only gaps in selected block", "Ctrl+Del"},
    {"ActionDelGapOnlySites", "Delete Gap-&Only Sites", "", ""},
    {"ActionFillEnd", "Auto-&Fill Gaps", "", ""},
    {"ActionMoveLeft", "Move &Left", "Move selected block left (Ctrl + left arrow)", "Ctrl+Left"},
    {"ActionMoveRight", "Move &Right", "Move selected block right (Ctrl + right arrow)", "Ctrl+Right"},
    {"ActionSelectSeq", "Select Se&quence(s)", "", ""},
    {"ActionSelectSite", "Select &Site(s)", "", ""},
    {"ActionUseColor", "&Use Color", "", ""},
    {"ActionShowBgColor", "&Background Color", "Toggle the display of background colors", ""},
    {"ActionExportORVA", "&ORVA Format", "Export the alignment to a ORVA formatted file", ""},
    {"ActionAddFromFile", "I&nsert Sequence From File", "Insert sequences from ORVA/FASTA/Text/Sequencer files", "Ctrl+I"},
    {"ActionBlast", "Do &BLAST Search", "BLAST selected sequence(s)", ""},
    {"ActionBrowse", "&Show Browser", "Browse database and fetch sequences", ""},
    {"ActionDelSeq", "Delete Se&quence", "Delete selected sequence(s)", "Shift+Del"},
    {"ActionFontSetup", "&Font", "Edit editor fonts", ""},
    {"ActionEditEnabled", "Allow Base &Editing", "Toggle editing of sequences", ""},
    {"ActionEditSeqName", "Edit Sequence &Name", "Edit sequence name", ""},
    {"ActionSelectSiteOnClick", "Select Site", "", ""},
    {"ActionSelectSeqOnClick", "Select Sequence", "", ""},
    {"ActionDataType", "&Toggle DNA/Protein", "", ""},
    {"ActionTraceEdit", "&Edit Sequencer File", "View/Edit trace data from DNA sequencers", ""},
    {"ActionShowInfo", "Show &Information", "", ""},
    {"ActionSaveSession", "&Save Session", "Save the alignment to a ORVA session file", "Ctrl+S"},
    {"ActionClose", "C&lose", "Close current active data", ""},
    {"ActionQuery", "&Query Genbank", "Query the Genbank database", ""},
    {"ActionCaptionExpert", "Caption E&xpert", "Display the Caption Expert", ""},
    {"ActionAnalyze", "Phylogenetic &Analysis", "Activate the alignment for phylogenetic analysis", ""},
    {"ActionSetupMuscle", "Setup Muscle", "", ""},
    {"ActionSpeciesVisible", "&Show Species/Abbr", "", ""},
    {"ActionGroupNameVisible", "Show &Group", "", ""},
    {"ActionRev", "Re&verse", "", ""},
    {"ActionComp", "&Complement", "", ""},
    {"ActionToUpper", "Modify All Bases To &Upper Case", "", ""},
    {"ActionExportPaup", "&NEXUS/PAUP Format", "Export in PAUP format", ""},
    {"ActionMuscleAlignCodons", "Align by M&USCLE (Codons)", "Align selected by codons using the MUSCLE algorithm", ""},
    {"ActionClustalAlignCodons", "Align by C&lustalW (Codons)", "Align selected by codons using the ClustalW algorithm", ""},
    {"ActionShowHelp", "&Contents", "", "Ctrl+H"},
};

// The tool bar pictures: design entry to breeze icon (compiled into the resources).
struct TIconDesign {
  // Either an action's name or the object name of a drop button on the file bar, such as
  // ClustalButton, since both go through IconOf.
  const char* Name;
  // Bare file name; IconOf adds the resource folder in front and ".svg" behind.
  const char* Icon;
};
// An action needs no row here: without one it gets a null icon and is shown without a picture.
const TIconDesign kIcons[] = {
    {"ActionNewFile", "document-new"},        {"ActionOpenFile", "document-open"},
    {"ActionSaveSession", "document-save"},   {"ActionTranslate", "format-text-direction-horizontal"},
    {"ActionBlast", "globe"},                 {"ActionQuery", "edit-find-project"},
    {"ActionTraceEdit", "view-list-text"},    {"ClustalButton", "run-build"},
    {"ToolButton13", "run-build-file"},       {"ActionMarkSite", "flag"},
    {"ActionAlignMarkedSites", "format-justify-left"}, {"ActionUndo", "edit-undo"},
    {"ActionCopy", "edit-copy"},              {"ActionCut", "edit-cut"},
    {"ActionPaste", "edit-paste"},            {"ActionDelete", "edit-delete"},
    {"ActionDelGap", "edit-clear"},           {"ActionAddSeq", "list-add"},
    {"ActionAddFromFile", "document-import"}, {"ActionMoveLeft", "arrow-left"},
    {"ActionMoveRight", "arrow-right"},       {"ActionFind", "edit-find"},
    {"ActionFindPrevious", "go-up-search"},   {"ActionFindNext", "go-down-search"},
    {"ActionFindMark", "find-location"},
};

// Linear search by exact name. "ActionCopy", for example, finds "edit-copy" and yields
// ":/alignment/breeze/edit-copy.svg".
QIcon IconOf(const QString& name) {
  for (const TIconDesign& d : kIcons)
    if (name == d.Name) return QIcon(QString(":/alignment/breeze/") + d.Icon + ".svg");
  // A null icon is a valid result that callers hand straight to setIcon.
  return {};
}

}  // namespace

// Makes a full action of the kActions table: owned by the form, registered in both FActions and
// FActionsByName, with icon and shortcut where they exist. Names must be unique, because a second
// insert under the same name would replace the first in the lookup.
QAction* TAlignEditMainForm::NewAction(const char* name, const char* caption, const char* hint, const QKeySequence& key) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  // Without a hint the caption serves, minus its mnemonic mark: "U&nmark All Sites" becomes the
  // tool tip "Unmark All Sites".
  a->setToolTip(QString(hint).isEmpty() ? QString(caption).remove('&') : QString(hint));
  a->setStatusTip(hint);
  if (!key.isEmpty()) {
    a->setShortcut(key);
    // Window context lets the key work wherever the focus is inside the form's window, not just in
    // one child widget.
    a->setShortcutContext(Qt::WindowShortcut);
  }
  a->setIcon(IconOf(name));
  // Adding the action to the form itself is what makes its shortcut live even when no shown menu
  // or tool bar holds it; the self-drawn menus are loaded from QMenu objects and cannot be relied
  // on for that.
  addAction(a);
  FActions << a;
  FActionsByName.insert(name, a);
  return a;
}

// The lighter kind of entry, for menu items outside the kActions table. It is found by name like
// the others but is not put in FActions, not added to the form, and gets no shortcut or icon.
QAction* TAlignEditMainForm::NewEntry(const char* name, const char* caption) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  FActionsByName.insert(name, a);
  return a;
}

// Gives null for an unknown name. The setup code below uses the result at once, so an entry has to
// be created before the first line that names it.
QAction* TAlignEditMainForm::Action(const QString& name) const { return FActionsByName.value(name, nullptr); }
QMenu* TAlignEditMainForm::Menu(const QString& name) const { return FMenusByName.value(name, nullptr); }

// Wires an action to a member function and closes the self-drawn menus first. Unlike the local
// helper `on` in CreateActions, it does not repaint or re-run the rules afterwards; a handler
// connected this way has to do so itself if it needs to.
void TAlignEditMainForm::Connect(const char* name, void (TAlignEditMainForm::*handler)()) {
  connect(Action(name), &QAction::triggered, this, [this, handler] {
    HideSelfDrawnMenus();
    (this->*handler)();
  });
}

// Works in three stages whose order matters: create the entries, connect their handlers by name,
// then fill the rule targets by name. It has to run once, before CreateMenus, CreateToolBars and
// CreatePopups.
void TAlignEditMainForm::CreateActions() {
  // The whole table is created before anything else, so the lines below can look up any of its
  // names.
  for (const TActionDesign& d : kActions) NewAction(d.Name, d.Caption, d.Hint, QKeySequence(d.Shortcut));
  for (const char* n : {"ActionHighlightMotif", "ActionFillEnd", "ActionUseColor", "ActionShowBgColor",
                        "ActionEditEnabled", "ActionSpeciesVisible", "ActionGroupNameVisible"})
    Action(n)->setCheckable(true);
  // Entries that are not actions of the list.
  NewEntry("OpenFileItem", "&Open")->setToolTip("Open ORVA/FASTA formatted file");
  // The key goes in the menus' shortcut column (Ctrl+O itself belongs to Open).
  NewEntry("OpenAlignmentSessionItem", "&Saved Alignment Session")->setProperty("shortcutText", "Ctrl+O");
  NewEntry("ImportFromFileItem", "&Retrieve Sequences From File");
  NewEntry("SaveFileItem", "E&xport Alignment");
  NewEntry("DNAMenuItem", "&DNA Sequences")->setCheckable(true);
  NewEntry("ProteinMenuItem", "&Protein Sequences")->setCheckable(true);
  NewEntry("FileToolbarItem", "&File Tools")->setCheckable(true);
  NewEntry("EditToolbarItem", "&Edit Tools")->setCheckable(true);
  NewEntry("SearchToolbarItem", "&Search Tools")->setCheckable(true);
  NewEntry("MarkConserved1", "T&oggle Conserved Sites")->setCheckable(true);
  const char* levels[] = {"Mark50Level1", "Mark60Level1", "Mark70Level1", "Mark80Level1", "Mark90Level1", "Mark100Level1"};
  const char* captions[] = {"at &50% Level", "at &60% Level", "at &70% Level", "at &80% Level", "at &90% Level", "at &100% Level"};
  // The level follows from the index: k = 0 gives 50, k = 3 gives 80 and k = 5 gives 100, which
  // keeps the two arrays above tied to each other and to this formula by position.
  for (int k = 0; k < 6; ++k) {
    QAction* a = NewEntry(levels[k], captions[k]);
    a->setCheckable(true);
    // Taken as a constant per pass so that each connection captures its own value rather than the
    // changing loop counter.
    const int level = 50 + 10 * k;
    // Connected directly, without `on`, because MarkConservedClick already repaints and forces the
    // rules pass.
    connect(a, &QAction::triggered, this, [this, level] { MarkConservedClick(level); });
  }
  QAction* none = NewEntry("Mark_none1", "&None");
  none->setCheckable(true);
  // Level 0 is the agreed value for switching the marking off.
  connect(none, &QAction::triggered, this, [this] { MarkConservedClick(0); });
  for (const char* n : {"ClustalDNABtn", "ClustalcDNABtn", "ClustalProteinBtn", "MuscleDNABtn", "MusclecDNABtn", "MuscleProteinBtn"})
    NewEntry(n, "");
  // The captions are the same for both programs; the two sets stay separate entries because their
  // handlers differ and each popup shows or hides its own.
  Action("ClustalDNABtn")->setText("Align &DNA");
  Action("ClustalcDNABtn")->setText("Align &Codons");
  Action("ClustalProteinBtn")->setText("Align &Protein");
  Action("MuscleDNABtn")->setText("Align &DNA");
  Action("MusclecDNABtn")->setText("Align &Codons");
  Action("MuscleProteinBtn")->setText("Align &Protein");
  NewEntry("RefertoGenbank", "Refer to Genbank");
  NewEntry("MenuItem121", "BLAST Sequence");

  // Looks the grid up when an action fires, not when it is connected. Capturing the grid itself
  // here would tie the commands to the page that was current at start-up.
  auto grid = [this] { return &CurrentGrid(); };
  // The usual wrapper for a command: close the menus, do the work, repaint, then run the rules
  // with force so that Undo, Copy and the rest reflect the change at once instead of falling under
  // the 300 ms limit. The function object is copied into the connection, so it may outlive this
  // method, and so must whatever it captures.
  auto on = [this](const char* name, std::function<void()> f) {
    connect(Action(name), &QAction::triggered, this, [this, f] {
      HideSelfDrawnMenus();
      f();
      Repaint();
      ActionList1Update(true);
    });
  };
  Connect("ActionNewFile", &TAlignEditMainForm::ActionNewFileExecute);
  on("ActionOpenFile", [this] { ActionOpenFileExecute(Action("ActionOpenFile")); });
  on("OpenAlignmentSessionItem", [this] { OpenAlignmentSessionItemClick(); });
  on("ImportFromFileItem", [this] { ImportFromFileItemClick(); });
  Connect("ActionSaveSession", &TAlignEditMainForm::ActionSaveSessionExecute);
  Connect("ActionClose", &TAlignEditMainForm::ActionCloseExecute);
  Connect("ActionExit", &TAlignEditMainForm::ActionExitExecute);
  Connect("ActionShowHelp", &TAlignEditMainForm::ActionShowHelpExecute);
  on("ActionUndo", [grid] { grid()->Undo(); });
  on("ActionCopy", [grid] { grid()->CopyToClipboard(); });
  on("ActionCut", [grid] { grid()->CutToClipboard(); });
  on("ActionPaste", [grid] { grid()->PasteFromClipboard(); });
  on("ActionDelete", [grid] { grid()->DeleteSelection(); });
  // Commands that call DnaGrid() act on the DNA grid whichever page is in front, while those that
  // call grid() follow the current page.
  on("ActionAddSeq", [this] { DnaGrid().InsertBlankSequence(); });
  on("ActionAddClipbrd", [this] { DnaGrid().InsertFastaFromClipboard(); });
  on("ActionSelectAll", [grid] { grid()->SelectAll(); });
  on("ActionFind", [this] { ActionFindExecute(); });
  on("ActionFindNext", [this] { ActionFindNextExecute(); });
  on("ActionFindPrevious", [this] { ActionFindPreviousExecute(); });
  // The new value comes from the grid's own flag, not from the check mark the action has just
  // toggled, so the grid remains the source of truth. ActionFillEnd works the same way.
  on("ActionHighlightMotif", [grid] { grid()->SetHighlightMotif(!grid()->HighlightMotif()); });
  on("ActionMarkSite", [grid] { grid()->ToggleMarkSite(); });
  on("ActionFindMark", [this] { ActionFindMarkExecute(); });
  on("ActionAlignMarkedSites", [grid] { grid()->AlignMarkedSites(); });
  on("ActionUnmarkSite", [grid] { grid()->UnmarkAllSites(); });
  on("ActionClustalAlign", [this] { AlignSelection("ClustalW", false); });
  on("ActionClustalAlignCodons", [this] { AlignSelection("ClustalW", true); });
  on("ActionMuscleAlign", [this] { AlignSelection("MUSCLE", false); });
  on("ActionMuscleAlignCodons", [this] { AlignSelection("MUSCLE", true); });
  on("ClustalDNABtn", [this] { AlignSelection("ClustalW", false); });
  on("ClustalcDNABtn", [this] { AlignSelection("ClustalW", true); });
  on("ClustalProteinBtn", [this] { AlignSelection("ClustalW", false); });
  on("MuscleDNABtn", [this] { AlignSelection("MUSCLE", false); });
  on("MusclecDNABtn", [this] { AlignSelection("MUSCLE", true); });
  on("MuscleProteinBtn", [this] { AlignSelection("MUSCLE", false); });
  on("ActionTranslate", [this] { ActionTranslateExecute(); });
  on("DNAMenuItem", [this] { DNAMenuItemClick(); });
  on("ProteinMenuItem", [this] { ProteinMenuItemClick(); });
  on("ActionDataType", [this] { ActionDataTypeExecute(); });
  on("ActionRevComp", [this] { DnaGrid().ReverseComplementSequences(); });
  on("ActionDelGap", [grid] { grid()->DeleteGapsInSelection(); });
  on("ActionDelGapOnlySites", [grid] { grid()->DeleteGapOnlySites(); });
  on("ActionFillEnd", [grid] { grid()->SetFillEnd(!grid()->FillEnd()); });
  on("ActionMoveLeft", [grid] { grid()->MoveBlockLeft(); });
  on("ActionMoveRight", [grid] { grid()->MoveBlockRight(); });
  on("ActionSelectSeq", [grid] { grid()->SelectSequences(); });
  on("ActionSelectSite", [grid] { grid()->SelectSites(); });
  // A checkable action has toggled itself before its handler runs: its state is the new one.
  on("ActionUseColor", [this] {
    const bool v = Action("ActionUseColor")->isChecked();
    // Both grids get the setting, so the display does not change when the user switches pages.
    DnaGrid().SetUseColor(v);
    ProteinGrid().SetUseColor(v);
  });
  on("ActionShowBgColor", [this] {
    const bool v = Action("ActionShowBgColor")->isChecked();
    DnaGrid().SetShowBGColor(v);
    ProteinGrid().SetShowBGColor(v);
  });
  on("ActionDelSeq", [grid] { grid()->DeleteSelectedSequences(); });
  on("ActionFontSetup", [this] { ActionFontSetupExecute(); });
  on("ActionEditEnabled", [this] { ActionEditEnabledExecute(); });
  // Sequence rows in the grid start at 1 and sequences at 0, hence the subtraction: a click on row
  // 3 edits sequence 2.
  on("ActionEditSeqName", [this] { CurrentView()->EditSequenceName(FClickRow - 1); });
  on("ActionEditSequenceName", [this] { CurrentView()->EditSequenceName(FClickRow - 1); });
  on("ActionEditGrpName", [this] {
    // Column 1 holds the group names. It is turned on before editing starts if it is hidden, so
    // that the name being edited can be seen.
    if (!CurrentGrid().NameColumns().GetItem(1).Visible) CurrentGrid().NameColumns().GetItem(1).SetVisible(true);
    CurrentView()->EditGroupName(FClickRow - 1);
  });
  on("ActionSelectSiteOnClick", [this, grid] {
    // The selection is first cut down to the single cell at the clicked column and the current
    // row, so SelectSites works from the clicked column and not from an older block. The rectangle
    // is given as left, top, right, bottom.
    grid()->SetCol(FClickCol);
    grid()->SetSelection({FClickCol, grid()->Row(), FClickCol, grid()->Row()});
    grid()->SelectSites();
  });
  on("ActionSelectSeqOnClick", [this, grid] {
    // The row counterpart of the handler above: the clicked row and the current column form a
    // one-cell selection before SelectSequences is called.
    grid()->SetRow(FClickRow);
    grid()->SetSelection({grid()->Col(), FClickRow, grid()->Col(), FClickRow});
    grid()->SelectSequences();
  });
  on("ActionShowInfo", [this] { ActionShowInfoExecute(); });
  on("ActionSpeciesVisible", [grid] {
    // Column 0 is the species name and column 1 the group name, the same indexes ActionInput reads
    // for SpeciesVisible and GroupVisible.
    TCol& c = grid()->NameColumns().GetItem(0);
    c.SetVisible(!c.Visible);
  });
  on("ActionGroupNameVisible", [grid] {
    TCol& c = grid()->NameColumns().GetItem(1);
    c.SetVisible(!c.Visible);
  });
  on("ActionRev", [this] { DnaGrid().ReverseBlock(); });
  on("ActionComp", [this] { DnaGrid().ComplementBlock(); });
  on("ActionToUpper", [grid] { grid()->ToUpperCase(); });
  on("FileToolbarItem", [this] { ToggleToolbar(FileToolBar, Action("FileToolbarItem")); });
  on("EditToolbarItem", [this] { ToggleToolbar(EditToolbar, Action("EditToolbarItem")); });
  on("SearchToolbarItem", [this] { ToggleToolbar(SearchToolbar, Action("SearchToolbarItem")); });
  on("ActionExportFASTA", [this] { ActionExportFASTAExecute(); });
  on("ActionExportORVA", [this] { ActionExportORVAExecute(); });
  on("ActionExportPaup", [this] { ActionExportPaupExecute(); });
  on("ActionAnalyze", [this] { ActionAnalyzeExecute(); });
  on("ActionBlast", [this] { ActionBlastExecute(); });
  on("ActionQuery", [this] { ActionQueryExecute(); });
  on("ActionGeneticCode", [this] { ActionGeneticCodeExecute(); });
  on("ActionCaptionExpert", [this] { ActionCaptionExpertExecute(); });
  on("ActionAddFromFile", [this] { ActionAddFromFileExecute(); });
  on("MenuItem121", [this] { MenuItem121Click(); });
  on("ActionBrowse", [this] { ActionBrowseExecute(); });
  on("ActionTraceEdit", [this] { ActionTraceEditExecute(); });
  on("ActionSetupMuscle", [] {});
  on("ActionSetupClustal", [this] { ActionSetupClustalExecute(false); });

  // Resolves each rule number to its action once, so applying the rules needs no name lookup. A
  // name without an action leaves a null target, which ApplyActionStates skips. CreateMenus later
  // overwrites three of the targets, so this loop must come before it.
  for (int a = 0; a < aaCount; ++a) {
    const QString name = AlignActionName(static_cast<TAlignAction>(a));
    FRuleTargets[static_cast<size_t>(a)] = Action(name);
  }
}

// MainMenu1 is built as an ordinary menu tree to serve as the model that CreateSelfDrawnMenus
// loads into the drawn main menu. Changing the order of the calls below changes the order of the
// entries on screen.
void TAlignEditMainForm::CreateMenus() {
  MainMenu1 = new QMenu(this);
  MainMenu1->setObjectName("MainMenu1");
  // Each submenu is also registered by name, which is how Menu() finds it.
  auto sub = [this](QMenu* parent, const char* name, const char* caption) {
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(name);
    FMenusByName.insert(name, m);
    return m;
  };
  // "-" stands for a separator; any other string must be the name of an existing action.
  auto add = [this](QMenu* m, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      if (QString(n) == "-")
        m->addSeparator();
      else
        m->addAction(Action(n));
    }
  };
  QMenu* data = sub(MainMenu1, "DataMenu", "&Data");
  add(data, {"ActionNewFile"});
  QMenu* open = sub(data, "OpenFileItemMenu", "&Open");
  open->menuAction()->setToolTip("Open ORVA/FASTA formatted file");
  add(open, {"OpenAlignmentSessionItem", "ImportFromFileItem"});
  // Gets no entries here; the member keeps the submenu reachable after this method returns.
  DataRecentlyUsedFilesSessionsItem = sub(data, "DataRecentlyUsedFilesSessionsItem", "Open a Recently Used File");
  add(data, {"ActionClose", "-", "ActionAnalyze", "-", "ActionSaveSession"});
  QMenu* exportMenu = sub(data, "SaveFileItemMenu", "E&xport Alignment");
  add(exportMenu, {"ActionExportORVA", "ActionExportFASTA", "ActionExportPaup"});
  add(data, {"-", "DNAMenuItem", "ProteinMenuItem", "-", "ActionTranslate", "ActionGeneticCode", "-", "ActionRevComp",
             "ActionRev", "ActionComp", "-", "ActionExit"});
  QMenu* edit = sub(MainMenu1, "EditMenu", "&Edit");
  add(edit, {"ActionUndo", "-", "ActionCopy", "ActionCut", "ActionPaste", "ActionDelete", "ActionDelGap", "-",
             "ActionAddSeq", "ActionAddFromFile", "-", "ActionSelectSite", "ActionSelectSeq", "ActionSelectAll", "-",
             "ActionEditEnabled", "-", "ActionToUpper"});
  QMenu* search = sub(MainMenu1, "SearchMenu", "&Search");
  add(search, {"ActionFind", "ActionFindNext", "ActionFindPrevious", "ActionFindMark", "-", "ActionHighlightMotif"});
  QMenu* align = sub(MainMenu1, "AlignmentMenu", "&Alignment");
  add(align, {"ActionClustalAlign", "ActionClustalAlignCodons", "ActionMuscleAlign", "ActionMuscleAlignCodons", "-",
              "ActionMarkSite", "ActionAlignMarkedSites", "ActionUnmarkSite", "-", "ActionDelGapOnlySites",
              "ActionFillEnd"});
  QMenu* web = sub(MainMenu1, "WebMenu", "&Web");
  add(web, {"ActionQuery", "ActionBlast", "-", "ActionBrowse"});
  QMenu* sequencer = sub(MainMenu1, "SequencerMenu", "Se&quencer");
  add(sequencer, {"ActionTraceEdit"});
  QMenu* display = sub(MainMenu1, "DisplayMenu", "D&isplay");
  QMenu* bars = sub(display, "ToolbarsMenu", "&Toolbars");
  add(bars, {"FileToolbarItem", "EditToolbarItem", "SearchToolbarItem"});
  QMenu* columns = sub(display, "ColumnsMenu", "&Columns");
  add(columns, {"ActionSpeciesVisible", "ActionGroupNameVisible"});
  add(display, {"-", "ActionUseColor", "ActionShowBgColor"});
  QMenu* conserved = sub(display, "MarkConservedMenu", "T&oggle Conserved Sites");
  // The rule target is the submenu's own action, so disabling it greys the whole submenu instead
  // of its single levels.
  FRuleTargets[aaMarkConserved] = conserved->menuAction();
  add(conserved, {"Mark50Level1", "Mark60Level1", "Mark70Level1", "Mark80Level1", "Mark90Level1", "Mark100Level1", "-",
                  "Mark_none1"});
  add(display, {"-", "ActionFontSetup"});
  QMenu* help = sub(MainMenu1, "HelpMenu", "&Help");
  add(help, {"ActionShowHelp"});
  int context = 2013;
  // Numbers follow the order of this list: data gets 2013, edit 2014, and so on up to display with
  // 2019. Inserting a menu in the middle would shift the numbers of those behind it.
  for (QMenu* m : {data, edit, search, align, web, sequencer, display}) m->setProperty("helpContext", context++);
  // The bars start out visible, so their entries start checked. setChecked does not emit
  // triggered, so ToggleToolbar is not run here and the bars are not hidden.
  for (const char* n : {"FileToolbarItem", "EditToolbarItem", "SearchToolbarItem"}) Action(n)->setChecked(true);
  // Replaces whatever the name lookup in CreateActions stored for these two rules with the submenu
  // actions.
  FRuleTargets[aaOpenFileItem] = open->menuAction();
  FRuleTargets[aaSaveFileItem] = exportMenu->menuAction();
}

// Lays the three bars side by side in Panel1, which must exist and have no layout yet. The actions
// are the shared ones from CreateActions, so the buttons follow the rules without any code of
// their own.
void TAlignEditMainForm::CreateToolBars() {
  auto* layout = new QHBoxLayout(Panel1);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  auto bar = [this, layout](const char* name) {
    auto* b = new QToolBar(Panel1);
    b->setObjectName(name);
    b->setIconSize(QSize(22, 22));
    b->setMovable(false);
    layout->addWidget(b);
    return b;
  };
  auto add = [this](QToolBar* b, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      // The bars use "|" for a separator where the menus use "-".
      if (QString(n) == "|") {
        b->addSeparator();
        continue;
      }
      b->addAction(Action(n));
      // The button exists only after addAction. With 22 pixel icons the fixed 28 pixels leave 3 on
      // each side.
      if (QWidget* w = b->widgetForAction(Action(n))) w->setFixedSize(28, 28);
    }
  };
  FileToolBar = bar("FileToolBar");
  add(FileToolBar, {"ActionNewFile", "ActionOpenFile", "ActionSaveSession", "ActionTranslate", "|", "ActionBlast",
                    "ActionQuery", "ActionTraceEdit", "|"});
  // Makes a button that has no action behind it, for opening a popup; its object name is also the
  // key of its picture in kIcons.
  auto dropButton = [this](QToolBar* b, const char* name, const char* caption, const char* hint) {
    auto* t = new QToolButton(b);
    t->setObjectName(name);
    t->setText(caption);
    t->setToolTip(hint);
    t->setIcon(IconOf(name));
    t->setFixedSize(28, 28);
    b->addWidget(t);
    return t;
  };
  QToolButton* clustal = dropButton(FileToolBar, "ClustalButton", "Align by C&lustalW (Codons)",
                                    "Align selected by codons using the ClustalW algorithm");
  connect(clustal, &QToolButton::clicked, this, [this, clustal] {
    // Entry visibility has to be set before OpenPopup, since that call reloads the drawn popup
    // from the menu entries as they are at that moment.
    ClustalOptionsPopupPopup();
    // 6 is the position of ClustalOptionsPopup in CreatePopups. The point is the button's lower
    // left corner in screen coordinates, so the menu drops from beneath it.
    OpenPopup(6, nullptr, clustal->mapToGlobal(QPoint(0, clustal->height())));
  });
  QToolButton* muscle = dropButton(FileToolBar, "ToolButton13", "Align by &MUSCLE", "Align using the MUSCLE algorithm");
  connect(muscle, &QToolButton::clicked, this, [this] { ToolButton13Click(); });
  FileToolBar->addSeparator();
  add(FileToolBar, {"ActionMarkSite", "ActionAlignMarkedSites"});
  auto* spare = new QToolButton(FileToolBar);
  spare->setObjectName("SpareButton");
  spare->setEnabled(false);
  spare->setFixedSize(28, 28);
  FileToolBar->addWidget(spare);
  EditToolbar = bar("EditToolbar");
  add(EditToolbar, {"ActionUndo", "ActionCopy", "ActionCut", "ActionPaste", "ActionDelete", "ActionDelGap", "|",
                    "ActionAddSeq", "ActionAddFromFile", "|", "ActionMoveLeft", "ActionMoveRight"});
  SearchToolbar = bar("SearchToolbar");
  add(SearchToolbar, {"ActionFind", "ActionFindPrevious", "ActionFindNext", "ActionFindMark"});
  // The stretch takes up the spare width, which keeps the bars packed to the left.
  layout->addStretch(1);
}

// Tests isHidden rather than isVisible, because isVisible is also false while the window itself is
// not shown. The check mark is then written from the bar's actual state, overriding the toggle the
// action made by itself.
void TAlignEditMainForm::ToggleToolbar(QToolBar* bar, QAction* item) {
  bar->setVisible(bar->isHidden());
  item->setChecked(!bar->isHidden());
  ArrangeToolbars();
}

void TAlignEditMainForm::ArrangeToolbars() {
  // The panel's layout places the visible bars from the left, in the order file, edit, search,
  // one pixel apart; a hidden bar takes no room.
  Panel1->layout()->invalidate();
  // Activating the layout places the remaining bars immediately instead of at the next event loop
  // pass.
  Panel1->layout()->activate();
}

// The position in this list is the index OpenPopup expects: 0 to 5 are PopupMenu1 to PopupMenu6, 6
// is the ClustalW choice and 7 the MUSCLE choice. The lists and the names array must therefore be
// kept in the same order and length as the loop count.
void TAlignEditMainForm::CreatePopups() {
  const std::initializer_list<const char*> designs[] = {
      {"ActionSelectSite", "ActionSelectSeq", "ActionSelectAll", "-", "ActionMarkSite", "-", "ActionCopy", "ActionCut",
       "ActionPaste", "ActionDelete"},
      {"ActionCopy", "ActionCut", "ActionPaste", "ActionDelete", "-", "ActionDelGap", "-", "ActionSelectSite",
       "ActionSelectSeq", "ActionSelectAll", "-", "ActionUndo"},
      {"ActionCopy", "ActionCut", "ActionDelete", "-", "ActionDelGap", "-", "ActionUndo"},
      {"ActionCopy", "ActionCut", "ActionDelete", "-", "ActionRevComp", "-", "ActionDelGap", "-", "ActionUndo"},
      {"ActionEditSeqName", "ActionEditGrpName", "ActionShowInfo", "-", "ActionTraceEdit", "-", "RefertoGenbank",
       "MenuItem121", "-", "ActionCopy", "ActionCut", "ActionDelete", "-", "ActionRevComp", "-", "ActionDelGap", "-",
       "ActionUndo"},
      {"ActionSelectSiteOnClick"},
      {"ClustalDNABtn", "ClustalcDNABtn", "ClustalProteinBtn"},
      {"MuscleDNABtn", "MusclecDNABtn", "MuscleProteinBtn"},
  };
  const char* names[] = {"PopupMenu1", "PopupMenu2", "PopupMenu3", "PopupMenu4", "PopupMenu5", "PopupMenu6",
                         "ClustalOptionsPopup", "MuscleOptionsPopup"};
  for (size_t k = 0; k < 8; ++k) {
    auto* m = new QMenu(this);
    m->setObjectName(names[k]);
    for (const char* n : designs[k]) {
      if (QString(n) == "-")
        m->addSeparator();
      else
        m->addAction(Action(n));
    }
    FPopupMenus[k] = m;
    FMenusByName.insert(names[k], m);
  }
}

// Needs MainMenu1 and the eight popup menus filled, FDnaView created, and a QVBoxLayout on the
// central widget, because the cast below does not check the layout's type.
void TAlignEditMainForm::CreateSelfDrawnMenus() {
  FDrawnMainMenu = new TZk5MainMenu(centralWidget());
  FDrawnMainMenu->setObjectName("DrawnMainMenu");
  FDrawnMainMenu->LoadMainMenu(MainMenu1);
  // Position 0 puts the drawn menu bar above everything else in the window.
  static_cast<QVBoxLayout*>(centralWidget()->layout())->insertWidget(0, FDrawnMainMenu);
  for (size_t k = 0; k < 8; ++k) {
    // The six context menus belong to the form, the two aligner menus to the DNA view.
    QWidget* owner = k < 6 ? static_cast<QWidget*>(this) : static_cast<QWidget*>(FDnaView);
    FDrawnPopups[k] = std::make_unique<TZk5PopupMenu>(owner, nullptr);
    FDrawnPopups[k]->setObjectName(QString("Drawn") + FPopupMenus[k]->objectName());
    FDrawnPopups[k]->LoadMenuItems(FPopupMenus[k]);
  }
}

// The null tests allow a call before CreateSelfDrawnMenus has run, when an action can already
// fire.
void TAlignEditMainForm::HideSelfDrawnMenus() {
  for (auto& p : FDrawnPopups)
    if (p) p->HideMenu();
  if (FDrawnMainMenu) FDrawnMainMenu->CloseAllMenus();
}

// The one way popups are opened. It closes open menus, brings the action states up to date and
// only then copies the entries into the drawn popup; reloading before the rules pass would show
// the previous states. The index must be 0 to 7, and the position is in screen coordinates.
void TAlignEditMainForm::OpenPopup(int index, TAlignGridView*, const QPoint& global) {
  HideSelfDrawnMenus();
  FLastPopup = index;
  // The entries show the state the press just gave the grid.
  ActionList1Update(true);
  // Emptied first, because loading into a filled popup could list the entries twice.
  FDrawnPopups[static_cast<size_t>(index)]->ClearItems();
  FDrawnPopups[static_cast<size_t>(index)]->LoadMenuItems(FPopupMenus[static_cast<size_t>(index)]);
  FDrawnPopups[static_cast<size_t>(index)]->Popup(global.x(), global.y());
}

void TAlignEditMainForm::CreateStatusBar() {
  StatusBar = new QWidget(centralWidget());
  StatusBar->setObjectName("StatusBar");
  auto* layout = new QHBoxLayout(StatusBar);
  layout->setContentsMargins(4, 2, 4, 2);
  SiteIndexLabel = new QLabel("Site #", StatusBar);
  SiteIndexLabel->setObjectName("SiteIndexLabel");
  SiteIndexNSEdit = new QSpinBox(StatusBar);
  SiteIndexNSEdit->setObjectName("SiteIndexNSEdit");
  // The range is a single value until ActionList1Update raises the maximum to the current grid's
  // number of sites.
  SiteIndexNSEdit->setRange(1, 1);
  SiteIndexNSEdit->setValue(1);
  SiteIndexNSEdit->setMinimumWidth(90);
  // The two radio buttons share a parent, so Qt makes them exclude each other without a button
  // group.
  WGapRBtn = new QRadioButton("with", StatusBar);
  WGapRBtn->setObjectName("WGapRBtn");
  WGapRBtn->setChecked(true);
  WOGapRBtn = new QRadioButton("w/o gaps", StatusBar);
  WOGapRBtn->setObjectName("WOGapRBtn");
  StatusBarLabel = new QLabel(StatusBar);
  StatusBarLabel->setObjectName("StatusBarLabel");
  layout->addWidget(SiteIndexLabel);
  layout->addWidget(SiteIndexNSEdit);
  layout->addWidget(WGapRBtn);
  layout->addWidget(WOGapRBtn);
  layout->addWidget(StatusBarLabel, 1);
  // Room for the spin box plus 10 pixels: 4 go to the layout's top and bottom margins and 6 remain
  // spare. A hint of 24 gives a height of 34.
  StatusBar->setFixedHeight(SiteIndexNSEdit->sizeHint().height() + 10);
  // valueChanged also fires for values set by code, which is why ActionList1Update blocks the
  // signals when it shows the cursor's site.
  connect(SiteIndexNSEdit, &QSpinBox::valueChanged, this, [this](int) { SiteIndexNSEditChange(); });
  // editingFinished comes both on Enter and on loss of focus. If the box still has the focus it
  // was Enter; otherwise the user has already gone elsewhere and the focus is left there.
  connect(SiteIndexNSEdit, &QSpinBox::editingFinished, this, [this] {
    SiteIndexNSEditExit();
    // Enter gives the focus to the grid.
    if (SiteIndexNSEdit->hasFocus()) CurrentView()->setFocus();
  });
  // clicked reports user clicks only, so setting a button from code does not start the handler.
  connect(WGapRBtn, &QRadioButton::clicked, this, [this] { WGapRBtnClick(); });
  connect(WOGapRBtn, &QRadioButton::clicked, this, [this] { WOGapRBtnClick(); });
}

// --- the enabling rules ---

void TAlignEditMainForm::FollowPage() {
  TAlignGridView* wanted = PageControl1->currentIndex() == 1 ? FProteinView : FDnaView;
  FCurrentView = wanted;
}

// Takes a snapshot of what the rules depend on, so that AlignActionRules gets plain values and no
// widgets. A new rule condition needs its field filled here.
TAlignActionInput TAlignEditMainForm::ActionInput() const {
  const TAlignGrid& g = CurrentGrid();
  TAlignActionInput in;
  in.HasData = !g.IsEmpty();
  in.OnProteinPage = FCurrentView == FProteinView;
  // These two come from the DNA grid even on the protein page, whereas CurrentIsNucleotide
  // describes the grid in front.
  in.DnaGridIsNucleotide = DnaGrid().IsDNA();
  in.DnaGridIsProteinCoding = DnaGrid().IsProteinCoding();
  in.CurrentIsNucleotide = g.IsDNA();
  in.CanUndo = g.CanUndo();
  in.CanCopy = g.CanCopy();
  in.CanCut = g.CanCut();
  in.CanPaste = g.CanPaste();
  in.CanDeleteGaps = g.CanDeleteGaps();
  in.EditEnabled = g.EditEnabled();
  in.FillEnd = g.FillEnd();
  in.HighlightMotif = g.HighlightMotif();
  in.MotifSet = !g.Motif().empty();
  in.HasMarkedSites = g.HasMarkedSites();
  in.SeqSelected = g.IsSeqSelected();
  in.BlockSelected = g.IsBlockSelected();
  in.SelectedSiteCount = g.GetSelectedSiteCount();
  in.SelectedSeqCount = g.GetSelectedSeqCount();
  in.UseColor = g.UseColor();
  in.ShowBGColor = g.ShowBGColor();
  in.ShowConserved = g.ShowConserved();
  in.ConservedLevel = g.ConservedLevel();
  // The cast is there only to reach NameColumns from a const method; the columns are read, not
  // changed.
  TColList& cols = const_cast<TAlignGrid&>(g).NameColumns();
  // The count is tested first, so a column that does not exist counts as hidden and is never
  // accessed.
  in.SpeciesVisible = cols.GetCount() > 0 && cols.GetItem(0).Visible;
  in.GroupVisible = cols.GetCount() > 1 && cols.GetItem(1).Visible;
  in.Analyzing = FAnalyzing;
  return in;
}

// Writes the rules' results to the widgets. An entry that the rules did not touch keeps its
// present state, so leaving Touched false differs from disabling.
void TAlignEditMainForm::ApplyActionStates(const TAlignActionStates& states) {
  for (int a = 0; a < aaCount; ++a) {
    const TAlignActionState& s = states[static_cast<size_t>(a)];
    if (!s.Touched) continue;
    // Two rules drive status bar widgets in place of an action and finish here; their `continue`
    // moves on to the next rule, while `default` falls out to the action code below.
    switch (a) {
      case aaSiteIndex:
        SiteIndexNSEdit->setEnabled(s.Enabled);
        SiteIndexLabel->setEnabled(s.Enabled);
        continue;
      case aaGapButtons:
        WGapRBtn->setEnabled(s.Enabled);
        WOGapRBtn->setEnabled(s.Enabled);
        continue;
      default:
        break;
    }
    auto* action = qobject_cast<QAction*>(FRuleTargets[static_cast<size_t>(a)]);
    if (!action) continue;
    // Entries that only get their check mark keep their enabled state.
    if (a != aaGroupNameVisible && a != aaSpeciesVisible && a != aaMarkNone && (a < aaMark50 || a > aaMark100))
      action->setEnabled(s.Enabled);
    // Checked has three values: negative leaves the mark alone, 0 clears it and 1 sets it. Setting
    // it from here does not emit triggered, so no command runs as a side effect.
    if (s.Checked >= 0) {
      action->setCheckable(true);
      action->setChecked(s.Checked == 1);
    }
  }
  // MarkConserved1 is an entry of its own, apart from the submenu action that is the rule's
  // target, so the mark is copied to it separately.
  if (QAction* on = Action("MarkConserved1"); on && states[aaMarkConserved].Checked >= 0)
    on->setChecked(states[aaMarkConserved].Checked == 1);
}

// Refreshes the states, normally at most once in 300 ms. With the last pass at 1000, an unforced
// call at 1200 is dropped and one at 1300 runs. Force lifts only this limit: while the form is
// busy, hidden or aligning, even a forced call returns without doing anything.
void TAlignEditMainForm::ActionList1Update(bool force) {
  if (FBusy || !isVisible() || FAligning) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (!force && now - FLastActionUpdate < 300) return;
  FollowPage();
  const TAlignActionInput in = ActionInput();
  FHasData = in.HasData;
  FOnDnaPage = !in.OnProteinPage;
  FOnProteinPage = in.OnProteinPage;
  ApplyActionStates(AlignActionRules(in));
  const TAlignGrid& g = CurrentGrid();
  // Kept at 1 or more, since the spin box's minimum is 1 and an empty grid may report no sites.
  SiteIndexNSEdit->setMaximum(std::max(g.MaxNoOfSites(), 1));
  // The box follows the cursor only while the search bar is shown, and not while it has the focus,
  // because a refresh would then overwrite the number being typed.
  if (FHasData && SearchToolbar->isVisible() && !SiteIndexNSEdit->hasFocus()) {
    const int site = std::max(SiteIndexOfCursor(), 1);
    if (SiteIndexNSEdit->value() != site) {
      // Without the blocker, showing the cursor's site would run SiteIndexNSEditChange as if the
      // user had entered it.
      const QSignalBlocker block(SiteIndexNSEdit);
      SiteIndexNSEdit->setValue(site);
    }
  }
  FLastActionUpdate = now;
}

// --- toggles ---

void TAlignEditMainForm::MarkConservedClick(int level) {
  for (TAlignGrid* g : {&DnaGrid(), &ProteinGrid()}) {
    if (level == 0) {
      g->SetShowConserved(false);
    } else {
      g->SetConservedLevel(level);
      g->SetShowConserved(true);
    }
  }
  Repaint();
  ActionList1Update(true);
}

void TAlignEditMainForm::ActionEditEnabledExecute() {
  // Only the DNA grid's editing is switched here, so on the protein page the command changes
  // nothing; the forced update in `on` still follows.
  if (FCurrentView == FProteinView) return;
  const bool on = Action("ActionEditEnabled")->isChecked();
  DnaGrid().SetEditEnabled(on);
  StatusBarLabel->setText(on ? QString() : QString("Edit disabled."));
}

void TAlignEditMainForm::ActionFontSetupExecute() {
  bool ok = false;
  // The dialog starts from the current view's font, but the choice goes to both views. Cancelling
  // returns before anything is changed.
  const QFont f = QFontDialog::getFont(&ok, CurrentView()->GridFont(), this, "Font", QFontDialog::DontUseNativeDialog);
  if (!ok) return;
  FDnaView->SetGridFont(f);
  FProteinView->SetGridFont(f);
  Repaint();
}

// Picks the entries that fit the current grid. DNA and Protein are opposites, so exactly one of
// them shows; Codons appears when the grid reports protein-coding data.
void TAlignEditMainForm::ClustalOptionsPopupPopup() {
  const TAlignGrid& g = CurrentGrid();
  Action("ClustalDNABtn")->setVisible(g.IsDNA());
  Action("ClustalcDNABtn")->setVisible(g.IsProteinCoding());
  Action("ClustalProteinBtn")->setVisible(!g.IsDNA());
}

// The same choice for the MUSCLE entries; it must precede OpenPopup(7), which copies the entries.
void TAlignEditMainForm::MuscleOptionsPopupPopup() {
  const TAlignGrid& g = CurrentGrid();
  Action("MuscleDNABtn")->setVisible(g.IsDNA());
  Action("MusclecDNABtn")->setVisible(g.IsProteinCoding());
  Action("MuscleProteinBtn")->setVisible(!g.IsDNA());
}

void TAlignEditMainForm::ToolButton13Click() {
  MuscleOptionsPopupPopup();
  // The button is not kept in a member, so it is found by its object name; if it were not found,
  // the popup would open at the screen's origin.
  auto* b = FileToolBar->findChild<QToolButton*>("ToolButton13");
  OpenPopup(7, nullptr, b ? b->mapToGlobal(QPoint(0, b->height())) : QPoint());
}

void TAlignEditMainForm::ActionShowInfoExecute() {
  // With 4 sequences, click row 4 gives index 3 and is accepted, while rows 0 and 5 give -1 and 4
  // and end the command quietly.
  const int i = FClickRow - 1;
  if (i < 0 || i >= CurrentGrid().NoOfSeqs()) return;
  // A copy is handed to the dialog and not written back, so text changed there does not reach the
  // sequence.
  std::string info = CurrentGrid().Sequence(i)->SeqInfo;
  InputQuery(CurrentGrid().Sequence(i)->SeqName, "", info);
}

}  // namespace orva
