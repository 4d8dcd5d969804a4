#pragma once
// What the web sequence import needs of the alignment explorer: the window made when missing,
// whether it is aligning, its page, its grid's data type, and appending sequences. The alignment
// explorer installs its implementation; tests and the runner install their own. Main thread only.

#include <memory>

namespace orva {

class TSequence;

class IAlignExplorerImport {
 public:
  virtual ~IAlignExplorerImport() = default;
  // Makes sure the explorer exists (not shown).
  virtual void EnsureExplorer() = 0;
  virtual bool IsAligning() const = 0;
  // Whether the translated-protein page is the one shown; ShowDnaPage switches back.
  virtual bool ShowsTranslatedPage() const = 0;
  virtual void ShowDnaPage() = 0;
  virtual bool GridIsEmpty() const = 0;
  virtual bool GridIsDNA() const = 0;
  virtual void SetGridIsDNA(bool isDNA) = 0;
  virtual void AppendSequence(std::unique_ptr<TSequence> seq) = 0;
  // Shows the explorer and refreshes its sequence pages.
  virtual void ShowAndRefresh() = 0;
};

// The installed explorer; null when none is installed.
IAlignExplorerImport* AlignExplorerImport();
// Installs Explorer (not owned); nullptr removes it. Returns the previous one.
IAlignExplorerImport* SetAlignExplorerImport(IAlignExplorerImport* explorer);

}  // namespace orva
