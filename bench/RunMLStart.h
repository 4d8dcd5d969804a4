#pragma once
// What the likelihood verbs share: option rows taken by name, fixed decimals, and the data of a
// file prepared for the likelihood engine as the program prepares it.
#include <memory>
#include <string>
#include <vector>

#include "bench/RunOpen.h"
#include "engines/likelihood/MLTreeAnalyzer.h"

namespace orva::run {

// Takes the row NAME out of Rows; its value, or Fallback.
std::string TakeRow(std::vector<std::string>& rows, const std::string& name, const std::string& fallback);
// Ten decimals.
std::string Fixed10(double v);
// Opens FILE, reads the rows ("Model/Method" defaults to the Ruruva-Nei or the Poisson model by
// the data's type), prepares the data and makes the analyser with the rows' model, CATS gamma
// categories and the rows' thread count. NAMES receives the taxa (the analyser points to it);
// a model of the other data type is refused naming both.
std::unique_ptr<TMLTreeAnalyzer> PrepareMLAnalyzer(const std::string& file, const TOpenAnswers& answers,
                                                   std::vector<std::string> rows, int cats,
                                                   std::vector<std::string>& names, bool& isAmino);

}  // namespace orva::run
