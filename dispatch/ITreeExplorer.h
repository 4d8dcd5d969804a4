#pragma once
// The tree explorer as the result display and the tree-file opener reach it. The explorer window
// (ui/treeexplorer) implements it; the runner and the tests record what it is given. Until the
// window exists the program's host makes no explorer and the display frees the run.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orva {

class TAnalysisInfo;
class TComputeParsimInfo;
class TTreeList;

class ITreeExplorer {
 public:
  virtual ~ITreeExplorer() = default;

  // The explorer takes the finished run state over and shows its trees.
  virtual void ShowAnalysisResult(std::unique_ptr<TAnalysisInfo> Info) = 0;
  // The run state it shows (null before ShowAnalysisResult).
  virtual TAnalysisInfo* AnalysisInfo() = 0;

  // Actions the displays run after showing.
  virtual void ActionAncStateShowAllExecute() = 0;
  virtual void ActionLinearizedExecute() = 0;
  virtual void ActionRootByOutgroupExecute() = 0;
  virtual void ActionTopologyExecute() = 0;
  virtual void LoadTaxonImagesFromFolder(const std::string& Folder) = 0;
  // The site-number box of the ancestral-state view.
  virtual void SetSiteNum(int Site) = 0;
  // The parsimony statistics of the shown trees with the state codes they read (both owned by
  // the explorer from here).
  virtual void SetParsimInfo(std::unique_ptr<TComputeParsimInfo> Info,
                             std::unique_ptr<std::vector<std::vector<std::uint32_t>>> Seqs) = 0;
  virtual TComputeParsimInfo* ParsimInfo() = 0;
  // A named value of the explorer's caption generator.
  virtual void SetCaptionValue(const std::string& Name, const std::string& Value) = 0;
  // The relative-time callback of the tree box (cleared for finished timetrees).
  virtual void ClearRelTimeCallback() = 0;
  // Gene-duplication markers of the tree box.
  virtual void SetGeneDupMarkers(bool ShowGeneDups, bool HasGeneDups, bool HasSpeciations, bool ShowSpeciations) = 0;
  virtual void RootOnNode(int Index) = 0;
  virtual void Show() = 0;
  virtual void Repaint() = 0;
  // The window is on its way out (a partly built explorer).
  virtual void MarkClosing() = 0;

  // Files.
  virtual bool SaveTreeSession(const std::string& FileName) = 0;
  virtual bool RetrieveTreeSession(const std::string& FileName) = 0;
  virtual bool ImportNewickFile(const std::string& FileName) = 0;
  virtual bool ImportFromTreeList(TTreeList& List, const std::string& FileName) = 0;
  // The explorer's file-open dialog; false when cancelled.
  virtual bool ExecuteOpenDialog(std::string& FileName) = 0;
  // Refresh after a session was loaded.
  virtual void RefreshAfterLoading() = 0;
  virtual void SetCaption(const std::string& Caption) = 0;
  // Enables or disables an item of the File menu (0-based).
  virtual void SetFileMenuItemEnabled(int Index, bool Enabled) = 0;
};

}  // namespace orva
