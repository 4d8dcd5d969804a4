#include "core/IUserDialogs.h"

#include <atomic>

namespace orva {
namespace {

class TSilentDialogs final : public IUserDialogs {
 public:
  TModalResult ShowMessageDialog(const TMessageRequest& request) override { return request.DefaultResult; }
};

TSilentDialogs gSilent;
std::atomic<IUserDialogs*> gDialogs{nullptr};

}  // namespace

IUserDialogs& UserDialogs() {
  IUserDialogs* d = gDialogs.load();
  return d ? *d : gSilent;
}

IUserDialogs* SetUserDialogs(IUserDialogs* dialogs) { return gDialogs.exchange(dialogs); }

}  // namespace orva
