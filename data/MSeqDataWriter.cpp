/*
 * Writes the selected taxa and sites of a data set as text in the own, NEXUS, PHYLIP or FASTA
 * format, or as a workbook. Write drives it: Prepare picks rows and sites and settles the names,
 * the sites are cut into stretches, and each stretch goes through WriteStretchText or
 * WriteStretchWorkbook. FRows, FSeqs and FNames run in parallel, so an index into them is a
 * position among the written taxa, while stretches hold positions in FSites. Prepare appends to
 * these lists without clearing them, so one writer serves one Write call. A user stop travels as
 * an exception from ReportRow up to Write.
 */
#include "data/MSeqDataWriter.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MErrorMessages.h"
#include "core/MNumberFormat.h"
#include "core/MResidueCodes.h"
#include "core/MStringUtils.h"
#include "core/MTextCompare.h"
#include "core/spreadsheet/MExcelWrite.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqExportOptions.h"

namespace orva {

namespace {

// Raised by a user stop; ends the export quietly.
struct TExportAborted {
  std::string Message = "Aborting sequence data export";
};

// The first Width characters (UTF-8 code points) of Text.
std::string CutToWidth(const std::string& text, int width) {
  int n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut never splits
  // one: "aéb" at width 2 keeps three bytes, "aé".
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (n++ == width) return text.substr(0, i);
  }
  return text;
}

uint32_t WorkbookColour(const TResidueColor& c) {
  if (c.IsSystemGrayText) return clNoColour;
  // Red takes the lowest byte: R 255, G 128, B 0 gives 0x0080FF.
  return static_cast<uint32_t>(c.B) << 16 | static_cast<uint32_t>(c.G) << 8 | c.R;
}

}  // namespace

TSeqDataWriter::TSeqDataWriter(const TD_InputSeqData& data, const TSeqExportOptions& options)
    : FData(data), FOptions(options), FFormat(options.ExportFormat) {
  FNexus = FFormat == efNexusPaup4 || FFormat == efNexusPaup3;
  FCodonWise = options.CodonWise && data.IsCoding && !data.IsShownTranslated();
  FUseIden = SeqDisplayState().UseIdenSymbol() && FFormat != efFasta;
  FLabels = (FFormat == efOwnFormat || options.IsSpreadsheetFormat()) && data.GetNoOfSiteLabelTypes() > 0;
  // PHYLIP and NEXUS without interleaving hold each taxon once, and FASTA always does: genes and
  // domains cannot begin new blocks there.
  FBreakOnDomain = FFormat != efFasta && (options.Interleaved || !(FNexus || FFormat == efPhylip));
  // At least 1, or the line loop in WriteStretchText would never advance. Codon-wise lines hold
  // whole codons: 50 becomes 48, and 2 becomes 3.
  FSitesPerLine = std::max(1, options.SitesPerLine);
  if (FCodonWise) FSitesPerLine = std::max(3, FSitesPerLine / 3 * 3);
}

std::string TSeqDataWriter::ReplaceNexusSpecialChars(const std::string& name) {
  static constexpr std::string_view kSpecial = "(){}[]/\\,;:=*<>^\"'`";
  std::string out = name;
  // One byte replaces one byte, so the length stays, but different names can become equal: "a(b"
  // and "a[b" both give "a_b". CheckNames therefore works on the replaced names.
  for (char& c : out)
    if (kSpecial.find(c) != std::string_view::npos) c = '_';
  return out;
}

bool TSeqDataWriter::IsSiteExported(int site) const {
  if (!FData.IsSiteUsed(site)) return false;
  const TSeqExportOptions& o = FOptions;
  if (o.ChooseCodonPositions) {
    if (o.ExcludeFirstPositions && FData.HasSiteAttr(site, saFirstPos)) return false;
    if (o.ExcludeSecondPositions && FData.HasSiteAttr(site, saSecondPos)) return false;
    if (o.ExcludeThirdPositions && FData.HasSiteAttr(site, saThirdPos)) return false;
    if (o.ExcludeNoncodingSites && FData.HasSiteAttr(site, saNoncoding)) return false;
  }
  if (o.ExcludeGapSites && FData.HasSiteAttr(site, saUsedGap)) return false;
  if (o.ExcludeMissingSites && FData.HasSiteAttr(site, saUsedMissing)) return false;
  // Equal flags, both on or both off, mean no filtering by highlight. With one flag on and no
  // valid marking attribute, no site counts as marked: the highlighted choice then drops them all
  // and the unhighlighted choice drops none.
  if (o.IncludeHighlightedSites != o.IncludeUnhighlightedSites) {
    const int mark = SeqDisplayState().MarkingAttr();
    const bool marked = mark >= 0 && mark < kSiteAttrCount && FData.HasSiteAttr(site, mark);
    if (marked != o.IncludeHighlightedSites) return false;
  }
  return true;
}

std::string TSeqDataWriter::GetExportTaxonName(int row) const {
  const ISeqDisplayState& state = SeqDisplayState();
  std::string name = state.ShowTaxaNames() ? FData.GetTaxaName(row) : "TX" + std::to_string(row);
  std::vector<std::string> parts;
  if (state.ShowGroupNames() && !FData.GetGroupName(row).empty()) parts.push_back(FData.GetGroupName(row));
  if (state.ShowSpeciesNames() && !FData.GetSpeciesName(row).empty()) parts.push_back(FData.GetSpeciesName(row));
  if (state.ShowPopulationNames() && !FData.GetPopulationName(row).empty())
    parts.push_back(FData.GetPopulationName(row));
  // Name "Homo" with group "Apes" and population "Kenya" becomes "Homo_{Apes|Kenya}"; empty parts
  // were skipped above, so no bar stands alone.
  if (!parts.empty()) {
    name += "_{";
    for (size_t i = 0; i < parts.size(); ++i) name += (i > 0 ? "|" : "") + parts[i];
    name += "}";
  }
  name = SpacesToUnderscores(name);
  // Comes after the parts are added so that their braces are replaced too: the example then reads
  // "Homo__Apes|Kenya_".
  if (FFormat == efNexusPaup4) name = ReplaceNexusSpecialChars(name);
  return name;
}

// Fills the lists that the rest of the export reads. CheckNames comes last because it needs FRows,
// and WriteHeader may run only afterwards, as it counts rows and sites and lists the names.
void TSeqDataWriter::Prepare() {
  for (int r = 0; r < FData.DispTaxaList->Count(); ++r)
    if (FData.IsTaxonUsed(r)) {
      FRows.push_back(r);
      FSeqs.push_back(FData.GetSequence(r));
    }
  // The identical symbol stands for the first written taxon's residue, so the file resolves it.
  FReference = FSeqs.empty() ? nullptr : FSeqs[0];
  for (int s = 0; s < FData.NoOfSites; ++s)
    if (IsSiteExported(s)) FSites.push_back(s);
  if (FSites.empty())
    RaiseErrorMessage(HC_Unexpected_Error,
                      "Error: There are 0 selected sites in the currently chosen data subset.\nIf there is data then "
                      "check your export settings for excluding gaps and ambiguous data.  This may cause there to be "
                      "no valid sites.");
  CheckNames();
}

// Builds FNames in the form the file will hold, then looks for names that a reader could not tell
// apart. Names are shortened before they are compared, since two long names may differ only beyond
// the limit. Clashes are either resolved with numbered suffixes or raised as one error.
void TSeqDataWriter::CheckNames() {
  const int limit = FFormat == efPhylip ? 10 : FNexus ? 32 : 0;
  // NEXUS and the own format compare names without regard to case.
  const bool foldCase = FNexus || FFormat == efOwnFormat;
  std::map<std::string, std::vector<size_t>> byKey;
  for (int r : FRows) {
    std::string name = GetExportTaxonName(r);
    if (limit > 0) name = CutToWidth(name, limit);
    FNames.push_back(name);
  }
  auto key = [&](const std::string& n) { return foldCase ? LowerAscii(n) : n; };
  for (size_t i = 0; i < FNames.size(); ++i) byKey[key(FNames[i])].push_back(i);
  std::string clashes;
  int groups = 0;
  for (const auto& [k, members] : byKey) {
    if (members.size() < 2) continue;
    if (FOptions.MakeNamesUnique) {
      // The first member keeps its name. In PHYLIP, two names cut to "Homo_sapie" lead to
      // "Homo_sapie" and "Homo_sap_2": the base gives up as many characters as the suffix needs. A
      // third one finds _2 taken and gets _3.
      for (size_t m = 1; m < members.size(); ++m) {
        std::string& name = FNames[members[m]];
        for (int n = 2;; ++n) {
          const std::string suffix = "_" + std::to_string(n);
          const std::string base = limit > 0 ? CutToWidth(name, limit - static_cast<int>(suffix.size())) : name;
          if (!byKey.contains(key(base + suffix))) {
            name = base + suffix;
            // Registering the new name keeps later suffixes off it. Inserting into a std::map
            // while looping over it is allowed, and the new entry has a single member, so the loop
            // passes over it.
            byKey[key(name)].push_back(members[m]);
            break;
          }
        }
      }
      continue;
    }
    // Groups beyond the fifth are counted but not listed; the count then adds the closing dots to
    // the message.
    if (++groups > 5) continue;
    clashes += "\n";
    for (size_t m = 0; m < members.size(); ++m)
      clashes += (m > 0 ? ", \"" : "\"") + FData.GetTaxaName(FRows[members[m]]) + "\"";
    clashes += " as \"" + FNames[members[0]] + "\"";
  }
  if (groups > 0) {
    std::string why = limit > 0 ? " (names are cut to " + std::to_string(limit) + " characters in this format)" : "";
    RaiseErrorMessage(HC_Unexpected_Error, "Two or more taxa would be written with the same name" + why + ":" +
                                               clashes + (groups > 5 ? "\n..." : "") +
                                               "\nRename these taxa, or let the export make the names unique.");
  }
  FNameWidth = 0;
  for (const std::string& n : FNames) FNameWidth = std::max(FNameWidth, static_cast<int>(TextWidth(n)));
  if (FFormat == efPhylip) FNameWidth = 10;
}

// The first written row keeps its residues, as the other rows refer to it. With the identical
// symbol in use, letter case is ignored: under the reference "ACGT", the row "acGA" is written as
// three identical symbols and "A".
char TSeqDataWriter::ResidueAt(int rowIndex, int site) const {
  const char c = FSeqs[rowIndex][site];
  if (FUseIden && rowIndex > 0 && UpperAscii(c) == UpperAscii(FReference[site])) return FData.IdenSym;
  return c;
}

// Column counts from 1 within the line. PHYLIP is tested first, so it keeps groups of ten even
// when the export is codon-wise; NEXUS gets no blanks in either mode. Callers skip the test after
// a line's last site, so no blank trails.
bool TSeqDataWriter::BlankAfter(int column, int site) const {
  if (FFormat == efPhylip) return column % 10 == 0;
  if (FCodonWise) return !FNexus && FData.HasSiteAttr(site, saThirdPos);
  return !FNexus && FFormat != efFasta && column % 10 == 0;
}

void TSeqDataWriter::ReportRow() {
  ++FRowsDone;
  // OnProgress returns true to ask for a stop; the exception then unwinds to Write. With 2
  // stretches of 5 rows, the third row reports 30.
  if (FData.OnProgress &&
      FData.OnProgress(static_cast<int>(std::min<long long>(100, FRowsDone * 100 / FRowsTotal)), "Exporting..."))
    throw TExportAborted{};
}

void TSeqDataWriter::WriteHeader(std::vector<std::string>& out) const {
  const std::string taxa = std::to_string(FRows.size());
  const std::string sites = std::to_string(FSites.size());
  const std::string& title = FOptions.Title;
  const std::string& description = FOptions.Description;
  const bool nuc = FOptions.IsNucData;
  auto formatLine = [&] {
    return std::string("   format missing=") + FData.MissSym + " gap=" + FData.GapSym + " matchchar=" + FData.IdenSym +
           (nuc ? " datatype=nucleotide" : " datatype=protein") + (FOptions.Interleaved ? " interleave=yes" : "") +
           ";";
  };
  switch (FFormat) {
    case efOwnFormat:
      out.push_back("#ORVA");
      out.push_back("!Title " + OwnFormatCommandText(title) + ";");
      if (!description.empty()) out.push_back("!Description " + OwnFormatCommandText(description) + ";");
      // The lines from here to the one with Indel form one command, so only the last of them
      // carries the semicolon.
      out.push_back("!Format");
      out.push_back(std::string(nuc ? "   DataType=Nucleotide" : "   DataType=Protein") +
                    (FCodonWise ? " CodeTable=" + FData.CodeTableName : ""));
      out.push_back("   NSeqs=" + taxa + " NSites=" + sites);
      out.push_back(std::string("   Identical=") + FData.IdenSym + " Missing=" + FData.MissSym + " Indel=" +
                    FData.GapSym + ";");
      out.push_back("");
      break;
    case efNexusPaup3:
    case efNexusPaup4:
      out.push_back("#NEXUS");
      out.push_back("[ Title " + title + "]");
      if (!description.empty()) out.push_back("[Description " + description + "]");
      if (FFormat == efNexusPaup3) {
        out.push_back("begin data;");
        out.push_back("   dimensions ntax=" + taxa + " nchar=" + sites + ";");
      } else {
        out.push_back("begin taxa;");
        out.push_back("   dimensions ntax= " + taxa + ";");
        out.push_back("   taxlabels");
        for (const std::string& n : FNames) out.push_back("      " + n);
        out.push_back(";");
        out.push_back("end;");
        out.push_back("begin characters;");
        out.push_back("   dimensions nchar= " + sites + ";");
      }
      out.push_back(formatLine());
      // Stays open here: Write adds the closing semicolon and "end;" after the last stretch.
      out.push_back("   matrix");
      break;
    case efPhylip: out.push_back(taxa + " " + sites); break;
    default: break;
  }
}

void TSeqDataWriter::WriteWorkbookInfo(TExcelWrite& book) const {
  const int info = book.AddWorksheet("Info");
  book.WriteNameValueRow("Title", FOptions.Title, info);
  book.WriteNameValueRow("Description", FOptions.Description, info);
  book.WriteNameValueRow("Format", SeqExportFormatName(FFormat), info);
  book.WriteNameValueRow("DataType", FOptions.IsNucData ? "Nucleotide" : "Protein", info);
  if (FCodonWise) book.WriteNameValueRow("CodeTable", FData.CodeTableName, info);
  book.WriteNameValueRow("Number Sites", static_cast<int>(FSites.size()), info);
  book.WriteNameValueRow("Identical", FData.IdenSym, info);
  book.WriteNameValueRow("Missing", FData.MissSym, info);
  book.WriteNameValueRow("Indel", FData.GapSym, info);
}

// Before the rows of a stretch: the end of the gene/domain left and the start of the one entered.
void TSeqDataWriter::DomainChange(int site, std::vector<std::string>* out, TExcelWrite* book) {
  // Records are compared by address, so a further block of the same gene/domain writes nothing.
  // One look at the first site is enough, as Write begins a new stretch wherever the record
  // changes.
  const TDomainInfo* d = FBreakOnDomain ? FData.GetSiteDomain(site) : nullptr;
  if (d == FCurDomain) return;
  const auto* previous = static_cast<const TDomainInfo*>(FCurDomain);
  FCurDomain = d;
  // The own format ends a gene/domain explicitly only where sites without one follow: a new
  // domain command closes the previous one itself.
  if (previous != nullptr && d == nullptr) {
    if (out != nullptr && FFormat == efOwnFormat) out->push_back("!domain=" + previous->Name + " property=domainend;");
    if (book != nullptr) {
      book->Add("domain");
      book->Add(previous->Name);
      book->Add("Property");
      book->Add("domainend");
      book->WriteRow(0);
    }
  }
  if (d == nullptr) return;
  // Codon start as the written sites give it: the first exported site's codon position.
  int codonStart = 0;
  // A block whose first site is a second codon position runs 2, 3, 1, so its first whole codon
  // begins at the third site; after a third position it begins at the second. 0 means not coding
  // and leaves the field out.
  if (FCodonWise && d->IsCoding)
    codonStart = FData.HasSiteAttr(site, saFirstPos) ? 1 : FData.HasSiteAttr(site, saSecondPos) ? 3
                                                      : FData.HasSiteAttr(site, saThirdPos)  ? 2
                                                                                              : d->CodonStart + 1;
  if (out != nullptr && (FFormat == efOwnFormat || FNexus)) {
    std::string text = "!Domain=" + d->Name;
    if (!d->GeneName.empty()) text += " Gene=" + d->GeneName;
    if (codonStart > 0) text += " property=Coding CodonStart=" + std::to_string(codonStart);
    text += ";";
    out->push_back(FNexus ? "[" + text + "]" : text);
  }
  if (book != nullptr) {
    book->WriteNameValueRow("Domain: ", d->Name, 0);
    if (!d->GeneName.empty()) book->WriteNameValueRow("Gene: ", d->GeneName, 0);
    if (codonStart > 0) book->WriteNameValueRow("Coding Codon Start: ", codonStart, 0);
  }
}

std::string TSeqDataWriter::SiteNumberLine(const TStretch& s, int from, int to, int digit, int digits,
                                           int indent) const {
  (void)s;
  const bool bracket = FNexus || FFormat == efOwnFormat;
  // The bracket takes one column of the indent, so the digits stay above the residues.
  std::string line = bracket ? "[" + BlankString(indent - 1) : BlankString(indent);
  for (int k = from; k <= to; ++k) {
    const std::string n = std::to_string(FSites[k] + 1);
    // Numbers are right-aligned: with digits 3, site 42 gives pos -1, 0 and 1 on the three lines,
    // that is a blank, 4 and 2.
    const int pos = static_cast<int>(n.size()) - digits + digit;  // digit 0 is the most significant
    line += pos >= 0 ? n[pos] : ' ';
    if (k < to && BlankAfter(k - from + 1, FSites[k])) line += ' ';
  }
  if (bracket) line += "]";
  return line;
}

void TSeqDataWriter::WriteStretchText(const TStretch& s, bool firstStretch, std::vector<std::string>& out) {
  DomainChange(FSites[s.First], &out, nullptr);
  const bool interleaved = FOptions.Interleaved;
  // PHYLIP and FASTA have no comments: site numbers would be read as residues there.
  const bool numbers = FFormat != efPhylip && FFormat != efFasta;
  auto prefix = [&](size_t i) -> std::string {
    switch (FFormat) {
      case efOwnFormat: return "#" + PadStrRight(FNames[i], FNameWidth);
      // Only the first interleaved block names the taxa; later ones keep the ten columns blank.
      case efPhylip: return firstStretch ? PadStrRight(FNames[i], 10) : BlankString(10);
      default: return PadStrRight(FNames[i], FNameWidth);
    }
  };
  const std::string separator = FFormat == efPhylip ? "" : " ";
  auto residues = [&](size_t i, int from, int to) {
    std::string text;
    text.reserve(static_cast<size_t>(to - from + 1) * 11 / 10 + 16);
    for (int k = from; k <= to; ++k) {
      text += ResidueAt(static_cast<int>(i), FSites[k]);
      // Columns restart at each line, and SiteNumberLine uses the same test, so its digits move
      // along with the blanks.
      if (k < to && BlankAfter(k - from + 1, FSites[k])) text += ' ';
    }
    if (numbers && FOptions.SiteNumbersAtLineEnd) text += " [" + std::to_string(FSites[to] + 1) + "]";
    return text;
  };
  if (interleaved && numbers && FOptions.SiteNumbersForEachSite && !FRows.empty()) {
    // FSites ascends, so the last site has the longest number.
    const int digits = static_cast<int>(std::to_string(FSites[s.Last] + 1).size());
    const int indent = static_cast<int>(TextWidth(prefix(0)) + separator.size());
    for (int d = 0; d < digits; ++d) out.push_back(SiteNumberLine(s, s.First, s.Last, d, digits, indent));
  }
  for (size_t i = 0; i < FRows.size(); ++i) {
    if (interleaved && FFormat != efFasta) {
      out.push_back(prefix(i) + separator + residues(i, s.First, s.Last));
    } else if (FFormat == efPhylip) {
      // Sequential PHYLIP readers take a taxon's residues from the line of its name on.
      out.push_back(PadStrRight(FNames[i], 10) + residues(i, s.First, s.Last));
    } else {
      out.push_back(FFormat == efFasta ? ">" + FNames[i] : FFormat == efOwnFormat ? "#" + FNames[i] : FNames[i]);
      // With 100 sites and 48 to a line, the lines cover positions 0-47, 48-95 and 96-99.
      for (int from = s.First; from <= s.Last; from += FSitesPerLine)
        out.push_back(residues(i, from, std::min(s.Last, from + FSitesPerLine - 1)));
    }
    ReportRow();
  }
  if (FLabels) {
    // "!Label" plus FNameWidth - 4 blanks is as wide as "#", the padded name and the separator: at
    // width 10 both are 12 columns.
    std::string line = "!Label" + BlankString(std::max(1, FNameWidth - 4));
    for (int k = s.First; k <= s.Last; ++k) {
      line += FData.GetSiteLabel(FSites[k]);
      if (k < s.Last && BlankAfter(k - s.First + 1, FSites[k])) line += ' ';
    }
    out.push_back(line + ";");
  }
  if (interleaved && FFormat != efFasta) out.push_back("");
}

void TSeqDataWriter::WriteStretchWorkbook(const TStretch& s, TExcelWrite& book) {
  DomainChange(FSites[s.First], nullptr, &book);
  const bool colours = SeqDisplayState().ColorResidues();
  if (FOptions.SiteNumbersForEachSite || FOptions.SiteNumbersAtLineEnd) {
    book.AddBlank();
    for (int k = s.First; k <= s.Last; ++k) book.Add(FSites[k] + 1);
    book.WriteRow(0);
  }
  for (size_t i = 0; i < FRows.size(); ++i) {
    book.Add(FNames[i]);
    for (int k = s.First; k <= s.Last; ++k) {
      const char c = ResidueAt(static_cast<int>(i), FSites[k]);
      uint32_t back = clNoColour;
      if (colours)
        back = WorkbookColour(FOptions.IsNucData ? GetNucleotideBackColor(c) : GetAminoAcidExportColor(c));
      book.Add(c, back);
    }
    book.WriteRow(0);
    ReportRow();
  }
  if (FLabels) {
    book.Add("Label");
    for (int k = s.First; k <= s.Last; ++k) book.Add(FData.GetSiteLabel(FSites[k]));
    book.WriteRow(0);
  }
  if (FOptions.Interleaved) book.SkipRow(0);
}

bool TSeqDataWriter::Write(const std::string& fileName, std::vector<std::string>& lines, TExcelWrite* workbook) {
  lines.clear();
  std::unique_ptr<TExcelWrite> ownBook;
  try {
    Prepare();
    std::vector<TStretch> stretches;
    for (int k = 0; k < static_cast<int>(FSites.size()); ++k) {
      // Interleaved output ends a block after FSitesPerLine sites: 130 sites at 60 give 0-59,
      // 60-119 and 120-129. A change of gene/domain ends one early, judged between neighbouring
      // exported sites, so dropped sites in between do not matter. Without either reason a single
      // stretch spans all the sites.
      const bool split = k > 0 && ((FOptions.Interleaved && FFormat != efFasta &&
                                    k - stretches.back().First >= FSitesPerLine) ||
                                   (FBreakOnDomain && FData.GetSiteDomain(FSites[k]) != FData.GetSiteDomain(FSites[k - 1])));
      if (k == 0 || split)
        stretches.push_back({k, k});
      else
        stretches.back().Last = k;
    }
    // Counted in 64 bits: 100,000 blocks of 30,000 taxa are already 3,000,000,000 rows.
    FRowsTotal = std::max<long long>(1, static_cast<long long>(stretches.size()) * static_cast<long long>(FRows.size()));

    if (FOptions.IsSpreadsheetFormat()) {
      TExcelWrite* book = workbook;
      if (book == nullptr) {
        ownBook = std::make_unique<TExcelWrite>("Sequence Data");
        book = ownBook.get();
        // The export writes its rows in order: an XLSX file takes them as they come.
        if (SeqExportWorkbookKind(FFormat) == ofXlsx && !fileName.empty()) ownBook->StreamXlsxTo(fileName);
      }
      book->SetOutputEnabled(true);
      for (const TStretch& s : stretches) WriteStretchWorkbook(s, *book);
      WriteWorkbookInfo(*book);
      // A workbook of the export's own would be lost unsaved, so it is always saved.
      if (FOptions.SaveWorkbook || ownBook)
        return book->SaveFile(fileName, SeqExportWorkbookKind(FFormat), true);
      return true;
    }

    WriteHeader(lines);
    for (size_t k = 0; k < stretches.size(); ++k) WriteStretchText(stretches[k], k == 0, lines);
    if (FNexus) {
      lines.push_back(";");
      lines.push_back("end;");
    }
    std::string text;
    size_t size = 0;
    for (const std::string& l : lines) size += l.size() + 1;
    text.reserve(size);
    for (const std::string& l : lines) {
      text += l;
      text += '\n';
    }
    // The text holds all the lines now; the caller gets the list back empty after a successful
    // export too.
    lines.clear();
    WriteFileAtomically(fileName, text);
    return true;
  } catch (const TExportAborted&) {
    // A stop is no failure: no message is raised and the caller gets false. The type has no
    // std::exception base, so the general handler below would not catch it.
    lines.clear();
    return false;
  } catch (const std::exception& e) {
    lines.clear();
    if (ownBook) ownBook->DisableOutput();
    RaiseErrorMessage(HC_Unexpected_Error, e.what());
  }
}

// The data model's own entry point to the writer.

bool TD_InputSeqData::ExportData(const TSeqExportOptions& options, const std::string& fileName,
                                 std::vector<std::string>& lines, TExcelWrite* workbook) {
  // The site filter and the codon grouping read the site attributes, and the writer holds the data
  // as const, so they are brought up to date first.
  RefreshSiteAttributes();
  return TSeqDataWriter(*this, options).Write(fileName, lines, workbook);
}

}  // namespace orva
