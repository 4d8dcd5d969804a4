#pragma once
// The program's identity as text: names, version numbers, build, the platform words sent to the
// update service, the folder that keeps each version's private files, and the editions that wrote
// the session files this version still reads. Constants only; nothing is read from disk.

#include <cstdint>
#include <string>

namespace orva {

inline constexpr const char* kProductName = "ORVA";
inline constexpr const char* kProductNameLower = "orva";
inline constexpr const char* kEditionName = "ORVA X";
inline constexpr const char* kShortProgramName = "OX";
inline constexpr int kMajorVersion = 10;
inline constexpr int kMinorVersion = 0;
inline constexpr int kRelease = 5;
inline constexpr int kBuildNumber = 10180924;
// Words that name the platform this build runs on.
inline constexpr const char* kProcessorWord = "x86_64";
inline constexpr const char* kPlatformWord = "linux";
inline constexpr const char* kUserInterfaceWord = "Graphical";
inline constexpr const char* kFullProgramTitle = "ORVA X: Workbench for Molecular Evolution and Phylogenetics";
// The full name the analysis summaries give after the edition name, and the program's own
// literature citation in three lines (authors; title; journal, year, volume and pages).
inline constexpr const char* kProgramFullName = "Workbench for Molecular Evolution and Phylogenetics";
inline constexpr const char* kCitationLines[3] = {
    "The ORVA Development Team.",
    "ORVA X: an open workbench for molecular evolution and phylogenetic analysis.",
    "ORVA Technical Reports (2026) 10:1-24."};
inline constexpr const char* kWebsiteUrl = "https://www.orva-workbench.org";
// The addresses and captions of the main window's links: the divergence-time knowledge base (the
// search pages are appended to it), the fixed page of the command-line edition's manual, the news
// story about the program, and the captions of the two publication entries.
inline constexpr const char* kTimeKnowledgeBaseUrl = "https://timebase.orva-workbench.org";
inline constexpr const char* kTimeKnowledgeBaseCaption = "Divergence Time Knowledge Base";
inline constexpr const char* kCommandLineManualUrl = "https://www.orva-workbench.org/webhelp/helpfile.htm";
inline constexpr const char* kNewsStoryUrl = "https://www.orva-workbench.org/news/workbench-story.pdf";
inline constexpr const char* kReferencePublicationCaption =
    "ORVA X: an open workbench for molecular evolution and phylogenetic analysis";
inline constexpr const char* kNewsStoryCaption = "A workbench for evolutionary analysis, built in the open";
// The citation page's texts: the recommended mention in a publication's main text, the pieces of
// the literature reference, and the page that lists the program's publications.
inline constexpr const char* kCitationInTextMention =
    "Phylogenetic analyses were conducted in ORVA X (The ORVA Development Team, 2026).";
inline constexpr const char* kCitationAuthors = "The ORVA Development Team (2026).";
inline constexpr const char* kCitationTitle =
    "ORVA X: an open workbench for molecular evolution and phylogenetic analysis.";
inline constexpr const char* kCitationJournal = "ORVA Technical Reports";
inline constexpr const char* kCitationVolume = "10";
inline constexpr const char* kCitationPages = "1-24";
inline constexpr const char* kCitationsUrl = "https://www.orva-workbench.org/citations";

std::string GetBuildString();           // 10180924-x86_64
std::string GetVersionName();           // ORVA X
std::string GetMajorVersionString();    // 10
std::string GetMinorReleaseString();    // .0.5
std::string GetMinorReleaseStringAlt(); // .0.5
std::string GetShortProgramName();      // OX
// Three lines joined by CR LF, no trailing break.
std::string GetVersionBanner();
// The level between the configuration folder and the private files, with a trailing '/'.
std::string GetVersionFolderName();
std::string GetLowerCaseProgramName();
std::string GetOSName();
std::string GetUserInterfaceName();
std::string GetWebsiteUrl();
std::string GetFullProgramTitle();
// The edition that wrote a session file of the given kind with the given stored version code;
// empty when it is not one of the known older editions.
std::string GetPriorVersionName(uint8_t kind, int code);

}  // namespace orva
