// orva_run export FILE FORMAT [OUT] [OPTION=VALUE...]: the sequence export of an own-format or
// FASTA file, every taxon and site used. FORMAT is a display name ("Phylip 3.0") or its code.
// Without OUT the file is written to a temporary place and printed. Options: interleaved=0|1,
// sitesperline=N, codonwise=1, nogaps=1, nomissing=1, unique=1, numbers=each|end, title=TEXT,
// coding=1 (a FASTA alignment taken as one protein-coding gene).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <unistd.h>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/MNumberFormat.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqExportOptions.h"

namespace orva::run {

TD_InputSeqData& LoadSeqDataForRun(const std::string& file, bool coding);  // RunSeqStats.cpp

namespace {

int Export(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) throw EOrvaError("usage: orva_run export FILE FORMAT [OUT] [OPTION=VALUE...]");
  TSeqExportOptions o;
  int code = -1;
  if (TryStrToInt(args[1], code) && code >= 0 && code < kNoOfSeqExportFormats)
    o.SetExportFormat(static_cast<std::uint8_t>(code));
  else
    o.SetFormatByName(args[1]);
  std::string target;
  bool coding = false;
  for (size_t i = 2; i < args.size(); ++i) {
    std::string key, value;
    if (!SplitOptionRow(args[i], key, value)) {
      if (!target.empty() || i != 2) throw EOrvaError("unexpected argument " + args[i]);
      target = args[i];
      continue;
    }
    const bool on = value == "1";
    if (key == "interleaved") o.Interleaved = on;
    else if (key == "sitesperline") o.SitesPerLine = StrToIntWithDefault(value, 80);
    else if (key == "codonwise") o.CodonWise = on;
    else if (key == "nogaps") o.ExcludeGapSites = on;
    else if (key == "nomissing") o.ExcludeMissingSites = on;
    else if (key == "unique") o.MakeNamesUnique = on;
    else if (key == "numbers") (value == "each" ? o.SiteNumbersForEachSite : o.SiteNumbersAtLineEnd) = true;
    else if (key == "title") o.Title = value;
    else if (key == "coding") coding = on;
    else throw EOrvaError("unknown option " + key);
  }
  TD_InputSeqData* d = &LoadSeqDataForRun(args[0], coding);
  o.IsNucData = d->IsNuc;
  const bool print = target.empty();
  if (print) {
    std::string name = (std::filesystem::temp_directory_path() / "orva-export-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) throw EOrvaError("cannot create a temporary file");
    close(fd);
    target = name;
  }
  std::vector<std::string> lines;
  const bool written = d->ExportData(o, target, lines, nullptr);
  if (print) {
    std::ifstream in(target, std::ios::binary);
    out << in.rdbuf();
    std::remove(target.c_str());
  }
  if (!written) throw EOrvaError("the export was stopped");
  return 0;
}

}  // namespace

TVerb ExportVerb() { return {"export", "FILE FORMAT [OUT] [OPTION=VALUE...]", Export}; }

}  // namespace orva::run
