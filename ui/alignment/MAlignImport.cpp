/*
 * Turns a sequence file into a TSequenceList and settles from its letters whether the rows are
 * nucleotides or protein. FASTA files are read straight into the rows, other foreign formats pass
 * through the converter, and both end in the same LooksLikeProtein rule, which sets IsDNA and
 * IsProteinCoding together. The letters are sorted through one table built at compile time. The
 * own format does not use that rule: its loader delivers the finished list or an error text.
 */
#include "ui/alignment/MAlignImport.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "core/EOrvaError.h"
#include "fileio/MFormatConvertToOrva.h"
#include "fileio/loaders/MAlignmentFileLoader.h"
#include "ui/alignment/MAlignFileNames.h"

namespace orva {
namespace {

// 1: nucleotide letter, 2: amino-acid letter only, 0: neither; both cases.
constexpr std::array<unsigned char, 256> ResidueClasses() {
  // Zero-filled, so every byte not named below, such as gaps, digits and blanks, stays class 0 and
  // has no say in the decision.
  std::array<unsigned char, 256> t{};
  for (char c : std::string_view("ABCDGHKMNRSTUVWY")) {
    t[static_cast<unsigned char>(c)] = 1;
    t[static_cast<unsigned char>(c - 'A' + 'a')] = 1;
  }
  for (char c : std::string_view("EFILPQ")) {
    t[static_cast<unsigned char>(c)] = 2;
    t[static_cast<unsigned char>(c - 'A' + 'a')] = 2;
  }
  return t;
}
constexpr std::array<unsigned char, 256> kResidueClasses = ResidueClasses();

}  // namespace

TResidueClassCounts CountResidueClasses(const TSequenceList& list) {
  TResidueClassCounts counts;
  for (int i = 0; i < list.Count(); ++i) {
    // Indexed directly by class; n[0] collects the bytes that are neither and is dropped.
    std::array<size_t, 3> n{};
    for (char c : list.Items(i)->UntranslatedSeqData) ++n[kResidueClasses[static_cast<unsigned char>(c)]];
    counts.Nucleotide += n[1];
    counts.AminoAcid += n[2];
  }
  return counts;
}

TResidueClassCounts CountResidueClasses(const std::array<size_t, 256>& byteCounts) {
  TResidueClassCounts counts;
  for (size_t c = 0; c < byteCounts.size(); ++c) {
    if (kResidueClasses[c] == 1) counts.Nucleotide += byteCounts[c];
    if (kResidueClasses[c] == 2) counts.AminoAcid += byteCounts[c];
  }
  return counts;
}

// With 10 amino-acid letters the list is protein up to 270 nucleotide letters (27 x 10 = 270) and
// DNA from 271 on. The test for more than zero matters when no residue was counted, since 0 >= 0
// would otherwise make an empty list protein.
bool LooksLikeProtein(const TResidueClassCounts& c) { return c.AminoAcid > 0 && 27 * c.AminoAcid >= c.Nucleotide; }

bool LooksLikeProtein(const TSequenceList& list) { return LooksLikeProtein(CountResidueClasses(list)); }

std::unique_ptr<TSequenceList> ReadForeignSequenceFile(const std::string& fileName) {
  auto list = std::make_unique<TSequenceList>();
  if (TFormatConvertToOrva::FormatFromExtension(fileName) == gm_FASTA) {
    // Read straight into the sequences, the residues counted for the decision on the way.
    TFastaSequences read = ReadFastaSequences(fileName);
    // An empty result returns before the decision, so IsDNA keeps the value the list was created
    // with.
    if (read.Records.empty()) return list;
    for (size_t i = 0; i < read.Records.size(); ++i) {
      auto seq = std::make_unique<TSequence>();
      seq->SeqName = std::move(read.Records[i].first);
      seq->UntranslatedSeqData = std::move(read.Records[i].second);
      // Headers runs parallel to Records: the same index belongs to the same sequence.
      seq->FastaDescription = std::move(read.Headers[i]);
      list->Add(std::move(seq));
    }
    list->IsDNA = !LooksLikeProtein(CountResidueClasses(read.ByteCounts));
    list->IsProteinCoding = list->IsDNA;
    return list;
  }
  TFormatConvertToOrva converter(fileName);
  // Every record becomes a row of its own, as inserting a FASTA file keeps them.
  converter.KeepRepeatedNames = true;
  converter.LoadInput();
  if (!converter.Convert()) return list;
  // Only the sequences by name are taken: the converted lines go first, so that the residues are
  // held twice at the most.
  TStringList().swap(converter.OutputLines);
  for (const auto& [name, residues] : converter.SequencesByName().Entries()) {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = name;
    std::string& t = seq->UntranslatedSeqData;
    t.reserve(residues.size());
    // Only the space character is dropped; gap signs and other bytes stay in the residues.
    std::copy_if(residues.begin(), residues.end(), std::back_inserter(t), [](char c) { return c != ' '; });
    list->Add(std::move(seq));
  }
  list->IsDNA = !LooksLikeProtein(*list);
  list->IsProteinCoding = list->IsDNA;
  return list;
}

std::unique_ptr<TSequenceList> ReadOrvaSequenceFile(const std::string& fileName, std::string& error) {
  TOrvaAlignmentFileLoader loader(fileName, false);
  loader.RaiseErrors = true;
  loader.ReportToMainWindow = false;
  // With RaiseErrors set a failure may arrive as an exception, so both ways of failing are turned
  // into a null result with error filled.
  try {
    if (!loader.LoadFile()) {
      error = "the file has no format statement: its data type must be chosen in the input data options";
      return nullptr;
    }
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  return loader.GetSequenceList();
}

bool IsOrvaFileExtension(const std::string& fileName) {
  const std::string e = alignfiles::ExtensionOf(fileName);
  return e == ".orv" || e == ".qdsx" || e == ".orva";
}

}  // namespace orva
