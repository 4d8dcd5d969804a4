/*
 * Checks typed and picked site ranges of genes and domains and answers with the message to show,
 * changing no record or mark. The typed values are 1-based text and are judged without the site
 * map, while a picked site is 0-based and is judged against the owners in that map. In both cases
 * an empty message means acceptance.
 */
#include "dispatch/MDomainEditChecks.h"

#include <algorithm>

#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/MDomainInfo.h"

namespace orva {

namespace {

bool ReadSiteNumber(const std::string& text, int& value) {
  const std::string t = Trim(text);
  return !t.empty() && TryStrToInt(t, value);
}

}  // namespace

TDomainEditCheck CheckDomainProperties(bool genePage, const std::string& nameText, const std::string& fromText,
                                       const std::string& toText, int noOfSites) {
  const std::string kind = genePage ? "gene" : "domain";
  int from = 0, to = 0;
  if (!ReadSiteNumber(fromText, from)) return {"A valid integer is required for the " + kind + " start site", debFrom};
  if (!ReadSiteNumber(toText, to)) return {"A valid integer is required for the " + kind + " end site", debTo};
  // A range of a single site, such as 5 to 5, is valid. For 10 to 5 the focus goes to the start
  // box, although either number may be the mistaken one.
  const bool badRange = from < 1 || to < from;
  const bool noName = Trim(nameText).empty();
  // The order decides which message appears when both are wrong: a gene reports its range first, a
  // domain its name.
  if (genePage) {
    if (badRange) return {"Invalid gene start site", debFrom};
    if (noName) return {"Gene name is required", debName};
  } else {
    if (noName) return {"Domain name is required", debName};
    if (badRange) return {"Invalid domain start site", debFrom};
  }
  if (to > noOfSites) return {"The end site cannot be beyond the last site (" + std::to_string(noOfSites) + ")", debTo};
  return {};
}

std::string CheckPickedSite(const TAllSiteDomainMark& marks, const TDomainInfo* edited, int site, bool startMode) {
  static const std::string kUsed = "Selected site is used by another domain.  Please choose another site.";
  static const std::string kNoncontinuous =
      "Current site selection leads to a Noncontinuous domain. Please choose another site.";
  if (site < 0 || site >= marks.NoOfSites()) return kUsed;
  const TDomainInfo* owner = marks.SiteDomain(site);
  if (owner != nullptr) {
    // A site held by the parent gene counts as the domain's own, because a gene is marked over its
    // whole range.
    const bool own = owner == edited || (edited != nullptr && owner == edited->ParentGene);
    return own ? std::string() : kUsed;
  }
  if (edited == nullptr) return std::string();
  // This empty range skips the loop below. It stays when the opposite end is unset or lies on the
  // wrong side of the site.
  int first = 0, last = -1;
  if (startMode && edited->ToSite >= 0 && edited->ToSite >= site) {
    first = site;
    last = edited->ToSite;
  } else if (!startMode && edited->FromSite >= 0 && edited->FromSite <= site) {
    first = edited->FromSite;
    last = site;
  }
  last = std::min(last, marks.NoOfSites() - 1);
  for (int s = first; s <= last; ++s) {
    const TDomainInfo* o = marks.SiteDomain(s);
    // When a gene is edited, sites of its own domains may lie in between; those of another owner
    // break the range.
    if (o != nullptr && o != edited && o->ParentGene != edited) return kNoncontinuous;
  }
  return std::string();
}

int ClampPickedSiteNumber(int value, int noOfSites) {
  if (value > noOfSites) return noOfSites;
  return value < 1 ? 1 : value;
}

}  // namespace orva
