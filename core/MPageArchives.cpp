/*
 * Unpacks bundled page archives into the private folder and reports the outcome through a worker
 * thread. Execute calls the virtual RunManager, whose overrides reach CheckPageArchive; that calls
 * UnpackZipArchive only when the sentinel page is absent. Failures travel up as exceptions and end
 * as text in ErrorMessage.
 */
#include "core/MPageArchives.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MPrivateFolder.h"

namespace orva {

namespace fs = std::filesystem;

// The archive lies next to the folder it unpacks into, not inside it, so deleting it leaves the
// pages alone.
const TPageArchive kHelpArchive{"Private\\Help\\orva_web_help.zip", "Private\\Help\\orva_web_help\\index.htm",
                                "An unknown error occurred when extracting the ORVA help files"};
const TPageArchive kWebDialogArchive{"Private\\OptionsDialogs\\orva_web_dialogs.zip",
                                     "Private\\OptionsDialogs\\orva_web_dialogs\\seqdata_export.html",
                                     "An unknown error occurred when extracting the ORVA web dialog files"};

namespace {

struct TZipCloser {
  // Discarding closes the archive without writing anything back, which suits the read-only
  // opening.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// An entry name that stays inside the target folder: relative, no "..", no empty name.
bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.size() > 1 && name[1] == ':') return false;
  size_t start = 0;
  // For "a/../b" the parts are "a" and then "..", which refuses the name, while "a..b" is one part
  // and passes. With "pages/" the last round starts at 6, the length, and compares an empty part.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void UnpackZipArchive(const std::string& zipFile, const std::string& folder) {
  int error = 0;
  std::unique_ptr<zip_t, TZipCloser> archive(zip_open(zipFile.c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    // The text belongs to ze, so it is copied before zip_error_fini releases it.
    const std::string reason = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw EOrvaError("Cannot open the archive " + zipFile + ": " + reason);
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* n = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    // A name that cannot be read becomes empty and is therefore refused below.
    std::string name = n ? n : "";
    if (!IsSafeEntryName(name)) throw EOrvaError("The archive " + zipFile + " holds an entry outside its folder: " + name);
    names.push_back(std::move(name));
  }
  const fs::path root(folder);
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) throw EOrvaError("Cannot create the folder " + folder + ": " + ec.message());
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < count; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    fs::path target = root / fs::path(name).relative_path();
    // A trailing slash marks a folder entry. Calling back() is valid because the first pass
    // refused empty names.
    if (name.back() == '/') {
      fs::create_directories(target, ec);
      if (ec) throw EOrvaError("Cannot create the folder " + target.string() + ": " + ec.message());
      continue;
    }
    // An archive may hold "img/a.png" without an entry for "img/", so the parent is created for
    // each file.
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw EOrvaError("Cannot create the folder " + target.parent_path().string() + ": " + ec.message());
    std::unique_ptr<zip_file_t, TZipFileCloser> entry(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
    if (!entry) throw EOrvaError("Cannot read " + name + " in " + zipFile + ": " + zip_strerror(archive.get()));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throw EOrvaError("Cannot write " + target.string());
    for (;;) {
      const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (got < 0) throw EOrvaError("Cannot read " + name + " in " + zipFile + ": " + zip_file_strerror(entry.get()));
      if (got == 0) break;
      out.write(buffer.data(), static_cast<std::streamsize>(got));
    }
    // Closing flushes the buffer, so a full disk may show only now; earlier write errors are still
    // set in the stream.
    out.close();
    if (!out) throw EOrvaError("Cannot write " + target.string());
  }
}

bool CheckPageArchive(const TPageArchive& archive) {
  const std::string sentinel = GetPrivateFile(archive.SentinelName, false);
  std::error_code ec;
  if (fs::is_regular_file(sentinel, ec)) return true;
  const std::string zipFile = GetPrivateFile(archive.ArchiveName, true);
  if (!fs::is_regular_file(zipFile, ec)) return false;
  // Entries land in the sentinel's own folder, so the help archive must hold index.htm at its
  // root.
  UnpackZipArchive(zipFile, fs::path(sentinel).parent_path().string());
  const bool ok = fs::is_regular_file(sentinel, ec);
  // The result is already taken, and a failed delete is ignored.
  fs::remove(zipFile, ec);
  return ok;
}

TPageArchiveThread::~TPageArchiveThread() { WaitFor(); }

void TPageArchiveThread::Execute() {
  IsSuccess = false;
  try {
    // False without an exception means the page is still missing, so the archive's fixed text is
    // reported; an exception brings its own reason.
    if (RunManager())
      IsSuccess = true;
    else
      ErrorMessage = FArchive.UnknownError;
  } catch (const std::exception& e) {
    ErrorMessage = e.what();
  }
}

}  // namespace orva
