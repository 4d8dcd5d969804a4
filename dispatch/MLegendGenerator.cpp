/*
 * Turns a caption template into an HTML or plain-text legend filled with a run's values. The
 * template is loaded with its includes expanded and scanned into tags that remember their
 * character positions in that text. Values from analysis objects and named constants are then
 * written into the matching tags, where they also raise the conditions of the branches. Generation
 * settles which branches hold, blanks out the others, substitutes the values and appends citations
 * and a disclaimer. Loading must come before assigning, since a value is kept only in tags that
 * already exist, and assigning before generating.
 */
#include "dispatch/MLegendGenerator.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MAnalysisInfoCaptions.h"
#include "analysis/options/MDistPackNames.h"
#include "core/EOrvaError.h"
#include "core/IHtmlToText.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"
#include "core/MVersionInfo.h"
#include "data/MSeqExportOptions.h"

namespace orva {

namespace {

constexpr const char* kLoadError = "Oh no! An error occurred while generating a caption: ";
constexpr const char* kParseError = "Oh no! An error has occurred while generating a caption: ";
constexpr int kMaxIncludeDepth = 16;

bool SameText(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal would otherwise read past the end of a shorter
  // b. The casts are needed because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Lower(std::string s) {
  // Works byte by byte, so the result is as long as the input and a position found in it also
  // holds in the original; CutFirstTable relies on this.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A name that would leave its folder is never looked up.
bool StaysInFolder(const std::string& name) {
  // Both separators are refused because the relative paths are written with backslashes, and ".."
  // is refused anywhere in the name, so "a..b" is turned down too.
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

// The path of a private file (extracted from the built-in copies when missing), or nothing.
std::optional<std::string> ExistingPrivateFile(const std::string& relative, std::string& path) {
  // A failed first attempt falls back to the plain path, and an exception from the second one goes
  // to the caller. path is filled even when nothing is returned, so callers can name the file they
  // missed.
  try {
    path = GetPrivateFile(relative, true);
  } catch (const EOrvaError&) {
    path = GetPrivateFile(relative, false);
  }
  std::error_code ec;
  // The error_code form does not throw, so a path that cannot be examined counts as missing.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

// A text file with line breaks as "\n".
std::string ReadTemplateFile(const std::string& path) {
  std::string text;
  if (!ReadTextFile(path, text)) throw EOrvaError("Unable to read \"" + path + "\".");
  std::string out;
  out.reserve(text.size() + 1);
  // A "\r\n" pair becomes one break and a lone "\r" becomes one as well. With the break added at
  // the end, "a\r\nb\rc" comes out as "a\nb\nc\n"; an empty file stays empty.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  // An empty search text would match at every position without moving on, and the loop would not
  // end.
  if (what.empty()) return;
  // The result is built in a separate string, so inserted text is not searched again and with may
  // itself contain what.
  std::string out;
  std::size_t from = 0, at;
  while ((at = text.find(what, from)) != std::string::npos) {
    out.append(text, from, at - from);
    out += with;
    from = at + what.size();
  }
  // A match always moves from past zero, so zero here means that nothing was found and text can
  // stay as it is.
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

bool IsInteger(const std::string& s, long long& v) {
  std::int64_t x = 0;
  // The Trim test turns down numbers with blanks around them, and v is left alone on failure, so a
  // caller can go on to try the text as a float.
  if (s.empty() || !TryStrToInt64(s, x) || Trim(s) != s) return false;
  v = x;
  return true;
}

bool IsFloat(const std::string& s, double& v) { return !s.empty() && Trim(s) == s && TryStrToFloat(s, v); }

// ---- tokens ----

enum TTokenKind { tkWord, tkNumber, tkQuoted, tkChar, tkEnd };

struct TToken {
  TTokenKind Kind = tkEnd;
  std::string Text;
  int Pos = 0;   // 1-based position of its first character (the quote for quoted text)
  int End = 0;   // 1-based position of its last character
  int Line = 1;
  int Column = 1;
};

// Splits a template into words, numbers, quoted text and single characters, counting lines and
// columns for the error messages. It keeps a reference to the text, which must outlive it and stay
// unchanged, because the token positions are used later to cut that same text.
class TTokenizer {
 public:
  explicit TTokenizer(const std::string& text) : FText(text) {}

  TToken Next() {
    while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= ' ') Advance();
    TToken t;
    t.Pos = static_cast<int>(FPos) + 1;
    t.Line = FLine;
    t.Column = static_cast<int>(FPos - FLineStart) + 1;
    // At the end of the text the token keeps its default kind tkEnd and an empty Text, so a tag
    // that breaks off there yields empty names rather than reading on.
    if (FPos >= FText.size()) return t;
    const char c = FText[FPos];
    const auto isWordStart = [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) || ch == '_'; };
    const auto isWordChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    const auto isDigit = [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; };
    if (isWordStart(c)) {
      t.Kind = tkWord;
      while (FPos < FText.size() && isWordChar(FText[FPos])) Advance();
      t.Text = FText.substr(static_cast<std::size_t>(t.Pos - 1), FPos - static_cast<std::size_t>(t.Pos - 1));
    } else if (isDigit(c) || (c == '-' && FPos + 1 < FText.size() && isDigit(FText[FPos + 1]))) {
      // A minus starts a number only when a digit follows it, and a dot belongs to it only when a
      // digit comes after. So "1.5" is one token, while "1.x" gives the number 1, a dot and a
      // word.
      t.Kind = tkNumber;
      Advance();
      while (FPos < FText.size() && isDigit(FText[FPos])) Advance();
      if (FPos + 1 < FText.size() && FText[FPos] == '.' && isDigit(FText[FPos + 1])) {
        Advance();
        while (FPos < FText.size() && isDigit(FText[FPos])) Advance();
      }
      if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
        // k looks ahead without consuming anything, so the exponent is taken only when it is
        // complete: "3e+4" is one number, but "3em" gives 3 and then the word "em".
        std::size_t k = FPos + 1;
        if (k < FText.size() && (FText[k] == '+' || FText[k] == '-')) ++k;
        if (k < FText.size() && isDigit(FText[k])) {
          while (FPos < k) Advance();
          while (FPos < FText.size() && isDigit(FText[FPos])) Advance();
        }
      }
      t.Text = FText.substr(static_cast<std::size_t>(t.Pos - 1), FPos - static_cast<std::size_t>(t.Pos - 1));
    } else if (c == '\'') {
      t.Kind = tkQuoted;
      Advance();
      // The text is kept without its quotes, which lets an operand contain blanks. A quote that is
      // never closed runs to the end of the template.
      const std::size_t from = FPos;
      while (FPos < FText.size() && FText[FPos] != '\'') Advance();
      t.Text = FText.substr(from, FPos - from);
      if (FPos < FText.size()) Advance();
    } else {
      t.Kind = tkChar;
      t.Text = std::string(1, c);
      Advance();
    }
    // FPos is the 0-based index after the token, which is the same number as the 1-based position
    // of its last character.
    t.End = static_cast<int>(FPos);
    return t;
  }

 private:
  // The scanner moves only through here, one character at a time, so that no line break is passed
  // without being counted.
  void Advance() {
    if (FText[FPos] == '\n') {
      ++FLine;
      FLineStart = FPos + 1;
    }
    ++FPos;
  }

  const std::string& FText;
  std::size_t FPos = 0;
  int FLine = 1;
  std::size_t FLineStart = 0;
};

std::string Where(const TToken& t) {
  return std::to_string(t.Line) + " position " + std::to_string(t.Column);
}

// The kind is tested as well, so a quoted dot or brace does not pass for punctuation.
bool IsChar(const TToken& t, char c) { return t.Kind == tkChar && t.Text.size() == 1 && t.Text[0] == c; }

}  // namespace

// ---- loading ----

bool TLegendGenerator::LoadTemplateFromFile(const std::string& TemplateName) {
  // The order of the steps is fixed: tags are parsed from the loaded text, and the constants and
  // the style are stored in those tags. The first step that fails shows its message and ends the
  // load with false.
  try {
    LoadTemplate(TemplateName);
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(kLoadError + std::string(e.what())));
    return false;
  }
  try {
    ParseTags();
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(kParseError + std::string(e.what())));
    return false;
  }
  try {
    LoadTemplateConstants();
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(kLoadError + std::string(e.what())));
    return false;
  }
  return LoadStyle();
}

void TLegendGenerator::LoadTemplate(const std::string& Name) {
  const std::string relative = "Private\\Templates\\" + Name;
  std::string path = relative;
  if (!StaysInFolder(Name) || !ExistingPrivateFile(relative, path)) throw EOrvaError("Missing citation template: " + path);
  // Stored before the includes are expanded, so the file is known even when an include fails.
  FTemplateFile = path;
  // Each directive is replaced by its file with that file's own directives resolved, so a
  // template that includes itself stops at a fixed depth.
  struct TExpander {
    std::vector<std::string> Chain;
    std::string Expand(std::string text) {
      static const std::string kWord = "IncludeExternalFile";
      std::size_t at;
      while ((at = text.find(kWord)) != std::string::npos) {
        // The character before the word is taken to be the opening brace, and the directive runs
        // to the next closing one, or to the end of the text when there is none.
        const std::size_t open = at == 0 ? 0 : at - 1;
        const std::size_t close = text.find('}', at);
        const std::string directive = text.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
        const std::size_t eq = directive.find('=');
        // The name is what follows the first "=", without brace and outer blanks. A directive
        // without "=" leaves it empty, which is refused below as a missing template.
        std::string name = eq == std::string::npos ? "" : directive.substr(eq + 1);
        if (!name.empty() && name.back() == '}') name.pop_back();
        name = Trim(name);
        const std::string relative = "Private\\Templates\\" + name;
        std::string path = relative;
        if (name.empty() || !StaysInFolder(name) || !ExistingPrivateFile(relative, path))
          throw EOrvaError("Missing citation template: " + path);
        // Chain starts with the template itself, so its size at an include in that template is 1.
        // The sixteenth nested include still passes with a size of 16, and the seventeenth is
        // refused.
        if (static_cast<int>(Chain.size()) > kMaxIncludeDepth) {
          std::string chain;
          for (const std::string& c : Chain) chain += c + " -> ";
          throw EOrvaError("more than " + std::to_string(kMaxIncludeDepth) + " nested includes: " + chain + name);
        }
        // The name is removed again after its file is expanded, so Chain holds the current nesting
        // only and the same file may be included several times side by side.
        Chain.push_back(name);
        // The included text comes back with its own directives already resolved, so each pass
        // removes at least one directive and the loop ends. Identical directives are all replaced
        // in one go.
        const std::string included = Expand(ReadTemplateFile(path));
        Chain.pop_back();
        ReplaceAll(text, directive, included);
      }
      return text;
    }
  } expander;
  expander.Chain.push_back(Name);
  FTemplate = expander.Expand(ReadTemplateFile(path));
}

void TLegendGenerator::ParseTags() {
  FTags.clear();
  // A stack of the branches not yet closed, the innermost last. The tags are owned through
  // unique_ptr, so these pointers stay valid while FTags grows.
  std::vector<TTag*> open;
  TTokenizer tokens(FTemplate);
  for (TToken t = tokens.Next(); t.Kind != tkEnd; t = tokens.Next()) {
    if (!IsChar(t, '{')) continue;
    const int start = t.Pos;
    TToken k = tokens.Next();
    if (k.Kind != tkWord) continue;  // not a tag
    if (k.Text == "endif") {
      const TToken close = tokens.Next();
      if (open.empty()) throw EOrvaError("Unexpected endif!");
      // One endif closes a whole chain. After if, elseif and else the stack holds three entries,
      // and all three are popped and given the same endif position, stopping at the "if".
      // Enclosing branches stay open.
      while (true) {
        if (open.empty()) throw EOrvaError("Unexpected endif!");
        TTag* branch = open.back();
        open.pop_back();
        branch->EndifStart = start;
        // One past the closing brace, as with EndPos of a conditional tag, so blanking also takes
        // the next character: the line break when the tag ends its line.
        branch->EndifEnd = close.End + 1;
        if (branch->Keyword == "if") break;
      }
      continue;
    }
    auto tag = std::make_unique<TTag>();
    tag->StartPos = start;
    if (k.Text == "if" || k.Text == "elseif") {
      tag->IsConditional = true;
      tag->Keyword = k.Text;
      if (k.Text == "elseif" && open.empty()) throw EOrvaError("Expected \"if\" but found \"" + k.Text + "\"");
      tag->ClassName = tokens.Next().Text;
      const TToken dot = tokens.Next();
      if (!IsChar(dot, '.')) throw EOrvaError("Expecting \".\" on line " + Where(dot));
      tag->PropertyName = tokens.Next().Text;
      const TToken op = tokens.Next();
      if (!(IsChar(op, '=') || IsChar(op, '!') || IsChar(op, '<') || IsChar(op, '>')))
        throw EOrvaError("Expecting valid operator on line " + Where(op));
      tag->Operator = op.Text;
      // The operand is a single token, so a value with blanks has to be quoted in the template.
      tag->Operand = tokens.Next().Text;
      const TToken close = tokens.Next();
      tag->EndPos = close.End + 1;
      tag->TagText = "{" + tag->Keyword + " " + tag->ClassName + "." + tag->PropertyName + " " + tag->Operator + " " +
                     tag->Operand + "}";
      // An elseif is linked to the branch before it, while a nested "if" gets the enclosing branch
      // as its Parent. Only the first tag of a chain carries the Parent, and ResolveConditionals
      // passes its effect down the links.
      if (k.Text == "elseif") open.back()->NextBranch = tag.get();
      else if (!open.empty()) tag->Parent = open.back();
      open.push_back(tag.get());
    } else if (k.Text == "else") {
      tag->IsConditional = true;
      tag->Keyword = "else";
      // An else starts out as met and is lowered later if an earlier branch of its chain holds.
      tag->ConditionMet = true;
      const TToken close = tokens.Next();
      tag->EndPos = close.End + 1;
      tag->TagText = "{else}";
      if (!open.empty()) open.back()->NextBranch = tag.get();
      open.push_back(tag.get());
    } else {
      tag->ClassName = k.Text;
      tokens.Next();  // the "."
      tag->PropertyName = tokens.Next().Text;
      TToken close = tokens.Next();
      if (IsChar(close, ':')) {
        tag->IsFunction = true;
        tag->FunctionName = tokens.Next().Text;
        close = tokens.Next();
      }
      tag->EndPos = close.Pos;
      // Put together without blanks, and generation searches the template for exactly this text,
      // so a plain tag must be written without blanks inside its braces to be replaced.
      tag->TagText = "{" + tag->ClassName + "." + tag->PropertyName +
                     (tag->IsFunction ? ":" + tag->FunctionName : std::string()) + "}";
      if (!open.empty()) tag->Parent = open.back();
    }
    FTags.push_back(std::move(tag));
  }
}

void TLegendGenerator::LoadTemplateConstants() {
  std::string path;
  if (!ExistingPrivateFile("Private\\Ini\\MTemplateConstants.ini", path)) throw EOrvaError("missing caption template file");
  std::string text;
  if (!ReadTextFile(path, text)) throw EOrvaError("missing caption template file");
  for (const std::string& line : SplitLines(text)) {
    // Only the first "=" separates name and value, so a value may contain more of them. Lines
    // without one, such as section headings, are skipped.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    AssignNamedValue(line.substr(0, eq), line.substr(eq + 1));
  }
  // Assigned after the file has been read, so it replaces an entry of the same name there.
  AssignNamedValue("InDevelopment",
                   "<h2>This template is still under development and the results can not be considered to be accurate.  "
                   "This template will be corrected by the next release.</h2>");
}

bool TLegendGenerator::LoadStyle() {
  try {
    std::string style;
    for (const std::string& rule : FStyleSheet.GetStyleLines()) style += rule + "\n";
    // The style is an ordinary named value, so it too reaches only tags that have been parsed
    // already.
    AssignNamedValue("Style", style);
    return true;
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(kLoadError + std::string(e.what())));
    return false;
  }
}

// ---- values ----

void TLegendGenerator::AssignObjectData(const std::string& ClassName, const TPropertyReader& Read) {
  try {
    for (const auto& tag : FTags) {
      if (tag->ClassName != ClassName) continue;
      // An empty answer means the object does not publish this property, and the tag keeps what it
      // had.
      const std::optional<TPublishedValue> value = Read(tag->PropertyName);
      if (!value) continue;
      // AssignedValue keeps the value as it was given, while Value may be changed by a function;
      // ApplyFunction compares the two. FromObject makes generation escape the value for HTML.
      tag->Value = tag->AssignedValue = value->Text;
      tag->FromObject = true;
      if (!tag->IsConditional) continue;
      const std::string& v = value->Text;
      const std::string& operand = tag->Operand;
      bool holds = false;
      if (tag->Operator == "=") {
        holds = SameText(v, operand);
      } else if (tag->Operator == "!") {
        holds = !SameText(v, operand);
      } else if (tag->Operator == ">" || tag->Operator == "<") {
        const int sign = tag->Operator == ">" ? 1 : -1;
        long long li = 0, ri = 0;
        double lf = 0, rf = 0;
        // Integers are tried first, then floats, then the order of an enumeration. As numbers "10"
        // is greater than "9", which a comparison of the texts would get wrong. An operand the
        // enumeration does not know has a negative ordinal and does not hold.
        if (IsInteger(v, li) && IsInteger(operand, ri)) {
          holds = sign > 0 ? li > ri : li < ri;
        } else if (IsFloat(v, lf) && IsFloat(operand, rf)) {
          holds = sign > 0 ? lf > rf : lf < rf;
        } else if (value->IsEnumeration()) {
          const int other = value->OrdinalOf(operand);
          holds = other >= 0 && (sign > 0 ? value->Ordinal > other : value->Ordinal < other);
        }
      } else {
        ShowWarningMessage("WARNING: Unsupported conditional operator: " + tag->Operator);
      }
      // A condition is only raised here, never lowered. Before the same class is assigned again,
      // ResetConditions has to clear what the earlier object met.
      if (holds) tag->ConditionMet = true;
    }
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(e.what()));
  }
}

void TLegendGenerator::AssignObjectData(const TAnalysisInfo& Info) {
  AssignObjectData("TAnalysisInfo", AnalysisInfoProperties(), Info);
}

void TLegendGenerator::AssignObjectData(const TDistPack& Pack) { AssignObjectData("TDistPack", DistPackProperties(), Pack); }

void TLegendGenerator::AssignObjectData(const TTreePack& Pack) { AssignObjectData("TTreePack", TreePackProperties(), Pack); }

void TLegendGenerator::ResetConditions(const std::string& ClassName) {
  for (const auto& tag : FTags)
    if (tag->IsConditional && tag->ClassName == ClassName) tag->ConditionMet = false;
  try {
    // The constants are assigned again because clearing the conditions of "TLegendGenerator" also
    // clears those that the constants had met.
    LoadTemplateConstants();
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(kLoadError + std::string(e.what())));
  }
}

void TLegendGenerator::AssignNamedValue(const std::string& Name, const std::string& Value) {
  for (const auto& tag : FTags) {
    if (tag->ClassName != "TLegendGenerator" || tag->PropertyName != Name) continue;
    tag->Value = tag->AssignedValue = Value;
    // Named values go into the caption unescaped, so the HTML in constants and in the style keeps
    // its effect.
    tag->FromObject = false;
    if (!tag->IsConditional) continue;
    if (tag->Operand == Value)
      tag->ConditionMet = true;
    else if (SameText(Name, "DisplayingDivTimes") || SameText(Name, "DisplayingErrorBars"))
      tag->ConditionMet = !SameText(Value, "False");
  }
}

// ---- generation ----

void TLegendGenerator::ResolveConditionals() {
  // Raised again on each call, because an earlier generation may have lowered them.
  for (const auto& tag : FTags)
    if (tag->IsConditional && tag->Keyword == "else") tag->ConditionMet = true;
  for (const auto& tag : FTags) {
    if (!tag->IsConditional || tag->Keyword != "if") continue;
    // Tags stand in template order, so the enclosing branch has been settled before this one is
    // reached. If it does not hold, the whole nested chain is switched off.
    if (tag->Parent && !tag->Parent->ConditionMet) {
      for (TTag* b = tag.get(); b; b = b->NextBranch) b->ConditionMet = false;
      continue;
    }
    // The first branch that holds wins. With a false "if", a true "elseif" and an else, the else
    // is lowered and only the middle branch is kept.
    bool found = false;
    for (TTag* b = tag.get(); b; b = b->NextBranch) {
      if (found) b->ConditionMet = false;
      else if (b->ConditionMet) found = true;
    }
  }
}

void TLegendGenerator::DeleteTag(std::string& Text, int Begin, int End) const {
  if (Begin == 0 && End == 0) return;
  if (Begin < 1 || End < 1)
    throw EOrvaError("Invalid Position in _DeleteTag: begin = " + std::to_string(Begin) + " , end = " +
                     std::to_string(End));
  // EndPos and EndifEnd may lie one past the last character, so the end is limited to the text.
  const int last = std::min(End, static_cast<int>(Text.size()));
  // Overwriting instead of erasing keeps the length, so the positions stored in the other tags
  // stay right. GenerateLegend removes the marks once the positions are no longer needed.
  for (int i = Begin; i <= last; ++i) Text[static_cast<std::size_t>(i - 1)] = '^';
}

std::string TLegendGenerator::ExpandCitation(const std::string& Key) {
  const std::string relative = "Private\\Citations\\" + Key + ".htm";
  std::string path = relative;
  if (!StaysInFolder(Key) || !ExistingPrivateFile(relative, path)) {
    if (Key.empty())
      throw EOrvaError(
          "Your ORVA installation is missing files required to properly generate citations for captions.  Please "
          "report this bug to the ORVA authors.");
    throw EOrvaError("Your computer appears to be missing files required to properly generate citations for captions. "
                     " Missing file is " + path + ". Please report this bug to the ORVA authors.");
  }
  std::string text;
  if (!ReadTextFile(path, text)) throw EOrvaError("Unable to read \"" + path + "\".");
  std::size_t start = text.find("<P class=\"reference\" >");
  if (start == std::string::npos) start = text.find("<P>");
  if (start == std::string::npos) throw EOrvaError("The citation file " + path + " holds no reference.");
  std::size_t end = text.find("</P>", start);
  if (end == std::string::npos) end = text.size();
  const std::string piece = text.substr(start, end - start);
  // Drops the opening tag, whichever of the two forms was found, so the line below can put the
  // same one in front of each reference.
  const std::string body = piece.substr(piece.find('>') + 1);
  // The number goes in front without a stray end tag, so the caption stays valid HTML.
  const std::string line = "<P class=\"reference\" >$refNumber. " + body + "</P>";
  // A reference used before gets its old number. The keys A, B and A give 1, 2 and 1, numbered in
  // the order of first use.
  const auto found = std::find(FCitations.begin(), FCitations.end(), line);
  if (found != FCitations.end()) return std::to_string(found - FCitations.begin() + 1);
  FCitations.push_back(line);
  return std::to_string(FCitations.size());
}

void TLegendGenerator::ApplyFunction(TTag& Tag) {
  const bool inMetBranch = !Tag.Parent || Tag.Parent->ConditionMet;
  if (Tag.FunctionName == "ExpandCitation") {
    // Goes back to the key, since after an earlier generation Value holds the citation number.
    if (Tag.Value != Tag.AssignedValue) Tag.Value = Tag.AssignedValue;
    // A citation in a branch that is not shown gets no number and does not appear in the list of
    // references.
    if (!inMetBranch) return;
    try {
      Tag.Value = ExpandCitation(Tag.Value);
    } catch (const std::exception&) {
      ShowWarningMessage("Warning: Unable to load citation for " + Tag.PropertyName + " : " + Tag.Value);
    }
  } else if (Tag.FunctionName == "HumanizeArrayIndex") {
    long long index = 0;
    // The index is raised only while Value is still the assigned one. "0" becomes "1", and a
    // second generation finds "1" different from "0" and leaves it alone.
    if (inMetBranch && Tag.Value == Tag.AssignedValue && IsInteger(Tag.Value, index)) Tag.Value = std::to_string(index + 1);
  } else if (Tag.FunctionName == "ExtractCaptionInfo") {
    const std::size_t at = Tag.Value.find(GetShortProgramName() + ":");
    if (at != std::string::npos) Tag.Value = Tag.Value.size() > at + 4 ? Tag.Value.substr(at + 4, 255) : std::string();
  } else {
    ShowWarningMessage("Warning: Caption Expert could not call the function \"" + Tag.FunctionName +
                       "\" on NameSpace:" + Tag.ClassName + " , Original Value: " + Tag.AssignedValue);
  }
}

bool TLegendGenerator::GenerateLegend(std::string& Caption) {
  Caption.clear();
  try {
    try {
      ResolveConditionals();
    } catch (const std::exception& e) {
      ShowErrorMessage(EOrvaError(kLoadError + std::string(e.what())));
      return false;
    }
    // Works on a copy, so FTemplate and the positions in its tags can serve another generation.
    std::string text = FTemplate;
    for (const auto& tag : FTags) {
      if (!tag->IsConditional) continue;
      // A branch that holds loses only its own tag. One that does not is blanked up to the next
      // branch or, when it is the last, up to the endif. This pass must finish before the next
      // one, which changes the length of the text.
      if (tag->ConditionMet)
        DeleteTag(text, tag->StartPos, tag->EndPos);
      else if (tag->NextBranch)
        DeleteTag(text, tag->StartPos, tag->NextBranch->StartPos - 1);
      else
        DeleteTag(text, tag->StartPos, tag->EndifStart);
      // The branches of a chain share one endif, so it is blanked once, through the "if".
      if (tag->Keyword == "if") DeleteTag(text, tag->EndifStart, tag->EndifEnd);
    }
    for (const auto& tag : FTags) {
      if (tag->IsConditional) continue;
      if (tag->IsFunction) ApplyFunction(*tag);
      if (!tag->Parent || (tag->Parent->ConditionMet && text.find(tag->TagText) != std::string::npos))
        ReplaceAll(text, tag->TagText, tag->FromObject ? EscapeXmlChars(tag->Value) : tag->Value);
    }
    // Every caret and tab goes, including those in template text and values, so neither can appear
    // in this part of a caption.
    std::erase_if(text, [](char c) { return c == '^' || c == '\t'; });
    for (std::size_t i = 0; i < FCitations.size(); ++i) {
      // The number is put into a copy. The stored line keeps "$refNumber", which ExpandCitation
      // needs to recognise the same reference again.
      std::string citation = FCitations[i];
      ReplaceAll(citation, "$refNumber", std::to_string(i + 1));
      text += citation;
    }
    std::string path;
    // The disclaimer is required: without its file no caption is returned.
    if (!ExistingPrivateFile("Private\\Templates\\disclaimer.snippet", path))
      throw EOrvaError("The caption disclaimer \"Private\\Templates\\disclaimer.snippet\" is missing.");
    std::string disclaimer;
    if (!ReadTextFile(path, disclaimer)) throw EOrvaError("Unable to read \"" + path + "\".");
    text += disclaimer;
    Caption = std::move(text);
    return true;
  } catch (const std::bad_alloc&) {
    ShowErrorMessage(EOrvaError("Ran out of memory!"));
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError("Oh no! An error has occurred: " + std::string(e.what())));
  }
  // A failed generation leaves Caption empty, not half filled.
  Caption.clear();
  return false;
}

std::string CutFirstTable(const std::string& Html) {
  const std::string lower = Lower(Html);
  const std::size_t start = lower.find("<table");
  if (start == std::string::npos) return Html;
  const std::size_t close = lower.find("</table>", start);
  // 8 is the length of the closing tag. When it is missing, everything from the start of the table
  // is dropped; without a table the text is returned unchanged.
  const std::size_t end = close == std::string::npos ? Html.size() : close + 8;
  return Html.substr(0, start) + Html.substr(end);
}

void TLegendGenerator::GenerateCaptionAsText(std::vector<std::string>& Lines) {
  std::string caption;
  if (!GenerateLegend(caption)) {
    Lines.clear();
    return;
  }
  const std::string text = HtmlToText(CutFirstTable(caption));
  Lines.clear();
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A piece that ends at a break is kept even when empty, but an empty rest after the last break
    // is not. "a\n\nb\n" gives "a", "" and "b", and an empty text gives no lines.
    if (end < text.size() || !line.empty()) Lines.push_back(std::move(line));
    from = end + 1;
  }
}

void InstallLegendGenerator() {
  // The factory makes a new generator on each call, so tags, conditions and citation numbers are
  // not shared between callers.
  SetLegendGeneratorFactory([] { return std::make_unique<TLegendGenerator>(); });
}

}  // namespace orva
