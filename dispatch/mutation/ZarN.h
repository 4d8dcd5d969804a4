#pragma once
// The records of the mutation-diagnosis service and the readers of its replies: gene hits read
// from the XML of a gene search, the tokens of a prediction line and the prediction built from
// them, the check of a whole reply, and the addresses of the four requests. No threads and no
// windows here: the threads (TuloxThreads.h) and the explorer use these pieces.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pugi {
class xml_node;
}

namespace orva {

// ---- the service's addresses ----

inline constexpr const char* kZarnSettingsSection = "ORVA-MD";
inline constexpr const char* kZarnBaseUrlIdent = "BaseUrl";
inline constexpr const char* kZarnDefaultBaseUrl = "http://md.orva-workbench.org/ORVA-MD/";
// Limits of the service's HTTP requests (seconds); the gene search has its own 20 s in the window.
inline constexpr long kZarnConnectTimeout = 10;
inline constexpr long kZarnRequestTimeout = 60;

// The base URL from the settings file ("[ORVA-MD] BaseUrl="), else the default; always ends in
// '/'. Only http and https addresses are taken (certificates of https are always checked).
std::string ZarnBaseUrl();
// Percent-encodes a URL query value or path part: letters, digits and "-", "_", ".", "~" stay.
std::string PercentEncodeQueryValue(std::string_view value);
// An accession the service names is used in a file name and a URL only when it holds letters,
// digits, "_", "." and "-" and does not start with ".".
bool IsSafeAccession(std::string_view accession);

// The gene-search request of a search text (trimmed and upper-cased first).
enum TGeneSearchQueryKind { gqEmpty, gqTooShort, gqValid };
struct TGeneSearchQuery {
  TGeneSearchQueryKind Kind = gqEmpty;
  std::string Key;    // "rsid=", "nmid=", "npid=" or "geneorfunc="
  std::string Value;  // not encoded
};
TGeneSearchQuery MakeGeneSearchQuery(std::string_view searchText);
// Base + "searchForSeq.php?" + key + encoded value.
std::string GeneSearchUrl(const std::string& baseUrl, const TGeneSearchQuery& query);
std::string GeneLookupUrl(const std::string& baseUrl, const std::string& nmId);
std::string AlignmentUrl(const std::string& baseUrl, const std::string& nmId);
std::string UploadUrl(const std::string& baseUrl);

// ---- gene hits ----

struct TGeneEntry {
  std::string GeneName;
  std::string NmId;
  std::string NpId;
  std::string Product;
};

class TZarnSearchResult {
 public:
  int numResults() const { return static_cast<int>(FEntries.size()); }
  // Nil outside 0..numResults-1.
  const TGeneEntry* GetEntry(int index) const;
  void AddEntry(const TGeneEntry& entry) { FEntries.push_back(entry); }
  // Reads the reply of a gene search. Raises EOrvaError when the file can't be read as XML; a
  // failure inside one child of the root is recorded in ParseErrors and the next child is read.
  void LoadFromXmlFile(const std::string& fileName);
  void LoadFromXmlText(std::string_view text);
  const std::vector<std::string>& ParseErrors() const { return FParseErrors; }

 private:
  void LoadDocumentRoot(const pugi::xml_node& root);
  void ParseNode(const pugi::xml_node& node, TGeneEntry* entry);
  std::vector<TGeneEntry> FEntries;
  std::vector<std::string> FParseErrors;
};

// ---- prediction lines ----

// -99999999 stands for an absent number in a prediction.
inline constexpr double MissingValue = -99999999.0;
// The value equals MissingValue in single precision within 1e-6.
bool IsMissingValue(double value);

// One element per token of a prediction line: an integer when the token reads as a 32-bit
// integer, else a double when it reads as a number with '.' as decimal point, else its text.
using TFieldValue = std::variant<int32_t, double, std::string>;
using TFieldArray = std::vector<TFieldValue>;

double VariantToFloat(const TFieldValue& v);   // MissingValue for a text
int32_t VariantToInt(const TFieldValue& v);    // MissingValue for a text; a double is truncated
// The text form of a token: an integer's decimal text, a double's shortest text ("0.5").
std::string VariantToText(const TFieldValue& v);

// Decimal integer with an optional sign that fits 32 bits.
bool TryParseInt(std::string_view s, int32_t& value);
// Decimal number with '.' as the point and an optional exponent (no hexadecimal, no inf/nan),
// whatever the locale.
bool TryParseFloat(std::string_view s, double& value);
TFieldValue TypedToken(const std::string& token);

// The tokens of one reply line: runs of characters above 32 without comma, or quoted texts
// ("" for one quote); separated by one comma or a run of blanks holding at most one comma; ",,"
// gives an empty token, a comma at the end a final empty token.
void TokenizeReplyLine(std::string_view line, std::vector<std::string>& tokens);
std::vector<std::string> TokenizeReplyLine(std::string_view line);

inline constexpr int kPredictionTokenCount = 44;
inline constexpr int kPredictionColumns = 17;  // data columns of the prediction table

class TMutationDiagnosis {
 public:
  // Raises EOrvaError when Fields has fewer than 44 elements.
  explicit TMutationDiagnosis(const TFieldArray& fields);

  const std::string& Chromosome() const { return FChromosome; }
  int64_t ChromosomePosition() const { return FChromosomePosition; }
  const std::string& RsId() const { return FRsId; }
  const std::string& Strand() const { return FStrand; }
  const std::string& MrnaAccession() const { return FMrnaAccession; }
  int64_t NucleotidePosition() const { return FNucleotidePosition; }
  const std::string& WildNucleotide() const { return FWildNucleotide; }
  const std::string& MutantNucleotide() const { return FMutantNucleotide; }
  const std::string& PeptideId() const { return FPeptideId; }
  int64_t AAPosition() const { return FAAPosition; }
  const std::string& MutantAA() const { return FMutantAA; }
  const std::string& ReferenceAA() const { return FReferenceAA; }
  double SubstitutionRate() const { return FSubstitutionRate; }
  double PositionTimeSpan() const { return FPositionTimeSpan; }
  const std::string& ZarnPrediction() const { return FZarnPrediction; }
  double ZarnScore() const { return FZarnScore; }
  double ZarnPValue() const { return FZarnPValue; }
  const std::string& PolyPhen2Balanced() const { return FPolyPhen2Balanced; }
  double PolyPhen2Score() const { return FPolyPhen2Score; }
  const std::string& SiftBalanced() const { return FSiftBalanced; }
  double SiftScore() const { return FSiftScore; }
  double MutationTimeSpan() const { return FMutationTimeSpan; }
  double GranthamDistance() const { return FGranthamDistance; }
  double Blosum62() const { return FBlosum62; }
  const std::string& Consensus() const { return FConsensus; }
  const std::string& PolyPhen2Prediction() const { return FPolyPhen2Prediction; }
  const std::string& SiftPrediction() const { return FSiftPrediction; }

  // The first column (1..17, table order) from StartColumn on whose text holds Term, both
  // compared upper-cased; numbers as their shortest text. -1 when none.
  int FindInColumns(std::string_view term, int startColumn) const;
  // The text of a table column as FindInColumns searches it.
  std::string SearchText(int column) const;

 private:
  std::string FChromosome, FRsId, FStrand, FMrnaAccession, FWildNucleotide, FMutantNucleotide, FPeptideId, FMutantAA,
      FReferenceAA, FZarnPrediction, FPolyPhen2Balanced, FSiftBalanced, FConsensus, FPolyPhen2Prediction,
      FSiftPrediction;
  int64_t FChromosomePosition = 0, FNucleotidePosition = 0, FAAPosition = 0;
  double FSubstitutionRate = 0, FPositionTimeSpan = 0, FZarnScore = 0, FZarnPValue = 0, FPolyPhen2Score = 0,
         FSiftScore = 0, FMutationTimeSpan = 0, FGranthamDistance = 0, FBlosum62 = 0;
};

// The tokens of Line typed into Fields; false when the line has fewer than 44 tokens.
bool StringsToFieldArray(std::string_view line, TFieldArray& fields);
// The record of a reply line, or null when the line does not convert.
std::unique_ptr<TMutationDiagnosis> DiagnosisFromLine(std::string_view line);

// ---- the prediction table's texts ----

// The header of table column 1..17.
const std::string& PredictionColumnHeader(int column);
// The text a table cell shows: numbers with Precision decimals (P-value "%.3e"), "NA" for a
// missing number.
std::string PredictionCellText(const TMutationDiagnosis& d, int column, int precision);
// A number of Precision decimals, "NA" when missing.
std::string FormatDiagnosisFloat(double value, int precision);
std::string FormatDiagnosisInt(int64_t value);
std::string FormatDiagnosisPValue(double value);

// ---- checking a whole reply ----

inline constexpr const char* kServerErrorPrefix =
    "Oops! The ORVA-MD server returned an error message instead of results: ";
inline constexpr const char* kCheckErrorPrefix = "Oops! ORVA-MD encountered an error: ";
// False for an empty reply, a first line that holds "ERROR" (that line is then rewritten to
// kServerErrorPrefix + the server's message) or one that starts with neither "chr" nor "NA". A
// failure while checking sets ErrorText to kCheckErrorPrefix + message.
bool IsValidResponse(std::vector<std::string>& reply, std::string& errorText);

}  // namespace orva
