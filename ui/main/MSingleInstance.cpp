#include "ui/main/MSingleInstance.h"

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

constexpr std::size_t kMaxMessageBytes = 4 + kMaxInstanceParams * (4 + kMaxInstanceParamBytes);

void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

bool GetU32(const std::string& in, std::size_t& pos, std::uint32_t& v) {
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

std::optional<std::vector<std::string>> DecodeInstanceMessage(const std::string& bytes) {
  std::size_t pos = 0;
  std::uint32_t count = 0;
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

bool TUniqueInstance::Enable(const std::vector<std::string>& parameters) {
  const QString folder = InstanceChannelFolder();
  QDir().mkpath(folder);
  const QString base = QDir(folder).filePath("orva-" + Identifier);
  FLock = std::make_unique<QLockFile>(base + ".lock");
  FLock->setStaleLockTime(0);  // only a lock whose process is gone is stale
  if (FLock->tryLock(0)) {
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
  if (!sent.empty() && !sent[0].empty())
    sent[0] = ToStdString(QFileInfo(QDir::current(), ToQString(sent[0])).absoluteFilePath());
  QLocalSocket socket;
  socket.connectToServer(base + ".socket");
  if (socket.waitForConnected(1000)) {
    const std::string message = EncodeInstanceMessage(sent);
    socket.write(message.data(), static_cast<qint64>(message.size()));
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
  }
  return false;
}

void TUniqueInstance::ReadConnection() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
      buffer->append(socket->readAll());
      if (static_cast<std::size_t>(buffer->size()) > kMaxMessageBytes) {
        buffer->clear();
        socket->abort();  // too long: dropped
      }
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      if (auto params = DecodeInstanceMessage(buffer->toStdString())) FPending.push_back(std::move(*params));
      socket->deleteLater();
    });
  }
}

void TUniqueInstance::DeliverPending() {
  if (FPending.empty()) return;
  auto pending = std::move(FPending);
  FPending.clear();
  for (const auto& params : pending)
    if (OnOtherInstance) OnOtherInstance(params);
}

}  // namespace orva
