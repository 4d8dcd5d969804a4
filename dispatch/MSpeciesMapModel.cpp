/*
 * Keeps taxa and species as parallel lists, so index i in one belongs to index i in the other, and
 * grid row r is index r - 1. SetTaxaNames comes first: it sizes the species list and builds the
 * lower-cased index that imports look names up in. Import, paste, fill and cleaning then write
 * into the species list, while export and copy read it. Search gathers its hits once per term and
 * steps through them on later calls. Cleaning is bracketed by a backup: BeginCleaning before the
 * filters, then RevertSpeciesNames or KeepCleanedNames.
 */
#include "dispatch/MSpeciesMapModel.h"

#include <algorithm>
#include <functional>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MStringCleaner.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"

namespace orva {

namespace {

// The lead byte of each sequence tells how many continuation bytes (10xxxxxx) must follow. 0xC0,
// 0xC1 and anything above 0xF4 cannot start a sequence, so one such byte makes TextAsUtf8 treat
// the whole text as Latin-1.
bool IsValidUtf8Text(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    if (c < 0x80) extra = 0;
    else if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3;
    else return false;
    // A sequence cut off by the end of the text is refused before its bytes are read: with E2 82
    // alone, i + extra is 2 and so is the size.
    if (i + extra >= s.size() && extra > 0) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

bool BlankSpecies(const std::string& s) { return TrimmedView(s).empty(); }

}  // namespace

std::string TextAsUtf8(std::string Text) {
  if (IsValidUtf8Text(Text)) return Text;
  std::string out;
  // Only a first guess at the growth, since each byte from 0x80 up becomes two; the string still
  // grows when there are more of them.
  out.reserve(Text.size() + Text.size() / 8);
  for (char ch : Text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // A Latin-1 byte equals its code point, so two UTF-8 bytes always hold it: 0xE9 gives 0xC0 |
      // 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int ParseMaxTokens(const std::string& Text) {
  const std::string t = Trim(Text);
  // Nine digits at most keep the value within a 32-bit int, so stoi cannot throw. A sign is not a
  // digit, so "-3" and "+3" give 0, as "1234567890" does by its length.
  if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return std::stoi(t);
}

std::string CleanFilterInputError(bool StripText, const std::string& Text, bool StripByRegex, const std::string& Regex,
                                  bool MaxTokensChecked, const std::string& MaxTokensText, int& Field) {
  Field = 0;
  if (StripText && Trim(Text).empty()) {
    Field = 1;
    return "To use the text option, please provide some text";
  }
  if (StripByRegex && Trim(Regex).empty()) {
    Field = 2;
    return "To use the regex option, please provide a regular expression";
  }
  // ParseMaxTokens gives 0 both for a real zero and for text that is no number, so one test covers
  // both.
  if (MaxTokensChecked && ParseMaxTokens(MaxTokensText) <= 0) {
    Field = 3;
    return "To use the max tokens option, please provide a positive integer value";
  }
  return {};
}

void TSpeciesMapModel::SetTaxaNames(const TStringList& Names) {
  FTaxa = Names;
  FSpecies.assign(FTaxa.size(), std::string());
  FTaxonIndex.clear();
  FTaxonIndex.reserve(FTaxa.size());
  // emplace leaves an existing key alone, so of two taxa that differ only in case the first one
  // receives imported species.
  for (std::size_t i = 0; i < FTaxa.size(); ++i) FTaxonIndex.emplace(LowerAscii(FTaxa[i]), static_cast<int>(i));
  // Hits hold row numbers of the old list; the term goes with them so that the same word is
  // searched afresh.
  FHits.clear();
  FSearchTerm.clear();
  FSearchIndex = -1;
}

std::string TSpeciesMapModel::CellText(int Col, int Row) const {
  if (Row == 0) return Col == 0 ? "Taxon" : "Species";
  if (Row < 1 || Row > Count()) return {};
  // Any column other than 0 reads as the species column.
  return Col == 0 ? FTaxa[static_cast<std::size_t>(Row - 1)] : FSpecies[static_cast<std::size_t>(Row - 1)];
}

void TSpeciesMapModel::SetSpeciesAt(int Row, const std::string& Text) {
  if (Row >= 1 && Row <= Count()) FSpecies[static_cast<std::size_t>(Row - 1)] = Text;
}

// Rebuilds FMap on each call and returns a reference to it, so the next call, also through
// ExportText, replaces what a caller still holds. It reads one species per taxon: code that edits
// the list through Species() must not leave it shorter than the taxa.
const TStringList& TSpeciesMapModel::GetSpeciesMap() {
  FMap.clear();
  FMap.reserve(FTaxa.size());
  for (std::size_t i = 0; i < FTaxa.size(); ++i) FMap.push_back(FTaxa[i] + "=" + FSpecies[i]);
  return FMap;
}

TStringList TSpeciesMapModel::ImportText(const std::string& Text) {
  const std::string text = TextAsUtf8(std::string(WithoutByteOrderMark(Text)));
  TStringList lines = SplitLines(text);
  // Blank lines go before the empty check, so a text of nothing but blank lines raises too, and
  // does so before any species is changed.
  lines.erase(std::remove_if(lines.begin(), lines.end(), BlankSpecies), lines.end());
  if (lines.empty()) throw EOrvaError("no key/value pairs found");
  TStringList missing;
  std::string key, lower;  // reused: one name per line, no copies beyond the species kept
  for (const std::string& line : lines) {
    // The first '=' splits the line: "a=b=c" gives the key "a" and the value "b=c". A line without
    // one gets an empty key and an empty value.
    const std::size_t eq = line.find('=');
    const std::string_view whole(line);
    key.assign(eq == std::string::npos ? std::string_view() : whole.substr(0, eq));
    CleanTaxonName(key);  // as the tree readers clean the taxa it is looked up among (trimmed)
    // The lower-cased copy is separate so that a key not found is reported in its own case. The
    // folding has to match the one SetTaxaNames used for the index.
    lower.assign(key);
    for (char& c : lower) c = LowerAscii(c);
    const auto it = FTaxonIndex.find(lower);
    if (it == FTaxonIndex.end()) {
      missing.push_back(key);
      continue;
    }
    // An empty value clears the species. Taxa that the text does not name keep what they had.
    FSpecies[static_cast<std::size_t>(it->second)] =
        std::string(TrimmedView(eq == std::string::npos ? std::string_view() : whole.substr(eq + 1)));
  }
  return missing;
}

TStringList TSpeciesMapModel::ImportFile(const std::string& FileName) {
  std::string text;
  if (!ReadTextFile(FileName, text)) throw EOrvaError("Cannot read \"" + FileName + "\".");
  return ImportText(text);
}

std::string TSpeciesMapModel::MissingKeysMessage(const TStringList& Missing) {
  if (Missing.empty()) return {};
  std::string msg = "Some imported names were not found in the active data: \r\n";
  for (std::size_t i = 0; i < Missing.size() && i < 5; ++i) msg += "   " + Missing[i] + "\r\n";
  if (Missing.size() > 5) msg += "Only the first 5 anomolies are shown";
  return msg;
}

std::string TSpeciesMapModel::ExportText() {
  std::string text;
  for (const std::string& line : GetSpeciesMap()) text += line + "\n";
  return text;
}

void TSpeciesMapModel::ExportFile(const std::string& FileName) { WriteFileAtomically(FileName, ExportText()); }

std::string TSpeciesMapModel::CopyText(int Left, int Top, int Right, int Bottom) const {
  if (Left < 0 || Top < 0) return {};
  std::string text;
  for (int r = Top; r <= Bottom; ++r) {
    for (int c = Left; c <= Right; ++c) text += CellText(c, r) + "\t";
    text = Trim(text) + "\r\n";
  }
  return Trim(text);
}

TSpeciesMapModel::TPasteResult TSpeciesMapModel::Paste(const std::string& Text, int Left, int Top, int Bottom) {
  if (Left < 0 || Top < 0) return TPasteResult::Nothing;
  // Tested before the blank check, so a paste aimed at the taxa is reported as such whatever the
  // text holds.
  if (Left == 0) return TPasteResult::TaxaColumn;
  if (BlankSpecies(Text)) return TPasteResult::Nothing;
  const int first = std::max(Top, 1);
  // Any line break, even one at the end, takes the other branch, where Bottom plays no part: with
  // 10 taxa, 20 lines pasted at row 3 fill rows 3 to 10 with the first 8.
  if (Text.find_first_of("\r\n") == std::string::npos) {
    for (int r = first; r <= Bottom && r <= Count(); ++r) SetSpeciesAt(r, Text);
  } else {
    const TStringList lines = SplitLines(Text);
    int r = first;
    for (std::size_t k = 0; k < lines.size() && r <= Count(); ++k, ++r) SetSpeciesAt(r, lines[k]);
  }
  return TPasteResult::Pasted;
}

int TSpeciesMapModel::CountNonBlankSpecies() const {
  return static_cast<int>(std::count_if(FSpecies.begin(), FSpecies.end(), [](const std::string& s) { return !BlankSpecies(s); }));
}

int TSpeciesMapModel::CountNonBlankSpecies(int Top, int Bottom) const {
  int n = 0;
  for (int r = std::max(Top, 1); r <= Bottom && r <= Count(); ++r)
    if (!BlankSpecies(FSpecies[static_cast<std::size_t>(r - 1)])) ++n;
  return n;
}

void TSpeciesMapModel::FillAllFromTaxa() { FSpecies = FTaxa; }

void TSpeciesMapModel::FillSelectedFromTaxa(int Top, int Bottom) {
  // Species() hands out the list for editing, so it may have become shorter than the taxa indexed
  // below.
  if (FSpecies.size() < FTaxa.size()) FSpecies.resize(FTaxa.size());
  for (int r = std::max(Top, 1); r <= Bottom && r <= Count(); ++r)
    FSpecies[static_cast<std::size_t>(r - 1)] = FTaxa[static_cast<std::size_t>(r - 1)];
}

// Gives a grid row, so index 0 is reported as 1 and 0, the header's row, is free to mean none.
int TSpeciesMapModel::FirstBlankSpeciesRow() const {
  for (std::size_t i = 0; i < FSpecies.size(); ++i)
    if (BlankSpecies(FSpecies[i])) return static_cast<int>(i) + 1;
  return 0;
}

TSpeciesMapModel::TSearchOutcome TSpeciesMapModel::Search(const std::string& Text, bool Down, int& Col, int& Row) {
  const std::string trimmed = Trim(Text);
  if (trimmed.empty()) return TSearchOutcome::Silent;
  const std::string term = LowerAscii(trimmed);
  bool fresh = false;
  if (term != FSearchTerm) {
    fresh = true;
    FSearchIndex = -1;
    // Without taxa the term is not remembered, so repeating it answers NotFound again instead of
    // Silent.
    if (!FTaxa.empty()) FSearchTerm = term;
    FHits.clear();
    // Taxon hits are gathered before species hits, so stepping down visits all matching taxa
    // first.
    for (std::size_t i = 0; i < FTaxa.size(); ++i)
      if (LowerAscii(FTaxa[i]).find(term) != std::string::npos) FHits.push_back({0, static_cast<int>(i) + 1});
    for (std::size_t i = 0; i < FSpecies.size(); ++i)
      if (LowerAscii(FSpecies[i]).find(term) != std::string::npos) FHits.push_back({1, static_cast<int>(i) + 1});
    if (FHits.empty()) return TSearchOutcome::NotFound;
  }
  if (FHits.empty()) return fresh ? TSearchOutcome::NotFound : TSearchOutcome::Silent;
  const int n = static_cast<int>(FHits.size());
  // Both directions wrap, and -1 means no hit visited yet. With three hits, Down goes 0, 1, 2, 0
  // and up goes 2, 1, 0, 2.
  if (Down)
    FSearchIndex = FSearchIndex < 0 || FSearchIndex >= n - 1 ? 0 : FSearchIndex + 1;
  else
    FSearchIndex = FSearchIndex <= 0 ? n - 1 : FSearchIndex - 1;
  Col = FHits[static_cast<std::size_t>(FSearchIndex)].Col;
  Row = FHits[static_cast<std::size_t>(FSearchIndex)].Row;
  return TSearchOutcome::Found;
}

std::string TSpeciesMapModel::NotFoundMessage(const std::string& Text) {
  return "The search term '" + Trim(Text) + "'" + " was not found";
}

void TSpeciesMapModel::BeginCleaning() { FBackup = FSpecies; }

TSpeciesCleanCounts TSpeciesMapModel::ApplyCleanFilters(const TSpeciesCleanFilters& F, const std::vector<int>& Rows,
                                                        TStringCleaner& Cleaner) {
  TSpeciesCleanCounts c;
  if (Rows.empty()) return c;
  // A filter that failed (its message shown) ends the run: the filters after it do not run.
  bool failed = false;
  // Each filter works on the names the one before it left, so the order of the calls below affects
  // the result. The error is read straight after each filter, and a failing filter's count is
  // still kept.
  auto run = [&](bool checked, const std::function<int()>& filter, int& count) {
    if (!checked || failed) return;
    count = filter();
    failed = !Cleaner.LastError().empty();
  };
  run(F.MaxTokensChecked, [&] { return Cleaner.KeepFirstTokens(FSpecies, F.MaxTokens, Rows); }, c.MaxTokens);
  run(F.StripNumericTokens, [&] { return Cleaner.RemoveMatchingTokens(FSpecies, "\\d", Rows); }, c.Numeric);
  run(F.StripNonAlphaNumeric, [&] { return Cleaner.RemoveMatchingTokens(FSpecies, "\\W", Rows); }, c.NonAlphaNumeric);
  // The text is escaped to match literally, so the dot in "sp." stands for a dot, not any
  // character; the regex filter passes its pattern unchanged.
  run(F.StripText, [&] { return Cleaner.RemoveMatchingTokens(FSpecies, EscapeRegexChars(F.TextFilter), Rows); }, c.Text);
  run(F.StripByRegex, [&] { return Cleaner.RemoveMatchingTokens(FSpecies, F.RegexFilter, Rows); }, c.Regex);
  // Only ever set here, so a later run that changes nothing does not hide an earlier change.
  if (c.Any()) FModified = true;
  return c;
}

void TSpeciesMapModel::RevertSpeciesNames() {
  // A backup of another length does not belong to the current taxa and is not put back.
  if (FBackup.size() == FSpecies.size()) FSpecies = FBackup;
  FModified = false;
}

// From here on RevertSpeciesNames returns to the cleaned names.
void TSpeciesMapModel::KeepCleanedNames() { FBackup = FSpecies; }

std::vector<int> TSpeciesMapModel::RowsOfSelection(int Top, int Bottom, int Count) {
  std::vector<int> rows;
  if (Top < 0 || Bottom < 1) return rows;
  // Skips the header and shifts to list indices: rows 0 to 3 with a Count of 2 give 0 and 1.
  for (int r = std::max(Top, 1); r <= Bottom && r <= Count; ++r) rows.push_back(r - 1);
  return rows;
}

}  // namespace orva
