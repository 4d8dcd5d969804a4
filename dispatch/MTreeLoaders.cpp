#include "dispatch/MTreeLoaders.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MTreePack.h"
#include "core/EOrvaError.h"
#include "core/IFileDialogs.h"
#include "core/MRuntimeProgress.h"
#include "core/MStringUtils.h"
#include "data/MOtuInfo.h"
#include "tree/MNewickText.h"
#include "tree/MTreeList.h"

namespace orva {

namespace {

constexpr const char* kNoSuchFile = "The specified tree file does not exist";
constexpr const char* kBadFileWithTaxa =
    "Failed to load the tree file. Please check that the file is formatted correctly and taxa names match those in "
    "the sequence data";
constexpr const char* kBadFile = "Failed to load the tree file. Please check that the file is formatted correctly";
constexpr const char* kParseFailed = "failed to parse tree file";

std::vector<std::string> CleanedNames(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (std::string n : names) {
    CleanTaxonName(n);
    out.push_back(std::move(n));
  }
  return out;
}

// The names of the used taxa in their order; the taxa names when no taxon records are held.
std::vector<std::string> UsedTaxaNames(const TAnalysisInfo& info) {
  if (info.MyUsedOtuInfos.empty()) return CleanedNames(info.MyTaxaNames);
  std::vector<std::string> names;
  names.reserve(info.MyUsedOtuInfos.size());
  for (const TOtuInfo* o : info.MyUsedOtuInfos)
    names.push_back(info.OtuInfoAccess.Name ? info.OtuInfoAccess.Name(*o) : o->Name);
  return CleanedNames(names);
}

// An import that reports an unreadable text (an empty file raises) as a plain failure.
bool TryImport(TTreeList& list, const std::function<bool()>& import) {
  try {
    return import();
  } catch (const std::exception&) {
    list.Clear();
    return false;
  }
}

}  // namespace

bool TGuiTreeLoader::LoadTree(TAnalysisInfo& info) {
  TFileDialogRequest request;
  request.Title = kTreeLoaderDialogTitle;
  request.DefaultExt = kTreeLoaderDefaultExt;
  request.Filter = kTreeLoaderFilter;
  std::string chosen;
  if (!PromptOpenFile(request, chosen) || chosen.empty()) {
    FMessageLog = std::string(kTreeLoaderNoFile) + "\n";
    return false;
  }
  return LoadTreeFile(info, chosen);
}

bool TGuiTreeLoader::LoadTreeFile(TAnalysisInfo& info, const std::string& fileName) {
  try {
    LoadChosenFile(info, fileName);
    return true;
  } catch (const std::exception& e) {
    FMessageLog += std::string("Oh no! An error has occurred: ") + e.what() + "\n";
    return false;
  }
}

void TGuiTreeLoader::LoadChosenFile(TAnalysisInfo& info, const std::string& fileName) {
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) throw EOrvaError(kNoSuchFile);

  const bool useNames = !info.MyTaxaNames.empty();
  const std::vector<std::string> names = useNames ? CleanedNames(info.MyTaxaNames) : std::vector<std::string>{};
  if (!info.MyOriTreeList) info.SetMyOriTreeList(std::make_unique<TTreeList>());
  TTreeList& list = *info.MyOriTreeList;
  TRuntimeProgress* progress = info.ProgressWindow;
  const TNewickProgress onPercent = [progress](int percent) {
    if (progress) progress->SetPercentDone(percent);
  };

  // The file is read once; every import below, and the fit to the used taxa, take its text.
  std::string text;
  const bool readable = TryImport(list, [&] { return TTreeList::ReadNewickFileText(fileName, text); });
  auto import = [&](const std::vector<std::string>* given) {
    return readable && TryImport(list, [&] { return list.ImportFromNewick(text, given, true, onPercent); });
  };
  bool ok = import(useNames ? &names : nullptr);
  bool plain = ok && !useNames;  // the list holds the tree as it stands, not read against names
  // Read against the data's names, a tree that also holds taxa the analysis does not use is
  // refused; read as it stands, those taxa are pruned below.
  if (!ok && useNames) plain = ok = import(nullptr);
  if (!ok) throw EOrvaError(useNames ? kBadFileWithTaxa : kBadFile);

  // A tree to be pruned gets its Newick text from the pruning; writing it here first would be
  // work thrown away (a large tree takes a while).
  const bool prune = useNames && list.HasOtuNotInList(UsedTaxaNames(info));
  if (!prune) {
    TNewickExportOptions options{};
    options.BranchLengths = list.isBLen();
    options.BootstrapValues = list.isStats();
    options.NodeLabels = true;
    options.GeneDuplications = options.Speciations = options.DivergenceTimes = options.RelativeTimes = false;
    info.UserTreeNewick = list.OutputNewickTreeByOptions(0, options, 0);
  }

  if (prune) {
    const bool hadLabels = list.HasInternalNodeLabels();
    // A text without ';' made the import ask whether to go on; the fit imports it again so that
    // the same question comes as before.
    TUserTreeRead read;
    read.Text = &text;
    if (plain && newick::ContainsOutsideQuotes(text, ';')) read.Plain = &list;
    if (!info.LoadUserTreeFile(info.InitialUsrOperation, fileName, true, ttNJ, nullptr, progress, read))
      throw EOrvaError(kParseFailed);
    const std::vector<std::string> taxa = CleanedNames(info.MyTaxaNames);
    bool rebuilt = TryImport(list, [&] { return list.ImportFromNewick(info.UserTreeNewick, &taxa); });
    if (!rebuilt) rebuilt = TryImport(list, [&] { return list.ImportFromNewick(info.UserTreeNewick, nullptr); });
    if (!rebuilt) throw EOrvaError(kParseFailed);
    if (hadLabels) FMessageLog += std::string(kTreeLoaderPrunedNote) + "\n";
  }
  info.UserTreeFile = fileName;
}

}  // namespace orva
