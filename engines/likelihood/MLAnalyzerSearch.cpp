// The analyser's entry to the likelihood tree search (MLTreeSearch.cpp).
#include <new>

#include "core/EOrvaError.h"
#include "core/IMainThread.h"
#include "core/IUserDialogs.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/likelihood/MLTreeSearch.h"
#include "tree/MTreeData.h"

namespace orva {

namespace {

// Runs the tree search for the analyser and turns both forms of memory exhaustion, std::bad_alloc
// and an EOrvaError whose class name is EOutOfMemory, into a message and a false result. Another
// EOrvaError is raised again with its message.
bool OutOfMemory() {
  const std::string text =
      "'ORVA has run out of addressable memory.  This means that the analysis was not able to be completed.  The "
      "analysis may be able to run by adjusting the analysis preferences to consume less memory.'";
  // Whichever thread searches, the message is shown by the main thread.
  SynchronizeWithMainThread([&] { MessageDlg(text, mtError, {mbOK}); });
  return false;
}

}  // namespace

bool TMLTreeAnalyzer::SearchMLTree(bool MakeNewTree, TRuntimeProgress* ProgressDlg) {
  if (MakeNewTree) FInitTree.reset();
  try {
    TMLTreeSearchThread s;
    s.MLTreeAnalyzer = this;
    s.SetProgressDlg(RuntimeProgress);
    if (ProgressDlg) {
      s.SetProgressDlg(ProgressDlg);
      // Only a caller's own dialog can lead to skipped progress: a difference of 19.5 gives 19500
      // and skips it, while 20 gives 20000 and does not.
      if ((EndTime - StartTime) * 1000 < 20000) s.SkipProgress = true;
    }
    return s.SearchAnalyzer();
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  } catch (const EOrvaError& e) {
    if (e.ClassName() == "EOutOfMemory") return OutOfMemory();
    throw EOrvaError(e.Message());
  }
}

}  // namespace orva
