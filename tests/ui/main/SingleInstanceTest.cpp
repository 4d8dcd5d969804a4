// The single-instance channel: the hand-over message, and a second start reaching the first.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/core/ScratchFolder.h"
#include "ui/main/MSingleInstance.h"

namespace orva::testing {
namespace {

std::string U32(std::uint32_t v) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  return s;
}

TEST(SingleInstanceMessage, RoundTripAndMalformedMessagesDropped) {
  const std::vector<std::string> params{"/data/woodmouse.orv", "session_test", "", "\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(DecodeInstanceMessage(EncodeInstanceMessage(params)), params);
  EXPECT_EQ(DecodeInstanceMessage(EncodeInstanceMessage({})), std::vector<std::string>{});
  const std::string cases[] = {
      "",                                         // no count
      U32(2) + U32(1) + "a",                      // a count beyond the parameters received
      U32(1) + U32(10) + "abc",                   // a length beyond the bytes
      U32(1) + U32(1) + "ab",                     // bytes left over
      U32(1) + U32(kMaxInstanceParamBytes + 1) + std::string(kMaxInstanceParamBytes + 1, 'x'),  // over-long
      U32(static_cast<std::uint32_t>(kMaxInstanceParams + 1)),  // too many
      U32(1) + U32(2) + "\xC3\x28",               // not UTF-8
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(DecodeInstanceMessage(bytes).has_value()) << bytes.size();
}

class SingleInstanceChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) FSaved = v;
    setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
  }
  void TearDown() override {
    if (FSaved.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", FSaved.c_str(), 1);
  }
  static void WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ScratchFolder folder;
  std::string FSaved;
};

TEST_F(SingleInstanceChannel, SecondStartHandsOverAbsolutePathAndMalformedIsDropped) {
  TUniqueInstance first;
  first.Identifier = "00000000-1111-2222-3333-444444444444";
  first.UpdateInterval = 50;
  std::vector<std::vector<std::string>> received;
  first.OnOtherInstance = [&](const std::vector<std::string>& p) { received.push_back(p); };
  ASSERT_TRUE(first.Enable({}));
  EXPECT_TRUE(QFileInfo::exists(QDir(folder.Path().c_str()).filePath("orva-" + first.Identifier + ".lock")));

  // A malformed message (a count beyond the bytes) is dropped, and the first goes on.
  {
    QLocalSocket raw;
    raw.connectToServer(QDir(folder.Path().c_str()).filePath("orva-" + first.Identifier + ".socket"));
    ASSERT_TRUE(raw.waitForConnected(1000));
    const std::string bad = U32(5) + U32(1) + "a";
    raw.write(bad.data(), static_cast<qint64>(bad.size()));
    raw.waitForBytesWritten(1000);
    raw.disconnectFromServer();
  }
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(received.empty());

  // The second start waits for the first's confirmation, which this loop gives: it runs on a
  // thread of its own, as it would in a process of its own.
  bool stayed = true;
  std::thread secondStart([&] {
    TUniqueInstance second;
    second.Identifier = first.Identifier;
    stayed = second.Enable({"relative.orv", "session_test"});
  });
  WaitFor([&] { return !received.empty(); }, 5000);
  secondStart.join();
  EXPECT_FALSE(stayed);
  ASSERT_EQ(received.size(), 1u);
  ASSERT_EQ(received[0].size(), 2u);
  EXPECT_EQ(received[0][0], QDir::current().absoluteFilePath("relative.orv").toStdString());
  EXPECT_EQ(received[0][1], "session_test");
}

// A start that cannot hand over goes on with its own window and says why; an unreadable lock that
// no start is writing is replaced, so that one crash does not stop every later start.
TEST_F(SingleInstanceChannel, AStartThatCannotHandOverGoesOnAlone) {
  const QString id = "00000000-1111-2222-3333-555555555555";
  const QString lockFile = QDir(folder.Path().c_str()).filePath("orva-" + id + ".lock");
  const QString socketName = QDir(folder.Path().c_str()).filePath("orva-" + id + ".socket");
  auto start = [&](const std::vector<std::string>& params, int answerMs = 300) {
    auto s = std::make_unique<TUniqueInstance>();
    s->Identifier = id;
    s->AnswerTimeoutMs = answerMs;
    EXPECT_TRUE(s->Enable(params));
    return s;
  };
  // An empty lock file, old or just left: the start takes the instance.
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old ? "an old empty lock" : "a fresh empty lock");
    QFile::remove(lockFile);
    { QFile f(lockFile); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    if (old) {
      QFile f(lockFile);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    auto s = start({});
    EXPECT_TRUE(s->IsFirst());
    EXPECT_GT(QFileInfo(lockFile).size(), 0);  // the lock now names this process
  }
  QFile::remove(lockFile);
  // The lock held by a live process with no channel, and by one that accepts but never answers.
  QLockFile held(lockFile);
  ASSERT_TRUE(held.tryLock(0));
  {
    auto s = start({"/data/a.orv"});
    EXPECT_FALSE(s->IsFirst());
    EXPECT_NE(s->AloneReason().find("does not answer"), std::string::npos) << s->AloneReason();
  }
  QLocalServer silent;
  QLocalServer::removeServer(socketName);
  ASSERT_TRUE(silent.listen(socketName));
  {
    QElapsedTimer t;
    t.start();
    auto s = start({"/data/a.orv"});
    EXPECT_FALSE(s->IsFirst());
    EXPECT_NE(s->AloneReason().find("did not take"), std::string::npos) << s->AloneReason();
    EXPECT_LT(t.elapsed(), 3000);
  }
  // A command line longer than the first accepts is not sent.
  {
    auto s = start(std::vector<std::string>(kMaxInstanceParams + 1, "x"));
    EXPECT_NE(s->AloneReason().find("more than"), std::string::npos) << s->AloneReason();
    auto t = start({"/data/a.orv", std::string(kMaxInstanceParamBytes + 1, 'y')});
    EXPECT_NE(t->AloneReason().find("longer than"), std::string::npos) << t->AloneReason();
  }
}

}  // namespace
}  // namespace orva::testing
