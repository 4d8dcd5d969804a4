/*
 * Sets the run mode flags from a choice and checks a password digest against the configured one.
 */
#include "core/MRunModePicker.h"

#include "core/OrvaConsts.h"

namespace orva {
namespace {

bool IsLowerHexDigest(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

void ApplyRunModeChoice(TRunModeChoice choice) {
  // Both flags are assigned on every call, so rmRelease clears whatever an earlier choice set.
  IsDeveloper = choice == rmDeveloper || choice == rmDeveloperAndPrototyper;
  IsPrototyper = choice == rmPrototyper || choice == rmDeveloperAndPrototyper;
}

bool ModePickerDigestMatches(std::string_view digest, std::string_view expected) {
  // Checking the form of expected first keeps an empty digest from matching an empty
  // configuration.
  if (!IsLowerHexDigest(expected) || digest.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    diff |= static_cast<unsigned char>(digest[i] ^ expected[i]);
  return diff == 0;
}

}  // namespace orva
