#pragma once
// The tree explorer's gene-duplication windows are the tools' wizard and event browser. The
// explorer's library comes before the tools' in the build, so it asks for them through makers;
// the program installs these at start-up.

namespace orva {

class ICommandHost;

// Installs the makers of the explorer's gene-duplication wizard (runs on Host) and event window.
void InstallGeneDupsExplorerLink(ICommandHost* host);
// Removes them again (the explorer then says the wizard is not available).
void UninstallGeneDupsExplorerLink();

}  // namespace orva
