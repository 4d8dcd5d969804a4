#pragma once
// The about box's hidden mode picker: a password whose MD5 digest a deployment configures (see
// GetModePickerDigest) opens a choice of four run modes that set the developer and prototyper
// flags. Nothing secret is built into the program.

#include <array>
#include <string_view>

namespace orva {

enum TRunModeChoice { rmRelease, rmDeveloper, rmPrototyper, rmDeveloperAndPrototyper };

// Button captions of the choice, in the order of TRunModeChoice.
inline constexpr std::array<const char*, 4> kRunModeCaptions = {"Release", "Developer", "Prototyper",
                                                                "Developer and Prototyper"};

// Sets IsDeveloper and IsPrototyper for the choice.
void ApplyRunModeChoice(TRunModeChoice choice);

// True when Digest equals Expected, a configured digest of 32 lower-case hexadecimal digits.
// The comparison takes the same time wherever the texts differ; an expected digest that is not
// of that form (none configured) never matches.
bool ModePickerDigestMatches(std::string_view digest, std::string_view expected);

}  // namespace orva
