#pragma once
// SIGINT and SIGTERM end the process without its destructors; what the run leaves would stay. The
// handler only tells a watcher thread (a write to a pipe is safe in a handler), which ends the
// child programs still running and reaps them, removes the temporary files of writes under way,
// the run's private folder (GetRunTempDir) and ExtraFolder, then ends the process as the signal
// would (exit status 128 + the signal). A thread that reaches exit() meanwhile waits for it.

#include <string>

namespace orva {

// Installs the handlers once; a later call only changes ExtraFolder. False when no pipe or
// thread could be made (the signals then keep their default action).
bool CleanUpOnEndSignals(const std::string& extraFolder = {});

}  // namespace orva
