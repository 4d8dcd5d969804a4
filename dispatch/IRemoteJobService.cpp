/*
 * Hands out the installed remote job service, or a built-in one whose submit throws, so callers
 * get a reference and need no null test.
 */
#include "dispatch/IRemoteJobService.h"

#include "core/EOrvaError.h"

namespace orva {

namespace {

class TNoRemoteJobService final : public IRemoteJobService {
 public:
  bool LoginAndSubmit(const std::string&, const std::string&) override {
    throw EOrvaError("The remote job service is not available.");
  }
};

TNoRemoteJobService GNoService;
IRemoteJobService* GService = nullptr;

}  // namespace

IRemoteJobService& RemoteJobService() { return GService ? *GService : GNoService; }

// The service is not owned and must stay alive while installed; null brings the throwing one back.
IRemoteJobService* SetRemoteJobService(IRemoteJobService* service) {
  IRemoteJobService* previous = GService;
  GService = service;
  return previous;
}

}  // namespace orva
