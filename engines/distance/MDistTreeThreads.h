#pragma once
// The threads that build one UPGMA, neighbour-joining or minimum-evolution tree from the run's
// distance matrix, and the two least-squares threads that work on a given tree: its OLS branch
// lengths, and the placements of its last taxon on every branch ranked by OLS tree length.

#include "engines/distance/MMETreeComputer.h"
#include "engines/distance/MTreeSearchThread.h"

namespace orva {

class TUPGMATreeSearchThread : public TCustomTreeSearchThread {
 public:
  TUPGMATreeSearchThread(TTreeData* Tree, PDistanceMatrix* DistMat);
};

class TNJTreeSearchThread : public TCustomTreeSearchThread {
 public:
  TNJTreeSearchThread(TTreeData* Tree, PDistanceMatrix* DistMat);
};

// TreeData is the list's first tree; the list receives the best trees.
class TMETreeSearchThread : public TCustomTreeSearchThread {
 public:
  TMETreeSearchThread(TTreeList* TreeList, PDistanceMatrix* DistMat);
  TMETreeComputer& Computer() const { return static_cast<TMETreeComputer&>(*TreeComputer); }
  // The list's first tree gets its OLS branch lengths (no search).
  void ComputeOLSBLens();
};

// OLS branch lengths of the list's first tree, which comes back rooted on its last taxon's branch.
class TOLSBLenThread : public TMETreeSearchThread {
 public:
  TOLSBLenThread(TTreeList* TreeList, PDistanceMatrix* DistMat);

 protected:
  void Search() override;
};

// The list becomes the placements of the last taxon on every branch of the rest, shortest first.
class TOLSSearchLastOTUPositionThread : public TMETreeSearchThread {
 public:
  TOLSSearchLastOTUPositionThread(TTreeList* TreeList, PDistanceMatrix* DistMat);

 protected:
  void Search() override;
};

}  // namespace orva
