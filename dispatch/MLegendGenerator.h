#pragma once
// The caption generator: fills an HTML template with the values of the run's objects and of named
// values, keeps the text of the branches of {if}/{elseif}/{else}/{endif} chains whose conditions
// hold, turns citation keys into numbered references listed after the caption, and appends the
// disclaimer. Templates, includes, citations and the template constants are private files
// ("Private\Templates\", "Private\Citations\", "Private\Ini\MTemplateConstants.ini").
//
// Values read from objects carry user text (file names, titles, taxon names) and are HTML-escaped
// where they replace their tag; named values are markup chosen by the callers and go in as given.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/options/ILegendGenerator.h"
#include "analysis/options/MPublishedProperties.h"
#include "dispatch/MStyleSheet.h"

namespace orva {

struct TTag {
  std::string ClassName = "TLegendGenerator";
  std::string PropertyName;
  std::string Value;
  std::string AssignedValue;
  std::string TagText;
  bool IsConditional = false;
  // 1-based positions in the template text: the "{"; for a value tag its "}", for a branch one
  // past its "}"; the closing endif's "{" and one past its "}".
  int StartPos = 0, EndPos = 0, EndifStart = 0, EndifEnd = 0;
  std::string Keyword;
  bool ConditionMet = false;
  std::string Operator;
  std::string Operand;
  TTag* Parent = nullptr;
  TTag* NextBranch = nullptr;
  bool IsFunction = false;
  std::string FunctionName;
  // The value came from an object's property (user text, escaped where it replaces the tag).
  bool FromObject = false;
};

class TLegendGenerator : public ILegendGenerator {
 public:
  using TPropertyReader = std::function<std::optional<TPublishedValue>(const std::string& Property)>;

  // LoadTemplate, ParseTags, LoadTemplateConstants and LoadStyle; false (the reason shown) when
  // one of them fails.
  bool LoadTemplateFromFile(const std::string& TemplateName) override;
  // Reads the properties that tags of ClassName name and evaluates their conditions.
  void AssignObjectData(const std::string& ClassName, const TPropertyReader& Read);
  template <class T>
  void AssignObjectData(const std::string& ClassName, const TPublishedProperties<T>& Properties, const T& Object) {
    AssignObjectData(ClassName, [&](const std::string& p) { return Properties.ReadValue(Object, p); });
  }
  void AssignObjectData(const TAnalysisInfo& Info) override;
  void AssignObjectData(const TDistPack& Pack) override;
  void AssignObjectData(const TTreePack& Pack) override;
  // Clears the met flags of ClassName's conditions and loads the template constants again.
  void ResetConditions(const std::string& ClassName);
  void AssignNamedValue(const std::string& Name, const std::string& Value) override;
  // The caption as HTML; false (Caption empty, the reason shown) when generation failed.
  bool GenerateLegend(std::string& Caption);
  // The caption as plain text lines, its first table cut out; raises what the conversion raises.
  void GenerateCaptionAsText(std::vector<std::string>& Lines);
  void GetCaptionText(std::vector<std::string>& Lines) override { GenerateCaptionAsText(Lines); }
  // Puts the style sheet's rules into {TLegendGenerator.Style}; call after a font-size change.
  bool LoadStyle();

  TStyleSheet& StyleSheet() { return FStyleSheet; }
  const std::vector<std::unique_ptr<TTag>>& Tags() const { return FTags; }
  const std::vector<std::string>& Citations() const { return FCitations; }
  const std::string& TemplateText() const { return FTemplate; }

 private:
  void LoadTemplate(const std::string& Name);
  void ParseTags();
  void LoadTemplateConstants();
  void ResolveConditionals();
  void ApplyFunction(TTag& Tag);
  std::string ExpandCitation(const std::string& Key);
  void DeleteTag(std::string& Text, int Begin, int End) const;

  std::string FTemplateFile;
  TStyleSheet FStyleSheet;
  std::vector<std::unique_ptr<TTag>> FTags;
  std::vector<std::string> FCitations;
  std::string FTemplate;
};

// The first <table>...</table> of Html cut out (letter case ignored); Html whole without one.
std::string CutFirstTable(const std::string& Html);

// Installs this generator as the one analyses and completion handlers use.
void InstallLegendGenerator();

}  // namespace orva
