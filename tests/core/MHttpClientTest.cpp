#include "core/MHttpClient.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "tests/core/HttpsLoopback.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using nlohmann::json;
using testing::HttpsLoopbackServer;
using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::TTestCertificates;

struct Certs {
  static const TTestCertificates& Get() { return testing::SharedTestCertificates(); }
};

THttpRequest Get(const std::string& url) {
  THttpRequest r;
  r.Url = url;
  r.CaBundleFile = Certs::Get().CaFile;
  return r;
}

std::string FailureOf(const THttpRequest& r) {
  THttpReply reply;
  std::string failure;
  return TryHttpRequest(r, reply, failure) ? "<no error>" : failure;
}

TEST(HttpClientTest, WebAddresses) {
  struct Case {
    const char* Url;
    bool Web;
    const char* Host;
    long Port;
  } cases[] = {{"https://Example.org/x", true, "example.org", 443},  {"http://127.0.0.1:8080/", true, "127.0.0.1", 8080},
               {"file:///etc/passwd", false, "", 0},                  {"javascript:alert(1)", false, "", 0},
               {"local://page", false, "", 0},                         {"", false, "", 0},
               {"www.example.org", false, "", 0},                      {"https://a b/", false, "", 0},
               {"ftp://example.org/", false, "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Url);
    TWebAddress a;
    EXPECT_EQ(ParseWebAddress(c.Url, a), c.Web);
    EXPECT_EQ(IsWebAddress(c.Url), c.Web);
    if (c.Web) {
      EXPECT_EQ(a.Host, c.Host);
      EXPECT_EQ(a.Port, c.Port);
    }
  }
  EXPECT_TRUE(SameWebOrigin("https://h/a", "https://H:443/b?c"));
  EXPECT_FALSE(SameWebOrigin("https://h/a", "http://h/a"));
  EXPECT_FALSE(SameWebOrigin("https://h:1/a", "https://h:2/a"));
}

TEST(HttpClientTest, RepliesCapsStatusesAndCertificates) {
  ScratchFolder work;
  HttpsLoopbackServer server(Certs::Get(), work.Path().string());
  HttpsLoopbackServer foreign(Certs::Get(), work.Path().string(), "foreign", "127.0.0.2");
  nlohmann::json c;
  c["routes"] = json::array({{{"prefix", "/ok"}, {"responses", {{{"body", "hello"}}}}},
                             {{"prefix", "/big"}, {"responses", {{{"big", 5000}}}}},
                             {{"prefix", "/err"}, {"responses", {{{"status", 500}, {"body", "oops"}}}}},
                             {{"prefix", "/tofile"}, {"responses", {{{"status", 302}, {"headers", {{"Location", "file:///etc/passwd"}}}}}}}});
  server.SetControl(c.dump());
  foreign.Answer("/", json::array({{{"body", "foreign"}}}));

  THttpReply reply;
  std::string failure;
  ASSERT_TRUE(TryHttpRequest(Get(server.Url("/ok")), reply, failure)) << failure;
  EXPECT_EQ(reply.Body, "hello");
  EXPECT_EQ(reply.Status, 200);

  THttpRequest capped = Get(server.Url("/big"));
  capped.MaxBytes = 1000;
  EXPECT_EQ(FailureOf(capped), "the reply is larger than 1000 bytes");
  EXPECT_EQ(FailureOf(Get(server.Url("/err"))), "HTTP 500 Internal Server Error");
  EXPECT_EQ(FailureOf(Get(server.Url("/missing"))), "HTTP 404 Not Found");
  EXPECT_EQ(FailureOf(Get(server.Url("/tofile"))), "a redirect to an address that is not a web address");
  // Without the test CA the system's store does not know the server; a server of another CA is refused.
  THttpRequest noCa = Get(server.Url("/ok"));
  noCa.CaBundleFile.clear();
  EXPECT_NE(FailureOf(noCa), "<no error>");
  EXPECT_NE(FailureOf(Get(foreign.Url("/"))), "<no error>");
  THttpRequest missingCa = Get(server.Url("/ok"));
  missingCa.CaBundleFile = work.File("none.pem");
  EXPECT_EQ(FailureOf(missingCa), "the CA file " + missingCa.CaBundleFile + " cannot be read");
  THttpRequest plain = Get("http://127.0.0.1:" + std::to_string(server.Port) + "/ok");
  plain.HttpsOnly = true;
  EXPECT_EQ(FailureOf(plain), "the address is not an https address");
  EXPECT_EQ(FailureOf(Get("file:///etc/passwd")), "the address is not a web address");

  // A failed download leaves the earlier file as it was and no part-file beside it.
  const std::string file = work.File("out/reply.txt");
  std::filesystem::create_directories(work.File("out"));
  THttpRequest toFile = Get(server.Url("/ok"));
  toFile.OutputFile = file;
  ASSERT_TRUE(TryHttpRequest(toFile, reply, failure)) << failure;
  EXPECT_EQ(ReadWholeFile(file), "hello");
  toFile.Url = server.Url("/big");
  toFile.MaxBytes = 1000;
  EXPECT_FALSE(TryHttpRequest(toFile, reply, failure));
  EXPECT_EQ(ReadWholeFile(file), "hello");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.File("out")), {}), 1);
  EXPECT_THROW(HttpRequest(Get(server.Url("/err"))), EOrvaError);
}

TEST(HttpClientTest, MultipartFormAuthenticationAndRedirectsKeepSecretsOnTheirHost) {
  ScratchFolder work;
  HttpsLoopbackServer server(Certs::Get(), work.Path().string());
  HttpsLoopbackServer other(Certs::Get(), work.Path().string(), "server", "127.0.0.2");
  other.Answer("/", json::array({{{"body", "elsewhere"}}}));
  nlohmann::json c;
  c["routes"] = json::array(
      {{{"prefix", "/form"}, {"responses", {{{"body", "posted"}}}}},
       {{"prefix", "/same"}, {"responses", {{{"status", 302}, {"headers", {{"Location", "/form"}}}}}}},
       {{"prefix", "/away"}, {"responses", {{{"status", 307}, {"headers", {{"Location", other.Url("/landing")}}}}}}},
       {{"prefix", "/plain"},
        {"responses", {{{"status", 302}, {"headers", {{"Location", "http://127.0.0.1:" + std::to_string(server.Port) + "/form"}}}}}}}});
  server.SetControl(c.dump());
  const std::string data = work.Write("data.nex", std::string("#NEXUS\nbegin data;\n\x01\xff end;\n", 27));

  THttpRequest r = Get(server.Url("/form"));
  r.UserName = "alice";
  r.Password = "s3cret:pw";
  r.Headers = {"cipres-appkey: KEY-1"};
  r.Form = {{"tool", "IQTREE_XSEDE", false}, {"vparam.specify_runtype_", "1", false}, {"input.infile_", data, true}};
  EXPECT_EQ(HttpRequest(r).Body, "posted");
  r.Url = server.Url("/same");
  EXPECT_EQ(HttpRequest(r).Body, "posted");
  r.Url = server.Url("/away");
  EXPECT_EQ(HttpRequest(r).Body, "elsewhere");
  r.Url = server.Url("/plain");
  r.HttpsOnly = true;
  EXPECT_EQ(FailureOf(r), "a redirect to an address that is not https");

  const auto seen = server.Requests();
  ASSERT_GE(seen.size(), 4u);
  const json& form = seen[0]["form"];
  ASSERT_EQ(form.size(), 3u);
  EXPECT_EQ(form[0]["name"], "tool");
  EXPECT_EQ(form[0]["value"], "IQTREE_XSEDE");
  EXPECT_EQ(form[1]["name"], "vparam.specify_runtype_");
  EXPECT_EQ(form[1]["value"], "1");
  EXPECT_EQ(form[2]["name"], "input.infile_");
  EXPECT_EQ(form[2]["filename"], "data.nex");
  EXPECT_EQ(form[2]["base64"], "I05FWFVTCmJlZ2luIGRhdGE7CgH/IGVuZDsK");
  EXPECT_EQ(seen[0]["authorization"], "Basic YWxpY2U6czNjcmV0OnB3");
  EXPECT_EQ(seen[0]["appkey"], "KEY-1");
  // The redirect on the same host keeps them; the hop to another host carries neither.
  EXPECT_EQ(seen[2]["path"], "/form");
  EXPECT_EQ(seen[2]["appkey"], "KEY-1");
  const auto away = other.Requests();
  ASSERT_EQ(away.size(), 1u);
  EXPECT_EQ(away[0]["method"], "POST");
  EXPECT_TRUE(away[0]["authorization"].is_null());
  EXPECT_TRUE(away[0]["appkey"].is_null());
}

TEST(HttpClientTest, StopEndsAStalledRequestAtOnce) {
  ScratchFolder work;
  HttpsLoopbackServer server(Certs::Get(), work.Path().string());
  server.Answer("/", json::array({{{"stall", true}}}));
  std::atomic<bool> stop{false};
  THttpRequest r = Get(server.Url("/slow"));
  r.Stopped = [&stop] { return stop.load(); };
  std::string failure = "unset";
  std::thread worker([&] {
    THttpReply reply;
    TryHttpRequest(r, reply, failure);
  });
  while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto t0 = std::chrono::steady_clock::now();
  stop = true;
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  EXPECT_EQ(failure, "the request was stopped");
}

}  // namespace
}  // namespace orva
