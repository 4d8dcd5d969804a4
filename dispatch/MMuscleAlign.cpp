/*
 * Aligns sequences with the external MUSCLE program and puts the caller's own letters back into
 * the result. Rows go out as FASTA records named by their index, TMuscleLink runs the program, and
 * ReadMuscleResult uses those names to restore the order and the original residues. Letters
 * replaced on the way out therefore come back unchanged. On top of this, one function aligns a
 * target with each reference in separate runs, and another adds it to the references' existing
 * alignment in a single run. Failures are raised as EOrvaError.
 */
#include "dispatch/MMuscleAlign.h"

#include <cctype>
#include <fstream>
#include <functional>

#include "core/EOrvaError.h"
#include "data/MD_Sequences.h"
#include "dispatch/MAppLink.h"

namespace orva {

namespace {

// Writing and reading back share this test. A character taken for a gap on one side and a residue
// on the other would shift each letter refilled after it.
bool IsGap(char c) { return c == '-' || c == '.' || c == ' '; }

bool IsMuscleAminoAcid(char c) {
  static const std::string kTwenty = "ACDEFGHIKLMNPQRSTVWY";
  return kTwenty.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) != std::string::npos;
}

bool IsMuscleBase(char c) {
  static const std::string kBases = "ABCDGHKMRSTUVWY";  // the bases and ambiguity codes MUSCLE reads
  return kBases.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) != std::string::npos;
}

// FASTA records of a file: name (first word after '>') and residues.
std::vector<std::pair<std::string, std::string>> ReadFasta(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw EOrvaError("MUSCLE wrote no result file " + path);
  std::vector<std::pair<std::string, std::string>> records;
  std::string line;
  while (std::getline(in, line)) {
    // A carriage return left on a header line would become part of the name, and ReadMuscleResult
    // would reject it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') {
      std::string name = line.substr(1);
      name = name.substr(0, name.find_first_of(" \t"));
      records.emplace_back(name, "");
    } else if (!records.empty()) {
      for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) records.back().second += c;
    }
  }
  return records;
}

std::string ResiduesOnly(const std::string& row) {
  std::string s;
  for (char c : row)
    if (!IsGap(c)) s += c;
  return s;
}

}  // namespace

// Each residue gives exactly one output letter, which ReadMuscleResult relies on when it counts
// them. For DNA, "ac?-g" becomes "ACNG", or "ACN-G" with keepGaps.
std::string ResiduesForMuscle(const std::string& row, bool isDNA, bool keepGaps) {
  std::string out;
  out.reserve(row.size());
  for (char c : row) {
    if (IsGap(c)) {
      if (keepGaps) out += '-';
      continue;
    }
    if (isDNA) out += IsMuscleBase(c) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : 'N';
    else out += IsMuscleAminoAcid(c) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : 'X';
  }
  return out;
}

void WriteMuscleInput(const std::string& path, const TStringList& rows, bool isDNA, bool keepGaps) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t i = 0; out && i < rows.size(); ++i) {
    const std::string r = ResiduesForMuscle(rows[i], isDNA, keepGaps);
    // A row without residues is left out, but the names keep the row's own index: if row 1 is
    // empty, the file holds TX0 and TX2.
    if (ResiduesOnly(r).empty()) continue;
    out << ">TX" << i << '\n';
    for (std::size_t p = 0; p < r.size(); p += 60) out << r.substr(p, 60) << '\n';
  }
  // Closing flushes the buffer, so a write that fails only at that point still shows in the test
  // below.
  out.close();
  if (!out) throw EOrvaError("Unable to save the selected data for the aligner: " + path);
}

// Returns one row per original, in the order of originals and all of one width. An original
// without residues becomes a row of gaps, and its index is added to missing when that is given.
TStringList ReadMuscleResult(const std::string& outputFile, const TStringList& originals, std::vector<int>* missing) {
  const auto records = ReadFasta(outputFile);
  TStringList rows(originals.size());
  std::vector<bool> seen(originals.size(), false);
  std::size_t width = 0;
  for (const auto& [name, aligned] : records) {
    std::size_t index = 0;
    try {
      // The thrown 0 only leads to the handler below, which also catches what stoul raises, so a
      // bad prefix, number, index or duplicate ends in the same error. For "TX12" used is 2 and 2
      // + 2 matches the length; "TX12a" has length 5 and is refused.
      if (name.rfind("TX", 0) != 0) throw 0;
      std::size_t used = 0;
      index = std::stoul(name.substr(2), &used);
      if (used + 2 != name.size() || index >= originals.size() || seen[index]) throw 0;
    } catch (...) {
      throw EOrvaError("The MUSCLE result names a sequence that was not sent: " + name);
    }
    const std::string residues = ResiduesOnly(originals[index]);
    std::string row = aligned;
    std::size_t r = 0;
    // Gaps come from MUSCLE, letters from the original, with r counting the residues used.
    // Original "ac?g" and result "AC-NG" give "ac-?g". Only the number of residues is compared,
    // not the letters.
    for (char& c : row) {
      if (IsGap(c)) {
        c = '-';
        continue;
      }
      if (r >= residues.size()) throw EOrvaError("The MUSCLE result for sequence " + std::to_string(index + 1) + " does not match its input");
      c = residues[r++];
    }
    // Too many residues are caught inside the loop; this catches too few.
    if (r != residues.size())
      throw EOrvaError("The MUSCLE result for sequence " + std::to_string(index + 1) + " does not match its input");
    if (width && row.size() != width) throw EOrvaError("The MUSCLE result rows differ in length");
    width = row.size();
    rows[index] = std::move(row);
    seen[index] = true;
  }
  for (std::size_t i = 0; i < originals.size(); ++i)
    if (!seen[i]) {
      // Rows without residues were not sent, so only the absence of other rows is an error. The
      // gap row takes its width from the returned rows, so this loop has to follow the reading.
      if (!ResiduesOnly(originals[i]).empty())
        throw EOrvaError("MUSCLE did not return sequence " + std::to_string(i + 1));
      rows[i] = std::string(width, '-');
      if (missing) missing->push_back(static_cast<int>(i));
    }
  return rows;
}

std::string MuscleResultStatusText(int status) {
  switch (status) {
    case 1: return "MUSCLE produced no output file.";
    case 2: return "MUSCLE did not complete the alignment.";
    case 3: return "MUSCLE did not finish the alignment.";
    case 4: return "MUSCLE ran out of memory.";
    case 5: return "MUSCLE exceeded the maximum memory specified.";
    case 6: return "MUSCLE did not produce a log file.";
    case 8: return "MUSCLE reported a fatal error.";
    default: return "MUSCLE failed (result status " + std::to_string(status) + ").";
  }
}

namespace {

// One run of Link, raising on failure.
void RunAndCheck(TMuscleLink& link) {
  link.Execute();
  if (!link.Errors.empty()) throw EOrvaError("MUSCLE failed: " + link.Errors.front());
  if (link.ExitCode == 999) throw EOrvaError("MUSCLE was stopped.");
  if (link.ResultStatus != 0) throw EOrvaError(MuscleResultStatusText(link.ResultStatus));
}

}  // namespace

TMuscleRunResult MuscleAlignRows(const TStringList& rows, bool isDNA, const std::vector<std::string>& options,
                                 const std::function<void(TMuscleLink&)>& prepare) {
  TMuscleLink link;
  link.SetIsDNA(isDNA);
  link.SetOptionArgs(options);
  // The hook runs after the type and options are set and before the input is written, so it can
  // still adjust the link.
  if (prepare) prepare(link);
  WriteMuscleInput(link.InputFile, rows, isDNA, false);
  RunAndCheck(link);
  TMuscleRunResult result;
  result.Rows = ReadMuscleResult(link.OutputFile, rows, &result.Missing);
  return result;
}

namespace {

// The target goes in before its reference, and the list takes ownership of both new sequences.
void AddPair(TSequenceList& pairs, const std::string& targetName, const std::string& target, const TSequence& ref,
             const std::string& refRow) {
  auto t = std::make_unique<TSequence>();
  t->SeqName = targetName;
  t->SetSeqData(target);
  pairs.Add(std::move(t));
  auto r = std::make_unique<TSequence>();
  r->SeqName = ref.SeqName;
  r->SetSeqData(refRow);
  pairs.Add(std::move(r));
}

std::unique_ptr<TSequenceList> NewPairList(const TSequenceList& references) {
  auto pairs = std::make_unique<TSequenceList>();
  pairs->IsDNA = references.IsDNA;
  pairs->IsProteinCoding = references.IsProteinCoding;
  return pairs;
}

}  // namespace

// Each reference gets its own run, so the target's gaps and the row width can differ from pair to
// pair.
std::unique_ptr<TSequenceList> MusclePairwiseAlignPairs(const TSequenceList& references, const std::string& targetName,
                                                        const std::string& target, bool isDNA) {
  auto pairs = NewPairList(references);
  for (int k = 0; k < references.Count(); ++k) {
    const TSequence& ref = *references.Items(k);
    const TMuscleRunResult r = MuscleAlignRows({target, ref.SeqData()}, isDNA, {});
    // An empty target or reference is not sent and shows up in Missing, which leaves no pair to
    // align.
    if (!r.Missing.empty())
      throw EOrvaError("MUSCLE could not align the pair of " + targetName + " and " + ref.SeqName + ".");
    AddPair(*pairs, targetName, r.Rows[0], ref, r.Rows[1]);
  }
  return pairs;
}

// The references keep their gaps and form the first profile; the ungapped target is the second.
// Since one run aligns them all, every pair holds the same target row.
std::unique_ptr<TSequenceList> MuscleProfileAlignPairs(const TSequenceList& references, const std::string& targetName,
                                                       const std::string& target, bool isDNA) {
  TMuscleLink link;
  link.SetIsDNA(isDNA);
  TStringList refs;
  for (int k = 0; k < references.Count(); ++k) refs.push_back(references.Items(k)->SeqData());
  // The profile keeps the references' alignment: every row as wide as the widest.
  std::size_t width = 0;
  for (const std::string& r : refs) width = std::max(width, r.size());
  for (std::string& r : refs) r.resize(width, '-');
  const std::string in1 = link.TempDir + "profile1.fas", in2 = link.TempDir + "profile2.fas";
  WriteMuscleInput(in1, refs, isDNA, true);
  {
    std::ofstream out(in2, std::ios::binary | std::ios::trunc);
    // The target takes the index after the last reference, matching its place at the end of
    // originals: with three references it is TX3.
    out << ">TX" << refs.size() << '\n' << ResiduesForMuscle(target, isDNA, false) << '\n';
    if (!out) throw EOrvaError("Unable to save the selected data for the aligner: " + in2);
  }
  link.Options = {"-profile=", "-in1=" + in1, "-in2=" + in2};
  RunAndCheck(link);
  TStringList originals = refs;
  originals.push_back(target);
  std::vector<int> missing;
  const TStringList rows = ReadMuscleResult(link.OutputFile, originals, &missing);
  // Indices are added to missing in ascending order, so a missing target can only be the last one.
  // A reference without residues is accepted and paired as a row of gaps.
  if (!missing.empty() && missing.back() == static_cast<int>(refs.size()))
    throw EOrvaError("MUSCLE left the query out of the profile alignment.");
  auto pairs = NewPairList(references);
  for (int k = 0; k < references.Count(); ++k)
    AddPair(*pairs, targetName, rows.back(), *references.Items(k), rows[static_cast<std::size_t>(k)]);
  return pairs;
}

}  // namespace orva
