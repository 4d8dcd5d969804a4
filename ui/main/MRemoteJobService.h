#pragma once
// The remote job service as the IQ-TREE wizard reaches it: the login dialog, then a new job that
// submits the data file and polls on its own. Every submitted job is kept until this object goes
// (the program's end), so an earlier job goes on polling when a new one is submitted. Installs
// itself for its lifetime.

#include <memory>
#include <string>
#include <vector>

#include "dispatch/IRemoteJobService.h"

namespace orva {

class TCipresJobInfo;

class TRemoteJobService final : public IRemoteJobService {
 public:
  TRemoteJobService();
  ~TRemoteJobService() override;
  TRemoteJobService(const TRemoteJobService&) = delete;
  TRemoteJobService& operator=(const TRemoteJobService&) = delete;

  // The login's modal result decides: Cancel, or closing it, submits nothing.
  bool LoginAndSubmit(const std::string& toolName, const std::string& dataFile) override;

  const std::vector<std::unique_ptr<TCipresJobInfo>>& Jobs() const { return FJobs; }

 private:
  std::vector<std::unique_ptr<TCipresJobInfo>> FJobs;
  IRemoteJobService* FPrevious = nullptr;
};

}  // namespace orva
