#pragma once
// Sequences shown on a web page or read from a sequence file, added to the alignment explorer:
// FASTA or GenBank text is recognised, its data type checked against the explorer's, and for
// GenBank records the user composes the sequence names on the name page before they are appended.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "core/MProcessMessage.h"
#include "core/MStringUtils.h"
#include "data/MD_Sequences.h"
#include "data/MSequenceFactory.h"

namespace orva {

inline constexpr const char* kSeqNamePage = "Private\\OptionsDialogs\\orva_web_dialogs\\seqname_option.html";
inline constexpr const char* kSeqNameRequest = "visitdomproc-seqname-options";
inline constexpr int kSeqNameHelpContext = 2014;

// The messages of an import that finds nothing, from a page and from a file.
inline constexpr const char* kNoSequencesOnPage =
    "Unable to find sequence data in the web document. Please make sure that you display the sequence data in "
    "FASTA/GenBank format. If you are using NCBI Blast, check the sequences you want to download first.";
inline constexpr const char* kNoSequencesInFile =
    "Unable to find sequence data in the web document. Please make sure that you display the sequence data in "
    "FASTA(default) or GenBank format. If you are using NCBI, try \"Send to Text\" before fetching data.";
inline constexpr const char* kImportWhileAligning =
    "Cannot import sequence data to Alignment Explorer while a sequence alignment is still in progress";
inline constexpr const char* kProteinIntoDna =
    "Warning: about to add protein sequence(s) to DNA alignment. Please confirm.";
inline constexpr const char* kDnaIntoProtein = "Warning: about to add DNA sequence(s) to protein alignment. Please confirm";

class TBrowserImportController : public std::enable_shared_from_this<TBrowserImportController> {
 public:
  // Made shared: the name page's reply keeps the controller that asked, while it waits.
  TBrowserImportController();
  TBrowserImportController(const TBrowserImportController&) = delete;
  TBrowserImportController& operator=(const TBrowserImportController&) = delete;

  // Whether Lines read as FASTA (tried first; its "External link" lines are removed) or as
  // GenBank records, and the data type of a sample of their residues.
  bool CheckSequences(TStringList& lines);
  // Appends the sequences of Lines (accepted by CheckSequences) to the alignment explorer; for
  // GenBank records once the name page answers.
  void ImportToAlignmentExplorer(TStringList& lines);
  // The name page's reply: names every sequence and appends them.
  void OnSequenceNameOptions(const TProcessMessage& reply);

  // The name page's preset script for Seq, one statement per line; every value from the record
  // goes in as a script string literal.
  static std::string NamePagePresetScript(const TSequence& seq);
  // Species with the genus written as its initial ("Homo sapiens" -> "H. sapiens", "Homo" ->
  // "H.Homo"); a blank species stays.
  static std::string AbbreviateSpecies(const std::string& species);
  // The value of a name-page choice for Seq: nothing for "empty", the record's field for the other
  // field ids, any other id stands for itself.
  static std::string ChoiceValue(const TSequence& seq, const std::string& choice);

  std::unique_ptr<TSequenceFactory> SequenceFactory;
  TSequenceList Sequences;
  TSequence* CurrentSequence = nullptr;  // the record being read or named
  bool TriedFasta = false;
  bool TriedGenBank = false;
  std::string UseInitial;
  std::uint8_t DataType = 0;  // 2 nucleotide, 3 protein

 private:
  bool ReadsAsFasta(TStringList& lines) const;
  void ReadFasta(const TStringList& lines);
  void ReadGenBank(const TStringList& lines);
  void ShowNamePage();
  void AppendAndShow();
};

// Imports the text lines of a sequence file into the alignment explorer with a wait window; the
// "Send to Text" message when the lines hold no sequences. Errors are shown, not raised. A
// GenBank import lives on until its name page has answered.
void ImportSequencesFromText(const TStringList& lines);
// The page's text (the reply of the page-text request) imported as a browser window does it; the
// page message when it holds no sequences. Returns the controller of the import.
std::shared_ptr<TBrowserImportController> ImportSequencesFromPageText(const std::string& pageText);

}  // namespace orva
