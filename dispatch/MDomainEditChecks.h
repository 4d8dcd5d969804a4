#pragma once
// The OK checks of the gene/domain properties editor and of its site picker, without widgets.

#include <string>

namespace orva {

class TAllSiteDomainMark;
class TDomainInfo;

enum TDomainEditBox { debNone, debName, debFrom, debTo };

// The first failing check of the editor's page: its message and the box that gets the focus;
// an empty message when OK may close. The site boxes hold 1-based numbers; a to site beyond the
// data's last site is refused last.
struct TDomainEditCheck {
  std::string Message;
  TDomainEditBox Box = debNone;
  bool Ok() const { return Message.empty(); }
};
TDomainEditCheck CheckDomainProperties(bool genePage, const std::string& nameText, const std::string& fromText,
                                       const std::string& toText, int noOfSites);

// The picker's OK for the 0-based Site and the record being edited (its stored range): empty when
// the site is accepted, else the message to show. A site outside the map is refused.
std::string CheckPickedSite(const TAllSiteDomainMark& marks, const TDomainInfo* edited, int site, bool startMode);

// The spin edit's value kept within 1 .. the number of sites.
int ClampPickedSiteNumber(int value, int noOfSites);

}  // namespace orva
