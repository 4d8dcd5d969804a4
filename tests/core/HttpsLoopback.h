#pragma once
// Loopback HTTPS servers for the tests of the network clients: a CA and server certificates
// made with openssl in a scratch folder, and tests/core/https_server.py started on them (its own
// process, stopped when the object goes). The program trusts the test CA through the
// deployment's CaBundleFile; a second CA signs a certificate the program must refuse.

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSpawn.h"
#include "tests/core/LoopbackServerProcess.h"
#include "tests/core/ScratchFolder.h"

namespace orva::testing {

// Folder must exist. Ca signs Server (for 127.0.0.1 and 127.0.0.2); OtherCa signs Foreign.
struct TTestCertificates {
  explicit TTestCertificates(const std::string& folder) : Folder(folder) {
    MakeCa("ca", "ORVA Test CA");
    MakeCa("otherca", "Another Test CA");
    MakeServer("server", "ca");
    MakeServer("foreign", "otherca");
    CaFile = Folder + "/ca.pem";
  }
  std::string Folder, CaFile;
  std::string Cert(const std::string& name) const { return Folder + "/" + name + ".pem"; }
  std::string Key(const std::string& name) const { return Folder + "/" + name + ".key"; }

 private:
  void MakeCa(const std::string& name, const std::string& cn) {
    if (!Spawn({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", Key(name), "-out", Cert(name), "-days", "2", "-subj", "/CN=" + cn}))
      throw std::runtime_error("openssl could not make the CA " + name);
  }
  void MakeServer(const std::string& name, const std::string& ca) {
    const std::string ext = Folder + "/" + name + ".ext", csr = Folder + "/" + name + ".csr";
    std::ofstream(ext) << "subjectAltName=IP:127.0.0.1,IP:127.0.0.2\nbasicConstraints=CA:FALSE\n";
    if (!Spawn({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", Key(name), "-out", csr, "-subj", "/CN=127.0.0.1"}) ||
        !Spawn({"openssl", "x509", "-req", "-in", csr, "-CA", Cert(ca), "-CAkey", Key(ca), "-CAcreateserial",
                     "-out", Cert(name), "-days", "2", "-extfile", ext}))
      throw std::runtime_error("openssl could not make the certificate " + name);
  }
};

// One set for the whole test program: openssl takes a moment.
inline const TTestCertificates& SharedTestCertificates() {
  static ScratchFolder folder;
  static TTestCertificates certs(folder.Path().string());
  return certs;
}

class HttpsLoopbackServer {
 public:
  // Serves with the certificate Name of Certs on Host.
  HttpsLoopbackServer(const TTestCertificates& certs, const std::string& folder, const std::string& name = "server",
                      const std::string& host = "127.0.0.1")
      : Host(host) {
    const std::string script = std::string(ORVA_TEST_DATA_DIR) + "/../core/https_server.py";
    FControl = folder + "/" + host + "-control.json";
    FLog = folder + "/" + host + "-requests.log";
    SetControl(R"({"routes": []})");
    std::ofstream(FLog, std::ios::trunc).flush();
    FServer.emplace(std::vector<std::string>{script, certs.Cert(name), certs.Key(name), host, FControl, FLog});
    Port = FServer->Port();
  }
  HttpsLoopbackServer(const HttpsLoopbackServer&) = delete;
  HttpsLoopbackServer& operator=(const HttpsLoopbackServer&) = delete;

  std::string Url(const std::string& path = "") const { return "https://" + Host + ":" + std::to_string(Port) + path; }
  void SetControl(const std::string& json) {
    const std::string tmp = FControl + ".tmp";
    std::ofstream(tmp, std::ios::trunc) << json;
    std::rename(tmp.c_str(), FControl.c_str());
  }
  // One route answering every request below Prefix with these responses in turn.
  void Answer(const std::string& prefix, const nlohmann::json& responses, const nlohmann::json& auth = nullptr) {
    nlohmann::json c;
    c["auth"] = auth;
    c["routes"] = nlohmann::json::array({{{"prefix", prefix}, {"responses", responses}}});
    SetControl(c.dump());
  }
  std::vector<nlohmann::json> Requests() const {
    std::vector<nlohmann::json> r;
    std::ifstream in(FLog);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) r.push_back(nlohmann::json::parse(line));
    return r;
  }

  std::string Host;
  int Port = 0;

 private:
  std::string FControl, FLog;
  std::optional<LoopbackServerProcess> FServer;
};

}  // namespace orva::testing
