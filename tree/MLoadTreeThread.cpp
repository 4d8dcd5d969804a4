/*
 * Loads a Newick file into a tree list on a worker thread, leaving the outcome in IsSuccess and
 * the reasons for a failure in Messages.
 */
#include "tree/MLoadTreeThread.h"

#include <filesystem>

#include "tree/MTreeList.h"

namespace orva {

TLoadTreeThread::TLoadTreeThread() = default;

// The worker uses the members of this object: it ends before they go.
TLoadTreeThread::~TLoadTreeThread() {
  Terminate();
  WaitFor();
}

void TLoadTreeThread::Execute() { IsSuccess = LoadTree(); }

// Waiting in the base destructor alone would be too late, as this class's LoadTree is gone by
// then.
TLoadNewickTreeThread::~TLoadNewickTreeThread() {
  Terminate();
  WaitFor();
}

bool TLoadNewickTreeThread::LoadTree() {
  Messages.clear();
  std::error_code ec;
  // With ec the check doesn't throw; a failed query counts as a missing file.
  if (!std::filesystem::exists(FileName, ec)) {
    Messages.push_back("The specified newick file does not exist: " + FileName);
    return false;
  }
  try {
    if (!FTreeList) FTreeList = std::make_unique<TTreeList>();
    if (FTreeList->ImportFromNewickFile(FileName, nullptr, false)) return true;
    Messages.push_back("Failed to load the newick file");
  } catch (const std::exception& e) {
    Messages.push_back(std::string("Error when loading the newick tree: ") + e.what());
  }
  return false;
}

}  // namespace orva
