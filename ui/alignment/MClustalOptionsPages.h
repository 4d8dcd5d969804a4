#pragma once
// The ClustalW options pages of the alignment explorer without their window: which page serves
// the data, the script that presets a page from the aligner's settings, and the reading of the
// page's reply back into the settings. Every value enters the script as a JSON string, so a
// value (a genetic-code name from a session file, say) can never become script of its own.

#include <string>
#include <vector>

#include "core/IHtmlOptionsDialog.h"

namespace orva {

class TCustomClustalW;

enum TClustalPage { cpCodons, cpDNA, cpProtein };

TClustalPage ClustalPageFor(bool nucleotides, bool codons);
// The page with its request name, file, help context, size, caption and the preset script (one
// line per entry, each ended by a line break).
THtmlOptionsPage ClustalOptionsPage(TClustalPage page, const TCustomClustalW& clustal, const std::string& geneticCode);
std::string ClustalPresetScript(TClustalPage page, const TCustomClustalW& clustal, const std::string& geneticCode);

// The reply's values into Clustal (and GeneticCode, codon page) as the page's index map says.
// Raises EOrvaError for a render error, a missing value or a number that does not convert.
// Answers whether a guide tree from a file was asked for.
bool ApplyClustalReply(TClustalPage page, const std::vector<std::string>& values, TCustomClustalW& clustal,
                       std::string& geneticCode);

}  // namespace orva
