#include "dispatch/MDatamonkeyUpload.h"

#include <cctype>
#include <utility>

#include <nlohmann/json.hpp>

#include "analysis/options/MAnalysisOptionsFile.h"

namespace orva {

int DatamonkeyGeneticCodeId(const std::string& table) {
  // The service's numbers, each with a code of ours that has the same table.
  static const std::pair<const char*, int> kCodes[] = {
      {"Standard", 0},
      {"Vertebrate Mitochondrial", 1},
      {"Yeast Mitochondrial", 2},
      {"Mold Mitochondrial", 3},
      {"Invertebrate Mitochondrial", 4},
      {"Ciliate Nuclear", 5},
      {"Echinoderm Mitochondrial", 6},
      {"Euplotid Nuclear", 7},
      {"Alternative Yeast Nuclear", 8},
      {"Ascidian Mitochondrial", 9},
      {"Flatworm Mitochondrial", 10},
      {"Blepharisma Macronuclear", 11},
      {"Chlorophycean Mitochondrial", 12},
      {"Trematode Mitochondrial", 13},
      {"Scenedesmus obliquus Mitochondrial", 14},
      {"Thraustochytrium Mitochondrial", 15},
  };
  for (const auto& [name, id] : kCodes) {
    try {
      if (CodeTableByName(name) == table) return id;
    } catch (...) {
      // a code missing from the tables matches nothing
    }
  }
  return -1;
}

bool DatamonkeyJobPath(long status, const std::string& reply, std::string& jobPath, std::string& failure) {
  const std::string prefix = "Datamonkey did not accept the upload: ";
  const std::string firstLine = reply.substr(0, reply.find_first_of("\r\n"));
  if (status < 200 || status > 299) {
    failure = prefix + "HTTP status " + std::to_string(status);
    return false;
  }
  const nlohmann::json doc = nlohmann::json::parse(reply, nullptr, false);
  std::string path;
  if (doc.is_object() && doc.contains("upload_redirect_path") && doc["upload_redirect_path"].is_string())
    path = doc["upload_redirect_path"].get<std::string>();
  const std::string slac = "/slac/";
  bool ok = path.size() > slac.size() && path.compare(0, slac.size(), slac) == 0;
  for (std::size_t i = slac.size(); ok && i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    ok = std::isalnum(c) || c == '-' || c == '_';
  }
  if (!ok) {
    failure = prefix + (firstLine.empty() ? "an empty reply" : firstLine);
    return false;
  }
  jobPath = path.substr(slac.size() - 1);
  return true;
}

}  // namespace orva
