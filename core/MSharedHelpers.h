#pragma once
// Small helpers that the whole program shares: the text of an exception report, window captions,
// file-dialog filters, quick checks of Newick text, regular-expression renaming of name=value
// lines, the header of analysis-options files, and the name and title of the active data file.

#include <exception>
#include <string>
#include <vector>

#include "core/OrvaConsts.h"

namespace orva {

// "Program exception!", "Stacktrace:", an empty line, the exception's class and message (when E
// is given), then one line per frame of the current call stack.
std::vector<std::string> GetExceptionStackTrace(const std::exception* e);

// Short program name + ": " + the trimmed title.
std::string FormatWindowCaption(const std::string& title);

// File-dialog filters: a caption, '|', and the patterns.
std::string GetDataFileFilter();
std::string GetSessionFileFilter();
std::string GetFastaFileFilter();
std::string GetAllFilesFilter();

// "(" + tree up to its first ';' + "," + Name + ");": the taxon becomes the sister of the whole
// tree. A tree without ';' gets the warning "Invalid Newick tree; no semi-colon found." and an
// empty result.
std::string AttachTaxonAtNewickRoot(const std::string& taxonName, const std::string& newickTree);
// Arg is a file name when such a file exists, else the Newick text itself. Text without ';' asks
// the user whether to go on (No: false). True when the parentheses balance.
bool IsValidNewickFile(const std::string& arg);
// The same check of a file's text already read (line breaks may still be in it).
bool IsValidNewickText(const std::string& text);
// Parentheses balance per tree (between ';'), every ')' comes after a comma; comments [..] and
// quoted labels are skipped. The last character is not scanned.
bool IsNewickStringBalanced(const std::string& newick);

// For each "name=value" line: the name and the value each with every match of Pattern replaced by
// Replacement (taken literally); a line whose replaced name is empty is replaced as a whole.
// Raises EOrvaError for a malformed pattern.
std::vector<std::string> RegexReplaceInNames(const std::vector<std::string>& lines, const std::string& pattern,
                                             const std::string& replacement);

// Puts the four header lines of an analysis-options file in front of Lines; the last is Fmt with
// its two "%s" filled by "ver" and the build string + " Linux".
void AddOptionsFileHeader(std::vector<std::string>& lines, const std::string& fmt);

int32_t RectWidth(const TRect& r);
int32_t RectHeight(const TRect& r);

// The main window's description of the active data (IMainWindowHost).
std::string GetActiveDataFileName();
void SetActiveDataFileName(const std::string& fileName);
std::string GetActiveDataTitle();

}  // namespace orva
