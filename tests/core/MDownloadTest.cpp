/*
 * Runs DownloadUrlToFile against a small HTTP server inside the test process and checks that the
 * target file changes only when a complete, acceptable reply has arrived. The server answers on
 * its own thread from a table of raw responses that is filled before the thread starts, so the
 * stop flag is the only member written while both threads run. Failing downloads go through a
 * helper that turns the exception into its message, after which the test looks at the files on
 * disk.
 */
#include "core/MDownload.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

// A one-thread HTTP server on 127.0.0.1 that answers each path with a canned raw response.
class TinyHttpServer {
 public:
  // The socket already listens before the thread starts, so a request sent right after
  // construction waits in the queue instead of being refused. The zeroed address asks for port 0,
  // which makes the system pick a free port; getsockname reads it back for Url().
  explicit TinyHttpServer(std::map<std::string, std::string> responses) : FResponses(std::move(responses)) {
    FListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(FListen, 8);
    socklen_t len = sizeof(addr);
    getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TinyHttpServer() {
    // An idle Serve() sees the flag within one poll timeout of 50 ms. The join comes before the
    // close because the thread still uses the socket until then.
    FStop = true;
    FThread.join();
    close(FListen);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }

 private:
  void Serve() {
    while (!FStop) {
      pollfd p{FListen, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept(FListen, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      // TCP may deliver the request in pieces, so reading goes on until the blank line that ends
      // the headers.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(c, buf, sizeof(buf), 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      // In "GET /body HTTP/1.1" the spaces are at 3 and 9, so the path is the 5 characters from 4
      // on: "/body".
      const size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
      const std::string path = sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
      const auto it = FResponses.find(path);
      const std::string reply = it != FResponses.end() ? it->second
                                                       : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      // send() may take only part of the reply. A client that hangs up early, as one may at its
      // size limit, must give an error here; without MSG_NOSIGNAL the SIGPIPE would end the whole
      // test process.
      for (size_t done = 0; done < reply.size();) {
        const ssize_t n = send(c, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(c);
    }
  }

  std::map<std::string, std::string> FResponses;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Without the length, only the closing of the connection marks the end of the body, so the client
// cannot know the size beforehand.
std::string Ok(const std::string& body, bool withLength = true) {
  return "HTTP/1.1 200 OK\r\n" + (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") +
         "Connection: close\r\n\r\n" + body;
}

using testing::ReadWholeFile;

// Returns the error's message, and also checks that a failed download leaves the caller's result
// string untouched.
std::string FailureOf(const std::string& url, const std::string& file, uint64_t limit = kDefaultDownloadLimit) {
  std::string result = "unset";
  try {
    DownloadUrlToFile(url, file, result, limit);
  } catch (const EOrvaError& e) {
    EXPECT_EQ(result, "unset");
    return e.Message();
  }
  return "<no error>";
}

TEST(DownloadTest, SavesTheBodyByteForByteAndOnlyWhenComplete) {
  testing::ScopedTempProfile tmp;
  // The text holds a zero byte and bytes that are not UTF-8. The length comes from sizeof, less
  // the final terminator, because a plain C string conversion would stop at the inner zero.
  static const char raw[] = "line1\nline2\r\nlast without break\0\xff\xfe";
  const std::string body(raw, sizeof(raw) - 1);
  TinyHttpServer server({{"/body", Ok(body)},
                         {"/big", Ok(std::string(5000, 'x'))},
                         {"/big-unsized", Ok(std::string(5000, 'x'), false)},
                         {"/to-file", "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n"}});
  const std::string file = tmp.Root + "reply.json";
  std::string result;
  DownloadUrlToFile(server.Url("/body"), file, result);
  EXPECT_EQ(result, file);
  EXPECT_EQ(ReadWholeFile(file), body);

  // Failures leave the earlier file as it was and no partial file beside it.
  for (const std::string path : {"/missing", "/big", "/big-unsized", "/to-file"}) {
    SCOPED_TRACE(path);
    EXPECT_NE(FailureOf(server.Url(path), file, 1000).find("Download of " + server.Url(path) + " failed"),
              std::string::npos);
    EXPECT_EQ(ReadWholeFile(file), body);
  }
  EXPECT_NE(FailureOf(server.Url("/big"), file, 1000).find("larger than 1000 bytes"), std::string::npos);
  EXPECT_NE(FailureOf(server.Url("/big-unsized"), file, 1000).find("larger than 1000 bytes"), std::string::npos);
  EXPECT_NE(FailureOf("file:///etc/passwd", tmp.Root + "passwd"), "<no error>");
  EXPECT_FALSE(std::filesystem::exists(tmp.Root + "passwd"));
  EXPECT_NE(FailureOf(server.Url("/body"), tmp.Root + "no/such/folder/x"), "<no error>");
  // Only reply.json may remain: a partial file left by any of the failures above would raise the
  // count.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmp.Root))
    if (e.is_regular_file()) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace orva
