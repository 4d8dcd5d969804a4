#pragma once
// What the IQ-TREE wizard needs of the remote job service: the login of the service followed by
// the submission of a data file. The windows install the service (the login dialog and the job
// objects live there); the password goes from the login into the job in memory and never passes
// through here.

#include <string>

namespace orva {

class IRemoteJobService {
 public:
  virtual ~IRemoteJobService() = default;
  // Shows the login for Tool ("IQTREE_XSEDE"). Cancel, or closing the login, ends here: false,
  // nothing submitted. Otherwise DataFile is submitted as a new job under that login; the job
  // polls and downloads its results on its own and lives until the program ends. Raises
  // EOrvaError when the job cannot be submitted.
  virtual bool LoginAndSubmit(const std::string& toolName, const std::string& dataFile) = 0;
};

// The installed service; without one the submission raises "The remote job service is not
// available.".
IRemoteJobService& RemoteJobService();
// Installs a service (not owned); nullptr restores the default. Returns the previous one.
IRemoteJobService* SetRemoteJobService(IRemoteJobService* service);

}  // namespace orva
