#pragma once

#include <cstdint>
#include <string>

namespace orva {

// The font the view draws the grid with, as a session keeps it: colour a TColor ($BBGGRR), size
// in points, style bits 1 bold, 2 italic, 4 underline, 8 strike-out.
struct TAlignGridFont {
  std::string Name = "Open Sans";
  std::int32_t Color = 0;
  std::int32_t Size = 8;
  std::int32_t Style = 0;
  bool operator==(const TAlignGridFont&) const = default;
};

}  // namespace orva
