/*
 * Passes the calls of a sequence import on to the alignment explorer's form, its page control and
 * its DNA grid. The adapter stores no form: each call fetches it anew through
 * GetAlignmentExplorer, so even a plain query goes that way.
 */
#include "ui/alignment/MAlignWebImport.h"

#include <QTabWidget>

#include "data/MD_Sequences.h"
#include "dispatch/IAlignExplorerImport.h"
#include "ui/alignment/MAlignEditMainForm.h"
#include "ui/alignment/MAlignGrid.h"

namespace orva {

namespace {

class TAlignExplorerImportTarget : public IAlignExplorerImport {
 public:
  void EnsureExplorer() override { GetAlignmentExplorer(false); }
  bool IsAligning() const override { return Form().Aligning(); }
  bool ShowsTranslatedPage() const override { return Form().PageControl()->currentIndex() == 1; }
  void ShowDnaPage() override { Form().PageControl()->setCurrentIndex(0); }
  bool GridIsEmpty() const override { return Form().DnaGrid().IsEmpty(); }
  bool GridIsDNA() const override { return Form().DnaGrid().IsDNA(); }
  void SetGridIsDNA(bool isDNA) override { Form().DnaGrid().SetIsDNA(isDNA); }
  void AppendSequence(std::unique_ptr<TSequence> seq) override { Form().DnaGrid().AppendSequences(std::move(seq)); }
  void ShowAndRefresh() override {
    TAlignEditMainForm& form = Form();
    form.show();
    form.RefreshSequenceTabs();
  }

 private:
  static TAlignEditMainForm& Form() { return *GetAlignmentExplorer(false); }
};

}  // namespace

void InstallAlignExplorerWebImport() {
  // Static because SetAlignExplorerImport receives only the address, so the object has to outlive
  // this call; calling again installs the same object.
  static TAlignExplorerImportTarget target;
  SetAlignExplorerImport(&target);
}

}  // namespace orva
