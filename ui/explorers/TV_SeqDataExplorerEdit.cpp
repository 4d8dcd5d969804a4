// Editing from the Sequence Data Explorer: groups, species and populations of the selected rows,
// genes and domains at a site, and the Diagnose query of a fetched gene alignment.
#include <QAction>
#include <QMenu>
#include <functional>
#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/IMutationDiagnosis.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"
#include "core/MVersionInfo.h"
#include "core/MTextCompare.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MGeneDomainList.h"
#include "dispatch/MVS_SeqDataExplorerCells.h"
#include "dispatch/MVS_SeqDataExplorerReplies.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/MQtResultWindows.h"
#include "ui/explorers/TGeneDomainDlg.h"
#include "ui/explorers/TTaxaGpsDlg.h"
#include "ui/explorers/TGenesDomainsPropertiesEditor.h"
#include "ui/explorers/TV_SeqDataExplorer.h"

namespace orva {

// Changes what the data says about its taxa, genes and domains from commands given in the grid.
// Label commands write to the selected rows, or to the row last clicked, through one shared
// method. Gene and domain commands work on FPopupSite, which is set when their menu is prepared,
// and run inside a common wrapper that handles errors, the strip and repainting. Both kinds set an
// IsModified flag, which the dialog commands test afterwards to apply the changes and then clear.
// The last command writes a query file for mutation diagnosis.
void TV_SeqDataExplorer::SetLabelOfSelectedRows(int column, const std::string& label) {
  int first = FState.SelectedFirst, last = FState.SelectedLast;
  if (!FState.HasSelectedRows()) first = last = FLastClickedRow;  // the row last clicked
  if (first < 1) return;
  for (int row = first; row <= last && row <= FData.DispTaxaList->Count(); ++row) {
    TOtuInfo* o = FData.OtuInfos->Otu(FData.DispTaxaList->Items(row - 1));
    if (column == 1) {
      // The outgroup flag follows the name each time, so giving an outgroup row another group also
      // takes the flag away.
      o->GroupName = label;
      o->IsOutgroup = SameText(label, "outgroup");
    } else if (column == 2) {
      o->SpeciesName = label;
    } else {
      o->PopulationName = label;
    }
  }
  FData.OtuInfos->IsModified = true;
}

// Applies a label picked from a row's menu. A group goes to the whole selection, a species or
// population only to the clicked row.
void TV_SeqDataExplorer::ChangeLabel(int column, const std::string& name) {
  std::string label;
  for (char c : name)
    if (c != '&') label += c;
  if (column == 1) {
    SetLabelOfSelectedRows(1, label);
    ResultWindows().InitTaxaGroupsDialog();
  } else {
    // Species and populations change on the clicked row.
    const int first = FState.SelectedFirst, last = FState.SelectedLast;
    // The selection is narrowed to the clicked row for the shared method and then put back. With
    // rows 2 to 6 selected and row 4 clicked, only row 4 gets the species, and rows 2 to 6 are
    // selected again afterwards.
    FState.SelectedFirst = FState.SelectedLast = FLastClickedRow;
    SetLabelOfSelectedRows(column, label);
    FState.SelectedFirst = first;
    FState.SelectedLast = last;
  }
  FGrid->InvalidateGrid();
}

// Names a new group for the selected rows. Without a selection the user first types a range, such
// as 1-10, which is checked against the number of rows shown.
void TV_SeqDataExplorer::AddGroupName() {
  std::string prompt = "Group (for selected taxa) Name";
  if (!FState.HasSelectedRows()) {
    std::string range;
    if (!InputQuery("Taxa in new group", "What taxa (or range) should be in the new group ex. 1-10", range)) return;
    int first = 0, last = 0;
    if (!ParseRowRange(range, FData.DispTaxaList->Count(), first, last)) {
      MessageDlg(InvalidRangeMessage(), mtWarning, {mbOK});
      return;
    }
    // The typed range becomes the real selection, because SetLabelOfSelectedRows reads its rows
    // from there.
    FState.SelectedFirst = first;
    FState.SelectedLast = last;
    FGrid->InvalidateGrid();
    prompt = "Group Name";
  }
  std::string name;
  if (!InputQuery("New Group", prompt, name)) {
    MessageDlg("Group has not been added.", mtInformation, {mbOK});
    return;
  }
  SetLabelOfSelectedRows(1, name);
  FGrid->InvalidateGrid();
  LayoutColumns();
}

void TV_SeqDataExplorer::AddSpecies(bool population) {
  std::string name;
  if (!InputQuery(population ? "New Population" : "New Species", population ? "New Population Name" : "New Species Name",
                  name)) {
    MessageDlg(population ? "Population has not been added." : "Species has not been added.", mtInformation, {mbOK});
    return;
  }
  // Unlike a label picked in ChangeLabel, a newly typed name goes to all selected rows. Column 3
  // is the population, column 2 the species.
  SetLabelOfSelectedRows(population ? 3 : 2, name);
  FGrid->InvalidateGrid();
  LayoutColumns();
}

// Gives the one list that gene and domain commands must work on. The dialog's list comes first
// when that dialog exists, so that edits made here and there meet in the same records; otherwise
// the window keeps a list of its own.
TGeneDomainList& TV_SeqDataExplorer::GeneList() {
  if (auto* windows = dynamic_cast<TQtResultWindows*>(&ResultWindows()))
    if (TGeneDomainDlg* dlg = windows->GeneDomainDlg()) return dlg->List();
  // The own list is created and filled on first use and then kept, so later calls return the same
  // records with their earlier edits.
  if (!FOwnGeneList) {
    FOwnGeneList = std::make_unique<TGeneDomainList>(*FData.AllDomainInfo, *FData.DomainMarks, FData.IsNuc, FData.IsCoding);
    FOwnGeneList->InitFromActiveData();
  }
  return *FOwnGeneList;
}

// Remembers the site for the command that may follow and enables the actions that fit it. An
// unmarked site allows adding a gene or a domain. A gene allows deleting it or adding a domain
// inside it. A domain allows editing or deleting it, and deleting its gene if it has one.
void TV_SeqDataExplorer::PrepareGeneDomainPopup(int site) {
  FPopupSite = site;
  GeneList();  // the records know their genes once the list was filled
  const TDomainInfo* d = FData.DomainMarks && site >= 0 && site < FData.NoOfSites ? FData.GetSiteDomain(site) : nullptr;
  const bool none = d == nullptr, gene = d != nullptr && d->IsGene, domain = d != nullptr && !d->IsGene;
  Action("ActionAddGene")->setEnabled(none);
  Action("ActionDeleteGene")->setEnabled(gene || (domain && d->ParentGene != nullptr));
  Action("ActionEditDomain")->setEnabled(domain);
  Action("ActionAddDomain")->setEnabled(none || gene);
  Action("ActionDeleteDomain")->setEnabled(domain);
}

namespace {

// Both ends are inclusive and cut to the existing sites: a record from 5 to 9 in data of 8 sites
// marks 5, 6 and 7. Marks already on those sites are replaced.
void MarkRange(TAllSiteDomainMark& marks, TDomainInfo* record) {
  for (int s = std::max(0, record->FromSite); s <= record->ToSite && s < marks.NoOfSites(); ++s) marks.SetSiteDomain(s, record);
  marks.IsModified = true;
}

}  // namespace

// Runs one gene or domain command. The command returns true only when it changed something, and
// only then are the marks flagged as modified and the strip refilled.
void TV_SeqDataExplorer::RunGeneDomainCommand(bool suspendUpdates, const std::function<bool()>& command) {
  if (suspendUpdates) setUpdatesEnabled(false);
  try {
    if (command()) {
      FData.DomainMarks->IsModified = true;
      RefillStrip();
    }
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred") + e.what(), mtError, {mbOK});
  }
  // Placed after the catch so that painting is switched on again when the command failed, too.
  // Without it the window would stay frozen.
  setUpdatesEnabled(true);
  FGrid->InvalidateGrid();
}

// Adds a gene at the clicked site. The new record belongs to this method until the list takes it,
// so cancelling the editor simply discards it.
void TV_SeqDataExplorer::AddGeneInfo() {
  RunGeneDomainCommand(false, [this] {
    FPropertiesEditor->SetIsGene(true);
    if (FData.GetSiteDomain(FPopupSite) != nullptr) {
      MessageDlg("cannot add a gene to a gene", mtInformation, {mbOK});
      return false;
    }
    TGeneDomainList& list = GeneList();
    auto record = std::make_unique<TDomainInfo>();
    record->GeneName = list.NextNewGeneName();
    // The editor opens with a range of one site, the clicked one, which the user can widen.
    record->FromSite = record->ToSite = FPopupSite;
    record->IsGene = true;
    record->IsUsed = true;
    FPropertiesEditor->SetDomainInfo(*record, FData.IsNuc);
    if (FPropertiesEditor->exec() != QDialog::Accepted) return false;
    FPropertiesEditor->GetDomainInfo(*record);
    // The marks take the record's address, which must be read before the move below: the move
    // passes on ownership without moving the record, but leaves this pointer null.
    MarkRange(*FData.DomainMarks, record.get());
    list.AddDomainInfo(std::move(record));
    return true;
  });
}

// Adds a domain at the clicked site, either inside the gene found there or on its own. A site that
// already carries a domain is refused.
void TV_SeqDataExplorer::AddDomainInfo() {
  RunGeneDomainCommand(true, [this] {
    FPropertiesEditor->SetIsGene(false);
    TDomainInfo* at = FData.GetSiteDomain(FPopupSite);
    if (at != nullptr && !at->IsGene) {
      MessageDlg("cannot add a domain to another domain", mtInformation, {mbOK});
      return false;
    }
    TGeneDomainList& list = GeneList();
    auto record = std::make_unique<TDomainInfo>();
    record->Name = list.NextNewDomainName();
    record->FromSite = record->ToSite = FPopupSite;
    record->IsUsed = true;
    if (at != nullptr) {
      record->GeneName = GeneNameOf(*at);
      // The new record points to its gene at once, but the gene learns of it only after the editor
      // is accepted. A cancelled domain thus leaves no dangling pointer among the gene's children.
      record->ParentGene = at;
    }
    FPropertiesEditor->SetDomainInfo(*record, FData.IsNuc);
    if (FPropertiesEditor->exec() != QDialog::Accepted) return false;  // it never joined its gene
    FPropertiesEditor->GetDomainInfo(*record);
    // Inside a gene this replaces the gene's marks on these sites, so a lookup there now finds the
    // domain and reaches the gene only through ParentGene.
    MarkRange(*FData.DomainMarks, record.get());
    if (at != nullptr) at->ChildDomains.push_back(record.get());
    list.AddDomainInfo(std::move(record));
    return true;
  });
}

void TV_SeqDataExplorer::EditDomainInfo() {
  RunGeneDomainCommand(false, [this] {
    FPropertiesEditor->SetIsGene(false);
    TDomainInfo* record = FData.GetSiteDomain(FPopupSite);
    if (record == nullptr) {
      MessageDlg("Oh no! Domain info was not found at those coordinates", mtInformation, {mbOK});
      return false;
    }
    FPropertiesEditor->SetDomainInfo(*record, FData.IsNuc);
    if (FPropertiesEditor->exec() != QDialog::Accepted) return false;
    TGeneDomainList& list = GeneList();
    // The list is given a function that copies the editor's values into the record, so the list
    // decides when the record changes.
    list.ApplyEditedDomain(*record, [this](TDomainInfo& r) { FPropertiesEditor->GetDomainInfo(r); });
    // Comes after the edit because it passes the record's new range to the gene it belongs to.
    if (record->ParentGene != nullptr) list.UpdateGeneSiteRange(*record->ParentGene, record->FromSite, record->ToSite);
    return true;
  });
}

void TV_SeqDataExplorer::DeleteDomainInfo() {
  RunGeneDomainCommand(false, [this] {
    TDomainInfo* record = FData.GetSiteDomain(FPopupSite);
    if (record == nullptr || !AskYesNo("Are you sure you want to delete the domain named " + record->Name, "Confirm Deletion"))
      return false;
    TGeneDomainList& list = GeneList();
    // DeleteRow is given the index plus one, so the first record is row 1. Its result tells the
    // wrapper whether anything was removed.
    return list.DeleteRow(list.IndexOf(record) + 1);
  });
}

void TV_SeqDataExplorer::DeleteGeneInfo() {
  RunGeneDomainCommand(true, [this] {
    TDomainInfo* at = FData.GetSiteDomain(FPopupSite);
    // A domain's marks cover those of its gene, so a click on a domain goes up to the parent. A
    // domain without a gene gives null and ends in the message below.
    TDomainInfo* gene = at == nullptr ? nullptr : at->IsGene ? at : at->ParentGene;
    if (gene == nullptr) {
      MessageDlg("Oh no! No gene info was found for those coordinates", mtInformation, {mbOK});
      return false;
    }
    if (!AskYesNo("Are you sure you want to delete the gene named " + GeneNameOf(*gene), "Confirm Deletion")) return false;
    TGeneDomainList& list = GeneList();
    return list.DeleteRow(list.IndexOf(gene) + 1);
  });
}

namespace {

// ": Updating..." while the window catches up with changed taxa or genes and domains.
void ApplyChangesWaiting(TV_SeqDataExplorer& window, const std::string& text) {
  TPleaseWait wait(&window);
  wait.SetCaption(GetShortProgramName() + ": Updating...");
  wait.SetMessageText(text);
  wait.Show();
  window.ApplyOtuAndDomainChanges();
}

}  // namespace

void TV_SeqDataExplorer::EditTaxaGroups() {
  try {
    // The taxa/groups dialog refills its tree from the data, then the user edits there.
    ResultWindows().InitTaxaGroupsDialog();
    if (auto* windows = dynamic_cast<TQtResultWindows*>(&ResultWindows()); windows && windows->TaxaGpsDlg())
      windows->TaxaGpsDlg()->exec();
    // The flag is also set by the label commands of the grid, so their pending changes are applied
    // here even if the dialog changed nothing. It is cleared only after success: if applying
    // throws, the changes still count as pending.
    if (FData.OtuInfos->IsModified) {
      ApplyChangesWaiting(*this, "Taxa/Groups");
      FData.OtuInfos->IsModified = false;
    }
    FGrid->InvalidateGrid();
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
  }
}

void TV_SeqDataExplorer::EditGenesDomains() {
  try {
    auto* windows = dynamic_cast<TQtResultWindows*>(&ResultWindows());
    TGeneDomainDlg* dlg = windows != nullptr ? windows->GeneDomainDlg() : nullptr;
    if (dlg != nullptr) dlg->exec();
    // The strip is rebuilt whether or not the marks were flagged, and before the waiting window
    // appears.
    RefillStrip();
    if (FData.DomainMarks->IsModified) {
      ApplyChangesWaiting(*this, "Genes/Domains");
      FData.DomainMarks->IsModified = false;
    }
    FGrid->InvalidateGrid();
  } catch (const std::exception& e) {
    ShowError("Oh no! An error has occurred: ", e);
  }
}

// Writes the query for the current site and the residue taken from the menu caption to a temporary
// file and hands over its path. The nucleotide accession goes into the file's name, the protein
// accession into the query lines.
void TV_SeqDataExplorer::DiagnoseClick(const std::string& caption) {
  try {
    const int site = std::max(1, FState.CurrentSite);
    const std::string residue = DiagnoseResidue(caption);
    RequireAccession(FNucAccession);
    const std::vector<std::string> lines = DiagnoseQueryLines(FProteinAccession, site, residue);
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::filesystem::path file;
    // Counts n up until a name is free, so queries for the same accession and site do not
    // overwrite each other.
    for (int n = 0;; ++n) {
      file = folder / DiagnoseQueryFileName(FNucAccession, site, n);
      if (!std::filesystem::exists(file)) break;
    }
    // Binary mode keeps each line end a single LF on Windows as well.
    std::ofstream out(file, std::ios::binary);
    for (const std::string& l : lines) out << l << "\n";
    // Closed before the test, because buffered text may reach the disk only now and a failure
    // would show only in the stream's state afterwards.
    out.close();
    if (!out) throw EOrvaError("cannot write " + file.string());
    MutationDiagnosis().DiagnoseQueryFile(file.string());
  } catch (const std::exception& e) {
    MessageDlg(std::string("An error occurred when querying mutation data: ") + e.what(), mtError, {mbOK});
  }
}

}  // namespace orva
