/*
 * Decides at start whether this process listens for others or passes its command line on. Enable
 * tries the lock file first; the winner opens a local socket server, whose connections
 * ReadConnection decodes into FPending, and a timer empties that queue through DeliverPending. A
 * start that gets no lock sends its parameters with HandOver and waits for one confirming byte.
 * The lock has to come before the socket, because its holder removes whatever socket an earlier
 * run left behind.
 */
#include "ui/main/MSingleInstance.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <cstdint>

#include "core/MPrivateFolder.h"
#include "ui/core/MQtStrings.h"

namespace orva {
namespace {

// The longest message that can decode: 4 bytes of count plus 64 parameters of 4 + 32768 bytes,
// 2097412 bytes in all.
constexpr std::size_t kMaxMessageBytes = 4 + kMaxInstanceParams * (4 + kMaxInstanceParamBytes);
constexpr char kTaken = '\x06';
// A lock file younger than this may still be being written by a start that just made it.
constexpr qint64 kLockWriteMs = 2000;

void PutU32(std::string& out, std::uint32_t v) {
  // Highest byte first: 258 goes out as 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

bool GetU32(const std::string& in, std::size_t& pos, std::uint32_t& v) {
  // pos never exceeds in.size() here, so the unsigned subtraction cannot wrap.
  if (in.size() - pos < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[pos + i]);
  pos += 4;
  return true;
}

}  // namespace

std::string EncodeInstanceMessage(const std::vector<std::string>& parameters) {
  std::string out;
  PutU32(out, static_cast<std::uint32_t>(parameters.size()));
  for (const std::string& p : parameters) {
    PutU32(out, static_cast<std::uint32_t>(p.size()));
    out += p;
  }
  return out;
}

// A message that is still arriving gives nullopt just like a malformed one, so ReadConnection can
// simply try again after more bytes.
std::optional<std::vector<std::string>> DecodeInstanceMessage(const std::string& bytes) {
  std::size_t pos = 0;
  std::uint32_t count = 0;
  // The cap is tested before reserve, so a bogus count cannot ask for a huge allocation.
  if (!GetU32(bytes, pos, count) || count > kMaxInstanceParams) return std::nullopt;
  std::vector<std::string> params;
  params.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    if (!GetU32(bytes, pos, length) || length > kMaxInstanceParamBytes || bytes.size() - pos < length)
      return std::nullopt;
    params.push_back(bytes.substr(pos, length));
    pos += length;
  }
  if (pos != bytes.size()) return std::nullopt;
  // Parameters that are not UTF-8 do not survive the round trip.
  for (const std::string& p : params)
    if (QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size())).toUtf8().toStdString() != p) return std::nullopt;
  return params;
}

QString InstanceChannelFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir()) return QString::fromLocal8Bit(runtime);
  return ToQString(GetPerUserConfigDir());
}

TUniqueInstance::TUniqueInstance(QObject* parent) : QObject(parent) {
  connect(&FTimer, &QTimer::timeout, this, &TUniqueInstance::DeliverPending);
}

TUniqueInstance::~TUniqueInstance() {
  FTimer.stop();
  if (FServer) FServer->close();
}

// Tries the lock at once, and gives up if the file names a holder or the failure is not about a
// held lock. What remains is a file without a readable holder, which is waited on while it is
// young and then replaced.
bool TUniqueInstance::TakeLock(const QString& lockFile) {
  FLock = std::make_unique<QLockFile>(lockFile);
  FLock->setStaleLockTime(0);  // a lock whose process is gone is stale; a live holder's never
  if (FLock->tryLock(0)) return true;
  qint64 pid = 0;
  QString host, app;
  if (FLock->error() != QLockFile::LockFailedError || FLock->getLockInfo(&pid, &host, &app)) return false;
  // No holder can be read from the file. One being written becomes readable at once; one left
  // empty (a crash, a full disk) would otherwise stop every start.
  const QFileInfo info(lockFile);
  const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
  if (age >= 0 && age < kLockWriteMs) {
    // Waits out only the rest of the window: a file 500 ms old gets 1500 ms more.
    if (FLock->tryLock(static_cast<int>(kLockWriteMs - age))) return true;
    if (FLock->getLockInfo(&pid, &host, &app)) return false;
  }
  return FLock->removeStaleLockFile() && FLock->tryLock(0);
}

bool TUniqueInstance::Enable(const std::vector<std::string>& parameters) {
  FAloneReason.clear();
  const QString folder = InstanceChannelFolder();
  QDir().mkpath(folder);
  const QString base = QDir(folder).filePath("orva-" + Identifier);
  if (TakeLock(base + ".lock")) {
    // A crashed holder can leave its socket file behind, and listen would then fail on the taken
    // name. Holding the lock is what makes the removal permissible.
    QLocalServer::removeServer(base + ".socket");
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    FServer->setMaxPendingConnections(8);
    connect(FServer, &QLocalServer::newConnection, this, &TUniqueInstance::ReadConnection);
    FServer->listen(base + ".socket");
    FTimer.start(UpdateInterval);
    return true;
  }
  FLock.reset();
  std::vector<std::string> sent = parameters;
  // The receiver has its own working folder, so a relative name would point elsewhere there: a.meg
  // given in /home/u is sent as /home/u/a.meg. An empty first parameter stays empty instead of
  // becoming the folder's path.
  if (!sent.empty() && !sent[0].empty())
    sent[0] = ToStdString(QFileInfo(QDir::current(), ToQString(sent[0])).absoluteFilePath());
  // Inverted: a successful hand-over means this start should end.
  return !HandOver(base + ".socket", sent);
}

bool TUniqueInstance::HandOver(const QString& socketName, const std::vector<std::string>& parameters) {
  // Both limits are checked before connecting, since DecodeInstanceMessage would refuse such a
  // message and the wait for an answer would run to its timeout.
  if (parameters.size() > kMaxInstanceParams) {
    FAloneReason = "the command line has more than " + std::to_string(kMaxInstanceParams) +
                   " parameters, more than a running ORVA accepts";
    return false;
  }
  for (const std::string& p : parameters)
    if (p.size() > kMaxInstanceParamBytes) {
      FAloneReason = "a parameter is longer than a running ORVA accepts (" + std::to_string(kMaxInstanceParamBytes) +
                     " bytes)";
      return false;
    }
  QLocalSocket socket;
  socket.connectToServer(socketName);
  if (!socket.waitForConnected(1000)) {
    FAloneReason = "another ORVA holds the instance lock but does not answer (" + ToStdString(socket.errorString()) + ")";
    return false;
  }
  const std::string message = EncodeInstanceMessage(parameters);
  socket.write(message.data(), static_cast<qint64>(message.size()));
  char answer = 0;
  socket.flush();
  // flush may already have sent everything, and waitForBytesWritten would then report false with
  // nothing left to write; the answer's wait below is guarded by bytesAvailable for the same
  // reason.
  const bool written = socket.bytesToWrite() == 0 || socket.waitForBytesWritten(AnswerTimeoutMs);
  const bool taken = written && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(AnswerTimeoutMs)) &&
                     socket.read(&answer, 1) == 1 && answer == kTaken;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
  if (!taken) FAloneReason = "the running ORVA did not take the command line";
  return taken;
}

void TUniqueInstance::ReadConnection() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    // Buffer and flag are shared by the two handlers below and must outlive this pass of the loop,
    // hence the shared pointers.
    auto buffer = std::make_shared<QByteArray>();
    auto taken = std::make_shared<bool>(false);
    // A whole message is taken and confirmed at once; the sender waits for that byte.
    auto take = [this, socket, buffer, taken] {
      if (*taken) return;
      if (auto params = DecodeInstanceMessage(buffer->toStdString())) {
        *taken = true;
        FPending.push_back(std::move(*params));
        socket->write(&kTaken, 1);
        socket->flush();
      }
    };
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, take] {
      buffer->append(socket->readAll());
      if (static_cast<std::size_t>(buffer->size()) > kMaxMessageBytes) {
        // Cleared before abort, because abort can emit disconnected, whose handler would try to
        // decode what the buffer still holds.
        buffer->clear();
        socket->abort();  // too long: dropped, and the sender opens its own window
        return;
      }
      take();
    });
    // Picks up bytes that arrived together with the close; the taken flag keeps a message already
    // queued from being queued twice.
    connect(socket, &QLocalSocket::disconnected, this, [socket, buffer, take] {
      buffer->append(socket->readAll());
      take();
      socket->deleteLater();
    });
  }
}

void TUniqueInstance::DeliverPending() {
  if (FPending.empty()) return;
  // The queue is moved out first, so a handler that runs an event loop can let new messages arrive
  // without disturbing this iteration.
  auto pending = std::move(FPending);
  FPending.clear();
  for (const auto& params : pending)
    if (OnOtherInstance) OnOtherInstance(params);
}

}  // namespace orva
