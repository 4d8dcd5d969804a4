/*
 * Hands out the two web roots as copies made under one lock, from a function-local object that is
 * built with the defaults on first use.
 */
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

}  // namespace orva
