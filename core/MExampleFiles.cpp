/*
 * Builds the two lists of example files and extracts the missing ones from the program's resources
 * into the documents folder. CopyExampleFiles makes the folders first, then runs CopyList over the
 * general and the textbook list; each name serves both as the end of the resource name and as the
 * file name on disk. Standard exceptions from either stage end in ShowCopyFailure and a false
 * result.
 */
#include "core/MExampleFiles.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/IUserDialogs.h"
#include "core/MPrivateFolder.h"
#include "core/MVersionInfo.h"

namespace fs = std::filesystem;

namespace orva {

namespace {

// Documents folder (it ends with '/') + the edition's folder + "/Examples".
std::string ExamplesDirIn(const std::string& documents) {
  return documents + kEditionName + "/Examples";
}

// The error_code overload makes a failed lookup count as a missing file instead of raising an
// exception.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void ShowCopyFailure(const std::string& message) {
  MessageDlg(kCopyExampleFilesFailed + message, mtError, {mbOK});
}

}  // namespace

std::string GetExamplesDir() { return ExamplesDirIn(GetMyDocumentsDir()); }

std::string GetDataFileDialogDefaultDir() {
  return GetMyDocumentsDir() + kProductName + GetMajorVersionString() + "/Examples";
}

TExampleFiles::TExampleFiles() : FTextbookFolderName(kTextbookFolderName) {
  FGeneralFiles = {
      "ABI01.abi",
      "Chloroplast_AA.orv",
      "Contigs.orv",
      "Crab_rRNA.orv",
      "Human_Dloop.orv",
      "Distance_Data.orv",
      "Drosophila_Adh.orv",
      "HLA-3Seq.orv",
      "hsp20.fas",
      "hsp20.orv",
      "Hum_Dist.orv",
      "mtCDNA.orv",
      "mtCDNA.nwk",
      "mtCDNACalibration.txt",
      "NewickTree.nwk",
      "gene_tree.nwk",
      "species_tree.nwk",
      "taxa_to_species_map.txt",
  };
  FTextbookFiles = {
      "Pg024_Chap_02_Exp_01_Data.orv", "Pg027_Chap_02_Exp_02_Data.orv", "Pg041_Chap_03_Exp_01_Data.orv",
      "Pg059_Chap_04_Exp_01_Data.orv", "Pg066_Chap_04_Exp_02_Data.orv", "Pg067_Chap_04_Exp_03_Data.orv",
      "Pg068_Chap_04_Fig_02_Data.orv", "Pg079_Chap_05_Fig_05_Data.orv", "Pg090_Chap_06_Exp_01_Data.orv",
      "Pg092_Chap_06_Fig_02_Data.orv", "Pg102_Chap_06_Exp_02_Data.orv", "Pg109_Chap_06_Exp_03_Data.orv",
      "Pg117_Chap_07_Fig_01_Data.orv", "Pg117_Chap_07_Fig_01_Tree.orv", "Pg121_Chap_07_Exp_01_Data.orv",
      "Pg134_Chap_07_Exp_02_Data.orv", "Pg136_Chap_07_Exp_03_Data.orv", "Pg138_Chap_07_Exp_04_Data.orv",
      "Pg151_Chap_08_Exp_01_Data.orv", "Pg156_Chap_08_Exp_02_Data.orv", "Pg158_Chap_08_Exp_03_Data.orv",
      "Pg174_Chap_09_Exp_01_Data.orv", "Pg183_Chap_09_Fig_04_Data.orv", "Pg189_Chap_10_Fig_01_Data.orv",
      "Pg195_Chap_10_Exp_01_Data.orv", "Pg200_Chap_10_Exp_02_Data.orv", "Pg204_Chap_10_Exp_03_Data.orv",
      "Pg212_Chap_11_Exp_01_Data.GZF", "Pg212_Chap_11_Exp_01_Data.orv", "Pg212_Chap_11_Exp_01_Tree.nwk",
      "Pg219_Chap_11_Exp_02_Data.GZF", "Pg219_Chap_11_Exp_02_Data.orv", "Pg219_Chap_11_Exp_02_Data.nwk",
      "Pg226_Chap_11_Exp_03_Data.orv", "Pg253_Chap_12_Exp_01_Data.orv", "Pg258_Chap_12_Exp_02_Data.orv",
      "Pg273_Chap_13_Exp_01_Data.dat", "Pg282_Chap_13_Exp_02_Ppa.dat", "Pg282_Chap_13_Exp_02_Ptr.dat",
      "README.txt",
  };
}

std::string TExampleFiles::GetExamplesDir() const { return orva::GetExamplesDir(); }

std::string TExampleFiles::GetTextbookDir() const { return GetExamplesDir() + "/" + FTextbookFolderName; }

std::string TExampleFiles::GeneralResourceName(const std::string& name) { return kExampleResourcePrefix + name; }

// Resource names are joined with a backslash, unlike the disk paths, which CopyList joins with
// '/'.
std::string TExampleFiles::TextbookResourceName(const std::string& name) {
  return kExampleResourcePrefix + std::string(kTextbookFolderName) + "\\" + name;
}

bool TExampleFiles::EnsureFolders() {
  try {
    const std::string folder = GetTextbookDir();
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    // The textbook folder lies inside the example folder, so this one call makes both. Its own
    // result and ec are not used: the check that follows decides, which also covers a folder that
    // another process made in the meantime.
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
  } catch (const std::exception& e) {
    ShowCopyFailure(e.what());
    return false;
  }
}

bool TExampleFiles::CopyList(const std::vector<std::string>& names, const std::string& folder, bool textbook) {
  bool result = true;
  for (const std::string& name : names) {
    const std::string target = folder + "/" + name;
    if (Exists(target)) continue;
    ExtractPrivateFile(textbook ? TextbookResourceName(name) : GeneralResourceName(name), target, true);
    // One failure makes the result false for good, but the loop goes on: if the second of three
    // files is still missing, the third is extracted all the same.
    result = Exists(target) && result;
  }
  return result;
}

bool TExampleFiles::CopyExampleFiles() {
  if (!EnsureFolders()) return false;
  try {
    // Both results are stored before they are combined; with the calls inside the && a missing
    // general file would keep the textbook files from being tried. An exception from the first
    // list does skip the second.
    const bool general = CopyList(FGeneralFiles, GetExamplesDir(), false);
    const bool textbook = CopyList(FTextbookFiles, GetTextbookDir(), true);
    return general && textbook;
  } catch (const std::exception& e) {
    ShowCopyFailure(e.what());
    return false;
  }
}

}  // namespace orva
