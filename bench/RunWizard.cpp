// orva_run treeloader TREEFILE [DATAFILE] [--interleaved] ...: the tree step of the wizards. The
// tree file is chosen in the (scripted) open dialog and loaded by the wizards' tree loader; with
// DATAFILE the data are opened as the program opens them and the taxa prepared as the timetree
// wizard prepares them, so the tree's names are matched to the data and taxa the data lack are
// pruned. Prints the user Newick text the analysis keeps, then the loader's message log. A failed
// load prints the log on standard error (exit status 1).
#include <ostream>

#include "analysis/options/MAnalysisInfo.h"
#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IFileDialogs.h"
#include "dispatch/MTreeLoaders.h"

namespace orva::run {

namespace {

// An open dialog that confirms one given file.
class TChosenFile final : public IFileDialogs {
 public:
  explicit TChosenFile(std::string file) : FFile(std::move(file)), FPrevious(SetFileDialogs(this)) {}
  ~TChosenFile() override { SetFileDialogs(FPrevious); }
  TChosenFile(const TChosenFile&) = delete;
  TChosenFile& operator=(const TChosenFile&) = delete;
  bool OpenFile(const TFileDialogRequest&, std::string& chosen) override {
    chosen = FFile;
    return true;
  }
  bool SaveFile(const TFileDialogRequest&, std::string&) override { return false; }
  bool ChooseFolder(const TFileDialogRequest&, std::string&) override { return false; }

 private:
  std::string FFile;
  IFileDialogs* FPrevious;
};

int RunTreeLoader(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.empty() || args.size() > 2)
    throw EOrvaError(std::string("usage: orva_run treeloader TREEFILE [DATAFILE] ") + kOpenFlagsUsage);
  TAnalysisInfo info;
  info.InitialUsrOperation = dtdoRelTimeML;
  if (args.size() == 2) {
    OpenActiveData(args[1], answers);
    info.PrepareTaxaAndGroups(dtdoRelTimeML);
  }
  TChosenFile dialog(args[0]);
  TGuiTreeLoader loader;
  if (!loader.LoadTree(info)) throw EOrvaError(loader.GetMessageLog());
  out << info.UserTreeNewick << "\n" << loader.GetMessageLog();
  return 0;
}

}  // namespace

std::vector<TVerb> WizardVerbs() {
  return {{"treeloader", std::string("TREEFILE [DATAFILE] ") + kOpenFlagsUsage, RunTreeLoader}};
}

}  // namespace orva::run
