#pragma once
// The tree step of the wizards: the user picks a Newick file, the tree goes into the analysis
// info's tree list and user-tree fields, and when the info knows the taxa of the analysis the
// tree is matched to them and pruned to the used taxa. The loader shows nothing: problems are
// collected in its message log for the caller.

#include <string>

#include "dispatch/ITreeLoader.h"

namespace orva {

inline constexpr const char* kTreeLoaderDialogTitle = "Please select the newick tree file to load";
inline constexpr const char* kTreeLoaderDefaultExt = "NWK";
inline constexpr const char* kTreeLoaderFilter = "Newick Files|*.nwk;*.tre|All Files|*.*";
inline constexpr const char* kTreeLoaderNoFile = "No tree file specified";
inline constexpr const char* kTreeLoaderPrunedNote =
    "Note - Unused taxa were pruned from the tree. During this process, all internal node labels in the tree were lost";

class TGuiTreeLoader : public ITreeLoader {
 public:
  // Asks for the file through the file-dialog seam (the folder last used by a dialog first).
  bool LoadTree(TAnalysisInfo& info) override;
  std::string GetMessageLog() const override { return FMessageLog; }

  // The load without the dialog: the part after the user chose FileName.
  bool LoadTreeFile(TAnalysisInfo& info, const std::string& fileName);

 private:
  void LoadChosenFile(TAnalysisInfo& info, const std::string& fileName);
  std::string FMessageLog;
};

}  // namespace orva
