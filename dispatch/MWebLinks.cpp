/*
 * Builds the addresses for BLAST and databank queries. The base links are the defaults overlaid
 * with the values of the link file, and the address functions then append a query to whichever
 * link fits nucleotide or protein data. Nothing is kept between calls, so LoadWebLinks reads the
 * file afresh each time.
 */
#include "dispatch/MWebLinks.h"

#include <exception>

#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"
#include "core/MWebServices.h"

namespace orva {

TWebLinks DefaultWebLinks() {
  const std::string blast = BlastWebRoot() + "/Blast.cgi?CMD=Web&LAYOUT=OneWindows&AUTO_FORMAT=Fullauto";
  TWebLinks links;
  links.BlastN = blast +
                 "&PAGE=Nucleotides&NCBI_GI=yes&FILTER=L&HITLIST_SIZE=100&SHOW_OVERVIEW=yes&AUTO_FORMAT=yes"
                 "&SHOW_LINKOUT=yes";
  links.BlastP = blast +
                 "&PAGE=Proteins&NCBI_GI=yes&HITLIST_SIZE=100&COMPOSITION_BASED_STATISTICS=yes&SHOW_OVERVIEW=yes"
                 "&AUTO_FORMAT=yes&CDD_SEARCH=yes&FILTER=L&SHOW_LINKOUT=yes";
  links.Query = DatabankWebRoot() + "/entrez/query.fcgi";
  return links;
}

std::string DefaultSearchLink() { return "https://duckduckgo.com/"; }

std::string DefaultWebLinksText() {
  const TWebLinks d = DefaultWebLinks();
  return "Search=" + DefaultSearchLink() + "\nBLASTn=" + d.BlastN + "\nBLASTp=" + d.BlastP + "\nQUERY=" + d.Query + "\n";
}

TWebLinks ParseWebLinks(std::string_view text) {
  TWebLinks links = DefaultWebLinks();
  bool seen[3] = {false, false, false};
  for (const std::string& raw : SplitLines(std::string(text))) {
    const size_t eq = raw.find('=');
    if (eq == std::string::npos) continue;
    // The key isn't trimmed, so "BLASTn =x" matches no key and is skipped; only the value loses
    // its outer blanks.
    const std::string key = raw.substr(0, eq);
    const std::string value = Trim(raw.substr(eq + 1));
    std::string* target = nullptr;
    int slot = -1;
    if (key == "BLASTn") target = &links.BlastN, slot = 0;
    else if (key == "BLASTp") target = &links.BlastP, slot = 1;
    else if (key == "QUERY") target = &links.Query, slot = 2;
    // The first line of a key decides, as a lookup by key finds it.
    if (target == nullptr || seen[slot]) continue;
    // Marked even for an empty value: after "BLASTn=", a later "BLASTn=x" is ignored and the
    // default stays.
    seen[slot] = true;
    if (!value.empty()) *target = value;
  }
  return links;
}

TWebLinks LoadWebLinks() {
  try {
    std::string text;
    // A read that returns false also falls through to the defaults.
    if (ReadTextFile(GetPrivateFile(kWebLinksFile, true), text)) return ParseWebLinks(text);
  } catch (const std::exception&) {
    // No private folder or no resource: the defaults serve.
  }
  return DefaultWebLinks();
}

// Appends its own '?', so the QUERY link must not carry a query string already.
std::string DatabankQueryAddress(const TWebLinks& links, bool isNucleotide) {
  return links.Query + (isNucleotide ? "?db=nucleotide" : "?db=protein");
}

std::string GenBankRecordAddress(const TWebLinks& links, std::string_view gi, bool isNucleotide) {
  return links.Query + (isNucleotide ? "?cmd=Retrieve&db=nucleotide&list_uids=" : "?cmd=Retrieve&db=protein&list_uids=") +
         UrlEncode(gi) + (isNucleotide ? "&dopt=GenBank" : "&dopt=GenPept");
}

// Joins with '&', so the BLAST links must already contain a '?' part, as the defaults do.
std::string BlastQueryAddress(const TWebLinks& links, std::string_view sequence, bool isNucleotide) {
  return (isNucleotide ? links.BlastN : links.BlastP) + "&QUERY=" + UrlEncode(sequence);
}

}  // namespace orva
