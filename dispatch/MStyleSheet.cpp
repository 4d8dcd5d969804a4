/*
 * Turns the font family and four font sizes into a list of CSS rules. BuildStyles writes the sizes
 * into the declarations as text, so a changed size shows only after a rebuild; Step does both, and
 * GetStyleLines reads the finished list.
 */
#include "dispatch/MStyleSheet.h"

namespace orva {

void TStyle::AddDeclaration(const std::string& Declaration) {
  FDeclarations.push_back(!Declaration.empty() && Declaration.back() == ';' ? Declaration : Declaration + ";");
}

std::string TStyle::GetRuleText() const {
  std::string rule = FKind == skClass ? "." : FKind == skId ? "#" : "";
  rule += FName + " {";
  for (const std::string& d : FDeclarations) rule += d;
  return rule + "}";
}

void TStyleSheet::BuildStyles() {
  // Clearing first makes a rebuild replace the rules instead of adding a second set.
  FStyles.clear();
  const auto add = [this](const char* name, TStyle::TSelectorKind kind, std::initializer_list<std::string> decls) {
    auto s = std::make_unique<TStyle>(name, kind);
    for (const std::string& d : decls) s->AddDeclaration(d);
    FStyles.push_back(std::move(s));
  };
  // Brings its own semicolon, so 12 gives "12px;".
  const auto px = [](int size) { return std::to_string(size) + "px;"; };
  add("body", TStyle::skElement,
      {"font-family: " + FFontFamily + ";", "font-size: " + px(FBodySize), "background-color: #ffffff;",
       "margin-left: 10px;", "margin-right: 10px;"});
  add("th", TStyle::skElement, {"border-top: 2px solid black;", "border-bottom: 1px solid black;"});
  add("td", TStyle::skElement, {"padding: 5px;", "text-align: center;"});
  add("table", TStyle::skElement, {"border-collapse: collapse;", "width: 480px;", "font-family: " + FFontFamily + ";"});
  add("content", TStyle::skId, {"text-align: justify;"});
  add("reference", TStyle::skClass,
      {"font-size: " + px(FReferenceSize), "margin: 2px 0px 2px 0px;", "text-indent: -1em;", "padding-left: 1em;"});
  add("rowHeader", TStyle::skClass, {"font-weight: bold;"});
  // The name is written out as it stands, so it can carry a descendant selector: ".lastRow td".
  add("lastRow td", TStyle::skClass, {"border-bottom: 2px solid black;"});
  add("figureTitle", TStyle::skClass,
      {"font-weight: bold;", "font-family: " + FFontFamily + ";", "font-size: " + px(FTitleSize), "padding: 2px;",
       "text-align: left;"});
  add("note", TStyle::skClass, {"font-size: " + px(FNoteSize), "padding: 2px;", "text-align: justify;"});
  add("highlighted", TStyle::skClass, {"font-weight:bold;"});
  add("preventwrap td", TStyle::skClass, {"white-space:nowrap;"});
}

std::vector<std::string> TStyleSheet::GetStyleLines() const {
  std::vector<std::string> lines;
  for (const auto& s : FStyles) lines.push_back(s->GetRuleText());
  return lines;
}

// All four sizes move together, which keeps their differences.
void TStyleSheet::Step(int delta) {
  FBodySize += delta;
  FReferenceSize += delta;
  FTitleSize += delta;
  FNoteSize += delta;
  BuildStyles();
}

void TStyleSheet::IncreaseFontSize() {
  // Only the body size is tested; the others follow it. At the upper end, body 28, the title is 32
  // and the note 30; at body 6 they are 10 and 8.
  if (FBodySize < 28) Step(1);
}

void TStyleSheet::DecreaseFontSize() {
  if (FBodySize > 6) Step(-1);
}

}  // namespace orva
