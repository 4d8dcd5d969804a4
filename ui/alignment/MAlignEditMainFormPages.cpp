// The alignment explorer's two pages: the DNA page with the main grid and the protein page with
// its translation; moving between them translates and carries the protein page's gaps back as
// codons. The data-type switches and the genetic code.

#include <QLabel>
#include <QTabWidget>

#include "core/EOrvaError.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MCodeTables.h"
#include "core/MMenuPreferences.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/TAlignGridView.h"
#include "ui/core/MPleaseWait.h"

namespace orva {
namespace {

// The text is itself the key of the stored answer, so rewording it would lose an answer kept under
// the old wording.
constexpr const char* kCodePreference = "Alignment Explorer: Do not prompt to use currently selected genetic code.";

// The selection of a grid in data coordinates.
struct TDataSelection {
  int FirstSite = 0, FirstSeq = 0, LastSeq = 0, LastSite = 0;
  // A copy taken once, which does not follow later changes of the grid. The order is first site,
  // first sequence, last sequence, last site, the same as SetDataSelection takes, not pair by
  // pair.
  explicit TDataSelection(const TAlignGrid& g) { g.GetDataSelection(FirstSite, FirstSeq, LastSeq, LastSite); }
};

}  // namespace

// Whichever way the copy goes, it is the DNA grid's selection that is saved and put back, since
// changing the name columns can make a grid clamp its selection.
void TAlignEditMainForm::CopyNameColumns(TAlignGrid& from, TAlignGrid& to) {
  const TGridRect keep = DnaGrid().Selection();
  to.NameColumns().Assign(from.NameColumns());
  for (int c = 0; c < from.FixedCols(); ++c) to.SetColWidth(c, from.ColWidth(c));
  DnaGrid().SetSelection(keep);
}

// Runs while the page with index leaving is still current. Leaving the DNA page settles the scope
// and the genetic code and fills the protein grid; leaving the protein page carries back just its
// name columns here, and DataTabSheetShow brings the residues.
void TAlignEditMainForm::PageControl1Changing(int leaving) {
  if (!isVisible()) return;
  if (leaving == 0) {
    TAlignGrid& dna = DnaGrid();
    bool selectionOnly = false;
    if (dna.IsBlockSelected() || dna.IsSeqSelected())
      selectionOnly = MessageDlg("Translate only the selected segment?", mtConfirmation, {mbYes, mbNo}) == mrYes;
    bool dontAsk = false;
    std::string value;
    // Without a stored preference the question about the genetic code is asked.
    if (!GetMenuPreference(kCodePreference, dontAsk, value)) dontAsk = false;
    if (dontAsk) {
      SetMenuPreference(kCodePreference, true, "true");
    } else {
      bool box = false;
      const TModalResult r = MessageDlgWithCheckBox(
          box, "Use the selected genetic code for rest of the Alignment Session.", "",
          "The current Genetic Code is: " + CurrentCodeTableName() + ". Is this correct?", mtConfirmation,
          {mbYes, mbNo}, 0, mrYes);
      if (r == mrYes) {
        SetMenuPreference(kCodePreference, box, "true");
      } else {
        // The tick is stored with this answer too. The user then picks a code; cancelling that
        // choice keeps the current one, and the translation below still goes ahead.
        SetMenuPreference(kCodePreference, box, "false");
        ActionGeneticCodeExecute();
      }
    }
    TranslateToProteinGrid(selectionOnly, false);
  } else if (leaving == 1) {
    CopyNameColumns(ProteinGrid(), DnaGrid());
  }
}

void TAlignEditMainForm::PageControl1Change() {
  if (PageControl1->currentIndex() == 0) {
    // Each grid has its own conserved-site settings, so the page being entered takes them from the
    // page just left.
    DnaGrid().SetShowConserved(ProteinGrid().ShowConserved());
    DnaGrid().SetConservedLevel(ProteinGrid().ConservedLevel());
    FCurrentView = FDnaView;
  } else {
    CopyNameColumns(DnaGrid(), ProteinGrid());
    ProteinGrid().SetShowConserved(DnaGrid().ShowConserved());
    ProteinGrid().SetConservedLevel(DnaGrid().ConservedLevel());
    FCurrentView = FProteinView;
  }
}

// Fills the protein grid from the DNA grid and returns false only when there is no DNA. With
// selectionOnly just the selected part is translated; keepSelection then carries the selection
// over as well.
bool TAlignEditMainForm::TranslateToProteinGrid(bool selectionOnly, bool keepSelection) {
  TAlignGrid& dna = DnaGrid();
  TAlignGrid& protein = ProteinGrid();
  if (dna.IsEmpty()) return false;
  if (dna.CodeTableName().empty()) ActionGeneticCodeExecute();
  TPleaseWait wait(this);
  wait.SetMessageText("Translating DNA sequences...");
  wait.Show();
  // The selection has to be read before SelectAll widens it, as it is converted to amino acid
  // sites further down.
  const TDataSelection was(dna);
  if (!selectionOnly) dna.SelectAll();
  TSequenceList list;
  dna.GetSelectedSequences(list);
  if (!selectionOnly) dna.CollapseSelection();
  list.IsDNA = true;
  list.IsProteinCoding = true;
  // The code table goes in before Translate, so that the protein grid translates with the code of
  // the DNA page.
  protein.SetCodeTable(dna.CodeTableName(), dna.CodeTable());
  protein.SetSequences(list);
  protein.Translate();
  // a view of the DNA page: only what is done to it afterwards is unsaved work
  protein.SetModified(false);
  if (!selectionOnly || keepSelection) {
    dna.CollapseSelection();
    // Base sites become codon numbers, counted from 1: sites 4 to 9 give (4 + 2) / 3 = 2 and 9 / 3
    // = 3, the second and third amino acid.
    protein.SetDataSelection((was.FirstSite + 2) / 3, was.FirstSeq, was.LastSeq, was.LastSite / 3);
  } else {
    // The protein grid holds just the chosen part, so DNA coordinates do not fit it and the cursor
    // goes to its first residue. The DNA selection stays in place, because DataTabSheetShow uses
    // it as the block to replace.
    protein.SetDataSelection(1, 0, 0, 1);
  }
  FProteinView->SetGridFont(FDnaView->GridFont());
  protein.SetEditEnabled(false);
  StatusBarLabel->setText("Edit disabled for translated protein data.");
  FProteinView->Refresh();
  return true;
}

// Brings the protein page's alignment back into the DNA grid. An empty protein grid means there is
// nothing to bring back; the Clear below leaves it in that state, so showing the page again
// replaces nothing.
void TAlignEditMainForm::DataTabSheetShow() {
  TAlignGrid& dna = DnaGrid();
  TAlignGrid& protein = ProteinGrid();
  if (protein.IsEmpty()) return;
  try {
    TPleaseWait wait(this);
    wait.SetMessageText("Untranslating amino acid sequences...");
    wait.Show();
    const TDataSelection p(protein);
    protein.Untranslate();
    TStringList texts;
    texts.reserve(static_cast<size_t>(protein.NoOfSeqs()));
    // The codon texts are copied out first, because Clear removes the sequences that hold them.
    for (int i = 0; i < protein.NoOfSeqs(); ++i) texts.push_back(protein.Sequence(i)->UntranslatedSeqData);
    protein.Clear();
    // No selection on the DNA page means that the whole alignment was translated, so all of it is
    // selected for ReplaceBlock.
    const bool all = !dna.IsBlockSelected() && !dna.IsSeqSelected();
    if (all) dna.SelectAll();
    dna.ReplaceBlock(texts);
    if (all) {
      // Amino acid n covers bases 3n - 2 to 3n: residues 2 to 3 become sites 4 to 9. A single
      // residue becomes just its first base, so a plain cursor does not turn into a block.
      if (p.FirstSite == p.LastSite && p.FirstSeq == p.LastSeq)
        dna.SetDataSelection(3 * p.FirstSite - 2, p.FirstSeq, p.FirstSeq, 3 * p.FirstSite - 2);
      else
        dna.SetDataSelection(3 * p.FirstSite - 2, p.FirstSeq, p.LastSeq, 3 * p.LastSite);
    }
    FDnaView->Refresh();
    StatusBarLabel->setText(dna.EditEnabled() ? QString() : QString("Edit disabled."));
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error occurred: ") + e.what(), mtError, {mbOK});
  }
}

void TAlignEditMainForm::ActionTranslateExecute() {
  if (PageControl1->currentIndex() == 0) {
    // The leaving work is called by hand here, and FSkipLeaving is set around the change of index
    // because that work is already done. The tab is made visible first, as the data-type commands
    // may have hidden it.
    PageControl1Changing(0);
    FSkipLeaving = true;
    PageControl1->setTabVisible(1, true);
    PageControl1->setCurrentIndex(1);
    FSkipLeaving = false;
  } else {
    PageControl1->setCurrentIndex(0);
  }
}

void TAlignEditMainForm::ActionDataTypeExecute() {
  DnaGrid().SetIsDNA(!DnaGrid().IsDNA());
  PageControl1->setTabText(0, DnaGrid().IsDNA() ? "DNA Sequences" : "Protein Sequences");
  // Here the translation tab follows the protein-coding flag, whereas DNAMenuItemClick shows it
  // regardless.
  PageControl1->setTabVisible(1, DnaGrid().IsProteinCoding());
  FDnaView->Refresh();
}

void TAlignEditMainForm::DNAMenuItemClick() {
  DnaGrid().SetIsDNA(true);
  PageControl1->setTabText(0, "DNA Sequences");
  PageControl1->setTabVisible(1, true);
  FDnaView->Refresh();
}

void TAlignEditMainForm::ProteinMenuItemClick() {
  DnaGrid().SetIsDNA(false);
  PageControl1->setTabText(0, "Protein Sequences");
  PageControl1->setTabVisible(1, false);
  FDnaView->Refresh();
}

// Name and table carry the current choice into the dialog and the new one out. Cancelling changes
// nothing; otherwise both grids get the same code, so they cannot disagree about a translation.
void TAlignEditMainForm::ActionGeneticCodeExecute() {
  std::string name = DnaGrid().CodeTableName().empty() ? "Standard" : DnaGrid().CodeTableName();
  std::string table = DnaGrid().CodeTable();
  if (!ResultWindows().SelectGeneticCode(name, table)) return;
  DnaGrid().SetCodeTable(name, table);
  ProteinGrid().SetCodeTable(name, table);
}

// A code already chosen is kept; the standard one fills in only when the DNA grid has no name for
// its table.
void TAlignEditMainForm::FormActivate() {
  if (DnaGrid().CodeTableName().empty()) DnaGrid().SetCodeTable("Standard", GetStandardCodeTable());
  ProteinGrid().SetCodeTable(DnaGrid().CodeTableName(), DnaGrid().CodeTable());
}

// Throws EOrvaError for an unknown name before either grid is touched. The grids get the name that
// FindCodeTable reports, not the one asked for.
bool TAlignEditMainForm::SetGeneticCodeByName(const std::string& name) {
  std::string found, table;
  if (!FindCodeTable(name, found, table)) throw EOrvaError("Code Table : " + name + " was not found.");
  DnaGrid().SetCodeTable(found, table);
  ProteinGrid().SetCodeTable(found, table);
  return true;
}

std::string TAlignEditMainForm::CurrentCodeTableName() const { return DnaGrid().CodeTableName(); }

}  // namespace orva
