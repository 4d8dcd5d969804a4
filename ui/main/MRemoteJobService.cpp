/*
 * Shows the login dialog and turns its accepted fields into a job that is stored here before it is
 * submitted; construction installs this service and keeps the one it replaced, which destruction
 * puts back.
 */
#include "ui/main/MRemoteJobService.h"

#include <QLineEdit>

#include "ui/core/MQtStrings.h"
#include "ui/main/MCipresJobInfo.h"
#include "ui/main/MLoginDlg.h"

namespace orva {

TRemoteJobService::TRemoteJobService() : FPrevious(SetRemoteJobService(this)) {}

TRemoteJobService::~TRemoteJobService() { SetRemoteJobService(FPrevious); }

bool TRemoteJobService::LoginAndSubmit(const std::string& toolName, const std::string& dataFile) {
  TLoginForm login;
  login.ToolName = toolName;
  if (login.exec() != QDialog::Accepted) return false;
  auto job = std::make_unique<TCipresJobInfo>();
  job->UserName = ToStdString(login.Username->text());
  // From the edit into the job's memory only.
  job->Password = ToStdString(login.Password->text());
  login.Password->clear();
  job->DataFileName = dataFile;
  // Taken before the move empties job; the vector holds pointers, so its growth does not relocate
  // the job.
  TCipresJobInfo* submitted = job.get();
  FJobs.push_back(std::move(job));
  submitted->Submit();
  return true;
}

}  // namespace orva
