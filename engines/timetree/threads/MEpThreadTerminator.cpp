/*
 * Takes the matrix of a finished run and delivers it as text lines or as a workbook, wherever the
 * user chose. OnThreadDone drives the rest: it sorts out stopped and failed runs, asks for the
 * output kind, has EpCaption build the caption, then passes run and caption to one of the two
 * builders. Both builders read EvolutionaryProbs by state first and site second and take their
 * column heads from EpStateLetters, so text and workbook agree. Errors travel as exceptions to the
 * handler in OnThreadDone, but EpCaption deals with its own, so the probabilities still go out
 * without a caption.
 */
#include "engines/timetree/threads/MEpThreadTerminator.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "core/IResultWindows.h"
#include "core/IUserDialogs.h"
#include "core/MAtomicFile.h"
#include "core/MNumberFormat.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/IDesktopApps.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "engines/timetree/threads/MEpThread.h"

namespace orva {

namespace {

constexpr const char* kTitle = "Evolutionary Probabilities";
constexpr const char* kFileName = "Evolutionary_Probabilities";

// getenv gives null for an unset variable, and a std::string must not be built from null. Unset
// and empty come out alike, which is what EpResultFolder tests.
std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// mkdir makes one level at a time, so growing prefixes are tried: "/a/b/" leads to "/a", "/a/b"
// and "/a/b/", the last of which already exists by then.
void MakeFolder(const std::string& folder) {
  // Each level in turn; an existing folder is fine.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    // Mode 0700 keeps new levels to their owner; levels that already exist keep the mode they
    // have.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw EOrvaError("The folder \"" + part + "\" cannot be made.");
  }
}

// The spreadsheet format of a kind, -1 for the text kinds and the others.
int SpreadsheetFormatOf(int kind) {
  switch (kind) {
    case okCsvShown: case okCsvSaved: return ofCsv;
    case okXlsShown: case okXlsSaved: return ofXls;
    case okXlsxShown: case okXlsxSaved: return ofXlsx;
    case okOdsShown: case okOdsSaved: return ofOds;
    default: return -1;
  }
}

// okTextShown is left out because OnThreadDone has dealt with the text kinds before it asks this.
bool IsShownKind(int kind) {
  return kind == okCsvShown || kind == okXlsShown || kind == okXlsxShown || kind == okOdsShown;
}

// The first state's row speaks for all: the rows must be equally long, since both builders index
// every row up to this count.
std::size_t SiteCount(const TEpThread& t) { return t.EvolutionaryProbs.empty() ? 0 : t.EvolutionaryProbs[0].size(); }

}  // namespace

std::vector<std::string> EpStateLetters(const TEpThread& Thread) {
  std::vector<std::string> letters;
  if (Thread.Probabilities.empty() || Thread.Probabilities[0].empty()) return letters;
  const TAncStateRecArray& first = Thread.Probabilities[0][0];
  // Bounded by the state count and by the record array, so a short array gives fewer letters and
  // no read past its end.
  for (int c = 0; c < Thread.NoOfStates && c < static_cast<int>(first.size()); ++c)
    letters.push_back(first[static_cast<std::size_t>(c)].Name.substr(0, 1));
  return letters;
}

std::vector<std::string> EpTextOutput(const TEpThread& Thread, const std::vector<std::string>& Caption) {
  std::vector<std::string> lines;
  std::string header = "site\t";
  const std::vector<std::string> letters = EpStateLetters(Thread);
  // The letter and nine blanks make ten characters, the width of a value such as "0.12345678", so
  // the heads line up with the columns below.
  for (std::size_t c = 0; c < letters.size(); ++c) header += (c ? "         \t" : "") + letters[c];
  lines.push_back(header);
  const std::size_t sites = SiteCount(Thread);
  for (std::size_t j = 0; j < sites; ++j) {
    std::string line = std::to_string(j + 1) + "\t";
    // Walks across the states at one fixed site. The first value gets no tab because the site
    // number already ends in one.
    for (std::size_t c = 0; c < Thread.EvolutionaryProbs.size(); ++c)
      line += (c ? "\t" : "") + FormatFixed(Thread.EvolutionaryProbs[c][j], 8);
    lines.push_back(std::move(line));
  }
  // The blank line is added even when the caption is empty.
  lines.emplace_back();
  lines.insert(lines.end(), Caption.begin(), Caption.end());
  return lines;
}

std::unique_ptr<TExcelWrite> EpSpreadsheetOutput(const TEpThread& Thread, const std::vector<std::string>& Caption) {
  auto w = std::make_unique<TExcelWrite>(kTitle);
  w->SetOutputEnabled(true);
  w->Add("site", clNoColour, clNoColour);
  for (const std::string& letter : EpStateLetters(Thread)) w->Add(letter, clNoColour, clNoColour);
  w->WriteRow(0, "A");
  const std::size_t sites = SiteCount(Thread);
  // Cells are added in the order of the header, site number first and then one value per state; a
  // change in one place needs the same change in the other.
  for (std::size_t j = 0; j < sites; ++j) {
    w->Add(static_cast<int>(j + 1), clNoColour, clNoColour);
    for (const auto& row : Thread.EvolutionaryProbs) w->Add(row[j], clNoColour, clNoColour);
    w->WriteRow(0, "A");
  }
  w->AddTextSheet(Caption, "Caption");
  return w;
}

std::string EpResultFolder() {
  std::string base = EnvOrEmpty("XDG_CACHE_HOME");
  // A relative path counts as unset, because it would make the folder depend on the current
  // directory.
  if (base.empty() || base[0] != '/') {
    const std::string home = EnvOrEmpty("HOME");
    if (home.empty()) throw EOrvaError("The cache folder is unknown: neither XDG_CACHE_HOME nor HOME is set.");
    base = home + "/.cache";
  }
  // The base is not empty here, so back() is valid. "/x/c" and "/x/c/" both become "/x/c/" before
  // the application's name is added.
  if (base.back() != '/') base += '/';
  const std::string folder = base + kApplicationTitle + "/";
  MakeFolder(folder);
  return folder;
}

// Exceptions end here and not in OnThreadDone, so a failed caption costs the caption alone: the
// caller gets an empty list and goes on to write the result.
std::vector<std::string> TEpThreadTerminator::EpCaption(const TEpThread& Sender) {
  std::vector<std::string> lines;
  if (!LegendGenerator) return lines;
  try {
    std::unique_ptr<ILegendGenerator> g = LegendGenerator();
    // A factory that makes nothing is treated like a missing one: no caption and no message.
    if (!g) return lines;
    const TAnalysisInfo& info = *Sender.AnalysisInfo;
    g->LoadTemplateFromFile("evolutionary_probabilities.htm");
    g->AssignObjectData(info);
    if (info.MyDistPack) g->AssignObjectData(*info.MyDistPack);
    if (info.MyTreePack) g->AssignObjectData(*info.MyTreePack);
    g->AssignNamedValue("NoOfSeqs", std::to_string(info.NoOfSeqs));
    // front() on an empty list is undefined, so an empty name stands in when there are no taxa.
    g->AssignNamedValue("TaxonName", info.MyTaxaNames.empty() ? std::string() : info.MyTaxaNames.front());
    g->AssignNamedValue("NoOfSites", std::to_string(info.NoOfSites));
    // False as well when there is no distance pack; the shape parameter then reads "N/A" instead
    // of staying without a value.
    const bool gamma = info.MyDistPack && info.MyDistPack->ContainsDistType(gdGamma);
    if (gamma)
      g->AssignNamedValue("NoOfGCats", std::to_string(info.NoOfGammaCat));
    else
      g->AssignNamedValue("GammaPara", "N/A");
    if (!(info.MyDistPack && info.MyDistPack->ContainsDistType(gdInvar))) g->AssignNamedValue("PropOfInvariant", "N/A");
    g->GetCaptionText(lines);
  } catch (const std::exception& e) {
    // Lines may have been added before the exception, and half a caption must not reach the
    // output.
    lines.clear();
    const auto* o = dynamic_cast<const EOrvaError*>(&e);
    MessageDlg(std::string("Oh no! Failed to generate caption: ") + (o ? o->Message() : std::string(e.what())), mtError,
               {mbOK});
  }
  return lines;
}

// True also covers the endings that write nothing by choice: a stopped run, a cancelled dialog, a
// blank file name and a kind that is not handled here.
bool TEpThreadTerminator::OnThreadDone(TEpThread& Sender) {
  // A stopped run has no result and needs no message: the user asked for it.
  if (Sender.WasStopped()) return true;
  try {
    if (!Sender.IsSuccess) {
      std::string log;
      for (const std::string& line : Sender.Log) log += (log.empty() ? "" : "\n") + line;
      // Thrown only to reach the handler below, so that a failed run and a failed write are
      // reported by the same message box.
      throw EOrvaError("EP calculation returned false: " + log);
    }
    std::string fileName = kFileName;
    // Inside the class the member hides the free function of the same name. Without orva:: the
    // fallback would call the empty member.
    const int kind = PromptUserForOutput ? PromptUserForOutput(fileName, true, okXlsxShown)
                                         : orva::PromptUserForOutput(fileName, true, okXlsxShown);
    if (kind == okCancelled || Trim(fileName).empty()) return true;
    const int format = SpreadsheetFormatOf(kind);
    // Tested before the caption is built, so a kind that writes nothing cannot raise a caption
    // error. okFasta has format -1 and leaves here.
    if (kind != okTextShown && kind != okTextSaved && format < 0) return true;  // FASTA and unknown kinds
    const std::vector<std::string> caption = EpCaption(Sender);
    if (kind == okTextShown) {
      ResultWindows().ShowStringsInEditor(EpTextOutput(Sender, caption), kTitle, true);
    } else if (kind == okTextSaved) {
      std::string text;
      for (const std::string& line : EpTextOutput(Sender, caption)) text += line + "\n";
      WriteFileAtomically(fileName, text);
    } else {
      // A shown workbook ignores the name from the dialog and goes to the cache folder under a
      // fixed base name, so the next one shown in that format uses the same path.
      if (IsShownKind(kind)) fileName = EpResultFolder() + kFileName;
      const std::unique_ptr<TExcelWrite> w = EpSpreadsheetOutput(Sender, caption);
      // The document is opened only once SaveFile reports success. The cache name has no extension
      // yet, so the one for the format is put on here.
      if (w->SaveFile(fileName, format, true) && IsShownKind(kind))
        DesktopApps().OpenDocument(ChangeExtensionForFormat(fileName, format));
    }
  } catch (const std::exception& e) {
    const auto* o = dynamic_cast<const EOrvaError*>(&e);
    MessageDlg(std::string("Oh no! An error occurred in the EP calculation: ") + (o ? o->Message() : std::string(e.what())),
               mtError, {mbOK});
    return false;
  }
  return true;
}

}  // namespace orva
