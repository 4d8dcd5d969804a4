#pragma once
// The name=value option lists that the analysis preferences dialog hands to the option packs.
// Names are compared exactly (case-sensitive); the first line of a name wins.

#include <optional>
#include <string>

#include "core/MStringUtils.h"

namespace orva {

// The value of the first line "Name=..." (everything after the first '='), or nothing.
std::optional<std::string> OptionValue(const TStringList& Options, const std::string& Name);
// The value read as an integer / a number; -1 (-1.0) when the line is missing or not a number.
int OptionInt(const TStringList& Options, const std::string& Name);
double OptionFloat(const TStringList& Options, const std::string& Name);

// A seed for the replicates of a run: uniform in 0 .. Limit-1.
int RandomSeedBelow(int Limit);

}  // namespace orva
