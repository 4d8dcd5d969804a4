#include "core/MWebServices.h"

#include <mutex>

namespace orva {

namespace {

struct TWebRoots {
  std::mutex Lock;
  std::string Blast = kDefaultBlastWebRoot;
  std::string Databank = kDefaultDatabankWebRoot;
};

TWebRoots& Roots() {
  static TWebRoots roots;
  return roots;
}

}  // namespace

std::string BlastWebRoot() {
  std::lock_guard<std::mutex> hold(Roots().Lock);
  return Roots().Blast;
}

std::string DatabankWebRoot() {
  std::lock_guard<std::mutex> hold(Roots().Lock);
  return Roots().Databank;
}

void SetBlastWebRoot(const std::string& root) {
  std::lock_guard<std::mutex> hold(Roots().Lock);
  Roots().Blast = root.empty() ? std::string(kDefaultBlastWebRoot) : root;
}

void SetDatabankWebRoot(const std::string& root) {
  std::lock_guard<std::mutex> hold(Roots().Lock);
  Roots().Databank = root.empty() ? std::string(kDefaultDatabankWebRoot) : root;
}

}  // namespace orva
