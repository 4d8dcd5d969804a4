#pragma once
// The example data files the program carries among its resources ("Private\Examples\..."), and
// their copy into the user's documents folder, where the Examples command opens them and the
// session self-test takes one. The copy runs at every start; a file already there is never
// replaced, so a user's edits stay and a deleted file comes back.
//
//   example folder   GetMyDocumentsDir() + "ORVA X/Examples"
//   textbook folder  example folder + "/Zelquor2000"
//
// Folders are returned without a trailing delimiter; a file's path is folder + "/" + name.

#include <string>
#include <vector>

namespace orva {

// The sub-folder of the files of the textbook exercises.
inline constexpr const char* kTextbookFolderName = "Zelquor2000";
// Resources of the example files are named this prefix + name (general files) or this prefix +
// kTextbookFolderName + "\" + name (textbook files).
inline constexpr const char* kExampleResourcePrefix = "Private\\Examples\\";
inline constexpr const char* kCopyExampleFilesFailed = "Failed to copy example files: ";

// The example folder.
std::string GetExamplesDir();
// Where the data-file dialog starts when no file is remembered: the documents folder +
// "ORVA10/Examples". It is not the example folder, whose name carries the edition's name.
std::string GetDataFileDialogDefaultDir();

class TExampleFiles {
 public:
  TExampleFiles();

  std::string GetExamplesDir() const;
  std::string GetTextbookDir() const;
  // True when the textbook folder exists or could be made (with any missing parents). A failure
  // raised on the way is shown with kCopyExampleFilesFailed and gives false.
  bool EnsureFolders();
  // Writes every listed file that is missing from its folder, general files first, each in order;
  // files present are left as they are. True when every listed file exists afterwards. Each file
  // appears complete or not at all. A failure raised on the way is shown with
  // kCopyExampleFilesFailed and gives false; the files written before it stay.
  bool CopyExampleFiles();

  const std::vector<std::string>& GeneralFiles() const { return FGeneralFiles; }
  const std::vector<std::string>& TextbookFiles() const { return FTextbookFiles; }
  // The resource name of a general or a textbook file.
  static std::string GeneralResourceName(const std::string& name);
  static std::string TextbookResourceName(const std::string& name);

 private:
  bool CopyList(const std::vector<std::string>& names, const std::string& folder, bool textbook);

  std::string FTextbookFolderName;
  std::vector<std::string> FGeneralFiles;
  std::vector<std::string> FTextbookFiles;
};

}  // namespace orva
