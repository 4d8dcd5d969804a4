#pragma once
// The loopback stand-in of the mutation-diagnosis service (md_server.py) for one test: started in
// a fresh private profile whose settings point the service's base URL at it; stopped (its own
// process, by id) when the object goes. Requests() gives what the server saw.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/MMenuPreferences.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "tests/core/LoopbackServerProcess.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"

namespace orva::testing {

struct TMdRequest {
  std::string Method, Path, ContentType;
  size_t BodyLength = 0;
  std::string Body;
};

class MdLoopbackServer {
 public:
  MdLoopbackServer() {
    const std::string script = std::string(ORVA_TEST_DATA_DIR) + "/../dispatch/mutation/md_server.py";
    FLog = Work.File("requests.log");
    std::filesystem::create_directories(AlignmentFolder());
    FServer.emplace(std::vector<std::string>{script, FLog, AlignmentFolder()});
    Port = FServer->Port();
    BaseUrl = "http://127.0.0.1:" + std::to_string(Port) + "/ORVA-MD/";
    const std::string settings = GetPrivateFile(kSettingsIniName, false);
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    std::ofstream(settings) << "[ORVA-MD]\nBaseUrl=" << BaseUrl << "\n";
  }
  // Ends the server: requests still open fail with a reset connection.
  void Stop() { FServer->Stop(); }
  MdLoopbackServer(const MdLoopbackServer&) = delete;
  MdLoopbackServer& operator=(const MdLoopbackServer&) = delete;

  std::string AlignmentFolder() const { return Work.File("alignments"); }
  void AddAlignment(const std::string& nmId, const std::string& text) const {
    std::ofstream(AlignmentFolder() + "/" + nmId + ".orv", std::ios::binary) << text;
  }

  std::vector<TMdRequest> Requests() const {
    std::vector<TMdRequest> r;
    std::ifstream in(FLog);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      const TStringList f = SplitStrOnChar(line, '\t', false);
      if (f.size() < 4) continue;
      TMdRequest q{f[0], f[1], f[2], static_cast<size_t>(std::stoul(f[3])), {}};
      if (q.BodyLength > 0) q.Body = ReadWholeFile(FLog + ".body" + std::to_string(n));
      r.push_back(q);
    }
    return r;
  }

  ScopedTempProfile Profile;
  ScratchFolder Work;
  int Port = 0;
  std::string BaseUrl;

 private:
  std::string FLog;
  std::optional<LoopbackServerProcess> FServer;
};

// A small protein alignment in the program's own format: the gene's 46 species cut to five, 120
// sites, with a few substitutions and a gap between them.
inline std::string SmallAlignment(const std::string& title) {
  const std::string base =
      "MKVLWAALLVTFLAGCQAKVEQAVETEPEPELRQQTEWQSGQRWELALGRFWDYLRWVQTLSEQVQEELLSSQVTQELRALMDETMKELKAYKSELEEQLTPVAEETRARLSKELQAAQ";
  std::string text = "#orva\n!Title " + title + ";\n!Format datatype=protein;\n";
  const char* species[] = {"Homo_sapiens", "Pan_troglodytes", "Macaca_mulatta", "Mus_musculus", "Gallus_gallus"};
  for (int i = 0; i < 5; ++i) {
    std::string seq = base;
    for (size_t k = static_cast<size_t>(i) * 7; k < seq.size(); k += 23) seq[k] = "ACDEFGHIKL"[(k + static_cast<size_t>(i)) % 10];
    if (i == 4) seq.replace(40, 3, "---");
    text += std::string("#") + species[i] + " " + seq + "\n";
  }
  return text;
}

}  // namespace orva::testing
