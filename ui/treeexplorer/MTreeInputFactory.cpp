/*
 * Adapts the Qt tree input window to the abstract form interface that the analysis set-up obtains
 * through a factory. The names go in when the dialog is made, and ShowModal must return mrOk
 * before Newick is read, since the mapped text is fetched after the window was accepted.
 */
#include "ui/treeexplorer/MTreeInputFactory.h"

#include <QApplication>

#include "core/EOrvaError.h"
#include "core/MErrorMessages.h"
#include "ui/treeexplorer/MTreeInputForm.h"

namespace orva {

namespace {
class TTreeInputDialog final : public ITreeInputForm {
 public:
  explicit TTreeInputDialog(const TStringList& names) : FForm(QApplication::activeWindow()) {
    FForm.SetActiveDataNames(names);
  }
  void SetFileName(const std::string& fileName) override { FForm.SetTreeFileToOpen(fileName); }
  TModalResult ShowModal() override {
    if (FForm.exec() != QDialog::Accepted) return mrCancel;
    try {
      // Fetching the text also prunes unmapped taxa, and an EOrvaError raised there is shown and
      // reported as a cancel, with FNewick left unchanged.
      FNewick = FForm.GetMappedNewickTree();
    } catch (const EOrvaError& e) {
      ShowErrorMessage(e);
      return mrCancel;
    }
    return mrOk;
  }
  std::string Newick() const override { return FNewick; }
  std::string FileName() const override { return FForm.TreeFileName; }
  TStringList RemovedTaxa() const override { return FForm.DroppedActiveNames(); }
  // Pruning the taxa outside the data leaves the user's tree unedited.
  bool TreeEdited() const override { return FForm.TreeEdited; }

 private:
  TTreeInputForm FForm;
  std::string FNewick;
};
}  // namespace

void InstallTreeInputFormFactory() {
  SetTreeInputFormFactory([](const TStringList& names, TRuntimeProgress*) -> std::unique_ptr<ITreeInputForm> {
    return std::make_unique<TTreeInputDialog>(names);
  });
}

}  // namespace orva
