// Searching in the Sequence Data Explorer: the search panel, names and groups, motifs and the
// export of stored motif-search results.
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/IUserDialogs.h"
#include "core/EOrvaError.h"
#include "data/MD_InputSeqData.h"
#include "dispatch/MVS_SeqDataExplorerCells.h"
#include "dispatch/MVS_SeqDataExplorerReplies.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TDrawGrid.h"
#include "ui/explorers/TV_SeqDataExplorer.h"

namespace orva {

// Builds the panel hidden and in its "not found" state. The order of the search types matters:
// index 0 is names, 1 groups and 2 motifs, and the handlers switch on these numbers.
void TV_SeqDataExplorer::BuildSearchPanel() {
  FSearchPanel = new QWidget(this);
  FSearchPanel->setObjectName("MainSearchPanel");
  auto* row = new QHBoxLayout(FSearchPanel);
  row->setContentsMargins(4, 2, 4, 2);
  auto* close = new QToolButton(FSearchPanel);
  close->setObjectName("CloseSearchPanel");
  close->setText("x");
  connect(close, &QToolButton::clicked, this, [this] { ShowSearchPanel(false); });
  FSearchType = new QComboBox(FSearchPanel);
  FSearchType->setObjectName("searchTypeCbx");
  FSearchType->addItems({"Name", "Group", "Motif"});
  FSearchType->setToolTip("Select the type of search to perform");
  FSearchBox = new QComboBox(FSearchPanel);
  FSearchBox->setObjectName("SearchBox");
  FSearchBox->setEditable(true);
  FSearchBox->setMinimumWidth(200);
  auto button = [this](const char* name, const QString& text) {
    auto* b = new QToolButton(FSearchPanel);
    b->setObjectName(name);
    b->setText(text);
    return b;
  };
  FFindPrevBtn = button("FindPrevBtn", "Find &Previous");
  FFindNextBtn = button("FindNextBtn", "Find &Next");
  FSearchBtn = button("SearchBtn", "Search");
  connect(FFindPrevBtn, &QToolButton::clicked, this, [this] { FindPrevious(); });
  connect(FFindNextBtn, &QToolButton::clicked, this, [this] { FindNext(); });
  connect(FSearchBtn, &QToolButton::clicked, this, [this] { SearchButtonClick(); });
  // Find Next and Find Previous belong to the text last searched for, so any edit brings the
  // Search button back.
  connect(FSearchBox, &QComboBox::editTextChanged, this, [this](const QString&) { SetSearchButtons(false); });
  // The lambda keeps its own copy, and mutable lets that copy carry the last index from one signal
  // to the next. It starts at 0 because the box already shows "Name" when the signal is connected.
  int previousType = 0;
  connect(FSearchType, &QComboBox::currentIndexChanged, this, [this, previousType](int index) mutable {
    // Leaving a type clears its text: names and groups also drop the marked row, motifs their marks.
    if (previousType == 2) FState.MotifText.clear();
    if (previousType == 0) FState.NameSearchText.clear();
    if (previousType == 1) FState.GroupSearchText.clear();
    if (previousType != 2 && index != previousType) {
      FFoundName.clear();
      FState.SelectedFirst = FState.SelectedLast = -1;
    }
    previousType = index;
    SetSearchButtons(false);
    FGrid->InvalidateGrid();
  });
  for (QWidget* w : std::initializer_list<QWidget*>{close, FSearchType, FSearchBox, FFindPrevBtn, FFindNextBtn, FSearchBtn})
    row->addWidget(w);
  row->addStretch(1);
  FSearchPanel->hide();
  SetSearchButtons(false);
}

// Search and the Find Next/Find Previous pair are never shown together: the pair appears once
// there is a hit to continue from.
void TV_SeqDataExplorer::SetSearchButtons(bool found) {
  FSearchBtn->setVisible(!found);
  FFindPrevBtn->setVisible(found);
  FFindNextBtn->setVisible(found);
}

// FLetterShortcuts stores every action with its key, which is what allows the shortcut to be put
// back after it was cleared.
void TV_SeqDataExplorer::RemoveLetterShortcuts(bool remove) {
  for (auto& [action, key] : FLetterShortcuts) action->setShortcut(remove ? QKeySequence() : key);
}

void TV_SeqDataExplorer::ShowSearchPanel(bool show) {
  FSearchPanel->setVisible(show);
  // Plain letter shortcuts would otherwise compete with typing in the search box, so they are off
  // for as long as the panel is open.
  RemoveLetterShortcuts(show);
  if (show) {
    FSearchBox->setFocus();
  } else if (!FFoundName.empty()) {
    // Closing the panel also drops the bold name and the row selection left by a name or group
    // search.
    FFoundName.clear();
    FState.SelectedFirst = FState.SelectedLast = -1;
  }
  FGrid->InvalidateGrid();
}

// Name and group searches begin at the current row, while a motif search begins at the first site
// of the first sequence.
void TV_SeqDataExplorer::SearchButtonClick() {
  const std::string text = ToStdString(FSearchBox->currentText());
  switch (FSearchType->currentIndex()) {
    case 0:
      FState.NameSearchText = text;
      FindNameFromCurrentRow(false);
      break;
    case 1:
      FState.GroupSearchText = text;
      FindNameFromCurrentRow(true);
      break;
    default:
      FState.MotifText = text;
      if (text.empty()) {
        MessageDlg("Please specify a motif to search for.", mtInformation, {mbOK});
        return;
      }
      if (FindMotif(0, 0)) {
        SetSearchButtons(true);
        const int at = FSearchBox->findText(ToQString(text));
        // An earlier entry is removed before the text is inserted at the top, so the history lists
        // the latest motif first and does not repeat it.
        if (at >= 0) FSearchBox->removeItem(at);
        FSearchBox->insertItem(0, ToQString(text));
        FSearchBox->setCurrentIndex(0);
        // Needed a second time: changing the list can alter the edit text, and the editTextChanged
        // handler then switches back to the Search button.
        SetSearchButtons(true);
      }
      FGrid->InvalidateGrid();
  }
}

// Takes a grid row, where 1 is the first taxon, hence row - 1 for the name. DrawNameCell uses the
// stored name for bold type, and the selection colours the row.
void TV_SeqDataExplorer::MarkFoundRow(int row) {
  FGrid->SetRow(row);
  FState.SelectedFirst = FState.SelectedLast = row;
  FFoundName = FData.GetTaxaName(row - 1);
  FGrid->InvalidateGrid();
}

void TV_SeqDataExplorer::FindNameFromCurrentRow(bool groups) {
  const std::string& query = groups ? FState.GroupSearchText : FState.NameSearchText;
  // Row 0 is the header, so a search started there begins at the first taxon. The current row
  // itself is included, unlike in FindNextName.
  const int start = std::max(1, FGrid->Row());
  auto find = [&](int from) {
    return groups ? FData.FindGroupName(query, from, nullptr) : FData.FindTaxonName(query, from, nullptr);
  };
  int hit = find(start);
  // The question is skipped when the search began at row 1, as starting again from the top would
  // repeat the same search.
  if (hit < 0 && start > 1 &&
      AskYesNo("Query name not found. Do you want to go to the top and search again?", "", mtConfirmation))
    hit = find(1);
  if (hit < 0) {
    MessageDlg("Query name not found.", mtInformation, {mbOK});
    return;
  }
  MarkFoundRow(hit);
  SetSearchButtons(true);
}

void TV_SeqDataExplorer::FindNextName(bool groups, bool forward) {
  const std::string& query = groups ? FState.GroupSearchText : FState.NameSearchText;
  // Starts beside the current row so that the present hit is not found again. From row 5 the
  // search begins at 6 going forward and at 4 going back.
  const int from = FGrid->Row() + (forward ? 1 : -1);
  int hit = -1;
  // Stepping off either end leaves hit at -1, which gives the same message as a failed search and
  // keeps the current mark.
  if (from >= 1 && from <= FData.DispTaxaList->Count())
    hit = forward ? (groups ? FData.FindGroupName(query, from, nullptr) : FData.FindTaxonName(query, from, nullptr))
                  : (groups ? FData.FindGroupNamePrev(query, from, nullptr) : FData.FindTaxonNamePrev(query, from, nullptr));
  if (hit < 0) {
    MessageDlg(groups ? "No more instances of the group name were found." : "No more instances of the query name were found.",
               mtInformation, {mbOK});
    return;
  }
  MarkFoundRow(hit);
}

void TV_SeqDataExplorer::FindNext() {
  switch (FSearchType->currentIndex()) {
    case 0: FindNextName(false, true); break;
    case 1: FindNextName(true, true); break;
    default: FindMotif(std::max(0, FGrid->Row() - 1), std::max(0, FGrid->Col() - NameColumns() + 1));
  }
}

void TV_SeqDataExplorer::FindPrevious() {
  switch (FSearchType->currentIndex()) {
    case 0: FindNextName(false, false); break;
    case 1: FindNextName(true, false); break;
    default: FindPrevMotif(std::max(0, FGrid->Row() - 1), FGrid->Col() - NameColumns() - 3 + 1);
  }
}

namespace {

// Disables an action and a button while a motif search runs, re-enabling both on every path.
struct TSearchGuard {
  QAction* Action;
  QToolButton* Button;
  // Action is used without a test, so the name looked up by the caller must belong to an existing
  // action.
  TSearchGuard(QAction* a, QToolButton* b) : Action(a), Button(b) {
    Action->setEnabled(false);
    Button->setEnabled(false);
  }
  // Runs when the search function returns, thus after its closing message box; both controls stay
  // disabled while that message is open.
  ~TSearchGuard() {
    Action->setEnabled(true);
    Button->setEnabled(true);
  }
};

}  // namespace

// Scans sequence by sequence and, within each, from left to right. Both arguments count from 0,
// while the grid cell made current is row + 1 and the site plus the name columns.
bool TV_SeqDataExplorer::FindMotif(int startRow, int startSite) {
  const std::string& motif = FState.MotifText;
  const int len = static_cast<int>(motif.size());
  const int sites = FData.NoOfSites;
  // An empty motif or one longer than the alignment has no possible position. Past this test,
  // sites - len is at least 0 and is the last site where a match can begin: 97 for 100 sites and a
  // motif of 3.
  if (len == 0 || len > sites) {
    MessageDlg("There are no more matches to the motif.", mtInformation, {mbOK});
    return false;
  }
  TSearchGuard guard(Action("ActionFindNextMotif"), FSearchBtn);
  TPleaseWait wait(this);
  wait.SetMessageText("Searching for next motif");
  wait.Show();
  startSite = std::clamp(startSite, 0, sites - len);
  const int taxa = FData.DispTaxaList->Count();
  for (int row = startRow; row < taxa; ++row) {
    if (!FData.IsTaxonUsed(row)) continue;
    const char* seq = FData.GetSequence(row);
    // Only the first row scanned begins at startSite; the rows after it are searched from site 0.
    for (int s = row == startRow ? startSite : 0; s <= sites - len; ++s) {
      if (!FData.IsSiteUsed(s) || seq[s] == '-') continue;
      if (!FData.MatchMotifAtSite(motif, row, false, 0, s)) continue;
      wait.Hide();
      FGrid->SetCurrent(NameColumns() + s, row + 1);
      const int end = NameColumns() + s + len - 1;
      // SetCurrent is given the first site of the match only. If its last site lies beyond the
      // right edge, the view is scrolled until that site is the last visible column: end 50 with
      // 20 visible columns gives a left column of 31.
      if (end >= FGrid->LeftCol() + FGrid->VisibleColCount()) FGrid->SetLeftCol(end - FGrid->VisibleColCount() + 1);
      FGrid->InvalidateGrid();
      return true;
    }
  }
  wait.Hide();
  MessageDlg("There are no more matches to the motif.", mtInformation, {mbOK});
  return false;
}

// Mirror of FindMotif: sites run from right to left and sequences from bottom to top.
bool TV_SeqDataExplorer::FindPrevMotif(int startRow, int startSite) {
  const std::string& motif = FState.MotifText;
  const int len = static_cast<int>(motif.size());
  const int sites = FData.NoOfSites;
  if (len == 0 || len > sites) {
    MessageDlg("There are no more matches to the motif before this location.", mtInformation, {mbOK});
    return false;
  }
  TSearchGuard guard(Action("ActionFindPrevMotif"), FSearchBtn);
  TPleaseWait wait(this);
  wait.SetMessageText("Searching for previous motif");
  wait.Show();
  const int last = sites - len;
  // Only the upper end is limited. A negative startSite is allowed: the inner loop then does
  // nothing for the starting row, and the search goes on at the last possible site of the row
  // above.
  startSite = std::min(startSite, last);
  for (int row = std::min(startRow, FData.DispTaxaList->Count() - 1); row >= 0; --row) {
    if (!FData.IsTaxonUsed(row)) continue;
    const char* seq = FData.GetSequence(row);
    for (int s = row == startRow ? startSite : last; s >= 0; --s) {
      if (seq[s] == '-') continue;
      if (!FData.MatchMotifAtSite(motif, row, false, 0, s)) continue;
      wait.Hide();
      FGrid->SetCurrent(NameColumns() + s, row + 1);
      FGrid->InvalidateGrid();
      return true;
    }
  }
  wait.Hide();
  MessageDlg("There are no more matches to the motif before this location.", mtInformation, {mbOK});
  return false;
}

void TV_SeqDataExplorer::ExportSearchResults() {
  try {
    // Suggests a name built from the data file: "Primates.meg" becomes
    // "Primates-Search-Results.txt". AskExportFileName may change it, and a false return ends the
    // export without a message.
    std::string chosen = std::filesystem::path(FData.FileName).stem().string() + "-Search-Results.txt";
    if (!AskExportFileName(9, chosen)) return;
    // Local to the try block, so on an exception it is destroyed before the handler shows the
    // error.
    TPleaseWait wait(this);
    wait.SetMessageText("Exporting Search Results...");
    wait.Show();
    std::vector<std::string> lines;
    FData.ExportSearchResults(lines, 2, nullptr, chosen);
    // Binary mode keeps each line end a single "\n" on every platform.
    std::ofstream out(chosen, std::ios::binary);
    for (const std::string& l : lines) out << l << "\n";
    // A file that could not be opened leaves the stream in a failed state that later writes do not
    // clear, so one test after the loop is enough to report it.
    if (!out) throw EOrvaError("cannot write " + chosen);
  } catch (const std::exception& e) {
    ShowError("Oh no! An error occurred when exporting search results: ", e);
  }
}

}  // namespace orva
