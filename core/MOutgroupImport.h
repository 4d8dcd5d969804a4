#pragma once
// Importing an outgroup from a groups text file into the outgroup picker: every Name=Value line
// whose value is empty or "outgroup" (without regard to case) moves the taxon of that name from
// the ingroup to the end of the outgroup; names and values are trimmed, and lines without '='
// are ignored. A name that is not in the ingroup stops the import with
// "Unknown taxon name found: " + name; the taxa moved before that line stay moved.

#include <string>
#include <vector>

namespace orva {

void ImportOutgroupLines(const std::vector<std::string>& lines, std::vector<std::string>& ingroup,
                         std::vector<std::string>& outgroup);

}  // namespace orva
