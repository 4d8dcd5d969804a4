#pragma once
// What a distance option pack says about itself in result titles, captions and citation lists:
// the symbol of the quantity ("d", "dS", "R"), the method's full and plain names, a one-line
// description with scope and variance, and the citation key of the method's source (keys name the
// citation entries the caption generator expands: surnames joined by "_and_" or "_et_al_", then
// the year).
//
// A value the tables do not know is a defect of the option set: in developer mode the read raises
// EOrvaError naming the place and the value; otherwise one message goes through IUserDialogs and
// the lookup gives an empty text.

#include <string>

#include "analysis/options/MDistPack.h"
#include "analysis/options/MPublishedProperties.h"

namespace orva {

std::string DistAcronym(const TDistPack& pack);
std::string DistNameWithoutDistComponent(const TDistPack& pack);
std::string DistName(const TDistPack& pack);
std::string DistSimpleName(const TDistPack& pack);
std::string DistFullDescription(const TDistPack& pack);
// "None" when the method has no citation.
std::string DistMethodCitation(const TDistPack& pack);
std::string DistPatternAssumption(const TDistPack& pack);
std::string DistGeneticCode(const TDistPack& pack);

// The key shared by the counts, p-distance, the general time-reversible model and the
// degeneracy-class method: the general textbook of the field.
inline constexpr const char* kGeneralTextbookCitation = "General_Textbook_Reference";

// "Acronym", "Name", "NameWithoutDistComponent", "SimpleName", "FullDescription",
// "MethodCitation", "PatternAssumption", "GeneticCode".
const TPublishedProperties<TDistPack>& DistPackProperties();

}  // namespace orva
