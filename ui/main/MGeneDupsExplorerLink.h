#pragma once
// The tree explorer's gene-duplication windows are the tools' wizard and event browser. The
// explorer's library comes before the tools' in the build, so it asks for them through makers;
// the program installs these at start-up.

#include <string>
#include <vector>

class QWidget;

namespace orva {

class ICommandHost;
class TAnalysisInfo;
class TTreeList;

// Installs the makers of the explorer's gene-duplication wizard (runs on Host) and event window,
// and the wizard's rooting step (a tree explorer in root-selection mode).
void InstallGeneDupsExplorerLink(ICommandHost* host);
// Removes them again (the explorer then says the wizard is not available).
void UninstallGeneDupsExplorerLink();

// The rooting step itself: the node (1-based, of Tree) on whose branch the user put the root, or
// 0 when the user quit.
int ChooseGeneDupsRoot(QWidget* owner, TAnalysisInfo& info, const TTreeList& tree,
                       const std::vector<std::string>& pairs, bool isGeneTree);

}  // namespace orva
