#pragma once
// The CSS that caption templates embed, with the four font sizes the caption windows enlarge or
// shrink one step at a time (the body size stays within 6..28).

#include <memory>
#include <string>
#include <vector>

namespace orva {

class TStyle {
 public:
  enum TSelectorKind { skElement = 0, skClass = 1, skId = 2 };
  TStyle(std::string Name, TSelectorKind Kind) : FName(std::move(Name)), FKind(Kind) {}
  // Appends Declaration, with a ';' when it does not end in one.
  void AddDeclaration(const std::string& Declaration);
  // "td {padding: 5px;text-align: center;}", with '.' before a class and '#' before an id.
  std::string GetRuleText() const;

 private:
  std::string FName;
  TSelectorKind FKind;
  std::vector<std::string> FDeclarations;
};

class TStyleSheet {
 public:
  TStyleSheet() { BuildStyles(); }
  void BuildStyles();
  // One rule per style, in order.
  std::vector<std::string> GetStyleLines() const;
  void IncreaseFontSize();
  void DecreaseFontSize();

  int BodyFontSize() const { return FBodySize; }
  int ReferenceFontSize() const { return FReferenceSize; }
  int FigureTitleFontSize() const { return FTitleSize; }
  int NoteFontSize() const { return FNoteSize; }

 private:
  void Step(int delta);

  int FBodySize = 12;
  int FReferenceSize = 12;
  int FTitleSize = 16;
  int FNoteSize = 14;
  std::string FFontFamily = "Arial, Helvetica, sans-serif";
  std::vector<std::unique_ptr<TStyle>> FStyles;
};

}  // namespace orva
