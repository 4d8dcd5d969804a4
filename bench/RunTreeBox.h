#pragma once
// The tree box of the runner's tree verbs: an offscreen application and the box prepared from
// the verb's arguments (FILE, the commands, Name=Value rows).

#include <string>
#include <vector>

namespace orva {
class TTreeBox;
}

namespace orva::run {

// The box is a widget: one offscreen application for the run.
void EnsureTreeBoxApplication();
// Reads FILE into Box and applies the commands and properties in order; errors name the verb.
void PrepareTreeBox(const std::vector<std::string>& args, const std::string& verb, TTreeBox& box);

}  // namespace orva::run
