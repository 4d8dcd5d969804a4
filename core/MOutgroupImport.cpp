/*
 * Walks the lines once and changes both lists in place, so each lookup sees the ingroup as earlier
 * lines left it.
 */
#include "core/MOutgroupImport.h"

#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"

namespace orva {

void ImportOutgroupLines(const std::vector<std::string>& lines, std::vector<std::string>& ingroup,
                         std::vector<std::string>& outgroup) {
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = Trim(std::string_view(line).substr(0, eq));
    const std::string group = Trim(std::string_view(line).substr(eq + 1));
    // A line such as "Homo=other" is skipped before the lookup, so its name may be unknown without
    // an error.
    if (!group.empty() && !SameText(group, "outgroup")) continue;
    auto it = ingroup.begin();
    while (it != ingroup.end() && !SameText(*it, name)) ++it;
    if (it == ingroup.end()) throw EOrvaError("Unknown taxon name found: " + name);
    // Copied before the erase invalidates the iterator; the ingroup's spelling is kept.
    outgroup.push_back(*it);
    ingroup.erase(it);
  }
}

}  // namespace orva
