// The values the caption generator reads from a tree box: codon positions, labelled sites, the
// consistency and retention indices from the tree list's information lines, the shown site;
// and the small lookups that the calibration dialogs take from the box.
#include <string_view>

#include "core/MNumberFormat.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {

namespace {

std::string_view CaptionTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// From two characters after the first ':', at most 255 characters; empty without a ':'.
std::string AfterColon(const std::string& line) {
  const auto colon = line.find(':');
  if (colon == std::string::npos || colon + 2 >= line.size()) return {};
  return line.substr(colon + 2, 255);
}

// Between two characters after the first '=' and the '(' that follows; empty without either.
std::string BetweenEqualsAndParen(const std::string& line) {
  const auto eq = line.find('=');
  if (eq == std::string::npos) return {};
  const auto start = eq + 2;
  const auto paren = line.find('(', start);
  if (paren == std::string::npos || start > line.size()) return {};
  return std::string(CaptionTrim(std::string_view(line).substr(start, paren - start)));
}

}  // namespace

std::string TTreeBox::InfoLineValue(const std::string& key, bool lastLine, bool colonRule) const {
  if (!FTreeList) return {};
  const std::string* chosen = nullptr;
  for (const std::string& line : FTreeList->Information)
    if (line.find(key) != std::string::npos) {
      chosen = &line;
      if (!lastLine) break;
    }
  if (!chosen) return {};
  return colonRule ? AfterColon(*chosen) : BetweenEqualsAndParen(*chosen);
}

std::string TTreeBox::CodonPositionsInfo() const { return InfoLineValue("Codon Positions", true, true); }
std::string TTreeBox::LabelledSitesInfo() const { return InfoLineValue("Labelled sites", true, true); }
std::string TTreeBox::TreeCI() const { return InfoLineValue("CI =", false, false); }
std::string TTreeBox::TreeCI_infosites() const { return InfoLineValue("iCI =", false, false); }
std::string TTreeBox::TreeRCI() const { return InfoLineValue("RCI =", false, false); }
std::string TTreeBox::TreeRCI_infosites() const { return InfoLineValue("iRCI =", false, false); }
std::string TTreeBox::TreeRI() const { return InfoLineValue("RI =", false, false); }
std::string TTreeBox::TreeRI_infosites() const { return InfoLineValue("iRI =", false, false); }
std::string TTreeBox::SiteIndexForCaption() const { return FormatInt(FSiteIndex + 1); }

std::function<std::string(int)> TTreeBox::GetNodeLabelFunc() {
  // Follows the box's tree list, also when another list is set later.
  return [this](int index) { return FTreeList ? FTreeList->InternalNodeLabel(index) : std::string(); };
}

std::vector<std::string> TTreeBox::GetSpeciesNamesList() const {
  const std::vector<std::string>* names = FTreeList ? FTreeList->SpeciesNames() : nullptr;
  return names ? *names : std::vector<std::string>{};
}

}  // namespace orva
