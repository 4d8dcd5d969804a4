#pragma once
// The addresses of the browser window's web queries: the nucleotide and protein BLAST pages and
// the databank query page, read from the link file "Private\Ini\MLink.ini" (key=value lines,
// written from the resources when missing) with the services' web roots as defaults.

#include <string>
#include <string_view>

namespace orva {

inline constexpr const char* kWebLinksFile = "Private\\Ini\\MLink.ini";

struct TWebLinks {
  std::string BlastN;
  std::string BlastP;
  std::string Query;
};

// The defaults, built from the current web roots (core/MWebServices.h).
TWebLinks DefaultWebLinks();
// The default search page (a key of the file that nothing uses).
std::string DefaultSearchLink();
// The link file as shipped: Search, BLASTn, BLASTp and QUERY, one key=value line each.
std::string DefaultWebLinksText();
// The links of a link file's text: each of BLASTn, BLASTp and QUERY takes its line's value (split
// at the first '=', keys compared exactly), or the default when its key is missing or its value
// empty. An empty text gives the defaults.
TWebLinks ParseWebLinks(std::string_view text);
// Reads the link file (extracted when missing); the defaults when it can't be had.
TWebLinks LoadWebLinks();

// QUERY + "?db=nucleotide" or "?db=protein".
std::string DatabankQueryAddress(const TWebLinks& links, bool isNucleotide);
// The databank record of a GI number: QUERY + "?cmd=Retrieve&db=nucleotide&list_uids=" + GI +
// "&dopt=GenBank", or the protein record ("db=protein", "dopt=GenPept"); the GI percent-encoded.
std::string GenBankRecordAddress(const TWebLinks& links, std::string_view gi, bool isNucleotide);
// BLASTn or BLASTp + "&QUERY=" + the sequence percent-encoded as one query value.
std::string BlastQueryAddress(const TWebLinks& links, std::string_view sequence, bool isNucleotide);

}  // namespace orva
