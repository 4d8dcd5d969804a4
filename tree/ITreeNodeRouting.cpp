/*
 * Keeps one process-wide pointer to the installed routines in an atomic, so installing and reading
 * take no lock.
 */
#include "tree/ITreeNodeRouting.h"

#include <atomic>

namespace orva {

namespace {
std::atomic<const ITreeNodeRouting*> Installed{nullptr};
}

const ITreeNodeRouting* TreeNodeRouting() { return Installed.load(); }

const ITreeNodeRouting* SetTreeNodeRouting(const ITreeNodeRouting* routing) { return Installed.exchange(routing); }

}  // namespace orva
