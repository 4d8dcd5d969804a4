#pragma once
// The per-user private folder tree: relative private names ("Private\Ini\Settings.ini", written
// with '\' as in the tables, or '/') resolve to files under the version folder or the global
// folder; a missing file is written once from the embedded resources. When the user's folder
// can't be made, the files go below "temp/" beside the executable.
//
//   configuration folder  $XDG_CONFIG_HOME (default ~/.config) + "/RODER/"
//   version folder        configuration folder + GetVersionFolderName()
//   global folder         configuration folder + "ORVA_Global/"
//   fallback folder       folder of the executable + "temp/"
//   executable-side       folder of the executable + "private/"
//
// Every folder returned ends with '/'. A relative name that holds "..", begins with a '/' or '\'
// or names a drive is refused before anything is created.

#include <string>

namespace orva {

// The application's title; the configuration folder is named after it.
inline constexpr const char* kApplicationTitle = "RODER";
inline constexpr const char* kGlobalFolderName = "ORVA_Global";

// Names of the external programs (found on PATH) and of the files exchanged with them. The
// exchange files live in the run's private temporary folder (GetRunTempDir).
inline constexpr const char* kMuscleExecutable = "muscle3";  // MUSCLE 3.8: the option sets use its flags
inline constexpr const char* kIQTreeExecutable = "iqtree2";
inline constexpr const char* kMuscleInputFile = "SelectedDataFromORVA.txt";
inline constexpr const char* kMafftInputFile = "SelectedDataFromORVAforMAFFT.txt";
inline constexpr const char* kIQTreeInputFile = "SelectedDataFromORVAforIQTree.txt";
inline constexpr const char* kMuscleResultFile = "MuscleResultForSelectedData.txt";
inline constexpr const char* kMafftResultFile = "MafftResultsForSelectedData.txt";
inline constexpr const char* kIQTreeResultFile = "IQTreeResultsForSelectedData.txt";
inline constexpr const char* kMuscleLogFile = "MuscleRunLog.txt";
inline constexpr const char* kIQTreeLogFile = "IQTreeRunLog.txt";

// Full path of a private file under the version folder; a missing file is extracted from the
// embedded resources when Extract is set. A name ending in a delimiter gives the folder's path and
// creates nothing. Raises EOrvaError for a refused name, a missing resource, or when neither the
// user's folder nor the fallback folder can be made.
std::string GetPrivateFile(const std::string& relativeName, bool extract = true);
std::string GetPrivateExeFile(const std::string& relativeName, bool extract = true);
// The private file GetPrivateFile would give when it is there already (under the version folder,
// else the fallback folder); empty when it is in neither. Creates nothing; raises for a refused name.
std::string ExistingPrivateFile(const std::string& relativeName);
// The same under the global folder; with an empty name the global folder itself (created when
// missing). Never raises: any failure gives an empty text.
std::string GetGlobalFile(const std::string& relativeName, bool extract = true);

// With Extract set, writes the resource that backs RelativeName to TargetPath (ExtractResourceToFile).
void ExtractPrivateFile(const std::string& relativeName, const std::string& targetPath, bool extract);
// With Flag set, writes the resource that backs RelativeName (resource naming rule of
// MResources.h) to TargetPath, replacing any file there. The file appears complete or not at all.
void ExtractResourceToFile(const std::string& relativeName, const std::string& targetPath, bool flag);

std::string GetPrivateDir();        // executable-side folder
std::string GetPerUserConfigDir();  // configuration folder
// The local (cache) folder: $XDG_CACHE_HOME (default ~/.cache) + the application's title + "/".
std::string GetLocalCacheFolder();
// Configuration folder + version folder + "Python/".
std::string GetPythonFolder();
std::string GetSystemTempDir();     // $TEMP, else $TMP, else $TMPDIR, else /tmp/
// $XDG_DOCUMENTS_DIR (from the environment or user-dirs.dirs), else ~/Documents/ when it exists,
// else the home folder.
std::string GetMyDocumentsDir();
// Every file dialog passes its start folder through here.
std::string GetInitialDir(const std::string& folder);

// FileName when no such file exists, else the first free folder + base + "-" + N + extension.
std::string NextAvailableFileName(const std::string& fileName);
// Empty when FileName is free, else the first N (as text) for which folder + base + N + ext is free.
std::string NextAvailableFileSuffix(const std::string& fileName);

// The installation identifier kept in the global folder's "guid.txt" (made on first use);
// empty on any failure.
std::string GetInstallationId();

// A private temporary folder made for this run (mode 0700, created exclusively in
// GetSystemTempDir()) and removed when the program ends. Raises EOrvaError when it can't be made.
std::string GetRunTempDir();
// Removes the run's folder with everything in it now, when it was made: for a process about to
// end on a signal, whose static destructors will not run. Safe from any thread.
void RemoveRunTempDir();
// Full paths of the exchange files, inside GetRunTempDir().
std::string GetMuscleInputFileName();
std::string GetIQTreeInputFileName();
std::string GetMuscleOutputFileName();
std::string GetIQTreeOutputFileName();

// Folder of the running executable, with a trailing '/'. Tests may point it elsewhere (an empty
// text restores the real one) so the fallback folder lands in a temporary place.
std::string GetExecutableDir();
void SetExecutableDir(const std::string& folder);

}  // namespace orva
