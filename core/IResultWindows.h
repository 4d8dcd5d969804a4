#pragma once
// The seam through which code below ui/ opens windows: the text editor at a place, the tree
// explorer, the data explorers and the dialogs that readers open for newly activated data. The Qt
// application installs its implementation; without one nothing opens (a display-less run), a tree
// file is reported as not opened and no genetic code is chosen. Tests install the scripted fake
// tests/core/FakeResultWindows.h.

#include <memory>
#include <string>
#include <vector>

namespace orva {

// The distance-result table and its display state (dispatch/MD_DisplayMatrix.h).
class TD_DisplayMatrix;
class TVS_DisplayMatrix;

// What the modal input-data-options form gives on OK: the position chosen in its data-type list
// (0 to 8) and the texts of its missing, identical and gap symbol fields.
struct TInputDataOptionsChoice {
  int DataTypeIndex = -1;
  std::string MissingSym;
  std::string IdenticalSym;
  std::string GapSym;
};

class IResultWindows {
 public:
  virtual ~IResultWindows() = default;
  // Opens a text file in the text editor with the caret at Row (0-based) and Column, both clamped
  // to the file; the editor reports its own failures.
  virtual void OpenFileInEditorAt(const std::string& fileName, int row, int column) = 0;
  // Opens a new editor page holding a copy of Lines under Title.
  virtual void ShowStringsInEditor(const std::vector<std::string>& lines, const std::string& title, bool show) = 0;
  // Opens a tree session or Newick file in a new tree explorer; true when it was opened.
  virtual bool OpenTreeFileInExplorer(const std::string& fileName) = 0;
  // Creates (or reuses) the sequence or distance data explorer for the active data, with Caption.
  virtual void OpenSeqDataExplorer(const std::string& caption) = 0;
  virtual void OpenDistDataExplorer(const std::string& caption) = 0;
  // Fills the taxa/groups and genes/domains dialogs from the active data.
  virtual void InitTaxaGroupsDialog() = 0;
  virtual void InitGeneDomainDialog() = 0;
  // Modal genetic-code choice, preset to CodeTableName (empty: the dialog's default). True when a
  // code was chosen; then CodeTableName and CodeTable (64 letters, TCAG order) hold it.
  virtual bool SelectGeneticCode(std::string& codeTableName, std::string& codeTable) = 0;
  // The modal input-data-options form; true on OK, with Choice filled. A display-less run cancels.
  virtual bool AskInputDataOptions(TInputDataOptionsChoice&) { return false; }
  // A new Distance Explorer showing Data with its display State (the window owns both from here)
  // under Caption, offering the export formats of the ExportFormats bits (own 1, CSV 2, Excel 4,
  // text 8). A display-less run drops them.
  virtual void ShowDistanceMatrix(std::shared_ptr<TD_DisplayMatrix> /*Data*/,
                                  std::shared_ptr<TVS_DisplayMatrix> /*State*/, const std::string& /*Caption*/,
                                  int /*ExportFormats*/) {}
  // The group means of the active distance data ('T' within, 'U' between, 'V' net between
  // groups) in a new Distance Explorer; a display-less run shows nothing.
  virtual void ShowInputDistGroupAverages(char /*Kind*/) {}
};

// The installed implementation (never null).
IResultWindows& ResultWindows();
// Installs windows (not owned); nullptr restores the display-less default. Returns the previous one.
IResultWindows* SetResultWindows(IResultWindows* windows);

}  // namespace orva
