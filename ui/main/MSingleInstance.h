#pragma once
// One running program per user: the first start holds a lock and listens on a local socket, both
// named after one fixed identifier; a later start hands its command line to it and ends once the
// first has confirmed it (one byte back). A start that cannot hand over (the holder of the lock
// does not answer or refuses the message) goes on with a window of its own. The received command
// lines reach the handler from a timer in the main thread.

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

  // Takes the instance. False when another runs and took Parameters (the first made absolute
  // against this start's working folder); true when this start goes on: as the first (IsFirst),
  // or alone because the hand-over failed (AloneReason says why). An unreadable lock (left empty
  // by a crash or a full disk) that no start is writing is replaced.
  bool Enable(const std::vector<std::string>& parameters);
  bool IsFirst() const { return FServer != nullptr; }
  const std::string& AloneReason() const { return FAloneReason; }
  // How long a second start waits for the first's confirmation.
  int AnswerTimeoutMs = 5000;

 private:
  void ReadConnection();
  void DeliverPending();
  bool TakeLock(const QString& lockFile);
  // Sends the message and waits for the confirmation; false with FAloneReason set.
  bool HandOver(const QString& socketName, const std::vector<std::string>& parameters);

  std::unique_ptr<QLockFile> FLock;
  QLocalServer* FServer = nullptr;
  QTimer FTimer;
  std::vector<std::vector<std::string>> FPending;
  std::string FAloneReason;
};

}  // namespace orva
