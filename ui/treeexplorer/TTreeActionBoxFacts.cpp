/*
 * Copies the state of a tree box into the plain record that the action rules read. It is a single
 * pass of assignments that reads nothing from the record and leaves the box unchanged, so fields
 * not assigned here keep what the caller put there. The record is a snapshot: after the box
 * changes it must be filled again.
 */
#include "ui/treeexplorer/TTreeActionBoxFacts.h"

#include "ui/treedraw/TTreeBox.h"
#include "ui/treeexplorer/TTreeActionInputs.h"

namespace orva {

void FillTreeActionInputsFromBox(TTreeActionInputs& in, const TTreeBox& box) {
  in.NoOfTrees = box.NoOfTrees();
  in.TreeIndex = box.TreeIndex();
  in.HoldsConsensus = box.isConsensus();
  in.TreeStyle = box.TreeStyle();
  in.BranchStyle = box.BranchStyle();
  in.BranchLengths = box.isBranchLength();
  // Records only whether a branch-length function is set; the function is not called.
  in.HasBranchLengthFunction = static_cast<bool>(box.BLenFunc);
  in.ForcedLinearized = box.ForceLinearized;
  in.HasDistanceMatrix = box.HasDistanceMatrix();
  in.Statistics = box.isStats();
  in.Condensed = box.GetIsCondensed();
  in.TopologyOnly = box.ShowTopologyOnly();
  in.IsTimetree = box.IsTimeTree();
  in.HasOutgroup = box.HasOutgroup();
  in.HasPartitions = box.HasPartitions();
  in.TimeFactor = box.TimeFactor();
  // A focused node and a focused branch count alike here; whether the focus is on the root is kept
  // apart in the next field.
  in.NodeOrBranchFocused = box.NodeFocused() || box.BranchFocused();
  in.FocusedIsRoot = box.IsRootFocused();
  in.IsGeneDupsTree = box.IsGeneDups;
  in.HasGeneDups = box.HasGeneDups;
  in.HasSpeciations = box.HasSpeciations;
  // The list's unsigned size is narrowed to the record's int count.
  in.SubtreeAttribCount = static_cast<int>(box.AttribList.size());
  in.UseSubtreeAttrib = box.UseSubtreeAttrib();
  in.GroupAttribCount = box.GroupAttrib.Count();
  in.UseGroupAttrib = box.UseGroupAttrib();
  in.MaxSiteIndex = box.MaxSiteIndex();
  in.ShowGeneDupMarkers = box.ShowGeneDupMarkers;
  in.ShowSpeciationMarkers = box.ShowSpeciationMarkers;
  in.ShowScale = box.ShowScale;
  in.ShowTaxonNames = box.ShowOTUName();
  in.ShowTaxonMarkers = box.ShowOTUMarker();
  in.ShowStats = box.ShowStats;
  in.ShowBranchLengths = box.ShowBLen();
  in.ShowNodeIds = box.ShowNodeIds;
  in.ShowDataCoverage = box.ShowDataCoverage;
  in.ShowDivergenceTimes = box.ShowDivergenceTimes;
  in.ShowHeightErrBar = box.ShowHeightErrBar;
  in.ShowTimeScale = box.ShowTimeScale;
  in.ShowsStates = box.ShowCharState();
}

}  // namespace orva
