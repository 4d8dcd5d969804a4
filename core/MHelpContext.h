#pragma once
// Help by context: windows know their help as a context number, which one table turns into the
// page name of the help site; the help window opens "index.htm#t=" + page.

#include <string>
#include <vector>

namespace orva {

inline constexpr const char* kDefaultHelpPage = "First_Time_User.htm";
inline constexpr const char* kHelpIndexName = "Private\\Help\\orva_web_help\\index.htm";

// The page of a context; every context not in the table gives kDefaultHelpPage.
std::string MapHelpContextToPage(int helpContext);
// Every context the table names, ascending.
std::vector<int> KnownHelpContexts();
// Every page the table names, and the default page, sorted, without repeats.
std::vector<std::string> HelpPageNames();
// "file:///" + the index file (with '\' as '/') + "#t=" + Page, Page unchanged (so "%2F" stays).
std::string HelpPageAddress(const std::string& indexFile, const std::string& page);
// The full path of the help site's index in the private folder (not extracted).
std::string HelpIndexFile();

}  // namespace orva
