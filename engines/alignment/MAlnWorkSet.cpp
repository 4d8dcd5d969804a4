/*
 * Turns a list of "key=value" settings into ClustalW options and aligns a set of sequences with
 * them, either all together or each one against a single target. Both ways pass through
 * ApplyClustalOptions first, which picks protein or DNA settings and may translate the working
 * sequences, so the texts are taken from the list only after it. Both use the same Clustal
 * component, and a numeric, switch or matrix option whose key is absent keeps the value it had.
 */
#include "engines/alignment/MAlnWorkSet.h"

#include <charconv>
#include <cctype>
#include <map>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MUsageStatistics.h"
#include "data/MD_Sequences.h"

namespace orva {

namespace {

using TClustalKeys = std::map<std::string, std::string>;

// Splits at the first '=', so "A=1=2" gives key "A" with value "1=2". Lines without '=' are
// skipped, and the last of several lines with the same key wins.
TClustalKeys ClustalKeyValues(const TStringList& settings) {
  TClustalKeys keys;
  for (const std::string& line : settings) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

[[noreturn]] void RaiseClustalNumber(const std::string& key, const std::string& text) {
  throw EOrvaError("The value \"" + text + "\" of " + key + " is not a number.");
}

// A missing key leaves the field as it was. The whole text must be a number: from_chars skips no
// blanks and stops at the first character it can't use, so "1.5x", " 1.5" and an empty text all
// raise, and the field is written only after the check.
void ReadClustalDouble(const TClustalKeys& keys, const std::string& key, double& field) {
  const auto it = keys.find(key);
  if (it == keys.end()) return;
  const std::string& text = it->second;
  double v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (text.empty() || r.ec != std::errc() || r.ptr != end) RaiseClustalNumber(key, text);
  field = v;
}

// Same rules as for doubles; "10.5" raises because reading stops at the point, and so does a
// number too large for int.
void ReadClustalInt(const TClustalKeys& keys, const std::string& key, int& field) {
  const auto it = keys.find(key);
  if (it == keys.end()) return;
  const std::string& text = it->second;
  int v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (text.empty() || r.ec != std::errc() || r.ptr != end) RaiseClustalNumber(key, text);
  field = v;
}

// The match is exact: "on" or "1" turns the option off, while a missing key leaves it alone.
void ReadClustalOn(const TClustalKeys& keys, const std::string& key, bool& field) {
  const auto it = keys.find(key);
  if (it != keys.end()) field = it->second == "ON";
}

std::string ClustalKey(const TClustalKeys& keys, const std::string& key) {
  const auto it = keys.find(key);
  return it == keys.end() ? std::string() : it->second;
}

bool ClustalTextIsTrue(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s == "true";
}

}  // namespace

// The DNA branch needs DataType "DNA" or "snNucleotide" and a containsCodingNuc that is not true;
// everything else, a missing DataType included, reads the protein settings. For example,
// "snNucleotide" with "True" is translated and gets protein penalties. A bad number raises midway,
// with the options before it already set.
void ApplyClustalOptions(TCustomClustalW& c, const TStringList& settings, TSequenceList* working) {
  const TClustalKeys keys = ClustalKeyValues(settings);
  const std::string dt = ClustalKey(keys, "DataType");
  const bool coding = ClustalTextIsTrue(ClustalKey(keys, "containsCodingNuc"));
  c.OnAlignmentDone = [](TClustalWThread&) {};
  if ((dt != "DNA" && dt != "snNucleotide") || coding) {
    // With a null working list nothing is translated, as in the pairwise alignment below.
    if ((dt == "cDNA" || dt == "snNucleotide") && coding && working) {
      working->CodeTable = ClustalKey(keys, "GeneticCodeTable");
      for (int i = 0; i < working->Count(); ++i) working->Items(i)->CodeTable = working->CodeTable;
      working->TranslateAll();
      c.OnAlignmentDone = [](TClustalWThread&) {};
    }
    ReadClustalDouble(keys, "ProteinPWGapOpeningPenalty", c.ProteinPWGapOpeningPenalty);
    ReadClustalDouble(keys, "ProteinPWGapExtensionPenalty", c.ProteinPWGapExtensionPenalty);
    ReadClustalDouble(keys, "ProteinMAGapOpeningPenalty", c.ProteinMAGapOpeningPenalty);
    ReadClustalDouble(keys, "ProteinMAGapExtensionPenalty", c.ProteinMAGapExtensionPenalty);
    if (keys.count("ProteinWeightMatrix")) c.ProteinMatrix = StrToProteinMatrix(ClustalKey(keys, "ProteinWeightMatrix"));
    ReadClustalOn(keys, "Residue-specificPenalties", c.ResidueSpecificPenalties);
    ReadClustalOn(keys, "HydrophillicPenalties", c.HydrophilicPenalties);
    ReadClustalInt(keys, "GapSeperationDistance", c.GapSeparationDistance);
    ReadClustalOn(keys, "EndGapSeperation", c.EndGapSeparation);
  } else {
    c.IsDNA = true;
    ReadClustalDouble(keys, "DNAPWGapOpeningPenalty", c.DNAPWGapOpeningPenalty);
    ReadClustalDouble(keys, "DNAPWGapExtensionPenalty", c.DNAPWGapExtensionPenalty);
    ReadClustalDouble(keys, "DNAMAGapOpeningPenalty", c.DNAMAGapOpeningPenalty);
    ReadClustalDouble(keys, "DNAMAGapExtensionPenalty", c.DNAMAGapExtensionPenalty);
    if (keys.count("DNAWeightMatrix")) c.DNAMatrix = StrToDNAMatrix(ClustalKey(keys, "DNAWeightMatrix"));
    ReadClustalDouble(keys, "TransitionWeightNEdit", c.TransitionWeight);
  }
  ReadClustalOn(keys, "UseNegativeMatrix", c.UseNegativeMatrix);
  ReadClustalInt(keys, "DelayDivergentCutoff", c.DelayDivergentCutoff);
  // The sense is inverted: "0" makes ResetGaps true, any other value false.
  if (keys.count("KeepPredefinedGaps")) c.ResetGaps = ClustalKey(keys, "KeepPredefinedGaps") == "0";
  if (keys.count("GuideTree")) c.GuideTreeFile = ClustalKey(keys, "GuideTree");
}

TAlignmentWorkSet::TAlignmentWorkSet() : Sequences(std::make_unique<TSequenceList>()) {}
TAlignmentWorkSet::~TAlignmentWorkSet() = default;

// Too few sequences and unreadable numbers raise to the caller, because both are met before the
// second try; a standard exception from the alignment call is shown as a message instead.
void TAlignmentWorkSet::ClustalAlignWorkSet(const TStringList& settings) {
  if (Sequences->Count() < 2) throw EOrvaError("At least two sequences need to be provided for alignment.");
  ApplyClustalOptions(Clustal, settings, Sequences.get());
  // Whatever the usage count throws is dropped, so that the alignment still runs.
  try {
    TUsageStatistics usage;
    usage.IncrementCount("clustalWAlign",
                         Sequences->IsDNA ? "dna" : (Sequences->IsProteinCoding ? "codingDna" : "aminoAcid"));
  } catch (...) {
  }
  try {
    TStringList texts, names;
    for (int i = 0; i < Sequences->Count(); ++i) {
      texts.push_back(Sequences->Items(i)->SeqData());
      names.push_back(Sequences->Items(i)->SeqName);
    }
    Clustal.SetSequences(texts);
    Clustal.SetSeqNames(names);
    Clustal.Align();
  } catch (const std::exception& e) {
    MessageDlg(std::string("An unexpected error occurred while performing sequence alignment with ClustalW. ") + e.what(),
               mtWarning, {mbOK});
  }
}

// Returns two entries for each sequence of the set, in its order: the aligned target at 2k and the
// aligned reference at 2k + 1, so three references give six entries. The first pair that fails
// raises, and the pairs collected so far are freed with the list.
std::unique_ptr<TSequenceList> TAlignmentWorkSet::ClustalPairwiseAlignPairs(const std::string& targetName,
                                                                           const std::string& target,
                                                                           const TStringList& settings) {
  Flag = false;
  auto pairs = std::make_unique<TSequenceList>();
  pairs->IsDNA = Sequences->IsDNA;
  pairs->IsProteinCoding = Sequences->IsProteinCoding;
  ApplyClustalOptions(Clustal, settings, nullptr);
  for (int k = 0; k < Sequences->Count(); ++k) {
    const TSequence& ref = *Sequences->Items(k);
    Clustal.Sequences = {target, ref.SeqData()};
    Clustal.SeqNames = {targetName, ref.SeqName};
    // Each pair is aligned to its end before it is copied, so the distances come from aligned pairs.
    if (!Clustal.AlignOnThisThread())
      throw EOrvaError("ClustalW could not align the pair of " + targetName + " and " + ref.SeqName + ".");
    for (int s = 0; s < 2; ++s) {
      auto seq = std::make_unique<TSequence>();
      seq->SeqName = Clustal.SeqNames[static_cast<std::size_t>(s)];
      seq->SetSeqData(Clustal.Sequences[static_cast<std::size_t>(s)]);
      pairs->Add(std::move(seq));
    }
  }
  return pairs;
}

}  // namespace orva
