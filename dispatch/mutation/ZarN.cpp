/*
 * Builds the request addresses of the prediction service, reads gene hits from XML and turns reply
 * lines into records and table cells. A reply line goes through TokenizeReplyLine, TypedToken and
 * the TMutationDiagnosis constructor, with StringsToFieldArray and DiagnosisFromLine joining the
 * steps. Text in a numeric field becomes MissingValue, which the formatting functions show as
 * "NA". SearchText, PredictionColumnHeader and PredictionCellText share one column numbering from
 * 1 to 17 and must change together. IsValidResponse judges a reply by its first line and does not
 * look at the rest.
 */
#include "dispatch/mutation/ZarN.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <pugixml.hpp>

#include "core/EOrvaError.h"
#include "core/MMenuPreferences.h"
#include "core/MNumberFormat.h"
#include "core/MOrvaIniFile.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"

namespace orva {

namespace {

std::string UpperText(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool IsAsciiAlnumChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Prefix followed by a digit anywhere in Term (the pattern Prefix + "\d\d*").
bool HoldsPrefixAndDigit(std::string_view term, std::string_view prefix) {
  // The search resumes one character after each hit, so a prefix without a digit does not hide a
  // later one: in "RSRS12" the hit at 0 is followed by "R", the hit at 2 by "1".
  for (size_t at = term.find(prefix); at != std::string_view::npos; at = term.find(prefix, at + 1)) {
    const size_t next = at + prefix.size();
    if (next < term.size() && term[next] >= '0' && term[next] <= '9') return true;
  }
  return false;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) { return UpperText(a) == UpperText(b); }

}  // namespace

// ---- addresses ----

std::string ZarnBaseUrl() {
  std::string url = kZarnDefaultBaseUrl;
  try {
    const std::string file = GetPrivateFile(kSettingsIniName, false);
    if (std::filesystem::exists(file)) {
      const TOrvaIniFile ini(file);
      const std::string given = Trim(ini.ReadString(kZarnSettingsSection, kZarnBaseUrlIdent, ""));
      if (StartsWithText(given, "http://") || StartsWithText(given, "https://")) url = given;
    }
  } catch (const std::exception&) {
    // An unreadable settings file leaves the default.
  }
  // The URL builders append their paths directly and rely on this final slash.
  if (url.back() != '/') url += '/';
  return url;
}

std::string PercentEncodeQueryValue(std::string_view value) {
  // Unlike UrlEncode, '/' and ':' are encoded too: a query value must not carry them.
  return PercentEncode(value, "-_.~");
}

bool IsSafeAccession(std::string_view accession) {
  if (accession.empty() || accession.front() == '.') return false;
  return std::all_of(accession.begin(), accession.end(),
                     [](char c) { return IsAsciiAlnumChar(c) || c == '_' || c == '.' || c == '-'; });
}

TGeneSearchQuery MakeGeneSearchQuery(std::string_view searchText) {
  TGeneSearchQuery q;
  const std::string term = UpperText(Trim(searchText));
  if (term.empty()) return q;
  // The kind is set to valid in advance and only the last branch takes it back: "TP53" with four
  // characters goes out under "geneorfunc=", while "MYC" with three ends as gqTooShort.
  q.Kind = gqValid;
  if (HoldsPrefixAndDigit(term, "RS")) {
    q.Key = "rsid=";
    q.Value = term.substr(2);
  } else if (HoldsPrefixAndDigit(term, "NM_")) {
    q.Key = "nmid=";
    q.Value = term;
  } else if (HoldsPrefixAndDigit(term, "NP_")) {
    q.Key = "npid=";
    q.Value = term;
  } else if (term.size() > 3) {
    q.Key = "geneorfunc=";
    q.Value = term;
  } else {
    q.Kind = gqTooShort;
  }
  return q;
}

// Key carries its own "=" and goes in unencoded; only the value is encoded. MakeGeneSearchQuery
// sets no key for an empty or too short text, so Kind has to be checked first.
std::string GeneSearchUrl(const std::string& baseUrl, const TGeneSearchQuery& query) {
  return baseUrl + "searchForSeq.php?" + query.Key + PercentEncodeQueryValue(query.Value);
}

std::string GeneLookupUrl(const std::string& baseUrl, const std::string& nmId) {
  return baseUrl + "searchForSeq.php?nmid=" + PercentEncodeQueryValue(nmId);
}

std::string AlignmentUrl(const std::string& baseUrl, const std::string& nmId) {
  return baseUrl + "46SpeciesAlignments/" + PercentEncodeQueryValue(nmId) + ".orv";
}

std::string UploadUrl(const std::string& baseUrl) { return baseUrl + "uploader.php"; }

// ---- gene hits ----

const TGeneEntry* TZarnSearchResult::GetEntry(int index) const {
  if (index < 0 || index >= numResults()) return nullptr;
  return &FEntries[static_cast<size_t>(index)];
}

void TZarnSearchResult::LoadFromXmlFile(const std::string& fileName) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(fileName.c_str());
  if (!parsed) throw EOrvaError("The reply of the server is not valid XML: " + std::string(parsed.description()));
  LoadDocumentRoot(doc.document_element());
}

void TZarnSearchResult::LoadFromXmlText(std::string_view text) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) throw EOrvaError("The reply of the server is not valid XML: " + std::string(parsed.description()));
  LoadDocumentRoot(doc.document_element());
}

// An exception in one child is noted in FParseErrors and the next child is still read. Neither
// list is cleared here, so loading twice into one object adds the new hits to the old.
void TZarnSearchResult::LoadDocumentRoot(const pugi::xml_node& root) {
  if (!root) throw EOrvaError("The reply of the server holds no XML element");
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    try {
      ParseNode(child, nullptr);
    } catch (const std::exception& e) {
      FParseErrors.push_back(e.what());
    }
  }
}

void TZarnSearchResult::ParseNode(const pugi::xml_node& node, TGeneEntry* entry) {
  if (node.type() != pugi::node_element) return;
  const std::string_view name = node.name();
  if (SameTextIgnoringCase(name, "result")) {
    FEntries.emplace_back();
    // A "result" nested in this one also appends to FEntries, which may move the entries. The
    // index is kept and the address taken afresh for each child, because a stored pointer could
    // dangle.
    const size_t index = FEntries.size() - 1;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
      ParseNode(child, &FEntries[index]);
    return;
  }
  if (!entry) return;  // a field element outside a "result", "error" and unknown elements
  std::string* field = nullptr;
  if (SameTextIgnoringCase(name, "gene_name")) field = &entry->GeneName;
  else if (SameTextIgnoringCase(name, "nmid")) field = &entry->NmId;
  else if (SameTextIgnoringCase(name, "npid")) field = &entry->NpId;
  else if (SameTextIgnoringCase(name, "product")) field = &entry->Product;
  // Takes the value of the first child node only; an empty element gives an empty text, and a
  // repeated element overwrites the earlier value.
  if (field) *field = node.first_child().value();
}

// ---- tokens ----

bool IsMissingValue(double value) {
  // Both sides are rounded to single precision first, so a value that lost digits by passing
  // through a float still matches.
  return std::fabs(static_cast<float>(value) - static_cast<float>(MissingValue)) < 1e-6;
}

// Text has no number, so a token such as "NA" becomes MissingValue here and FormatDiagnosisFloat
// shows it as "NA" again.
double VariantToFloat(const TFieldValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return *d;
  return MissingValue;
}

int32_t VariantToInt(const TFieldValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  // The fraction is cut off toward zero: 12.9 gives 12 and -12.9 gives -12. The range test is
  // written as a negated "less than" so that NaN fails it too; converting such a value to int32_t
  // would be undefined.
  if (const auto* d = std::get_if<double>(&v)) {
    // A number beyond 32 bits has no integer value.
    if (!(std::fabs(*d) < 2147483648.0)) return static_cast<int32_t>(MissingValue);
    return static_cast<int32_t>(std::trunc(*d));
  }
  return static_cast<int32_t>(MissingValue);
}

std::string VariantToText(const TFieldValue& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return FloatToStrGeneral(*d);
  return std::get<std::string>(v);
}

bool TryParseInt(std::string_view s, int32_t& value) {
  if (s.empty()) return false;
  size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  int64_t v = 0;
  for (size_t k = i; k < s.size(); ++k) {
    v = v * 10 + (s[k] - '0');
    // Stopping here keeps v from overflowing on long digit runs. The bound is one above INT32_MAX
    // so that "-2147483648" gets through; "2147483648" without the minus is refused by the range
    // test after the sign.
    if (v > int64_t{2147483648}) return false;
  }
  if (s[0] == '-') v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool TryParseFloat(std::string_view s, double& value) {
  // [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits]
  size_t i = 0;
  const size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  // std::from_chars takes a leading minus but not a plus. The grammar is checked beforehand
  // because the call would also accept "inf" and "nan".
  const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
  double v = 0;
  const auto [end, ec] = std::from_chars(begin, s.data() + n, v);
  if (ec != std::errc() || end != s.data() + n || !std::isfinite(v)) return false;
  value = v;
  return true;
}

TFieldValue TypedToken(const std::string& token) {
  // Integers are tried first because the float rule would accept them too: "5" becomes an integer,
  // "5.0" a double, and "chr5" stays text.
  int32_t i = 0;
  if (TryParseInt(token, i)) return i;
  double d = 0;
  if (TryParseFloat(token, d)) return d;
  return token;
}

void TokenizeReplyLine(std::string_view line, std::vector<std::string>& tokens) {
  tokens.clear();
  const size_t n = line.size();
  // Without the cast, bytes above 127 would be negative where char is signed and would count as
  // blanks.
  auto blank = [&](size_t k) { return static_cast<unsigned char>(line[k]) <= 32; };
  size_t p = 0;
  while (p < n && blank(p)) ++p;
  // Each pass takes one token and at most one comma. The line chr1 5,,"a ""b""" gives chr1, 5, an
  // empty token and a "b": blanks alone separate, two commas enclose an empty token, and a doubled
  // quote inside quotes stands for one.
  while (p < n) {
    std::string token;
    if (line[p] == '"') {
      ++p;
      while (p < n) {
        if (line[p] == '"') {
          if (p + 1 < n && line[p + 1] == '"') {
            token += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        token += line[p++];
      }
    } else {
      const size_t start = p;
      while (p < n && !blank(p) && line[p] != ',') ++p;
      token.assign(line.substr(start, p - start));
    }
    tokens.push_back(std::move(token));
    while (p < n && blank(p)) ++p;
    if (p < n && line[p] == ',') {
      // A comma at the very end leaves nothing for another pass, so the empty last token is added
      // here: "a," gives two tokens.
      if (p + 1 == n) tokens.emplace_back();
      ++p;
      while (p < n && blank(p)) ++p;
    }
  }
}

std::vector<std::string> TokenizeReplyLine(std::string_view line) {
  std::vector<std::string> tokens;
  TokenizeReplyLine(line, tokens);
  return tokens;
}

// ---- the record ----

TMutationDiagnosis::TMutationDiagnosis(const TFieldArray& f) {
  // The fixed indexes below reach f[43] without a check of their own, so kPredictionTokenCount
  // must not fall below 44.
  if (f.size() < static_cast<size_t>(kPredictionTokenCount))
    throw EOrvaError("A prediction needs " + std::to_string(kPredictionTokenCount) + " values, the line has " +
                     std::to_string(f.size()));
  FChromosome = VariantToText(f[0]);
  FChromosomePosition = VariantToInt(f[1]);
  FRsId = VariantToText(f[4]);
  FStrand = VariantToText(f[5]);
  FMrnaAccession = VariantToText(f[6]);
  FNucleotidePosition = VariantToInt(f[7]);
  FWildNucleotide = VariantToText(f[8]);
  FMutantNucleotide = VariantToText(f[9]);
  FPeptideId = VariantToText(f[10]);
  FAAPosition = VariantToInt(f[11]);
  FMutantAA = VariantToText(f[12]);
  FReferenceAA = VariantToText(f[13]);
  FSubstitutionRate = VariantToFloat(f[16]);
  FPositionTimeSpan = VariantToFloat(f[19]);
  FZarnPrediction = VariantToText(f[20]);
  FZarnScore = VariantToFloat(f[21]);
  FZarnPValue = VariantToFloat(f[22]);
  FPolyPhen2Balanced = VariantToText(f[23]);
  FPolyPhen2Score = VariantToFloat(f[24]);
  FSiftBalanced = VariantToText(f[26]);
  FSiftScore = VariantToFloat(f[27]);
  FMutationTimeSpan = VariantToFloat(f[31]);
  FGranthamDistance = VariantToFloat(f[39]);
  FBlosum62 = VariantToFloat(f[40]);
  FConsensus = VariantToText(f[41]);
  FPolyPhen2Prediction = VariantToText(f[42]);
  FSiftPrediction = VariantToText(f[43]);
}

// Numbers come out in general format from the stored value, not with the table's precision, so
// FindInColumns can match digits that PredictionCellText does not show.
std::string TMutationDiagnosis::SearchText(int column) const {
  switch (column) {
    case 1: return FRsId;
    case 2: return FPeptideId;
    case 3: return FMrnaAccession;
    case 4: return FReferenceAA;
    case 5: return FMutantAA;
    case 6: return FConsensus;
    case 7: return FZarnPrediction;
    case 8: return FloatToStrGeneral(FZarnPValue);
    case 9: return FPolyPhen2Prediction;
    case 10: return FPolyPhen2Balanced;
    case 11: return FSiftPrediction;
    case 12: return FSiftBalanced;
    case 13: return FloatToStrGeneral(FZarnScore);
    case 14: return FloatToStrGeneral(FPolyPhen2Score);
    case 15: return FloatToStrGeneral(FSiftScore);
    case 16: return FloatToStrGeneral(FGranthamDistance);
    case 17: return FloatToStrGeneral(FBlosum62);
    default: return {};
  }
}

// Returns the first matching column from startColumn on, or -1; passing the last hit plus one
// continues a search. An empty term is refused because it would be found in every column.
int TMutationDiagnosis::FindInColumns(std::string_view term, int startColumn) const {
  const std::string t = UpperText(term);
  if (t.empty()) return -1;
  for (int c = std::max(startColumn, 1); c <= kPredictionColumns; ++c)
    if (UpperText(SearchText(c)).find(t) != std::string::npos) return c;
  return -1;
}

bool StringsToFieldArray(std::string_view line, TFieldArray& fields) {
  fields.clear();
  try {
    thread_local std::vector<std::string> tokens;
    TokenizeReplyLine(line, tokens);
    if (tokens.size() < static_cast<size_t>(kPredictionTokenCount)) return false;
    fields.reserve(tokens.size());
    for (const std::string& t : tokens) fields.push_back(TypedToken(t));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::unique_ptr<TMutationDiagnosis> DiagnosisFromLine(std::string_view line) {
  thread_local TFieldArray fields;
  if (!StringsToFieldArray(line, fields)) return nullptr;
  return std::make_unique<TMutationDiagnosis>(fields);
}

// ---- table texts ----

const std::string& PredictionColumnHeader(int column) {
  // The empty entry at 0 lets column numbers serve as indexes. The list is static because a
  // reference into it is returned.
  static const std::vector<std::string> headers = {"",
                                                   "rsID",
                                                   "Peptide ID",
                                                   "mRNA ID",
                                                   "Reference (AA)",
                                                   "Mutant (AA)",
                                                   "Consensus",
                                                   "ZarN",
                                                   "ZarN P-value",
                                                   "Polyphen-2 Original",
                                                   "Polyphen-2 Balanced",
                                                   "SIFT Original",
                                                   "SIFT Balanced",
                                                   "ZarN",
                                                   "Polyphen-2",
                                                   "SIFT",
                                                   "Grantham Distance",
                                                   "Blosum 62"};
  return headers.at(static_cast<size_t>(std::clamp(column, 0, kPredictionColumns)));
}

std::string FormatDiagnosisFloat(double value, int precision) {
  if (IsMissingValue(value)) return "NA";
  return FormatFixed(value, precision);
}

std::string FormatDiagnosisInt(int64_t value) {
  if (IsMissingValue(static_cast<double>(value))) return "NA";
  return std::to_string(value);
}

std::string FormatDiagnosisPValue(double value) {
  // A missing P-value is shown as missing too, not as -1.000E+008.
  if (IsMissingValue(value)) return "NA";
  return FormatScientific(value, 3);
}

// Column 8 has a scientific form of its own and ignores precision. Text columns and unknown
// numbers fall through to SearchText, which gives an empty text for the latter.
std::string PredictionCellText(const TMutationDiagnosis& d, int column, int precision) {
  switch (column) {
    case 8: return FormatDiagnosisPValue(d.ZarnPValue());
    case 13: return FormatDiagnosisFloat(d.ZarnScore(), precision);
    case 14: return FormatDiagnosisFloat(d.PolyPhen2Score(), precision);
    case 15: return FormatDiagnosisFloat(d.SiftScore(), precision);
    case 16: return FormatDiagnosisFloat(d.GranthamDistance(), precision);
    case 17: return FormatDiagnosisFloat(d.Blosum62(), precision);
    default: return d.SearchText(column);
  }
}

// ---- reply check ----

bool IsValidResponse(std::vector<std::string>& reply, std::string& errorText) {
  errorText.clear();
  try {
    if (reply.empty()) return false;
    // The error test ignores case and comes before the prefix test, so a first line that starts
    // with "chr" but contains "error" is refused.
    const std::string s = UpperText(Trim(reply[0]));
    const size_t error = s.find("ERROR");
    if (error != std::string::npos) {
      const size_t quote = s.find('"', error + 2);
      const std::string message = quote != std::string::npos ? s.substr(quote + 1) : Trim(s.substr(error + 5));
      // The caller finds the server's message in reply[0]; errorText is filled only when the check
      // itself throws.
      reply[0] = kServerErrorPrefix + message;
      return false;
    }
    // The prefix must stand at the very start and in this letter case: " chr1" and "CHR1" both
    // fail.
    return reply[0].rfind("chr", 0) == 0 || reply[0].rfind("NA", 0) == 0;
  } catch (const std::exception& e) {
    errorText = kCheckErrorPrefix + std::string(e.what());
    return false;
  }
}

}  // namespace orva
