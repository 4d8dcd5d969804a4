/*
 * Runs the file and folder dialogs through a replaceable implementation and keeps the folder they
 * start from. Each prompt fills in an empty start folder, calls the implementation, and on a
 * confirmed, non-empty choice stores the folder for the next prompt. The stored folder sits under
 * its own mutex, which is held only to copy the string and never while a dialog is open. The
 * filter conversion at the end shares no state with the rest.
 */
#include "core/IFileDialogs.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

namespace orva {
namespace {

class TCancellingFileDialogs final : public IFileDialogs {
 public:
  bool OpenFile(const TFileDialogRequest&, std::string&) override { return false; }
  bool SaveFile(const TFileDialogRequest&, std::string&) override { return false; }
  bool ChooseFolder(const TFileDialogRequest&, std::string&) override { return false; }
};

TCancellingFileDialogs gCancellingFileDialogs;
std::atomic<IFileDialogs*> gFileDialogs{nullptr};
std::mutex gDialogFolderLock;
std::string gLastDialogFolder;

void ResolveDialogFolder(TFileDialogRequest& request) {
  if (request.InitialDir.empty()) request.InitialDir = LastDialogFolder();
}

}  // namespace

IFileDialogs& FileDialogs() {
  IFileDialogs* d = gFileDialogs.load();
  return d ? *d : gCancellingFileDialogs;
}

IFileDialogs* SetFileDialogs(IFileDialogs* dialogs) { return gFileDialogs.exchange(dialogs); }

bool PromptOpenFile(TFileDialogRequest request, std::string& chosen) {
  ResolveDialogFolder(request);
  // A confirmation that names nothing counts as a cancel, so the remembered folder stays as it
  // was.
  if (!FileDialogs().OpenFile(request, chosen) || chosen.empty()) return false;
  RememberDialogFolder(chosen);
  return true;
}

bool PromptSaveFile(TFileDialogRequest request, std::string& chosen) {
  ResolveDialogFolder(request);
  if (!FileDialogs().SaveFile(request, chosen) || chosen.empty()) return false;
  RememberDialogFolder(chosen);
  return true;
}

bool PromptFolder(TFileDialogRequest request, std::string& chosen) {
  ResolveDialogFolder(request);
  if (!FileDialogs().ChooseFolder(request, chosen) || chosen.empty()) return false;
  RememberDialogFolder(chosen);
  return true;
}

std::string LastDialogFolder() {
  std::lock_guard<std::mutex> lock(gDialogFolderLock);
  return gLastDialogFolder;
}

void RememberDialogFolder(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p(path);
  // The error_code overload reports a missing or unreadable path as "not a directory" instead of
  // throwing, so a file about to be saved for the first time yields its parent: "/data/new.nwk"
  // gives "/data".
  const std::string folder = std::filesystem::is_directory(p, ec) ? p.string() : p.parent_path().string();
  std::lock_guard<std::mutex> lock(gDialogFolderLock);
  gLastDialogFolder = folder;
}

// Splits at each bar, then joins the parts in pairs: "Trees|*.nwk;*.tre" gives the parts "Trees"
// and "*.nwk;*.tre", and so the one filter "Trees (*.nwk *.tre)".
std::vector<std::string> DialogFilters(const std::string& designFilter) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  // With <=, a text that ends in a bar still yields its last, empty part; an empty text yields one
  // empty part and therefore no filters.
  while (start <= designFilter.size()) {
    const auto bar = designFilter.find('|', start);
    parts.push_back(designFilter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<std::string> filters;
  // A last caption without patterns has no partner and is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    std::replace(patterns.begin(), patterns.end(), ';', ' ');
    // "*.fasta; *.fas" has a blank after the separator already; keep one.
    std::string squeezed;
    for (char c : patterns)
      if (!(c == ' ' && (squeezed.empty() || squeezed.back() == ' '))) squeezed += c;
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    // A caption that shows its patterns already ("Text file (*.txt)") would show them twice, and
    // the dialog reads its patterns from the last brackets: the caption's own give way.
    std::string caption = parts[i];
    const auto open = caption.rfind('(');
    // Only a closing bracket group that contains a star is cut: "Text file (*.txt)" becomes "Text
    // file", while "Data (old)" stays whole.
    if (!caption.empty() && caption.back() == ')' && open != std::string::npos &&
        caption.find('*', open) != std::string::npos) {
      caption.erase(open);
      while (!caption.empty() && caption.back() == ' ') caption.pop_back();
    }
    filters.push_back(caption + " (" + squeezed + ")");
  }
  return filters;
}

}  // namespace orva
