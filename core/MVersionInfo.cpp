/*
 * Builds the program's version texts from the constants in the header, the longer ones by joining
 * the shorter, so a change to one constant reaches each text made from it. GetPriorVersionName
 * instead maps stored codes to older editions.
 */
#include "core/MVersionInfo.h"

namespace orva {

std::string GetBuildString() { return std::to_string(kBuildNumber) + "-" + kProcessorWord; }
std::string GetVersionName() { return kEditionName; }
std::string GetMajorVersionString() { return std::to_string(kMajorVersion); }

// Starts with a dot so that it can follow the major version directly: "10" + ".0.5".
std::string GetMinorReleaseString() {
  return "." + std::to_string(kMinorVersion) + "." + std::to_string(kRelease);
}

std::string GetMinorReleaseStringAlt() { return GetMinorReleaseString(); }
std::string GetShortProgramName() { return kShortProgramName; }

std::string GetVersionBanner() {
  return std::string(kProductName) + " version " + GetMajorVersionString() + GetMinorReleaseString() +
         "\r\nFor 64-bit Linux\r\nBuild " + std::to_string(kBuildNumber);
}

// Gives "ORVA10_10180924-x86_64/", so a new build number means a new folder.
std::string GetVersionFolderName() {
  return std::string(kProductName) + GetMajorVersionString() + "_" + GetBuildString() + "/";
}

std::string GetLowerCaseProgramName() { return kProductNameLower; }
std::string GetOSName() { return kPlatformWord; }
std::string GetUserInterfaceName() { return kUserInterfaceWord; }
std::string GetWebsiteUrl() { return kWebsiteUrl; }
std::string GetFullProgramTitle() { return kFullProgramTitle; }

// The same code can mean different things under different kinds. Kind 2 answers "ORVA 6" for every
// code but 500 and 600, while kinds 0 and 1 return an empty string for codes they don't list.
std::string GetPriorVersionName(uint8_t kind, int code) {
  switch (kind) {
    case 0:
      if (code == 110) return "ORVA 4";
      if (code == 111) return "ORVA 5";
      if (code == 112) return "ORVA 6";
      return "";
    case 1:
      if (code == 1) return "ORVA 5";
      if (code == 2) return "ORVA 6";
      return "";
    case 2:
      if (code == 500) return "ORVA 4";
      if (code == 600) return "ORVA 5";
      return "ORVA 6";
    default:
      return "";
  }
}

}  // namespace orva
