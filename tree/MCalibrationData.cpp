/*
 * Reads calibration command lines into time constraints, keeps them as an owned set, checks them
 * against a tree and ties them to its nodes. Text passes through Tokenize and ParseLine into a
 * list that LoadFromFile adds to the set unless tip dates and divergence times would mix. Validate
 * gives the validator copies of the valid, selected entries and carries the rejected ids back as
 * cleared flags on the set's own entries. It needs a tree list from SetInfo or SetTreeList first.
 * The resolving functions turn taxon names and node labels into the numbers that the time arrays
 * and the tree view use.
 */
#include "tree/MCalibrationData.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"
#include "tree/MTreeData.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

constexpr const char* CRLF = "\r\n";
constexpr std::int32_t MaxStoredString = 4095;

// A quoted name of a calibration-file line; an apostrophe inside is doubled so that it reads back.
std::string Quoted(const std::string& name) {
  std::string r = "'";
  for (char c : name) {
    r += c;
    if (c == '\'') r += '\'';
  }
  return r + "'";
}

std::string TimeText(double t) { return FormatFixed(t, 8); }

// Tokens of a command line: cut at blanks, tabs, CR and LF; a single quote switches quoting and is
// dropped; inside a quoted part a doubled quote stands for one quote.
std::vector<std::string> Tokenize(const std::string& s) {
  std::vector<std::string> tokens;
  std::string token;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\'') {
      // Looks one character ahead inside a quoted part: 'O''Neil' gives O'Neil, while a single
      // quote there ends the quoting. Quotes may start mid-token, so TaxonA='Homo sapiens' stays
      // one token with its blank.
      if (quoted && i + 1 < s.size() && s[i + 1] == '\'') {
        token += '\'';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (!token.empty()) tokens.push_back(std::move(token));
      // A moved-from string has an unspecified value, so it is cleared before the next token
      // starts.
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

[[noreturn]] void Fail(const std::string& msg) { throw EOrvaError(msg); }

// Expects a line that is not blank and returns a complete calibration or throws. The first token
// must have one of the three command keys; after it the keys may follow in varying order and in
// upper or lower case.
std::unique_ptr<TCalibrationTime> ParseLine(const std::string& rawLine, int lineNo) {
  std::string line = Trim(rawLine);
  if (line.empty() || line[0] != '!') Fail("Calibration commands must start with '!'");
  line.erase(0, 1);
  if (!line.empty() && line.back() == ';') line.pop_back();
  const std::vector<std::string> tokens = Tokenize(line);
  auto keyOf = [](const std::string& token) {
    const std::size_t eq = token.find('=');
    // Cuts at the first '=', so a value may contain more of them. A token without '=' gives an
    // empty key, which is refused; blanks around an unquoted '=' therefore make the line fail.
    return eq == std::string::npos ? std::string() : Trim(token.substr(0, eq));
  };
  if (tokens.empty()) Fail("Invalid command, expecting MRCA or NodeName.");
  const std::string command = keyOf(tokens[0]);
  if (!SameText(command, "MRCA") && !SameText(command, "NodeName") && !SameText(command, "Taxon"))
    Fail("Invalid command, expecting MRCA or NodeName.");

  auto cal = std::make_unique<TCalibrationTime>(false);
  // Both stay -1 until the line gives a time, so the comparison of minimum and maximum works
  // whichever of the two comes second.
  double lineMin = -1, lineMax = -1;
  const std::string where = std::to_string(lineNo);
  auto readTime = [&](const std::string& value, const std::string& badFormat, const std::string& notPositive) {
    double t = 0;
    // Infinity and NaN need their own test: NaN would pass the check for t <= 0, because
    // comparisons with it are false.
    if (!TryStrToFloat(value, t) || !std::isfinite(t)) Fail(badFormat + where);
    if (t <= 0) Fail(notPositive);
    return t;
  };
  // Starts at 0 because the command token carries a value too and is stored by the same branches;
  // parameter numbers in the messages thus count the command as 1.
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const std::string& token = tokens[k];
    const std::string key = keyOf(token);
    const std::string param = ". Parameter #" + std::to_string(k + 1);
    if (key.empty()) Fail("Invalid calibration entry.  Error on line# " + where + param);
    const std::string value = Trim(token.substr(token.find('=') + 1));
    if (SameText(key, "TaxonA") || SameText(key, "TaxonB")) {
      const bool isA = SameText(key, "TaxonA");
      std::string& mine = isA ? cal->TaxonA : cal->TaxonB;
      const std::string& other = isA ? cal->TaxonB : cal->TaxonA;
      const std::string me = isA ? "TaxonA" : "TaxonB";
      if (!mine.empty()) Fail("Duplicate " + me + " specified.");
      // The test for an empty value keeps a missing name from matching the other taxon while that
      // is still empty, so it gets its own message below.
      if (!value.empty() && SameText(value, other))
        Fail(me + " refers to the same name as Taxon " + (isA ? "B." : "A."));
      if (value.empty()) Fail("No name specified for " + me);
      mine = value;
      CleanTaxonName(mine);
    } else if (SameText(key, "minTime")) {
      // A time of -1 counts as not given. Accepted times are above 0, so a stored one can't be
      // mistaken for it.
      if (cal->MinTime != -1) Fail("Duplicate minTime specified.");
      if (value.empty()) Fail("No time specified for the mintime entry.");
      const double t = readTime(value, "Minimum time was not a valid number format.   Error on line#",
                                "Minimum time is required to be a number larger than 0.");
      if (lineMax > 0 && lineMax < t) Fail("Minimum time is larger than maximum time.");
      cal->MinTime = lineMin = t;
    } else if (SameText(key, "time")) {
      if (cal->MinTime != -1) Fail("Duplicate time specified.");
      if (value.empty()) Fail("No value specified for the time entry.");
      const double t = readTime(value, "The time value was not a valid number format.   Error on line#",
                                "The time value is required to be a number larger than 0.");
      // Sets both ends of the interval, so a minTime or maxTime later in the line is refused as a
      // duplicate.
      cal->MinTime = cal->MaxTime = lineMin = t;
    } else if (SameText(key, "maxTime")) {
      if (cal->MaxTime != -1) Fail("Duplicate maxTime specified.");
      if (value.empty()) Fail("No time specified for the maxTime entry.");
      const double t = readTime(value, "Maximum time was not a valid number format.   Error on line#",
                                "Maximum time is required to be a number larger than 0.");
      if (lineMin > 0 && lineMin > t) Fail("Minimum time is larger than maximum time.");
      cal->MaxTime = lineMax = t;
    } else if (SameText(key, "MRCA")) {
      // With no stored name GetMrcaName joins the two taxa, so "-" means that neither a name nor a
      // taxon has been read. MRCA must therefore stand before the taxa.
      const std::string current = cal->GetMrcaName();
      if (!current.empty() && current != "-") Fail("Duplicate MRCA name specified.");
      cal->MrcaName = value;
    } else if (SameText(key, "NodeName")) {
      if (!cal->NodeName.empty()) Fail("Duplicate NodeName specified.");
      cal->NodeName = value;
    } else if (SameText(key, "CalibrationName")) {
      cal->CalibrationName = value;
    } else if (SameText(key, "Taxon")) {
      if (!cal->NodeName.empty()) Fail("Duplicate Taxon specified.");
      if (value.empty()) Fail("No name specified for Taxon");
      // A tip date has one taxon, whose name serves as node name and as both taxa; this also makes
      // it pass the name checks after the loop.
      cal->NodeName = cal->TaxonA = cal->TaxonB = value;
      cal->IsSamplingTime = true;
      cal->Category = ccSamplingTime;
    } else {
      Fail("Invalid calibration key.  Error on line# " + where + param);
    }
  }
  // A node label is enough without taxa, since ResolveCalibrationNode can pick two below the node.
  // Without a label both taxa are required. A line with no time is accepted here.
  if (!cal->IsSamplingTime) {
    if (cal->NodeName.empty() && cal->TaxonA.empty()) Fail("No name for TaxonA was specified");
    if (cal->NodeName.empty() && cal->TaxonB.empty()) Fail("No name for TaxonB was specified");
  }
  return cal;
}

std::string ReadWholeFile(const std::string& fileName) {
  std::string text;
  if (!ReadTextFile(fileName, text)) throw EOrvaError("The calibration file \"" + fileName + "\" cannot be read.");
  return text;
}

bool FileExists(const std::string& fileName) {
  // With the error code a path that can't be examined gives false instead of an exception; a
  // directory gives false as well.
  std::error_code ec;
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

}  // namespace

// ---- TCalibrationTime ----

TCalibrationTime::TCalibrationTime(bool isSamplingTime)
    : Category(isSamplingTime ? ccSamplingTime : ccDivergenceTime), IsSamplingTime(isSamplingTime) {}

// Copies the record, then stores the composed names as text, so the copy keeps them if its taxa
// change. For unnamed taxa A and B the copy holds "A-B" and "A-B-split", and its exported line
// gains a calibrationName that the source's line lacks.
void TCalibrationTime::Assign(const TCalibrationTime& other) {
  *this = other;
  MrcaName = other.GetMrcaName();
  CalibrationName = other.GetCalibrationName();
}

std::string TCalibrationTime::GetMrcaName() const {
  if (!MrcaName.empty()) return MrcaName;
  std::string r = TaxonA + "-" + TaxonB;
  // Shortens both names once the joined text passes 90 bytes: names of 50 and 45 give 96 and are
  // cut, names of 44 and 45 give exactly 90 and stay whole.
  if (r.size() > 90) r = ShortenMiddle(TaxonA, 40) + "-" + ShortenMiddle(TaxonB, 40);
  return r;
}

std::string TCalibrationTime::GetCalibrationName() const {
  if (!CalibrationName.empty()) return CalibrationName;
  if (IsSamplingTime) {
    std::string r = TaxonA + "-sample_time";
    // The suffix takes 12 characters, so taxon names of 79 or more are shortened.
    if (r.size() > 90) r = ShortenMiddle(TaxonA, 80) + "-sample_time";
    return r;
  }
  std::string r = TaxonA + "-" + TaxonB + "-split";
  if (r.size() > 90) r = ShortenMiddle(TaxonA, 40) + "-" + ShortenMiddle(TaxonB, 40) + "-split";
  return r;
}

std::string TCalibrationTime::GetNodeLabel() const { return NodeName.empty() ? GetMrcaName() : NodeName; }

int TCalibrationTime::GetTreeViewNodeIndex() const {
  if (IsSamplingTime) return NodeID;
  // Swaps the two blocks of node numbers. With NoOfTaxa 5, NodeID 0 to 3 become 5 to 8, and 4 to 8
  // become 0 to 4. A sampling time skips this because its NodeID is already the taxon's index.
  return NodeID >= NoOfTaxa - 1 ? NodeID - NoOfTaxa + 1 : NoOfTaxa + NodeID;
}

int TCalibrationTime::GetTreeViewNodeId() const {
  if (NodeID == -1) return -1;
  // A stored id of 0 or more wins; otherwise the id is the tree-view index plus one. With five
  // taxa, NodeID 2 has index 7 and id 8. An unresolved node stays -1.
  return TreeViewNodeId >= 0 ? TreeViewNodeId : GetTreeViewNodeIndex() + 1;
}

void TCalibrationTime::SetTreeViewNodeId(int id) {
  TreeViewNodeId = id;
  NodeID = id - 1;
  if (IsSamplingTime) {
    TaxonAId = TaxonBId = id - 1;
  } else {
    // Undoes GetTreeViewNodeIndex, so NoOfTaxa must be set before. With five taxa, id 8 gives 7 -
    // 5 = 2, and id 3 gives 2 + 5 - 1 = 6, which maps back to index 2.
    NodeID = id - 1 < NoOfTaxa ? id - 1 + NoOfTaxa - 1 : id - 1 - NoOfTaxa;
  }
}

std::string TCalibrationTime::TimeString() const {
  const bool hasMin = MinTime > 0, hasMax = MaxTime > 0;
  if (hasMin && hasMax) {
    // Times are written with eight decimals, so ends no more than 1e-8 apart are written as one
    // Time, which ParseLine reads back into both. Ends of 0 or below count as absent and are left
    // out.
    if (std::fabs(MinTime - MaxTime) > 1e-8) return " MinTime=" + TimeText(MinTime) + " MaxTime=" + TimeText(MaxTime);
    return " Time=" + TimeText(MinTime);
  }
  if (hasMin) return " MinTime=" + TimeText(MinTime);
  if (hasMax) return " MaxTime=" + TimeText(MaxTime);
  return {};
}

std::string TCalibrationTime::NameString() const {
  // The closing semicolon belongs to this part, so a divergence line ends with it whether or not a
  // name was given. The test is on the stored name, not the composed one.
  if (CalibrationName.empty()) return ";";
  return " calibrationName=" + Quoted(GetCalibrationName()) + ";";
}

std::string TCalibrationTime::GetCalibrationString() const {
  return IsSamplingTime ? GetSampleTimeString() : GetMrcaCalibrationString();
}

std::string TCalibrationTime::GetMrcaCalibrationString() const {
  return "!MRCA=" + Quoted(GetMrcaName()) + " TaxonA=" + Quoted(TaxonA) + " TaxonB=" + Quoted(TaxonB) +
         TimeString() + NameString();
}

std::string TCalibrationTime::GetSampleTimeString() const {
  return "!Taxon=" + Quoted(TaxonA) + " Time=" + TimeText(MinTime);
}

std::string TCalibrationTime::GetTaxaCalibrationString() const {
  if (IsSamplingTime) return GetSampleTimeString();
  // Starts with a blank and has no command, so it suits the message of DisableInvalidCalibrations
  // but can't be read back by ParseLine.
  return " TaxonA=" + Quoted(TaxonA) + " TaxonB=" + Quoted(TaxonB) + TimeString() + NameString();
}

// The order and widths of these writes are the stored format, and ReadFromFile must match them
// step by step. The MRCA name is stored as composed, the calibration name as it stands, possibly
// empty. A failing write gives false instead of an exception.
bool TCalibrationTime::WriteToFile(TBinaryWriter& f, int sessionVersion) const {
  try {
    f.WriteBool(IsValid);
    f.WriteBool(IsSelected);
    f.WriteInt32(Index);
    f.WriteDouble(MinTime);
    f.WriteDouble(MaxTime);
    f.WriteInt32(NodeID);
    f.WriteInt32(TaxonAId);
    f.WriteInt32(TaxonBId);
    f.WriteBool(IsEditing);
    f.WriteInt32(NoOfTaxa);
    f.WriteInt32(TreeViewNodeId);
    f.WriteString(GetMrcaName());
    f.WriteString(NodeName);
    f.WriteString(TaxonA);
    f.WriteString(TaxonB);
    f.WriteString(CalibrationName);
    if (sessionVersion >= CALIBRATION_CATEGORY_SESSION_VERSION) f.WriteByte(Category);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCalibrationTime::ReadFromFile(TBinaryReader& f, int sessionVersion) {
  try {
    // Reads into a separate record, so a failure midway leaves this calibration as it was.
    TCalibrationTime r(false);
    r.IsValid = f.ReadBool("the calibration");
    r.IsSelected = f.ReadBool("the calibration");
    r.Index = f.ReadInt32("the calibration index");
    r.MinTime = f.ReadDouble("the minimum time");
    r.MaxTime = f.ReadDouble("the maximum time");
    r.NodeID = f.ReadInt32("the calibrated node");
    r.TaxonAId = f.ReadInt32("the calibration's taxon A");
    r.TaxonBId = f.ReadInt32("the calibration's taxon B");
    r.IsEditing = f.ReadBool("the calibration");
    r.NoOfTaxa = f.ReadInt32("the calibration's number of taxa");
    r.TreeViewNodeId = f.ReadInt32("the calibrated node");
    r.MrcaName = f.ReadString(MaxStoredString, "the MRCA name");
    r.NodeName = f.ReadString(MaxStoredString, "the node name");
    r.TaxonA = f.ReadString(MaxStoredString, "the name of taxon A");
    r.TaxonB = f.ReadString(MaxStoredString, "the name of taxon B");
    r.CalibrationName = f.ReadString(MaxStoredString, "the calibration name");
    // Sessions below this version hold no category byte; reading one would shift all that follows.
    // Their calibrations keep the divergence-time kind that r was created with.
    if (sessionVersion >= CALIBRATION_CATEGORY_SESSION_VERSION) {
      const std::uint8_t category = f.ReadByte("the calibration category");
      // Values beyond the last category are refused before the cast. IsSamplingTime is not stored
      // on its own but follows from the category.
      if (category > ccSamplingTime) return false;
      r.Category = static_cast<TCalibrationCategory>(category);
      r.IsSamplingTime = r.Category == ccSamplingTime;
    }
    // Not part of the stored record, so it is carried over before the whole record is replaced.
    r.AltNodeIndex = AltNodeIndex;
    *this = std::move(r);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- TCalibrationReader ----

TCalibrationList TCalibrationReader::ParseCalibrationText(const std::string& text, int noOfTaxa) {
  TCalibrationList result;
  const TStringList lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Trim(lines[i]).empty()) continue;
    std::unique_ptr<TCalibrationTime> cal = ParseLine(lines[i], static_cast<int>(i) + 1);
    cal->Index = static_cast<std::int32_t>(result.size()) + 1;
    cal->NoOfTaxa = noOfTaxa;
    result.push_back(std::move(cal));
  }
  return result;
}

void TCalibrationReader::ParseCalibrationFile(TCalibrationList& calibrations) {
  if (!FileExists(FFileName)) return;
  calibrations = ParseCalibrationText(ReadWholeFile(FFileName), FNoOfTaxa);
}

bool TCalibrationReader::ReadCalibrations(const std::string& fileName, TCalibrationList& list) {
  FFileName = fileName;
  if (!FileExists(fileName)) return false;
  // Parsing throws on a malformed line, so the caller's list is extended after the whole file has
  // been read. False means that there is no such file.
  TCalibrationList parsed;
  ParseCalibrationFile(parsed);
  for (auto& c : parsed) list.push_back(std::move(c));
  return true;
}

// ---- TCalibrations ----

TCalibrations::TCalibrations(std::unique_ptr<TCalibrationsValidator> validator)
    : FValidator(validator ? std::move(validator) : NewCalibrationsValidator()) {}

TCalibrations::~TCalibrations() = default;

// Takes ownership and returns the position from 0. A new constraint has not been checked yet,
// hence the reset of IsValidated.
int TCalibrations::Add(std::unique_ptr<TCalibrationTime> calibration) {
  FItems.push_back(std::move(calibration));
  IsValidated = false;
  return GetCount() - 1;
}

void TCalibrations::Delete(int index) {
  if (index < 0 || index >= GetCount()) return;
  FItems.erase(FItems.begin() + index);
}

void TCalibrations::Clear() {
  FItems.clear();
  IsValidated = false;
}

void TCalibrations::SetInfo(const ICalibrationAnalysisInfo* analysisInfo) {
  // The pointer is borrowed and used later by LoadFromFile and Validate, so the analysis must
  // outlive its use here. Its tree list is copied, and a null analysis leaves the present trees
  // alone.
  FAnalysisInfo = analysisInfo;
  if (analysisInfo && analysisInfo->MyOriTreeList()) SetTreeList(*analysisInfo->MyOriTreeList());
}

void TCalibrations::SetTreeList(const TTreeList& list) {
  if (!FTreeList) FTreeList = std::make_unique<TTreeList>();
  FTreeList->Assign(list);
}

void TCalibrations::Assign(const TCalibrations& other) {
  // Clearing first would empty the source when a set is assigned to itself.
  if (&other == this) return;
  Clear();
  Category = other.Category;
  for (const auto& c : other.FItems) {
    auto copy = std::make_unique<TCalibrationTime>(c->IsSamplingTime);
    copy->Assign(*c);
    FItems.push_back(std::move(copy));
  }
  UseAltNodeIndex = other.UseAltNodeIndex;
  // Drops the old trees even when the source has none. The analysis, reader and validator are not
  // taken over, so the target keeps its own.
  if (FTreeList) FTreeList->Clear();
  if (other.FTreeList) SetTreeList(*other.FTreeList);
  // Must come after Clear, which resets it.
  IsValidated = other.IsValidated;
}

bool TCalibrations::LoadFromFile(const std::string& fileName) {
  if (!FileExists(fileName)) return false;
  if (!FReader) {
    if (!FAnalysisInfo) throw EOrvaError("Calibrations cannot be loaded before the analysis is known.");
    FReader = std::make_unique<TCalibrationReader>(FAnalysisInfo->NoOfTaxa());
  }
  TCalibrationList parsed;
  if (!FReader->ReadCalibrations(fileName, parsed)) return false;
  // Keeps front() below from being called on an empty list.
  if (FItems.empty() && parsed.empty()) return true;
  const TCalibrationCategory first = FItems.empty() ? parsed.front()->Category : FItems.front()->Category;
  auto differs = [first](const auto& c) { return c->Category != first; };
  // Both lists are checked before the first Add, so a mixture throws with the set unchanged.
  if (std::any_of(FItems.begin(), FItems.end(), differs) || std::any_of(parsed.begin(), parsed.end(), differs))
    throw EOrvaError("Invalid calibrations - cannot mix tip dates with divergence times");
  Category = first;
  for (auto& c : parsed) Add(std::move(c));
  return true;
}

// The pointers last as long as the list's calibrations do. Entries may be null, as in the list
// that GetSampleTimeCalibrations fills.
TArrayOfCalibrationTime TCalibrations::Borrow(const TCalibrationList& list) const {
  TArrayOfCalibrationTime r;
  r.reserve(list.size());
  for (const auto& c : list) r.push_back(c.get());
  return r;
}

void TCalibrations::DisableInvalidCalibrations(std::string& msg) {
  // The ids gather over the checks, so a later message can name entries rejected earlier. With no
  // ids the caller's message stays; otherwise it is replaced.
  const TArrayOfInteger& ids = FValidator->InvalidIds;
  if (ids.empty() || FItems.empty()) return;
  msg = std::string("The following divergence time constraints were disregarded because they are invalid:") + CRLF;
  for (const std::int32_t id : ids) {
    for (const auto& c : FItems) {
      // Must use the numbering in which the validator names its rejects: Index for sampling times
      // and in the alternative mode, else the tree-view node index. For each id the first matching
      // entry is disabled.
      const int key = GetIsSampleTimes() || UseAltNodeIndex ? c->Index : c->GetTreeViewNodeIndex();
      if (key != id) continue;
      c->IsValid = false;
      c->IsSelected = false;
      msg += c->GetTaxaCalibrationString() + CRLF;
      break;
    }
  }
  msg = Trim(msg);
}

// Runs all four checks even after a failure and joins their messages. Exceptions become part of
// the message and a false result, so callers need not catch them.
bool TCalibrations::Validate(std::string& msg) {
  msg.clear();
  bool result = true;
  try {
    if (!FValidator) throw EOrvaError("no calibration validator is available.");
    if (!FTreeList || FTreeList->Count() == 0) throw EOrvaError("there is no tree to check the calibrations against.");
    const TTreeData& tree = *FTreeList->Items(0);
    const bool sampling = GetIsSampleTimes();
    FValidator->UseAltNodeIndex = UseAltNodeIndex;
    // Asked for by the divergence-time branches, so sampling times can be validated without a
    // known analysis.
    auto noOfTaxa = [this] {
      if (!FAnalysisInfo) throw EOrvaError("the calibrations do not know their analysis.");
      return FAnalysisInfo->NoOfTaxa();
    };
    std::string m;

    {  // presence
      // Each block hands over copies that die at its end, so its check must follow its own
      // InitFromTreeData; otherwise the validator would hold dangling pointers. Fresh copies also
      // leave out what the block before has disabled.
      TCalibrationList copies;
      GetValidCalibrations(copies);
      FValidator->InitFromTreeData(tree, Borrow(copies));
      if (!FValidator->CheckMinMaxPresent(m)) {
        msg += m + CRLF;
        result = false;
      }
    }
    {  // taxa
      TCalibrationList copies;
      GetValidCalibrations(copies);
      FValidator->InitFromTreeData(tree, Borrow(copies));
      m.clear();
      if (!(sampling ? FValidator->CheckSampleTimeTaxa(m) : FValidator->CheckDivTimeTaxa(m))) {
        DisableInvalidCalibrations(m);
        if (GetNumValidCalibrations() == 0) m += std::string(CRLF) + "Aborting analysis because all constraints are invalid.";
        msg += m + CRLF;
        result = false;
      }
    }
    {  // consistency
      TCalibrationList copies;
      GetValidCalibrations(copies);
      m.clear();
      bool passed;
      if (sampling) {
        FValidator->InitFromTreeDataWithNames(tree, FTreeList->OTUNames, Borrow(copies));
        passed = FValidator->CheckSampleTimesComplete(m);
        if (!passed) m += std::string(CRLF) + "Aborting analysis because sample times are required for all ingroup taxa.";
      } else {
        FValidator->InitFromTreeData(tree, Borrow(copies));
        // The validator's time arrays are filled here by the set, after the preparation and before
        // the check that reads them.
        GetMinMaxTimes(FValidator->MinTimes, FValidator->MaxTimes, UseAltNodeIndex, noOfTaxa());
        passed = FValidator->CheckMinMaxConsistency(m);
      }
      if (!passed) {
        msg += m + CRLF;
        result = false;
      }
    }
    {  // placement
      TCalibrationList copies;
      m.clear();
      bool passed;
      if (sampling) {
        TDivTimesArray times;
        // Yields one slot per taxon name, null where no time applies, so times and calibrations
        // share the taxon's index.
        GetSampleTimeCalibrations(times, copies, FTreeList->OTUNames);
        FValidator->InitFromTreeData(tree, Borrow(copies));
        FValidator->MinTimes = times;
        passed = FValidator->CheckSampleTimePlacement(m);
      } else {
        GetValidCalibrations(copies);
        FValidator->InitFromTreeData(tree, Borrow(copies));
        GetMinMaxTimes(FValidator->MinTimes, FValidator->MaxTimes, UseAltNodeIndex, noOfTaxa());
        passed = FValidator->CheckDivTimePlacement(m);
      }
      if (!passed) {
        DisableInvalidCalibrations(m);
        if (GetNumValidCalibrations() == 0)
          m += std::string(CRLF) +
               "Aborting analysis because all constraints are invalid. Try running the analysis without using "
               "divergence time constraints";
        msg += m;
        result = false;
      }
    }
    msg = Trim(msg);
    if (result) IsValidated = true;
  } catch (const std::exception& e) {
    result = false;
    msg = Trim(msg + " Oh no! An error occurred when validating calibrations: " + e.what());
  }
  return result;
}

// Counts valid entries whether or not they are selected, unlike GetValidCalibrations.
int TCalibrations::GetNumValidCalibrations() const {
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& c) { return c->IsValid; }));
}

void TCalibrations::RemoveInvalid() {
  // Goes backwards because erasing moves later entries down; going forwards would skip the one
  // after each erased entry.
  for (int i = GetCount() - 1; i >= 0; --i)
    if (!FItems[static_cast<std::size_t>(i)]->IsValid) FItems.erase(FItems.begin() + i);
}

// Returns independent copies with their names filled in by Assign, so changes to them don't reach
// the set.
void TCalibrations::GetValidCalibrations(TCalibrationList& list) const {
  list.clear();
  for (const auto& c : FItems) {
    if (!c->IsValid || !c->IsSelected) continue;
    auto copy = std::make_unique<TCalibrationTime>(c->IsSamplingTime);
    copy->Assign(*c);
    list.push_back(std::move(copy));
  }
}

void TCalibrations::GetCalibrationKinds(bool& hasDivTimes, bool& hasSampleTimes) const {
  hasDivTimes = hasSampleTimes = false;
  for (const auto& c : FItems) {
    if (!c->IsValid || !c->IsSelected) continue;
    (c->IsSamplingTime ? hasSampleTimes : hasDivTimes) = true;
  }
}

void TCalibrations::GetCalibratedNodeIds(TArrayOfInteger& ids) const {
  ids.clear();
  for (const auto& c : FItems)
    if (c->IsSelected && !Trim(c->TaxonA).empty() && !Trim(c->TaxonB).empty() && c->GetTreeViewNodeId() > 0)
      ids.push_back(c->GetTreeViewNodeId());
}

void TCalibrations::GetMinMaxTimes(TDivTimesArray& minTimes, TDivTimesArray& maxTimes, bool useAltIndex,
                                   int noOfOTUs) const {
  // A rooted binary tree of n taxa has 2n - 1 nodes, so five taxa give nine slots. Zero or fewer
  // taxa give empty arrays.
  const std::size_t nodes = noOfOTUs > 0 ? static_cast<std::size_t>(2 * noOfOTUs - 1) : 0;
  minTimes.assign(nodes, 0.0);
  maxTimes.assign(nodes, 0.0);
  for (const auto& c : FItems) {
    if (!c->IsValid || !c->IsSelected) continue;
    const int pos = useAltIndex ? c->AltNodeIndex : (c->IsSamplingTime ? c->NodeID : c->GetTreeViewNodeIndex());
    if (pos < 0 || static_cast<std::size_t>(pos) >= nodes) continue;
    // Constraints on one node meet: the latest minimum and the earliest maximum, in any order.
    double& mn = minTimes[static_cast<std::size_t>(pos)];
    double& mx = maxTimes[static_cast<std::size_t>(pos)];
    if (c->MinTime > 0) mn = std::max(mn, c->MinTime);
    // Zero means no maximum yet, so the first one is taken directly; min with 0 would stay 0. Two
    // calibrations of 5 to 20 and 8 to 15 on one node give 8 and 15.
    if (c->MaxTime > 0) mx = mx > 0 ? std::min(mx, c->MaxTime) : c->MaxTime;
  }
}

void TCalibrations::GetSampleTimes(TDivTimesArray& times, const std::vector<std::string>& otuNames) const {
  TCalibrationList unused;
  GetSampleTimeCalibrations(times, unused, otuNames);
}

void TCalibrations::GetSampleTimeCalibrations(TDivTimesArray& times, TCalibrationList& calibrations,
                                              const std::vector<std::string>& otuNames) const {
  times.assign(otuNames.size(), 0.0);
  calibrations.clear();
  calibrations.resize(otuNames.size());
  for (const auto& c : FItems) {
    if (!c->IsValid || !c->IsSelected || !c->IsSamplingTime || c->MinTime <= 0) continue;
    const int index = IndexOfTextInArray(c->NodeName, otuNames);
    if (index < 0) continue;
    // When two entries name the same taxon, the later one replaces both the time and the copy.
    times[static_cast<std::size_t>(index)] = c->MinTime;
    auto copy = std::make_unique<TCalibrationTime>(true);
    copy->Assign(*c);
    calibrations[static_cast<std::size_t>(index)] = std::move(copy);
  }
}

void TCalibrations::ExportToStrings(std::vector<std::string>& lines) const {
  lines.clear();
  for (const auto& c : FItems) lines.push_back(c->GetCalibrationString());
}

void TCalibrations::ExportSelectedToStrings(std::vector<std::string>& lines) const {
  lines.clear();
  for (const auto& c : FItems)
    if (c->IsSelected) lines.push_back(c->GetCalibrationString());
}

// The number of entries is not written here; the caller has to store it, since ReadFromFile needs
// it as count.
bool TCalibrations::WriteToFile(TBinaryWriter& f, int sessionVersion) const {
  for (const auto& c : FItems)
    if (!c->WriteToFile(f, sessionVersion)) return false;
  return true;
}

bool TCalibrations::ReadFromFile(TBinaryReader& f, int count, int sessionVersion) {
  // Entries join the set after all have been read, so a failure adds none of them, though the
  // reader has moved on.
  TCalibrationList read;
  for (int i = 0; i < count; ++i) {
    auto c = std::make_unique<TCalibrationTime>(false);
    if (!c->ReadFromFile(f, sessionVersion)) return false;
    read.push_back(std::move(c));
  }
  for (auto& c : read) FItems.push_back(std::move(c));
  return true;
}

// ---- calibrations on trees ----

bool ResolveCalibrationNodeIds(const TTreeData& tree, TCalibrations& calibrations) {
  bool any = false;
  for (int i = 0; i < calibrations.GetCount(); ++i) {
    TCalibrationTime& c = *calibrations.GetCalibration(i);
    // Fills in missing nodes from the taxon numbers and leaves known ones alone. The result tells
    // whether at least one calibration has a node.
    if (c.NodeID < 0) c.NodeID = tree.FindMrca(c.TaxonAId, c.TaxonBId);
    if (c.NodeID >= 0) any = true;
  }
  return any;
}

void ResolveCalibrationNode(TTreeList& list, TCalibrationTime& c) {
  // Names the node by two taxa below it, setting numbers and names together. On failure it throws
  // or leaves the calibration unchanged, as the caller chooses.
  auto takeTwoTaxa = [&](bool mustSucceed) {
    int a = -1, b = -1;
    if (!list.GetTwoExtantTaxa(c.NodeID, a, b)) {
      if (mustSucceed) throw EOrvaError("failed to resolve calibration node IDs");
      return;
    }
    c.TaxonAId = a;
    c.TaxonBId = b;
    c.TaxonA = list.OTUName(a);
    c.TaxonB = list.OTUName(b);
  };
  // The order decides which information wins: a sampling time goes by its taxon, then a node label
  // comes before taxon names, and a bare NodeID is used last.
  if (c.IsSamplingTime) {
    c.NodeID = list.IndexOfOtuName(c.NodeName);
    if (c.NodeID < 0)
      throw EOrvaError("Invalid taxon name '" + c.NodeName + "'" + " provided for sampling time, not found in tree file");
    CleanTaxonName(c.NodeName);
  } else if (!c.NodeName.empty()) {
    c.NodeID = list.IndexOfInternalNodeLabel(c.NodeName);
    if (c.NodeID == -1)
      throw EOrvaError("Invalid node label '" + c.NodeName + "' provided for calibration, not found in tree file");
    list.SetInternalNodeLabel(c.NodeID, c.NodeName);
    // If either name is missing both are replaced, so the pair surely comes from the labelled
    // node.
    if (c.TaxonA.empty() || c.TaxonB.empty()) takeTwoTaxa(true);
  } else if (!Trim(c.TaxonA).empty()) {
    CleanTaxonName(c.TaxonA);
    CleanTaxonName(c.TaxonB);
    if (!c.TaxonA.empty()) c.TaxonAId = list.IndexOfOtuName(c.TaxonA);
    if (!c.TaxonB.empty()) c.TaxonBId = list.IndexOfOtuName(c.TaxonB);
    if (c.TaxonAId == -1) throw EOrvaError("Invalid taxon name '" + c.TaxonA);
    if (c.TaxonBId == -1) throw EOrvaError("Invalid taxon name '" + c.TaxonB);
    // The first tree of the list decides the node; without trees it stays -1.
    c.NodeID = list.Count() > 0 ? list.Items(0)->FindMrca(c.TaxonAId, c.TaxonBId) : -1;
    if (!Trim(c.GetMrcaName()).empty()) list.SetInternalNodeLabel(c.NodeID, c.GetMrcaName());
  } else if (c.NodeID >= 0) {
    takeTwoTaxa(false);
  }
}

void ResolveCalibrations(TTreeList& list, TCalibrations& calibrations) {
  for (int i = 0; i < calibrations.GetCount(); ++i) {
    try {
      ResolveCalibrationNode(list, *calibrations.GetCalibration(i));
    } catch (const std::exception& e) {
      // Adds the position, counted from 0, to the cause. Calibrations before the failing one stay
      // resolved.
      throw EOrvaError("Error parsing calibration #" + std::to_string(i) + ": " + e.what());
    }
  }
}

bool FinalizeCalibration(TTreeList& list, TCalibrationTime& calibration) {
  // With a node already known the calibration is resolved in full, which may throw; without one
  // the node is looked up from its two taxon names and editing ends. The result is true on both
  // paths.
  if (calibration.GetTreeViewNodeId() >= 0 || calibration.GetNodeLabel().empty()) {
    ResolveCalibrationNode(list, calibration);
  } else {
    calibration.NodeID = list.FindMrcaOfNames(calibration.TaxonA, calibration.TaxonB);
    calibration.IsEditing = false;
  }
  return true;
}

void LabelCalibratedNodes(TTreeList& list, const TCalibrations& calibrations) {
  for (int i = 0; i < calibrations.GetCount(); ++i) {
    const TCalibrationTime& c = *calibrations.GetCalibration(i);
    // The NodeID of a sampling time is a taxon's index, so using it here would label an unrelated
    // internal node.
    if (c.IsSamplingTime) continue;
    const std::string label = c.GetNodeLabel();
    if (!Trim(label).empty()) list.SetInternalNodeLabel(c.NodeID, label);
  }
}

}  // namespace orva
