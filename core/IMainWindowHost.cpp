#include "core/IMainWindowHost.h"

#include <atomic>
#include <mutex>

namespace orva {
namespace {

class TPlainHost final : public IMainWindowHost {
 public:
  std::string DataFileName() const override {
    std::lock_guard lock(FMutex);
    return FFileName;
  }
  void SetDataFileName(const std::string& fileName) override {
    std::lock_guard lock(FMutex);
    FFileName = fileName;
  }
  std::string DataTitle() const override {
    std::lock_guard lock(FMutex);
    return FTitle;
  }
  std::string DataDescription() const override {
    std::lock_guard lock(FMutex);
    return FDescription;
  }
  // Replaces the three texts under one lock. The data type argument is not stored: ActiveDataType
  // goes on returning what SetActiveDataType last set, or snNoToken before that.
  void UpdateActiveDataInfo(const std::string& fileName, const std::string& title, int,
                            const std::string& description) override {
    std::lock_guard lock(FMutex);
    FFileName = fileName;
    FTitle = title;
    FDescription = description;
  }
  TSnTokenCode ActiveDataType() const override {
    std::lock_guard lock(FMutex);
    return FDataType;
  }
  void SetActiveDataType(TSnTokenCode type) override {
    std::lock_guard lock(FMutex);
    FDataType = type;
  }
  bool ProtoCodingFlag() const override {
    std::lock_guard lock(FMutex);
    return FCoding;
  }
  void SetProtoCodingFlag(bool coding) override {
    std::lock_guard lock(FMutex);
    FCoding = coding;
  }

 private:
  mutable std::mutex FMutex;
  std::string FFileName, FTitle, FDescription;
  TSnTokenCode FDataType = snNoToken;
  bool FCoding = false;
};

TPlainHost gPlain;
std::atomic<IMainWindowHost*> gHost{nullptr};

}  // namespace

IMainWindowHost& MainWindowHost() {
  IMainWindowHost* h = gHost.load();
  return h ? *h : gPlain;
}

IMainWindowHost* SetMainWindowHost(IMainWindowHost* host) { return gHost.exchange(host); }

}  // namespace orva
