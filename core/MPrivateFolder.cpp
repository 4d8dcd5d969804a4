/*
 * Builds the paths of the program's own folders from the environment, and finds or creates the
 * files in them. A relative name is checked, joined to a base by Resolve, and then FileBelow looks
 * for the file, writes it from the embedded resources if needed, and tries again below the
 * executable's temp/ folder when the first base fails. Folder paths are worked out anew on each
 * call, except for the run's temporary folder, which is made once and whose path is shared under a
 * mutex with RemoveRunTempDir.
 */
#include "core/MPrivateFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MResources.h"
#include "core/MVersionInfo.h"

namespace fs = std::filesystem;

namespace orva {
namespace {

std::string WithDelimiter(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// HOME wins; without it the user's passwd entry is asked, and "/" is the last resort. The result
// ends in '/', so callers append names directly.
std::string HomeDir() {
  std::string home = EnvOrEmpty("HOME");
  if (home.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  return WithDelimiter(home.empty() ? "/" : home);
}

bool EndsWithDelimiter(const std::string& name) {
  return !name.empty() && (name.back() == '\\' || name.back() == '/');
}

// The relative name as a path below a base: '\' becomes '/'. Names that could leave the base are
// refused before anything is made.
std::string CheckedRelativeName(const std::string& relativeName) {
  std::string name = relativeName;
  for (char& c : name)
    if (c == '\\') c = '/';
  auto refuse = [&](const char* why) {
    throw EOrvaError("The private file name \"" + relativeName + "\" is not allowed: " + why);
  };
  if (name.find('\0') != std::string::npos) refuse("it contains a NUL character");
  if (!name.empty() && name.front() == '/') refuse("it is an absolute path");
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    refuse("it names a drive");
  // Compares whole parts between slashes: "a/../b" is refused at its second part, while "a..b" is
  // a single part and passes. At the last part end is name.size(), so start moves past it and the
  // loop ends.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) refuse("it contains \"..\"");
    start = end + 1;
  }
  return name;
}

// Base + the checked name; the result must stay inside the base.
std::string Resolve(const std::string& base, const std::string& checkedName) {
  const std::string full = base + checkedName;
  const std::string normal = fs::path(full).lexically_normal().string();
  const std::string normalBase = fs::path(base).lexically_normal().string();
  // Both sides are normalized so that "." and doubled slashes don't upset the prefix test. The
  // bases end in '/', which keeps a sibling out: "/x/temp2/a" does not begin with "/x/temp/".
  if (normal.compare(0, normalBase.size(), normalBase) != 0)
    throw EOrvaError("The private file name \"" + checkedName + "\" leaves its folder " + base);
  return full;
}

std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The answer comes from looking at the folder again, not from create_directories, so a folder that
// another process makes meanwhile still counts. An empty path gives false.
bool MakeFolder(const std::string& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Writes Bytes to Path as a whole; false when the file can't be written.
bool TryWriteFile(const std::string& path, std::string_view bytes) {
  try {
    WriteFileAtomically(path, bytes);
    return true;
  } catch (const EOrvaError&) {
    return false;
  }
}

// A missing resource is an error; a file that can't be written returns false so the caller can
// try the fallback folder.
bool TryExtract(const std::string& relativeName, const std::string& target, bool extract) {
  // With extraction off this reports success without writing, so FileBelow hands out the path of a
  // file that may not exist.
  if (!extract) return true;
  std::string name, type;
  ResourceNameAndType(relativeName, name, type);
  const TEmbeddedResource* r = FindResourceByNameAndType(name, type);
  if (!r) throw EOrvaError("A needed application resource is missing (" + relativeName + ")");
  return TryWriteFile(target, r->Data);
}

std::string UserConfigBase() {
  std::string base = EnvOrEmpty("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') base = HomeDir() + ".config";  // relative values are ignored
  return WithDelimiter(base);
}

// XDG_DOCUMENTS_DIR as the desktop's user-dirs.dirs names it ("$HOME/..." or an absolute path).
std::string UserDirsDocuments() {
  std::ifstream in(UserConfigBase() + "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  // The first line that starts with the key decides, so commented-out lines are passed over.
  // HomeDir() already ends in '/', so substr(6) drops "$HOME/" with its slash: "$HOME/Docs" under
  // /home/u/ becomes /home/u/Docs.
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.compare(0, 6, "$HOME/") == 0) v = HomeDir() + v.substr(6);
    return v;
  }
  return "";
}

std::string FallbackDir() { return GetExecutableDir() + "temp/"; }

// No delimiter is added, so GetVersionFolderName has to supply the closing '/': GetPythonFolder
// appends "Python/" straight to this result.
std::string VersionDir() { return GetPerUserConfigDir() + GetVersionFolderName(); }

std::string GlobalDir() { return GetPerUserConfigDir() + kGlobalFolderName + "/"; }

// An existing file is returned as it is and not overwritten, so changes made to it survive. A
// missing resource raises from TryExtract at once, without a try at the fallback; only a folder or
// file that can't be made leads there.
std::string FileBelow(const std::string& base, const std::string& relativeName, bool extract) {
  const std::string name = CheckedRelativeName(relativeName);
  const std::string file = Resolve(base, name);
  if (EndsWithDelimiter(relativeName)) return file;
  if (MakeFolder(FolderPart(file)) && (FileExists(file) || TryExtract(relativeName, file, extract)))
    return file;
  const std::string fallback = Resolve(FallbackDir(), name);
  if (MakeFolder(FolderPart(fallback)) &&
      (FileExists(fallback) || TryExtract(relativeName, fallback, extract)))
    return fallback;
  throw EOrvaError("Unable to extract necessary file " + relativeName +
                   " from RES file, creation of %appdata% folders, and temp folders failed");
}

std::mutex gExeDirMutex;
std::string gExeDirOverride;

std::string RandomGuid() {
  std::random_device rd;
  std::array<uint8_t, 16> b{};
  for (size_t i = 0; i < b.size(); i += 4) {
    const uint32_t v = rd();
    for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  // Each mask keeps the random low bits and sets the fixed high ones: 0xAB in byte 6 becomes 0x4B,
  // and 0xFF in byte 8 becomes 0xBF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789ABCDEF";
  std::string s = "{";
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 0x0F];
  }
  return s + "}";
}

struct TPathParts {
  std::string Folder, Base, Ext;
};

// The last dot splits the name and stays with Ext: "a.tar.gz" gives "a.tar" and ".gz". A dot in
// first place starts no extension, so ".profile" is all Base. Raises when the folder doesn't
// exist; an empty folder means the current one.
TPathParts SplitFileName(const std::string& fileName) {
  TPathParts p;
  p.Folder = FolderPart(fileName);
  const std::string file = FileNamePart(fileName);
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    p.Base = file;
  } else {
    p.Base = file.substr(0, dot);
    p.Ext = file.substr(dot);
  }
  std::error_code ec;
  if (!fs::is_directory(p.Folder.empty() ? std::string(".") : p.Folder, ec))
    throw EOrvaError("Invalid file path provided to NextAvailableFileName().  Filename provided was: " +
                     fileName);
  return p;
}

// The run's folder once made, for its removal on a signal (which runs no destructors).
std::mutex gRunDirMutex;
std::string gRunDirMade;

class TRunTempDir {
 public:
  TRunTempDir() {
    std::string pattern = GetSystemTempDir() + "orva-XXXXXX";
    // mkdtemp overwrites the six X in place and needs them last, so the '/' is added afterwards.
    // On failure FPath stays empty, which GetRunTempDir turns into an error on every call.
    if (mkdtemp(pattern.data())) FPath = pattern + "/";
    std::lock_guard lock(gRunDirMutex);
    gRunDirMade = FPath;
  }
  ~TRunTempDir() { RemoveRunTempDir(); }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

std::string ProcessId() { return std::to_string(static_cast<long long>(getpid())); }

}  // namespace

std::string GetPrivateFile(const std::string& relativeName, bool extract) {
  return FileBelow(VersionDir(), relativeName, extract);
}

std::string ExistingPrivateFile(const std::string& relativeName) {
  const std::string name = CheckedRelativeName(relativeName);
  for (const std::string& file : {Resolve(VersionDir(), name), Resolve(FallbackDir(), name)})
    if (FileExists(file)) return file;
  return {};
}

std::string GetPrivateExeFile(const std::string& relativeName, bool extract) {
  return GetPrivateFile(relativeName, extract);
}

std::string GetGlobalFile(const std::string& relativeName, bool extract) {
  try {
    if (relativeName.empty()) {
      if (MakeFolder(GlobalDir())) return GlobalDir();
      if (MakeFolder(FallbackDir())) return FallbackDir();
      return "";
    }
    return FileBelow(GlobalDir(), relativeName, extract);
  } catch (...) {
    return "";
  }
}

void ExtractPrivateFile(const std::string& relativeName, const std::string& targetPath, bool extract) {
  if (extract) ExtractResourceToFile(relativeName, targetPath, true);
}

void ExtractResourceToFile(const std::string& relativeName, const std::string& targetPath, bool flag) {
  if (!flag) return;
  if (!TryExtract(relativeName, targetPath, true))
    throw EOrvaError("Unable to write the file " + targetPath);
}

std::string GetPrivateDir() { return GetExecutableDir() + "private/"; }

std::string GetPerUserConfigDir() { return UserConfigBase() + kApplicationTitle + "/"; }

std::string GetLocalCacheFolder() {
  std::string base = EnvOrEmpty("XDG_CACHE_HOME");
  if (base.empty() || base.front() != '/') base = HomeDir() + ".cache";  // relative values are ignored
  return WithDelimiter(base) + kApplicationTitle + "/";
}

std::string GetPythonFolder() { return VersionDir() + "Python/"; }

std::string GetSystemTempDir() {
  for (const char* var : {"TEMP", "TMP", "TMPDIR"}) {
    const std::string v = EnvOrEmpty(var);
    if (!v.empty()) return WithDelimiter(v);
  }
  return "/tmp/";
}

std::string GetMyDocumentsDir() {
  std::string xdg = EnvOrEmpty("XDG_DOCUMENTS_DIR");
  if (xdg.empty()) xdg = UserDirsDocuments();
  // A relative value, from the environment or from the file, is dropped here and the search goes
  // on in the home folder.
  if (!xdg.empty() && xdg.front() == '/') return WithDelimiter(xdg);
  const std::string docs = HomeDir() + "Documents/";
  std::error_code ec;
  return fs::is_directory(docs, ec) ? docs : HomeDir();
}

std::string GetInitialDir(const std::string& folder) { return folder; }

// The folder is checked first, so a missing one raises even though the name would be free. With
// a.txt and a-0.txt present the answer is a-1.txt. Nothing is created.
std::string NextAvailableFileName(const std::string& fileName) {
  const TPathParts p = SplitFileName(fileName);
  if (!FileExists(fileName)) return fileName;
  for (long long n = 0;; ++n) {
    std::string candidate = p.Folder + p.Base + "-" + std::to_string(n) + p.Ext;
    if (!FileExists(candidate)) return candidate;
  }
}

std::string NextAvailableFileSuffix(const std::string& fileName) {
  const TPathParts p = SplitFileName(fileName);
  if (!FileExists(fileName)) return "";
  for (long long n = 0;; ++n)
    if (!FileExists(p.Folder + p.Base + std::to_string(n) + p.Ext)) return std::to_string(n);
}

std::string GetInstallationId() {
  try {
    const std::string folder = GetGlobalFile("", true);
    if (folder.empty()) return "";
    const std::string path = folder + "guid.txt";
    // An identifier already there is returned as the file's first line, whatever its form. A new
    // one counts only once it is written, since otherwise each run would report a different one.
    if (FileExists(path)) {
      std::ifstream in(path, std::ios::binary);
      std::string line;
      std::getline(in, line);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    const std::string id = RandomGuid();
    return TryWriteFile(path, id + "\n") ? id : "";
  } catch (...) {
    return "";
  }
}

std::string GetRunTempDir() {
  static TRunTempDir dir;
  if (dir.Path().empty())
    throw EOrvaError("Unable to create a private temporary folder in " + GetSystemTempDir());
  return dir.Path();
}

// Taking the path out under the lock lets only one caller delete the folder; later calls, such as
// the one from the TRunTempDir destructor, find an empty text and return. The slow removal runs
// outside the lock.
void RemoveRunTempDir() {
  std::string folder;
  {
    std::lock_guard lock(gRunDirMutex);
    folder.swap(gRunDirMade);
  }
  if (folder.empty()) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// The process id and ".fas" follow the whole constant, as in SelectedDataFromORVA.txt1234.fas for
// process 1234; the IQ-TREE result keeps its plain name.
std::string GetMuscleInputFileName() { return GetRunTempDir() + kMuscleInputFile + ProcessId() + ".fas"; }
std::string GetIQTreeInputFileName() { return GetRunTempDir() + kIQTreeInputFile + ProcessId() + ".fas"; }
std::string GetMuscleOutputFileName() { return GetRunTempDir() + kMuscleResultFile + ProcessId() + ".fas"; }
std::string GetIQTreeOutputFileName() { return GetRunTempDir() + kIQTreeResultFile; }

std::string GetExecutableDir() {
  {
    std::lock_guard lock(gExeDirMutex);
    if (!gExeDirOverride.empty()) return gExeDirOverride;
  }
  // The link /proc/self/exe gives the program's real location whatever the current folder is; the
  // current folder serves only when the link can't be read.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return WithDelimiter(fs::current_path(ec).string());
  return WithDelimiter(exe.parent_path().string());
}

void SetExecutableDir(const std::string& folder) {
  std::lock_guard lock(gExeDirMutex);
  gExeDirOverride = folder.empty() ? std::string() : WithDelimiter(folder);
}

}  // namespace orva
