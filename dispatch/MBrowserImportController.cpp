/*
 * Recognises FASTA or GenBank text and turns it into sequences for the alignment explorer. Both
 * free functions at the end create a shared controller, let CheckSequences set DataType, then pass
 * the same lines to ImportToAlignmentExplorer, which relies on that DataType. FASTA sequences are
 * appended at once. GenBank records wait in Sequences while the name page is open, and its reply
 * reaches OnSequenceNameOptions, which ends in the same AppendAndShow. The reply callback holds
 * only a weak reference, so somebody must own the controller until the page has answered.
 */
#include "dispatch/MBrowserImportController.h"

#include <exception>

#include "core/EOrvaError.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IUserDialogs.h"
#include "core/spreadsheet/IWaitWindow.h"
#include "dispatch/IAlignExplorerImport.h"

namespace orva {

namespace {

// The limit is tested before a line is added, so a sample can pass it: 480 residues plus a line of
// 60 gives 540.
constexpr size_t kImportSampleSize = 500;


void ShowImportMessage(const std::string& text) { MessageDlg(text, mtInformation, {mbOK}); }

// Only OK counts as consent; any other way of closing the box refuses the import.
bool ConfirmImport(const std::string& text) { return MessageDlg(text, mtWarning, {mbOK, mbCancel}) == mrOk; }

// Clears the option dialog's wait flag on every way out of the import.
struct TImportWaitFlag {
  TImportWaitFlag() { HtmlOptionsDialog().SetShowWaitOnActivate(true); }
  ~TImportWaitFlag() { HtmlOptionsDialog().SetShowWaitOnActivate(false); }
};

IAlignExplorerImport& ImportTarget() {
  IAlignExplorerImport* e = AlignExplorerImport();
  if (e == nullptr) throw EOrvaError("The alignment explorer is not available");
  return *e;
}

// The first line containing Word from Start, or npos.
size_t FindImportLine(const TStringList& lines, std::string_view word, size_t start) {
  // The match is case-sensitive and may lie anywhere in the line. A start past the end simply
  // yields npos.
  for (size_t i = start; i < lines.size(); ++i)
    if (lines[i].find(word) != std::string::npos) return i;
  return std::string::npos;
}

// Residues for the data-type guess: the sequence lines of FASTA text, or the letters between a
// GenBank record's ORIGIN line and its "//", until the sample is long enough.
std::string ImportResidueSample(const TStringList& lines, bool fasta) {
  std::string sample;
  if (fasta) {
    for (const std::string& raw : lines) {
      if (sample.size() >= kImportSampleSize) break;
      const std::string_view t = TrimmedView(raw);
      // A line with '>' anywhere in it counts as a header and adds nothing, so names do not
      // distort the guess.
      if (t.find('>') == std::string_view::npos) sample += t;
    }
    return sample;
  }
  // Without an ORIGIN line the sample stays empty.
  const size_t origin = FindImportLine(lines, "ORIGIN", 0);
  if (origin == std::string::npos) return sample;
  for (size_t i = origin + 1; i < lines.size() && sample.size() < kImportSampleSize; ++i) {
    if (lines[i].find("//") != std::string::npos) break;
    // Sequence lines carry a position number and blanks between groups: "61 acgta ccgta" adds
    // "acgtaccgta".
    for (char c : lines[i])
      if (c != ' ' && !(c >= '0' && c <= '9')) sample += c;
  }
  return sample;
}

// The controller of the last file import, kept while its name page may still answer.
std::shared_ptr<TBrowserImportController>& PendingFileImport() {
  // There is one slot, so a new file import releases the controller of the previous one, and a
  // late reply to that one then finds no controller.
  static std::shared_ptr<TBrowserImportController> pending;
  return pending;
}

}  // namespace

TBrowserImportController::TBrowserImportController() : SequenceFactory(std::make_unique<TSequenceFactory>()) {}

bool TBrowserImportController::ReadsAsFasta(TStringList& lines) const {
  if (!SequenceFactory->IsFastaText(lines)) return false;
  // Text without a header is no FASTA: a page holding one word would become a nameless sequence.
  for (const std::string& raw : lines) {
    // The first line that is not blank decides alone: "", ">a", "ACGT" passes, while "word", ">a"
    // does not.
    const std::string_view t = TrimmedView(raw);
    if (!t.empty()) return t[0] == '>';
  }
  return false;
}

// GenBank is tried only after FASTA has failed, so TriedGenBank stays false for FASTA text.
// DataType is written only when one of the two formats is accepted.
bool TBrowserImportController::CheckSequences(TStringList& lines) {
  TriedFasta = true;
  bool fasta = ReadsAsFasta(lines);
  bool genBank = false;
  if (!fasta) {
    TriedGenBank = true;
    genBank = SequenceFactory->IsGenBankText(lines);
  }
  if (!fasta && !genBank) return false;
  // Any guess other than snNucleotide is stored as protein, 3.
  DataType = SequenceFactory->GuessDataType(ImportResidueSample(lines, fasta)) == snNucleotide ? 2 : 3;
  return true;
}

void TBrowserImportController::ImportToAlignmentExplorer(TStringList& lines) {
  TImportWaitFlag waitFlag;
  // CheckSequences keeps the data type but not the format, so the format is determined again here.
  const bool fasta = ReadsAsFasta(lines);
  if (!fasta && !SequenceFactory->IsGenBankText(lines)) return;
  IAlignExplorerImport& explorer = ImportTarget();
  explorer.EnsureExplorer();
  // This return comes before anything is parsed, so Sequences is left as it was.
  if (explorer.IsAligning()) {
    ShowImportMessage(kImportWhileAligning);
    return;
  }
  if (explorer.ShowsTranslatedPage()) explorer.ShowDnaPage();
  // An empty grid takes the type of the import. A filled one keeps its type, and a mismatch needs
  // the user's consent: DataType 3 against a DNA grid asks kProteinIntoDna, and a refusal returns
  // before any line is read.
  if (explorer.GridIsEmpty()) {
    explorer.SetGridIsDNA(DataType == 2);
  } else if (explorer.GridIsDNA() && DataType == 3) {
    if (!ConfirmImport(kProteinIntoDna)) return;
  } else if (!explorer.GridIsDNA() && DataType == 2) {
    if (!ConfirmImport(kDnaIntoProtein)) return;
  }
  if (fasta) {
    ReadFasta(lines);
    AppendAndShow();
  } else {
    // Nothing is appended on this path yet; that happens in OnSequenceNameOptions. ReadGenBank
    // throws if it finds no record, so the name page has a sequence to show.
    ReadGenBank(lines);
    ShowNamePage();
  }
}

// A sequence is complete only when the next header turns up, or at the end of the text. With ">a",
// "AC", "GT", ">b", "TT", the line ">b" stores a with "ACGT", and the step after the loop stores b
// with "TT".
void TBrowserImportController::ReadFasta(const TStringList& lines) {
  Sequences.Clear();
  std::string header, text;
  bool open = false;
  for (const std::string& raw : lines) {
    const std::string_view t = TrimmedView(raw);
    if (!open) {
      // Blank lines before the first header are no part of it.
      if (t.empty()) continue;
      // The first line with content is taken as the header without testing for '>', because
      // ReadsAsFasta has already established that it starts with one.
      header = t;
      open = true;
    } else if (!t.empty() && t[0] == '>') {
      CurrentSequence = Sequences.Add(SequenceFactory->CreateFromFasta(header, text));
      header = t;
      text.clear();
    } else {
      text += t;
    }
  }
  // Stores the last sequence, which no further header closes. Text of blank lines alone never sets
  // open and adds nothing.
  if (open) CurrentSequence = Sequences.Add(SequenceFactory->CreateFromFasta(header, text));
}

// Collects the trimmed lines of one record at a time and hands them over at the closing "//",
// provided an ORIGIN line was seen. A record without ORIGIN, or one the text ends before closing,
// is left out.
void TBrowserImportController::ReadGenBank(const TStringList& lines) {
  Sequences.Clear();
  // Null marks that no record has been stored yet, which is how the loop recognises the first one.
  CurrentSequence = nullptr;
  TStringList record;
  bool open = false, hasSequence = false;
  for (const std::string& raw : lines) {
    const std::string t = Trim(raw);
    if (t == "//") {
      if (open && hasSequence) {
        record.push_back(t);
        TSequence* seq = Sequences.Add(SequenceFactory->CreateFromGenBank(record));
        // The first record fills the name page: its label names the first sequence.
        if (CurrentSequence == nullptr) CurrentSequence = seq;
      }
      open = hasSequence = false;
      record.clear();
      continue;
    }
    // LOCUS starts a record (an unfinished one before it is dropped); DEFINITION starts one only
    // where no LOCUS line did.
    if (StartsWithText(t, "LOCUS") || (!open && StartsWithText(t, "DEFINITION"))) {
      record.clear();
      open = true;
      hasSequence = false;
    }
    // Lines between records, such as page text around them, are skipped until a record opens.
    if (!open || t.empty()) continue;
    if (t.compare(0, 6, "ORIGIN") == 0) hasSequence = true;
    record.push_back(t);
  }
  // Keeps ShowNamePage from running without a record, as it dereferences CurrentSequence.
  if (Sequences.Count() == 0) throw EOrvaError("No GenBank record with sequence data was found in the text.");
}

std::string TBrowserImportController::NamePagePresetScript(const TSequence& seq) {
  auto lit = [](const std::string& s) { return ScriptStringLiteral(s); };
  std::string script;
  // All four lists offer the same choices. Their ids, "senotype" included, must match ChoiceValue
  // letter for letter, because an id unknown there comes back as the name text itself.
  for (const char* id : {"seqname_first", "seqname_second", "seqname_third", "seqname_fourth"}) {
    script += "$(\"#" + std::string(id) +
              "\").select2({minimumResultsForSearch: Infinity, width: 340, data: [{id:\"empty\",text:\"\"}, "
              "{id:\"species\",text:" + lit(seq.Organism) + "}, {id:\"subspecies\",text:" + lit(seq.Subspecies) +
              "}, {id:\"strain\",text:" + lit(seq.Strain) + "}, {id:\"host\",text:" + lit(seq.Host) +
              "}, {id:\"senotype\",text:" + lit(seq.Serotype) + "}, {id:\"gene\",text:" + lit(seq.Gene) +
              "}, {id:\"allele\",text:" + lit(seq.Allele) + "}, {id:\"uids\",text:" + lit(seq.GI) + "}]});\n";
  }
  script += "$(\"#seqname_use_initial\").prop(\"checked\", true);\n";
  script += "$(\"#seqname_use_initial\").attr(\"ischecked\", true);\n";
  script += "$(\"#seqname_full_info\").val(" + lit(seq.SeqName) + ");\n";
  script += "$(\"#seqname_seq_label\").val(" + lit(seq.SeqName) + ");\n";
  return script;
}

// Needs CurrentSequence to be set. Errors in building or loading the page are shown here and do
// not reach the caller.
void TBrowserImportController::ShowNamePage() {
  try {
    THtmlOptionsPage page;
    page.PageName = kSeqNamePage;
    page.Script = NamePagePresetScript(*CurrentSequence);
    page.Caption = "Input Sequence Label";
    page.ClientWidth = 380;
    page.ClientHeight = 500;
    page.HelpContext = kSeqNameHelpContext;
    page.RequestName = kSeqNameRequest;
    // The dialog must not keep the controller alive, so the callback locks a weak pointer and
    // ignores a reply that comes after the controller is gone.
    std::weak_ptr<TBrowserImportController> self = weak_from_this();
    HtmlOptionsDialog().LoadOptionsDialog(page, [self](const TProcessMessage& reply) {
      if (auto controller = self.lock()) controller->OnSequenceNameOptions(reply);
    });
  } catch (const std::exception& e) {
    ShowImportMessage(std::string("An error has occured: ") + e.what());
  }
}

std::string TBrowserImportController::AbbreviateSpecies(const std::string& species) {
  if (Trim(species).empty()) return species;
  // The remainder starts at the space itself, so the separator survives: for "Homo sapiens" it is
  // found at 4, and "H" + "." + " sapiens" results.
  const size_t space = species.find(' ');
  return species.substr(0, 1) + "." + (space == std::string::npos ? species : species.substr(space));
}

std::string TBrowserImportController::ChoiceValue(const TSequence& seq, const std::string& choice) {
  if (choice == "empty") return {};
  if (choice == "species") return seq.Organism;
  if (choice == "subspecies") return seq.Subspecies;
  if (choice == "strain") return seq.Strain;
  if (choice == "host") return seq.Host;
  if (choice == "senotype") return seq.Serotype;
  if (choice == "gene") return seq.Gene;
  if (choice == "allele") return seq.Allele;
  if (choice == "uids") return seq.GI;
  return choice;
}

void TBrowserImportController::OnSequenceNameOptions(const TProcessMessage& reply) {
  try {
    // Hidden before the reply is examined, so the page is also gone when the reply turns out to be
    // an error.
    HtmlOptionsDialog().HideDialog();
    const std::string first = reply.GetString(0);
    // A page failure arrives as text in slot 0, where the first choice would be, and must be
    // caught before it is used as a name.
    if (first.find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(first);
    UseInitial = reply.GetString(4);
    const std::string label = reply.GetString(6);
    std::string choices[4];
    // Slots 0 to 3 hold the choices in name order, slot 4 the initial option and slot 6 the edited
    // label.
    for (size_t c = 0; c < 4; ++c) choices[c] = reply.GetString(c);
    for (int i = 0; i < Sequences.Count(); ++i) {
      TSequence& seq = *Sequences.Items(i);
      // Must come before the name is built, since ChoiceValue reads Organism. The shortened form
      // also stays in the sequence.
      if (UseInitial == "true") seq.Organism = AbbreviateSpecies(seq.Organism);
      std::string name = ChoiceValue(seq, choices[0]);
      // A separator is added even for an empty choice, so four empty choices give exactly three
      // blanks, the value tested below. Species, empty, gene, empty gives "H. sapiens  COX1 ".
      for (size_t c = 1; c < 4; ++c) name += " " + ChoiceValue(seq, choices[c]);
      // The first sequence takes the label as edited on the page. The others take the composed
      // name, or keep their SeqName when the choices yield nothing.
      if (i == 0) seq.SeqName = label;
      else if (!name.empty() && name != "   ") seq.SeqName = name;
    }
    AppendAndShow();
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
}

void TBrowserImportController::AppendAndShow() {
  // Fetched before the loop, so a missing explorer throws while the sequences are still in the
  // list. Extracting from the front then keeps their order and shortens the list until it is
  // empty.
  IAlignExplorerImport& explorer = ImportTarget();
  while (Sequences.Count() > 0) explorer.AppendSequence(Sequences.Extract(0));
  // The list has given up its sequences, so the pointer into it is dropped.
  CurrentSequence = nullptr;
  explorer.ShowAndRefresh();
}

void ImportSequencesFromText(const TStringList& lines) {
  std::unique_ptr<IWaitWindow> wait = CreateWaitWindow();
  wait->SetCaption("Add to AlnExplorer");
  wait->SetMessageText("Exporting sequences to AlnExplorer...");
  wait->SetPercent(0);
  wait->Show();
  try {
    auto controller = std::make_shared<TBrowserImportController>();
    // The checks may remove lines, so they work on a copy of the caller's text.
    TStringList work = lines;
    if (controller->CheckSequences(work)) {
      // Stored before the import starts: once this function returns, the slot is the owner that
      // lets a GenBank name page find its controller.
      PendingFileImport() = controller;
      controller->ImportToAlignmentExplorer(work);
    } else {
      ShowImportMessage(kNoSequencesInFile);
    }
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
  // Reached after success, a refusal or a caught error alike, so the wait window does not stay up.
  wait->Hide();
}

std::shared_ptr<TBrowserImportController> ImportSequencesFromPageText(const std::string& pageText) {
  auto controller = std::make_shared<TBrowserImportController>();
  try {
    TStringList lines = SplitLines(Trim(pageText));
    if (controller->CheckSequences(lines)) controller->ImportToAlignmentExplorer(lines);
    else ShowImportMessage(kNoSequencesOnPage);
  } catch (const std::exception& e) {
    MessageDlg(std::string("Oh no! An error has occurred: ") + e.what(), mtError, {mbOK});
  }
  // Returned even when nothing was imported. The caller has to hold it while a name page is open,
  // or the reply is dropped.
  return controller;
}

}  // namespace orva
