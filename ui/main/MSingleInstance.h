#pragma once
// One running program per user: the first start holds a lock and listens on a local socket, both
// named after one fixed identifier; a later start hands its command line to it and ends. The
// received command lines reach the handler from a timer in the main thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLockFile;

namespace orva {

// The program's identifier, in GUID form, shared by every copy of the program.
inline constexpr const char* kOrvaInstanceId = "7E1C4A52-93B0-4F6D-A8E2-5D0C61B9F3A7";

// The hand-over message: a 32-bit count, then each parameter as a 32-bit length and its UTF-8
// bytes (big-endian numbers).
inline constexpr std::size_t kMaxInstanceParams = 64;
inline constexpr std::size_t kMaxInstanceParamBytes = 32 * 1024;
std::string EncodeInstanceMessage(const std::vector<std::string>& parameters);
// The parameters of a whole message; nothing for a message that does not check out (a count or
// length beyond the bytes received or the caps, or bytes left over).
std::optional<std::vector<std::string>> DecodeInstanceMessage(const std::string& bytes);

// The folder of the lock and the socket: $XDG_RUNTIME_DIR, else the configuration folder.
QString InstanceChannelFolder();

class TUniqueInstance : public QObject {
  Q_OBJECT
 public:
  explicit TUniqueInstance(QObject* parent = nullptr);
  ~TUniqueInstance() override;

  QString Identifier = QString::fromLatin1(kOrvaInstanceId);
  int UpdateInterval = 800;  // ms
  std::function<void(const std::vector<std::string>& parameters)> OnOtherInstance;

  // Takes the instance. False when another runs: then Parameters (the first made absolute
  // against this start's working folder) were sent to it, or could not be.
  bool Enable(const std::vector<std::string>& parameters);
  bool IsFirst() const { return FServer != nullptr; }

 private:
  void ReadConnection();
  void DeliverPending();

  std::unique_ptr<QLockFile> FLock;
  QLocalServer* FServer = nullptr;
  QTimer FTimer;
  std::vector<std::vector<std::string>> FPending;
};

}  // namespace orva
