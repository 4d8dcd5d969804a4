#pragma once
// The appending forms of the number-formatting module (defined with it in MNumberFormat.cpp):
// AlignText and FormatFixed written onto the end of Out, for writers that build long texts in
// one buffer instead of a string per cell.

#include <string>
#include <string_view>

namespace orva {

void AppendAligned(std::string& Out, std::string_view Text, int Width);
void AppendFixed(std::string& Out, double Value, int Decimals, int Width = 0);

}  // namespace orva
