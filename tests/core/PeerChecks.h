#pragma once
// Checks of a unit test program that ask an independent program (a reader, a validator) for its
// verdict. The unit run starts no other program, so they run only where the build registers the
// cases once more as a peer comparison (orva_peer_rerun), which sets ORVA_PEER_CHECKS=1.
#include <cstdlib>
#include <cstring>

namespace orva::testing {

inline bool PeerChecksOn() {
  const char* v = std::getenv("ORVA_PEER_CHECKS");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace orva::testing
