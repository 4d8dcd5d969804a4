#pragma once
// The tree box of the runner's tree verbs: an offscreen application and the box prepared from
// the verb's arguments (FILE, the commands, Name=Value rows).

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orva {
class TTreeBox;
}

namespace orva::run {

// The items of a comma-separated argument.
std::vector<std::string> SplitAtCommas(const std::string& text);
// The box is a widget: one offscreen application for the run.
void EnsureTreeBoxApplication();
// A verb's own command: handles args[i] (and may consume the arguments after it by moving I on);
// False when the argument is not one of its commands.
using TTreeBoxCommand = std::function<bool(const std::vector<std::string>& args, std::size_t& i, TTreeBox& box)>;
// Reads FILE into Box and applies the commands and properties in order; errors name the verb.
void PrepareTreeBox(const std::vector<std::string>& args, const std::string& verb, TTreeBox& box,
                    const TTreeBoxCommand& extra = {});
// What the treebox verb prints of a box: one rooted Newick line, then one row per node.
void PrintTreeBox(TTreeBox& box, std::ostream& out);

}  // namespace orva::run
