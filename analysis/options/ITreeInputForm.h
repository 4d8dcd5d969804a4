#pragma once
// The topology editor as the run state uses it when a user tree does not fit the data: shown
// modally over the used taxon names, it reports the edited tree as Newick, the file it was saved
// to and the taxa the user removed. The tree explorer installs the window's factory; without one
// the editor is not available and the analysis stops with a message.

#include <functional>
#include <memory>
#include <string>

#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"

namespace orva {

class TRuntimeProgress;

class ITreeInputForm {
 public:
  virtual ~ITreeInputForm() = default;
  // The tree file to start from (a file whose names need editing).
  virtual void SetFileName(const std::string& fileName) = 0;
  virtual TModalResult ShowModal() = 0;
  virtual std::string Newick() const = 0;
  virtual std::string FileName() const = 0;
  virtual TStringList RemovedTaxa() const = 0;
  // The topology or the names were changed.
  virtual bool TreeEdited() const = 0;
};

// Makes an editor whose active data names are Names, attached to Progress (may be null).
using TTreeInputFormFactory =
    std::function<std::unique_ptr<ITreeInputForm>(const TStringList& names, TRuntimeProgress* progress)>;

// The installed factory (empty when none). Returns the previous one.
const TTreeInputFormFactory& TreeInputFormFactory();
TTreeInputFormFactory SetTreeInputFormFactory(TTreeInputFormFactory factory);

}  // namespace orva
