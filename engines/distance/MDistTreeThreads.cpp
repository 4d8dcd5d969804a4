/*
 * Pairs each search thread with the computer that does its work: the constructor creates the
 * computer on the given tree or list, and only then calls ConnectComputer, so TreeComputer is
 * already filled. The two least-squares threads derive from the ME thread and override Search,
 * reusing its list and computer.
 */
#include "engines/distance/MDistTreeThreads.h"

#include <algorithm>

#include "core/EOrvaError.h"
#include "core/MSystemInfo.h"

namespace orva {
namespace {

// Called from the base-class initialiser, so a null or empty list throws before Items(0) is read
// or the base is constructed.
TTreeData* FirstSearchTree(TTreeList* list) {
  if (!list || list->Count() == 0) throw EOrvaError("The tree search needs a tree list with a tree.");
  return list->Items(0);
}

}  // namespace

TUPGMATreeSearchThread::TUPGMATreeSearchThread(TTreeData* Tree, PDistanceMatrix* DistMat)
    : TCustomTreeSearchThread(Tree, DistMat) {
  StatusName = "Searching UPGMA Tree";
  TreeComputer = std::make_unique<TUPGMATreeComputer>(Tree, DistMat);
  ConnectComputer();
}

TNJTreeSearchThread::TNJTreeSearchThread(TTreeData* Tree, PDistanceMatrix* DistMat)
    : TCustomTreeSearchThread(Tree, DistMat) {
  StatusName = "Searching NJ Tree";
  auto nj = std::make_unique<TNJTreeComputer>(Tree, DistMat);
  // Keeps at least one thread even if the processor count comes back as 0.
  nj->Threads = std::max(1, GetNoOfProcessors());  // the search's one tree
  TreeComputer = std::move(nj);
  ConnectComputer();
}

TMETreeSearchThread::TMETreeSearchThread(TTreeList* TreeList, PDistanceMatrix* DistMat)
    : TCustomTreeSearchThread(FirstSearchTree(TreeList), DistMat) {
  this->TreeList = TreeList;
  StatusName = "Searching ME Tree";
  TreeComputer = std::make_unique<TMETreeComputer>(TreeList, DistMat);
  ConnectComputer();
}

void TMETreeSearchThread::ComputeOLSBLens() { TreeData = Computer().ComputeBLens(); }

TOLSBLenThread::TOLSBLenThread(TTreeList* TreeList, PDistanceMatrix* DistMat)
    : TMETreeSearchThread(TreeList, DistMat) {
  SetInitialTreeByNJ(false);
}

void TOLSBLenThread::Search() { ComputeOLSBLens(); }

TOLSSearchLastOTUPositionThread::TOLSSearchLastOTUPositionThread(TTreeList* TreeList, PDistanceMatrix* DistMat)
    : TMETreeSearchThread(TreeList, DistMat) {
  SetInitialTreeByNJ(false);
}

void TOLSSearchLastOTUPositionThread::Search() {
  Computer().SearchLastOTUPosition();
  // TreeData is taken from the list again because the search changes the list's trees; an empty
  // list gives null.
  TreeData = TreeList->Count() > 0 ? TreeList->Items(0) : nullptr;
}

}  // namespace orva
