#pragma once
// The caption generator of a result as the analyses and their completion handlers see it: a
// template filled from the run's objects and named values. The result viewers implement it and
// install its factory at start; without one nothing makes captions.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orva {

class TAnalysisInfo;
class TDistPack;
class TTreePack;

class ILegendGenerator {
 public:
  virtual ~ILegendGenerator() = default;
  // False when the template, its includes or the template constants could not be loaded (the
  // generator has shown why).
  virtual bool LoadTemplateFromFile(const std::string& TemplateName) = 0;
  virtual void AssignObjectData(const TAnalysisInfo& Info) = 0;
  virtual void AssignObjectData(const TDistPack& Pack) = 0;
  virtual void AssignObjectData(const TTreePack& Pack) = 0;
  virtual void AssignNamedValue(const std::string& Name, const std::string& Value) = 0;
  // The caption as plain text, the table cut out.
  virtual void GetCaptionText(std::vector<std::string>& Lines) = 0;
};
using TLegendGeneratorFactory = std::function<std::unique_ptr<ILegendGenerator>()>;

// Installs the program's generator factory and returns the previous one.
TLegendGeneratorFactory SetLegendGeneratorFactory(TLegendGeneratorFactory Factory);
// A new generator, or null when none is installed.
std::unique_ptr<ILegendGenerator> NewLegendGenerator();

}  // namespace orva
