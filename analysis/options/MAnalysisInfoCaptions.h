#pragma once
// The caption texts a run state publishes for the caption generator, computed from its distance
// pack on every read (all empty without a pack), and the name-to-getter table through which the
// generator reads them.

#include <string>

#include "analysis/options/MPublishedProperties.h"

namespace orva {

class TAnalysisInfo;
class TDistPack;
class TTreePack;

std::string DistComputationTypeTitleCaption(const TDistPack* pack);
std::string DistComputationTypeShortCaption(const TDistPack* pack);
std::string DistUnitCaption(const TDistPack* pack);
std::string DistGammaParaCaption(const TDistPack* pack);
std::string DistHeteroPatternCaption(const TDistPack* pack);
// "Disparity Index Test", "Disparity Index" or "Composition Distance".
std::string ZavorAzozuviv2001OzarIzodude(const TDistPack* pack);
// The plain model name, with the assumed transition/transversion bias of the Ina correction.
std::string DistModelName(const TDistPack* pack);

// The 75 published properties of a run state by their names.
const TPublishedProperties<TAnalysisInfo>& AnalysisInfoProperties();
// The tree pack's texts by their names ("NameAcronym", "TreeMethodName", "SearchName", ...).
const TPublishedProperties<TTreePack>& TreePackProperties();

}  // namespace orva
