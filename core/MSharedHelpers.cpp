#include "core/MSharedHelpers.h"

// GCC 12 warns falsely inside <regex> when optimising with sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <typeinfo>

#include "core/EOrvaError.h"
#include "core/IMainWindowHost.h"
#include "core/IUserDialogs.h"
#include "core/MNumberFormat.h"
#include "core/MErrorMessages.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"
#include "core/MVersionInfo.h"

namespace orva {
namespace {

std::string ClassNameOf(const std::exception& e) {
  if (const auto* oe = dynamic_cast<const EOrvaError*>(&e)) return oe->ClassName();
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

// "%s", "%-Ns" and "%Ns" take the next text (padded to N characters, left- or right-aligned), "%%"
// is a percent sign; everything else stays as written. Options files use "%-Ns = %-Ns".
std::string FillFormat(const std::string& fmt, const std::vector<std::string>& args) {
  std::string r;
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == '%') {
      r += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    const bool left = fmt[i] == '%' && j < fmt.size() && fmt[j] == '-';
    if (left) ++j;
    size_t width = 0;
    while (fmt[i] == '%' && j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && width < 100000)
      width = width * 10 + static_cast<size_t>(fmt[j++] - '0');
    if (fmt[i] != '%' || j >= fmt.size() || fmt[j] != 's') {
      r += fmt[i];
      continue;
    }
    const std::string a = next < args.size() ? args[next++] : std::string();
    const size_t w = TextWidth(a);
    const std::string pad(width > w ? width - w : 0, ' ');
    r += left ? a + pad : pad + a;
    i = j;
  }
  return r;
}

}  // namespace

std::vector<std::string> GetExceptionStackTrace(const std::exception* e) {
  std::string text = "Program exception! \r\nStacktrace:\r\n\r\n";
  if (e) text += "Exception class: " + ClassNameOf(*e) + "\r\nMessage: " + e->what() + "\r\n";
  void* frames[64];
  const int n = backtrace(frames, 64);
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, n), std::free);
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += "\r\n";
    text += symbols ? symbols.get()[i] : "?";
  }
  return SplitLines(text);
}

std::string FormatWindowCaption(const std::string& title) { return GetShortProgramName() + ": " + Trim(title); }

std::string GetDataFileFilter() { return "ORVA file (*.orv)|*.orv; *.qdsx"; }
std::string GetSessionFileFilter() { return "ORVA Session file (*.qdsx)|*.qdsx; *.orv"; }
std::string GetFastaFileFilter() { return "Fasta file (*.fas, *.fasta)|*.fasta; *.fas"; }
std::string GetAllFilesFilter() { return "All files (*.*)|*.*"; }

std::string AttachTaxonAtNewickRoot(const std::string& taxonName, const std::string& newickTree) {
  const std::string t = Trim(newickTree);
  const size_t semi = t.find(';');
  if (semi == std::string::npos) {
    // Attaching to a missing tree would make a tree of one empty taxon; give nothing instead.
    ShowWarningMessage("Invalid Newick tree; no semi-colon found.");
    return "";
  }
  return "(" + t.substr(0, semi) + "," + taxonName + ");";
}

bool IsValidNewickFile(const std::string& arg) {
  std::string text;
  std::error_code ec;
  if (!arg.empty() && std::filesystem::is_regular_file(arg, ec)) {
    std::string whole;
    ReadTextFile(arg, whole);
    for (char c : whole)
      if (c != '\n' && c != '\r') text += c;
  } else {
    text = arg;
  }
  return IsValidNewickText(text);
}

bool IsValidNewickText(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') clean += c;
  if (clean.find(';') == std::string::npos) {
    const bool goOn = AskYesNo(
        "While reading in your newick tree file we noticed it did not terminate with a semicolon as the newick "
        "standard requires.\r\nThis could indicate a corrupted file, would you like to continue?",
        "Semicolon Missing", mtWarning, false);
    if (!goOn) return false;
    clean += ';';
  }
  return IsNewickStringBalanced(clean);
}

bool IsNewickStringBalanced(const std::string& t) {
  if (t.empty()) return true;
  const size_t end = t.size() - 1;  // the last character is not scanned
  int open = 0, close = 0, commas = 0;
  for (size_t i = 0; i < end; ++i) {
    const char c = t[i];
    if (c == '[') {
      while (i < end && t[i] != ']') ++i;
    } else if (c == '\'') {
      for (++i; i < end; ++i) {
        if (t[i] != '\'') continue;
        if (i + 1 < end && t[i + 1] == '\'') {
          ++i;  // '' stands for a quote inside the label
          continue;
        }
        break;
      }
    } else if (c == '(') {
      ++open;
    } else if (c == ')') {
      if (commas == 0) return false;
      ++close;
    } else if (c == ',') {
      ++commas;
    } else if (c == ';') {
      if (open == 0 || open != close) return false;
      open = close = 0;
    }
  }
  return open == close;
}

std::vector<std::string> RegexReplaceInNames(const std::vector<std::string>& lines, const std::string& pattern,
                                             const std::string& replacement) {
  std::regex re;
  try {
    re = std::regex(pattern);
  } catch (const std::regex_error& e) {
    throw EOrvaError("Invalid regular expression \"" + pattern + "\": " + e.what());
  }
  // Every match gives way to the replacement as it stands ("$1" is not a group reference).
  auto replace = [&](const std::string& s) {
    std::string r;
    auto last = s.cbegin();
    for (std::sregex_iterator it(s.cbegin(), s.cend(), re), end; it != end; ++it) {
      r.append(last, (*it)[0].first);
      r += replacement;
      last = (*it)[0].second;
    }
    r.append(last, s.cend());
    return r;
  };
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    const std::string name = eq == std::string::npos ? std::string() : replace(line.substr(0, eq));
    if (name.empty()) out.push_back(replace(line));
    else out.push_back(name + "=" + replace(line.substr(eq + 1)));
  }
  return out;
}

void AddOptionsFileHeader(std::vector<std::string>& lines, const std::string& fmt) {
  lines.insert(lines.begin(),
               {"; Please do not edit this file! If this file is modified, results are unpredictable.",
                "; Instead of modifying this file, simply create a new ORVA Analysis Options file by using ORVA.",
                "[ ORVAinfo ]", FillFormat(fmt, {"ver", GetBuildString() + " Linux"})});
}

int32_t RectWidth(const TRect& r) { return std::abs(r.Right - r.Left); }
int32_t RectHeight(const TRect& r) { return std::abs(r.Bottom - r.Top); }

std::string GetActiveDataFileName() { return MainWindowHost().DataFileName(); }
void SetActiveDataFileName(const std::string& fileName) { MainWindowHost().SetDataFileName(fileName); }
std::string GetActiveDataTitle() { return MainWindowHost().DataTitle(); }

}  // namespace orva
