/*
 * Saves sequence or distance data together with their display settings as a binary session, and
 * restores them. Writing builds the whole image in memory and then replaces the file in one step.
 * Reading loads the whole file, parses it through TSessionIn into a separate TDataSession, and
 * only then makes the result the active data, so a parsing error comes before the active data are
 * replaced. The layout has no field tags: the readers and writers must handle the same fields in
 * the same order and width. An alignment list can also be filled from a sequence session without
 * activating it.
 */
#include "data/MDataSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <map>
#include <sstream>
#include <streambuf>
#include <utility>

#include "core/EOrvaError.h"
#include "core/IMainWindowHost.h"
#include "core/MAtomicFile.h"
#include "core/MBinaryStream.h"
#include "core/MCodeTables.h"
#include "core/MErrorMessages.h"
#include "core/MRuntimeProgress.h"
#include "core/MSessionPlatform.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"
#include "core/MVersionInfo.h"
#include "core/OrvaConsts.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqDataBuilder.h"
#include "data/MD_Sequences.h"

namespace orva {

// --- explorers seam ---

namespace {

// Without windows: the records are kept, and the plain display-state record takes the flags.
class TStandInExplorers : public ISessionExplorers {
 public:
  TSeqSessionDisplay SeqExplorerState() const override { return FSeq; }
  void PrepareSeqExplorer(const TSeqSessionDisplay& state, bool translated) override {
    FSeq = state;
    // The flags are passed on only while no other display state is installed; an installed one is
    // left to its own owner.
    if (InstalledSeqDisplayState() == nullptr)
      if (auto* plain = dynamic_cast<TPlainSeqDisplayState*>(&SeqDisplayState())) {
        plain->OnlySelected = state.ShowOnlySelected;
        plain->HiddenFilter = state.HideHiddenTaxa;
        plain->Translated = translated;
      }
  }
  void ShowSeqExplorer(const TSeqSessionDisplay&) override {}
  TDistSessionDisplay DistExplorerState() const override { return FDist; }
  void PrepareDistExplorer(const TDistSessionDisplay& state) override { FDist = state; }
  void ShowDistExplorer(const TDistSessionDisplay&) override {}

 private:
  TSeqSessionDisplay FSeq;
  TDistSessionDisplay FDist;
};

// One shared instance, built on first use, so the display records set while opening a session are
// still there when a later save asks for them.
TStandInExplorers& StandInExplorers() {
  static TStandInExplorers explorers;
  return explorers;
}
ISessionExplorers* gExplorers = nullptr;

}  // namespace

ISessionExplorers& SessionExplorers() { return gExplorers != nullptr ? *gExplorers : StandInExplorers(); }
ISessionExplorers* SetSessionExplorers(ISessionExplorers* explorers) {
  ISessionExplorers* previous = gExplorers;
  gExplorers = explorers;
  return previous;
}

TDataSession::TDataSession() = default;
TDataSession::~TDataSession() = default;
TDataSession::TDataSession(TDataSession&&) noexcept = default;
TDataSession& TDataSession::operator=(TDataSession&&) noexcept = default;

namespace {

// Four characters are written and compared; the terminating zero is not part of the file. The
// first marker also closes the file, and the second stands at the start of an image that is not
// finished.
constexpr char kMagic[] = "#QDS";
constexpr char kBadMagic[] = "#BAD";

[[noreturn]] void Damaged(const std::string& what) { throw EOrvaError("The session file is damaged: " + what); }

// The joined lists hold no escapes, so a name with the separator would read back shifted.
void CheckListValue(const std::string& value, const char* kind) {
  if (value.find(',') != std::string::npos)
    throw EOrvaError(std::string("The ") + kind + " \"" + value +
                     "\" contains a comma, which a session file uses to separate names. Please rename it and "
                     "save the session again.");
}

// N values joined by ',' always split back into N pieces, the empty text being one empty piece.
std::vector<std::string> SplitJoinedList(const std::string& text) {
  // Empty pieces are kept: "A,,B" gives "A", "" and "B", so a taxon without a group does not shift
  // the groups of those after it.
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == ',')
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}

// A string list's comma text: items separated by commas or blanks, '"' quoting with "" inside.
std::vector<std::string> ParseCommaText(const std::string& text) {
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // Inside quotes a doubled quote stands for one quote character, while a single one ends
          // the item. The text A, "B""C" D gives the three items A, B"C and D. A quote that is not
          // closed runs to the end of the text.
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < n && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ') item += text[i++];
    }
    // Two commas in a row give an empty item here, and the comma is consumed just below, so each
    // pass moves forward. Callers must expect empty items.
    items.push_back(std::move(item));
    skipBlanks();
    if (i < n && text[i] == ',') {
      ++i;
      skipBlanks();
    }
  }
  return items;
}

// A read-only stream over bytes held in memory, seekable as the binary reader needs.
class TMemoryBuf : public std::streambuf {
 public:
  // The cast is needed because setg takes non-const pointers; no put area is set up. The bytes are
  // not copied, so they must outlive the buffer.
  explicit TMemoryBuf(std::string_view bytes) {
    char* p = const_cast<char*>(bytes.data());
    setg(p, p, p + bytes.size());
  }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    const off_type target = base + off;
    // A target outside the bytes reports failure and leaves the position as it was. The position
    // just past the last byte is valid, which lets a reader measure the length.
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
};

// The session reader: the binary reader with the checks of counts and indexes that the layout
// implies, and the stage texts of the progress window.
class TSessionIn {
 public:
  TSessionIn(std::string_view bytes, TRuntimeProgress* progress)
      : FBuf(bytes), FStream(&FBuf), FReader(FStream), FSize(bytes.size()), FProgress(progress) {}

  std::int32_t Int(const char* what) { return FReader.ReadInt32(what); }
  double Double(const char* what) { return FReader.ReadDouble(what); }
  std::uint8_t Byte(const char* what) { return FReader.ReadByte(what); }
  // Exactly 1 is true; any other byte value reads as false and is not reported as damage.
  bool Bool(const char* what) { return FReader.ReadByte(what) == 1; }
  std::string Str(const char* what) { return FReader.ReadString(std::numeric_limits<std::int32_t>::max(), what); }
  void Bytes(void* data, std::size_t count, const char* what) { FReader.ReadBytes(data, count, what); }
  // A count of items of ItemSize bytes each that must still fit in the file, and be at most Max.
  std::int32_t Count(const char* what, std::uint64_t itemSize, std::int64_t max = std::numeric_limits<std::int32_t>::max()) {
    // The size check comes before the caller loops or allocates by the count, so a damaged count
    // is refused early.
    const std::int32_t count = Int(what);
    FReader.RequireItems(count, itemSize, what);
    if (count > max)
      Damaged(std::string("it holds ") + std::to_string(count) + " " + what + " where at most " + std::to_string(max) +
              " can be.");
    return count;
  }
  // An index that must lie in 0..Limit-1.
  std::int32_t Index(const char* what, std::int32_t limit) {
    // With a limit of 0 every value is refused, so an index into an empty list cannot get through.
    const std::int32_t value = Int(what);
    if (value < 0 || value >= limit)
      Damaged(std::string(what) + " " + std::to_string(value) + " lies outside 0.." + std::to_string(limit - 1) + ".");
    return value;
  }
  // The bytes are read in pieces of at most 4096, so a large block needs no large buffer: 10000
  // bytes go as 4096, 4096 and 1808.
  void Skip(std::uint64_t count, const char* what) {
    char buf[4096];
    while (count > 0) {
      const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof buf));
      Bytes(buf, part, what);
      count -= part;
    }
  }
  std::uint64_t Remaining() const { return FReader.Remaining(); }

  void Status(const char* text) {
    // Progress is optional; the import into an alignment list passes null.
    if (FProgress == nullptr) return;
    FProgress->UpdateRunStatusInfo("Status", text);
    // The percentage is the share of bytes already consumed: with 200 bytes in all and 50
    // remaining it is 150 * 100 / 200 = 75. An empty input is left out, as it would divide by
    // zero.
    if (FSize > 0) FProgress->UpdatePercentProgress(static_cast<int>((FSize - Remaining()) * 100 / FSize));
  }

 private:
  // The order of these members matters. They are initialised as declared, and the stream needs the
  // buffer just as the reader needs the stream.
  TMemoryBuf FBuf;
  std::istream FStream;
  TBinaryReader FReader;
  std::uint64_t FSize;
  TRuntimeProgress* FProgress;
};

TDataSessionHeader ReadHeader(TSessionIn& in) {
  TDataSessionHeader header;
  char magic[4] = {};
  // A file shorter than the marker gets the message for a foreign file, not a read error.
  if (in.Remaining() < 4) throw EOrvaError("The file selected does not appear to be a Orva Session File, it may be corrupt");
  in.Bytes(magic, 4, "the file marker");
  // This marker means that writing began but was not completed, so it gets a message of its own
  // before the general test.
  if (std::memcmp(magic, kBadMagic, 4) == 0)
    throw EOrvaError(
        "The file selected is a ORVA session file, but appears to have been not fully saved when it was created");
  if (std::memcmp(magic, kMagic, 4) != 0)
    throw EOrvaError("The file selected does not appear to be a Orva Session File, it may be corrupt");
  header.Version = in.Int("the version");
  // Older files have no platform code, so none is read for them; reading one would shift all the
  // fields that follow. The warning does not stop the opening, and session tests suppress it.
  if (header.Version < kDataSessionVersion) {
    if (!IsSessionTest)
      ShowWarningMessage(
          "This Orva Session file was created with an older version of Orva; only settings that are compatable with "
          "this version of Orva will be restored");
  } else {
    header.Platform = in.Int("the platform code");
    std::string message;
    if (!IsCompatibleSessionPlatform(header.Platform, message)) throw EOrvaError(message);
  }
  header.Kind = in.Int("the data kind");
  header.Title = in.Str("the title");
  header.Description = in.Str("the description");
  return header;
}

void ReadTrailer(TSessionIn& in) {
  // The zeroed marker makes a file that ends early fail the comparison below, so a missing and a
  // wrong trailer give the same error.
  char marker[4] = {};
  if (in.Remaining() >= 4) in.Bytes(marker, 4, "the data integrity marker");
  if (std::memcmp(marker, kMagic, 4) != 0)
    throw EOrvaError("Data integrity marker at the end of the file was not found");
}

// Sequence sessions store a colour between the character set and the size, and distance sessions
// do not. The flag must match the one passed to WriteFont for the same kind.
void ReadFont(TSessionIn& in, TFontSpec& font, bool withColour) {
  font.Name = in.Str("the font name");
  font.CharSet = in.Int("the font's character set");
  if (font.CharSet < 0 || font.CharSet > 255)
    Damaged("the font's character set " + std::to_string(font.CharSet) + " lies outside 0..255.");
  if (withColour) font.Color = static_cast<TColor>(in.Int("the font colour"));
  font.Size = in.Int("the font size");
}

// The fields follow WriteSeqDisplay one by one. Search texts and grid position also belong to the
// record but are stored after the search results, so ReadSeqBody fills them in.
void ReadSeqDisplay(TSessionIn& in, TSeqSessionDisplay& d) {
  d.HighlightColor = in.Int("the highlight colour");
  d.ShowTaxaNames = in.Bool("the display flags");
  d.ShowOnlySelected = in.Bool("the display flags");
  d.UseIdenSymbol = in.Bool("the display flags");
  d.ShowGroupNames = in.Bool("the display flags");
  d.ColorResidues = in.Bool("the display flags");
  // The byte is read on the left of the && so that it is consumed even when an earlier highlight
  // has won. With the operands swapped, the later bytes would stay unread and all following fields
  // would shift.
  bool highlighted = false;
  for (bool& flag : d.HighlightSites) {
    // The highlights exclude each other; the first one set wins.
    flag = in.Bool("the site highlights") && !highlighted;
    highlighted = highlighted || flag;
  }
  d.StatsHighlightedOnly = in.Bool("the statistics flags");
  d.StatsAllSelected = in.Bool("the statistics flags");
  d.StatsInSpreadsheet = in.Bool("the statistics flags");
  d.StatsAsCsv = in.Bool("the statistics flags");
  d.StatsAsText = in.Bool("the statistics flags");
  d.HideHiddenTaxa = in.Bool("the display flags");
  for (bool& flag : d.FurtherFlags) flag = in.Bool("the display flags");
  ReadFont(in, d.Font, true);
  d.Font.Bold = in.Bool("the font style");
  d.Font.Italic = in.Bool("the font style");
  d.Font.Underline = in.Bool("the font style");
  d.Font.StrikeOut = in.Bool("the font style");
}

// The smallest number of bytes one gene/domain record and one search result take.
constexpr std::uint64_t kMinDomainRecord = 4 + 4 + 1 + 1 + 4 + 4 + 4 + 1;
// Three integers and three empty strings take 3*4 + 3*4 = 24 bytes, so 1000 remaining bytes can
// hold at most 41 results. These minimums must be adapted when a record's layout changes.
constexpr std::uint64_t kMinSearchResult = 3 * 4 + 3 * 4;

// Reads the fields in the order in which SeqDataSessionBytes writes them. Counts, ranges and
// indexes are checked before they size a buffer or select an element, and any failure throws,
// which leaves the caller without a session.
void ReadSeqBody(TSessionIn& in, TDataSession& session) {
  in.Status("Reading data from saved session");
  // The writer stores a length of 0 here, but a block of any length that fits is skipped.
  const std::int32_t reserved = in.Count("reserved bytes", 1);
  in.Skip(static_cast<std::uint64_t>(reserved), "the reserved block");
  const bool isNuc = in.Bool("the data type flags");
  const bool isCoding = in.Bool("the data type flags");
  const bool isAmino = in.Bool("the data type flags");
  session.Translated = in.Bool("the translated-view flag");
  if (isNuc == isAmino) Damaged("it holds neither nucleotide nor protein data, or both.");
  if (isCoding && !isNuc) Damaged("its protein data are marked as coding.");

  in.Status("Reading in Taxonomy information");
  const std::vector<std::string> names = SplitJoinedList(in.Str("the taxon names"));
  const std::vector<std::string> groups = SplitJoinedList(in.Str("the group names"));
  // The count of taxa is not stored; it follows from the names and is at least 1, since splitting
  // gives at least one piece. Surplus group names are ignored, while too few are refused because
  // the groups are indexed by taxon below.
  const std::int32_t nt = static_cast<std::int32_t>(names.size());
  if (groups.size() < names.size())
    Damaged("it lists " + std::to_string(groups.size()) + " group names for " + std::to_string(nt) + " taxa.");

  in.Int("the number of sites shown");  // derived again below from the sites and the view
  const std::int32_t sitesUsed = in.Int("the number of used sites");
  const std::int32_t ns = in.Int("the number of sites");
  if (ns < 0) Damaged("the number of sites is negative (" + std::to_string(ns) + ").");
  // Dividing the remaining bytes avoids the overflow that multiplying two large counts could
  // cause. With 1000 bytes left and 10 taxa, at most 100 sites are accepted. The test must come
  // before the builder and the sequence buffers are sized by these numbers.
  if (nt > 0 && static_cast<std::uint64_t>(ns) > in.Remaining() / static_cast<std::uint64_t>(nt))
    Damaged(std::to_string(nt) + " sequences of " + std::to_string(ns) + " sites cannot fit in the bytes that remain.");
  TSeqDataBuilder builder(nt, ns, isNuc);
  TD_InputSeqData& d = builder.Data();
  d.IsCoding = isCoding;
  d.NoOfSitesUsed = sitesUsed;
  auto siteMarks = std::make_unique<TAllSiteDomainMark>();
  siteMarks->SetNoOfSites(ns);
  // The builder takes the site marks over here, and the code below reaches them through
  // d.DomainMarks. The domain list cannot be given yet, as its records are read later.
  builder.SetDomains(std::move(siteMarks), nullptr);

  in.Status("Reading in site attribute information");
  const std::int32_t k = in.Count("site attribute counts", 4);
  for (std::int32_t i = 0; i < k; ++i) {
    const std::int32_t v = in.Int("the site attribute counts");
    // Counters beyond those known here are read and dropped, so the position in the file stays
    // right; missing ones keep their initial value.
    if (i < kCountedSiteAttrs) d.NoOfSitesOfAttr[static_cast<size_t>(i)] = v;
  }

  in.Status("Reading in sequences");
  std::string residues;
  for (std::int32_t i = 0; i < nt; ++i) {
    residues.assign(static_cast<size_t>(ns), '\0');
    in.Bytes(residues.data(), residues.size(), "the sequences");
    // Sequences are used as zero-terminated text, so a zero byte inside one would cut it short for
    // later readers while the site count stayed the same.
    if (residues.find('\0') != std::string::npos)
      Damaged("the sequence of taxon " + std::to_string(i + 1) + " holds a zero byte.");
    TOtuInfo& otu = builder.AddTaxon(names[static_cast<size_t>(i)], residues);
    otu.GroupName = groups[static_cast<size_t>(i)];
    // The outgroup mark has no field in the file and is derived from the group name.
    otu.IsOutgroup = SameText(otu.GroupName, "outgroup");
  }
  // One place per complete codon: 100 sites give room for 33 amino acids.
  d.AllocateTranslatedBlocks(ns / 3);

  d.GapSym = static_cast<char>(in.Byte("the gap symbol"));
  d.MissSym = static_cast<char>(in.Byte("the missing-data symbol"));
  d.IdenSym = static_cast<char>(in.Byte("the identical symbol"));
  if (d.IsNuc && d.IsCoding) {
    in.Status("Reading in Codon Positions");
    // Entry j of the three lists together names the sites of codon j, so the lists must be equally
    // long. The first list sets the length, with -1 meaning that none has been read. No list can
    // exceed a third of the sites.
    std::unique_ptr<TLongintList>* lists[3] = {&d.CodonSites1, &d.CodonSites2, &d.CodonSites3};
    std::int32_t first = -1;
    for (auto* list : lists) {
      *list = std::make_unique<TLongintList>();
      const std::int32_t count = in.Count("codon sites", 4, ns / 3);
      if (first >= 0 && count != first)
        Damaged("its three lists of codon positions differ in length (" + std::to_string(first) + " and " +
                std::to_string(count) + ").");
      first = count;
      for (std::int32_t j = 0; j < count; ++j) (*list)->Add(in.Index("codon site", ns));
    }
  }

  in.Status("Re-creating objects from data");
  const std::int32_t shown = in.Count("displayed taxa", 4);
  d.DispTaxaList = std::make_unique<TLongintList>();
  for (std::int32_t r = 0; r < shown; ++r) d.DispTaxaList->Add(in.Index("displayed taxon", nt));
  // The file holds the used flags of all taxa and then the hidden flags of all taxa, not pairs, so
  // these two loops must not be merged.
  for (std::int32_t i = 0; i < nt; ++i) d.OtuInfos->Otu(i)->IsUsed = in.Bool("the used flags of the taxa");
  for (std::int32_t i = 0; i < nt; ++i) d.OtuInfos->Otu(i)->IsHidden = in.Bool("the hidden flags of the taxa");

  in.Status("Reading in attributes of each site");
  // Four bytes are stored for each site. What else the record holds keeps its initial value and is
  // marked as stale further down.
  d.SiteAttrArray.assign(static_cast<size_t>(ns), TSiteAttr{});
  for (TSiteAttr& a : d.SiteAttrArray) in.Bytes(a.Bytes.data(), 4, "the site attributes");
  d.NoOfCodingSitesUsed = in.Int("the number of used coding sites");

  in.Status("Reading in Domains");
  // Every record read is held here; those that no site refers to are freed with the list.
  std::vector<std::unique_ptr<TDomainInfo>> records;
  const std::int32_t runs = in.Count("gene/domain records", kMinDomainRecord);
  for (std::int32_t i = 0; i < runs; ++i) {
    auto r = std::make_unique<TDomainInfo>();
    r->Name = in.Str("a gene/domain name");
    r->GeneName = in.Str("a gene name");
    r->IsGene = in.Bool("a gene/domain record");
    r->IsCoding = in.Bool("a gene/domain record");
    r->CodonStart = in.Int("a codon start");
    r->FromSite = in.Int("a gene/domain range");
    r->ToSite = in.Int("a gene/domain range");
    r->IsUsed = in.Bool("a gene/domain record");
    // Ranges are zero-based and include both ends. The marking below indexes by these sites
    // without another test, so it depends on this check.
    if (r->FromSite < 0 || r->FromSite > r->ToSite || r->ToSite >= ns)
      Damaged("the gene/domain \"" + r->Name + "\" covers sites " + std::to_string(r->FromSite) + ".." +
              std::to_string(r->ToSite) + " of " + std::to_string(ns) + ".");
    if (r->CodonStart < 0 || r->CodonStart > ns)
      Damaged("the gene/domain \"" + r->Name + "\" has the codon start " + std::to_string(r->CodonStart) + ".");
    records.push_back(std::move(r));
  }
  // Each record marks its range, a later record winning over an earlier one. Marking from the
  // last record backwards and skipping sites already marked visits every site once, so a file
  // of many overlapping records cannot make the reading slow.
  std::vector<int> nextFree(static_cast<size_t>(ns) + 1);
  // An entry leads to the first unmarked site at or after its index. The extra entry at ns is not
  // marked by any record, so a search past the last site always ends there.
  for (int s = 0; s <= ns; ++s) nextFree[static_cast<size_t>(s)] = s;
  auto findFree = [&](int s) {
    // The first loop follows the links to the free site. The second makes every entry passed point
    // straight to it, which keeps later searches short.
    int root = s;
    while (nextFree[static_cast<size_t>(root)] != root) root = nextFree[static_cast<size_t>(root)];
    while (nextFree[static_cast<size_t>(s)] != root) s = std::exchange(nextFree[static_cast<size_t>(s)], root);
    return root;
  };
  // With record 0 covering sites 0..5 and record 1 covering 3..8, record 1 goes first and takes
  // 3..8. Record 0 then takes 0..2; the next free site is 9, which lies past its end, so it stops.
  for (auto it = records.rbegin(); it != records.rend(); ++it)
    for (int s = findFree((*it)->FromSite); s <= (*it)->ToSite; s = findFree(s)) {
      d.DomainMarks->SetSiteDomain(s, it->get());
      nextFree[static_cast<size_t>(s)] = s + 1;
    }
  const std::int32_t labels = in.Int("the number of site labels");
  if (labels != ns) Damaged("it holds " + std::to_string(labels) + " site labels for " + std::to_string(ns) + " sites.");
  // The labels are raw bytes, one per site, with no length of their own; the count just checked
  // stands for it.
  std::string siteLabels(static_cast<size_t>(ns), ' ');
  in.Bytes(siteLabels.data(), siteLabels.size(), "the site labels");
  TAllSiteDomainMark& marks = *d.DomainMarks;
  marks.IsModified = in.Bool("the gene/domain flags");
  marks.UseUnassignedSites = in.Bool("the gene/domain flags");
  in.Int("the number of labelled sites");  // counted again from the labels
  // The label list is restored with every label selected, as labels are when first set.
  for (const std::string& item : ParseCommaText(in.Str("the site label list")))
    if (!item.empty() && marks.IndexOfLabel(item[0]) < 0) marks.Labels.push_back({std::string(1, item[0]), 1});
  for (int s = 0; s < ns; ++s) marks.SetSiteLabel(s, siteLabels[static_cast<size_t>(s)]);

  in.Status("Reading in CodeTable");
  d.CodeTableName = in.Str("the genetic code's name");
  std::string code = in.Str("the genetic code");
  // A code of another length is brought to 64 letters: one of 60 gets four '*' and a longer one is
  // cut. Without a stored code, coding data get the standard one and other data are left without.
  if (!code.empty()) {
    code.resize(64, '*');
    d.SetCodeTable(code);
  } else if (d.IsCoding) {
    d.SetCodeTable(GetStandardCodeTable());
  }
  // The current gene or domain is stored as the index of a site inside it, since a pointer cannot
  // be stored. A site out of range selects none.
  const std::int32_t curSite = in.Int("the current gene/domain site");
  d.CurDomain = curSite >= 0 && curSite < ns ? marks.SiteDomain(curSite) : nullptr;

  if (d.IsNuc) d.NoOfNucSites = ns;
  d.NoOfSites = ns;
  auto all = std::make_unique<TAllDomainInfo>();
  // Maps each record to the slot that owns it. The slots lie inside the records vector, so that
  // vector must not grow or shrink while the map is in use.
  std::map<const TDomainInfo*, std::unique_ptr<TDomainInfo>*> owners;
  for (auto& r : records) owners[r.get()] = &r;
  for (int s = 0; s < ns; ++s) {
    const auto owner = owners.find(marks.SiteDomain(s));
    // A site without a domain is not found in the map, and a record already handed over has left
    // an empty slot, so each record is moved once, at its first site. The resulting list is
    // therefore in the order of the sites, not of the file.
    if (owner == owners.end() || *owner->second == nullptr) continue;
    all->Add(std::move(*owner->second));
  }
  d.SetAllDomainInfo(std::move(all));
  // The stored flag read earlier is overridden: data just loaded count as unmodified.
  marks.IsModified = false;
  d.OtuInfos->IsModified = false;

  in.Status("Reading in visual preferences");
  ReadSeqDisplay(in, session.SeqDisplay);
  const std::int32_t results = in.Count("search results", kMinSearchResult);
  for (std::int32_t i = 0; i < results; ++i) {
    auto r = std::make_unique<TSearchResult>();
    r->Site = in.Int("a search result");
    r->Sequence = in.Index("the taxon of a search result", nt);
    r->EndSite = in.Int("a search result");
    // The end may equal the number of sites here, unlike the end of a gene or domain range, which
    // must lie below it.
    if (r->Site < 0 || r->Site > r->EndSite || r->EndSite > ns)
      Damaged("a search result covers sites " + std::to_string(r->Site) + ".." + std::to_string(r->EndSite) + " of " +
              std::to_string(ns) + ".");
    r->Query = in.Str("a search result's motif");
    r->Match = in.Str("a search result's match");
    r->Raw = in.Str("a search result's sequence text");
    d.AddSearchResult(std::move(r));
  }
  session.SeqDisplay.SearchText = in.Str("the search text");
  session.SeqDisplay.SecondSearchText = in.Str("the second search text");
  // Grid positions start at 1, so smaller stored values are raised rather than refused.
  session.SeqDisplay.GridColumn = std::max(1, in.Int("the grid column"));
  session.SeqDisplay.GridRow = std::max(1, in.Int("the grid row"));
  const std::int32_t flags = in.Count("stale-attribute flags", 1, 1);
  // A file without the byte gets all flags set, so every attribute counts as stale and none is
  // taken from the file as current.
  const std::uint8_t stale = flags > 0 ? in.Byte("the stale-attribute flags") : 0xFF;
  // The fifth attribute byte is not stored, and translations are not stored at all.
  d.StaleAttrs = static_cast<std::uint8_t>(stale | StaleCodonDegeneracy | StaleTranslation);
  // The stored attributes and lists stand as read: nothing is initialised again.
  session.SeqData = builder.Finish(false);
}

// Reads the taxa, the square matrix and the display settings in the order in which
// DistDataSessionBytes writes them. The parsed data go into the session at the end, so a failure
// on the way leaves DistData unset.
void ReadDistBody(TSessionIn& in, TDataSession& session) {
  const std::int32_t version = session.Header.Version;
  in.Status("Restoring Organizational Taxa Unit info and Distances");
  const std::vector<std::string> names = SplitJoinedList(in.Str("the taxon names"));
  const std::vector<std::string> groups = SplitJoinedList(in.Str("the group names"));
  std::vector<std::string> species, populations;
  // Older files lack these two lists. Both then stay empty, and the piece helper below gives each
  // taxon an empty name.
  if (version >= kDataSessionVersion) {
    species = SplitJoinedList(in.Str("the species names"));
    populations = SplitJoinedList(in.Str("the population names"));
  }
  const std::int32_t nt = static_cast<std::int32_t>(names.size());
  // Ids, used flags and the square matrix must all fit in what remains.
  const std::uint64_t perTaxon = 4 + 1 + 8 * static_cast<std::uint64_t>(nt);
  // A matrix row has 8 bytes per taxon: 10 taxa need 4 + 1 + 80 = 85 bytes each, 850 in all.
  // Dividing keeps the test free of overflow for large counts.
  if (static_cast<std::uint64_t>(nt) > in.Remaining() / perTaxon)
    Damaged("a matrix of " + std::to_string(nt) + " taxa cannot fit in the bytes that remain.");
  // A list that is too short gives empty texts here, whereas the sequence reader refuses a short
  // group list.
  auto piece = [](const std::vector<std::string>& list, std::int32_t i) {
    return i < static_cast<std::int32_t>(list.size()) ? list[static_cast<size_t>(i)] : std::string();
  };
  auto data = std::make_unique<TD_InputDistdata>();
  data->NoOfTaxa = nt;
  data->OtuInfos = std::make_unique<TAllOtuInfo>();
  data->OtuInfos->SetNoOfOtus(nt);
  for (std::int32_t i = 0; i < nt; ++i) {
    auto o = std::make_unique<TOtuInfo>();
    o->Name = names[static_cast<size_t>(i)];
    o->GroupName = piece(groups, i);
    o->SpeciesName = piece(species, i);
    o->PopulationName = piece(populations, i);
    data->OtuInfos->SetOtu(i, std::move(o));
  }
  // The Ids must be distinct and lie in 0..nt-1, so each number occurs exactly once. They are set
  // before the distances are handed over, because that call receives the taxon.
  std::vector<bool> seen(static_cast<size_t>(nt), false);
  for (std::int32_t i = 0; i < nt; ++i) {
    const std::int32_t id = in.Index("the Id of a taxon", nt);
    if (seen[static_cast<size_t>(id)]) Damaged("two taxa have the Id " + std::to_string(id) + ".");
    seen[static_cast<size_t>(id)] = true;
    data->OtuInfos->Otu(i)->Id = id;
  }
  for (std::int32_t i = 0; i < nt; ++i) data->OtuInfos->Otu(i)->IsUsed = in.Bool("the used flags of the taxa");
  std::vector<double> row;
  for (std::int32_t i = 0; i < nt; ++i) {
    // Each row is given away below, so a fresh one is sized for every taxon. The file holds the
    // full square, not just one triangle.
    row.resize(static_cast<size_t>(nt));
    for (double& v : row) v = in.Double("the distances");
    data->SetTaxonDistances(*data->OtuInfos->Otu(i), std::move(row));
    row = {};
  }
  const std::int32_t shown = in.Count("displayed taxa", 4);
  // The indexes are read to check them and to reach the fields that follow, but they are not kept.
  for (std::int32_t r = 0; r < shown; ++r) in.Index("displayed taxon", nt);  // rebuilt when activated
  in.Status("Preparing visual");
  TDistSessionDisplay& d = session.DistDisplay;
  d.ShowOnlySelected = in.Bool("the display flags");
  d.SecondFlag = in.Bool("the display flags");
  d.Value1 = in.Int("the display values");
  d.Value2 = in.Int("the display values");
  ReadFont(in, d.Font, false);
  in.Int("a reserved value");
  session.DistData = std::move(data);
}

// Reads the whole file into memory.
std::string ReadWholeFile(const std::string& fileName) {
  CheckRegularFile(fileName);
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EOrvaError("Unable to open Orva Session file for reading : " + std::string(std::strerror(errno)));
  // An empty file is no error at this point: it gives an empty text, which ReadHeader then refuses
  // as a foreign file.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw EOrvaError("Unable to open Orva Session file for reading : " + std::string(std::strerror(errno)));
  return std::move(bytes).str();
}

// The window is already visible when it is returned; the caller owns it and must hide it on
// success and on failure.
std::unique_ptr<TRuntimeProgress> MakeReadProgress(const std::string& fileName) {
  auto progress = std::make_unique<TRuntimeProgress>();
  progress->SetCaption(GetShortProgramName() + ": Reading Saved Session File");
  progress->AddRunStatusInfo("Session File", fileName);
  progress->AddRunStatusInfo("Status", "Reading header");
  progress->Show();
  return progress;
}

// --- writing ---

void WriteFont(TBinaryWriter& w, const TFontSpec& font, bool withColour) {
  // The style flags are not part of the font fields: sequence sessions add them separately, and
  // distance sessions do not store them.
  w.WriteString(font.Name);
  w.WriteInt32(font.CharSet);
  if (withColour) w.WriteInt32(static_cast<std::int32_t>(font.Color));
  w.WriteInt32(font.Size);
}

// Any change here needs the same change in ReadSeqDisplay, since a single added or dropped byte
// shifts the rest of the file.
void WriteSeqDisplay(TBinaryWriter& w, const TSeqSessionDisplay& d) {
  w.WriteInt32(d.HighlightColor);
  for (bool flag : {d.ShowTaxaNames, d.ShowOnlySelected, d.UseIdenSymbol, d.ShowGroupNames, d.ColorResidues})
    w.WriteBool(flag);
  for (bool flag : d.HighlightSites) w.WriteBool(flag);
  for (bool flag : {d.StatsHighlightedOnly, d.StatsAllSelected, d.StatsInSpreadsheet, d.StatsAsCsv, d.StatsAsText,
                    d.HideHiddenTaxa})
    w.WriteBool(flag);
  for (bool flag : d.FurtherFlags) w.WriteBool(flag);
  WriteFont(w, d.Font, true);
  for (bool flag : {d.Font.Bold, d.Font.Italic, d.Font.Underline, d.Font.StrikeOut}) w.WriteBool(flag);
}

void WriteList(TBinaryWriter& w, const TLongintList* list) {
  // A missing list is written as an empty one, so the reader finds a count in either case.
  w.WriteInt32(list != nullptr ? list->Count() : 0);
  if (list != nullptr)
    for (std::int32_t v : list->Values()) w.WriteInt32(v);
}

void WriteHeader(TBinaryWriter& w, std::int32_t kind, const std::string& title, const std::string& description) {
  // The image starts with the marker of an unfinished file, and Finish replaces it once the
  // trailer is in place.
  w.WriteBytes(kBadMagic, 4);
  w.WriteInt32(kDataSessionVersion);
  w.WriteInt32(kThisSessionPlatform);
  w.WriteInt32(kind);
  w.WriteString(title);
  w.WriteString(description);
}

// The trailer, and the marker at the start turned from "#BAD" into "#QDS" once all is written.
std::string Finish(std::ostringstream& out) {
  out.write(kMagic, 4);
  // The stream gives up its text here, so nothing more can be added to the image through it.
  std::string bytes = std::move(out).str();
  std::memcpy(bytes.data(), kMagic, 4);
  return bytes;
}

// Writes the bytes as a whole; a failure keeps the old file and is told as the writers tell it.
void SaveSessionBytes(const std::string& fileName, const std::string& bytes) {
  try {
    WriteFileAtomically(fileName, bytes);
  } catch (const EOrvaError& e) {
    // The error number is read before anything else in the handler, since later calls may change
    // it. A full disk, an I/O error, a quota and the limit on file size share the message about
    // disk space.
    const bool full = errno == ENOSPC || errno == EIO || errno == EDQUOT || errno == EFBIG;
    throw EOrvaError((full ? "Unable to fully write file, please make sure hard disk is not full : "
                           : "Unable to write file, please try again : ") +
                     e.Message());
  }
}

}  // namespace

std::string SeqDataSessionBytes(const TD_InputSeqData& d, const std::string& title, const std::string& description,
                                bool translated, const TSeqSessionDisplay& display) {
  const TAllOtuInfo& otus = *d.OtuInfos;
  const int nt = otus.NoOfOtus();
  std::string names, groups;
  for (int i = 0; i < nt; ++i) {
    const TOtuInfo& o = *otus.Otu(i);
    // The names are checked before the first byte is written, so a comma stops the save without
    // touching the existing file.
    CheckListValue(o.Name, "taxon name");
    CheckListValue(o.GroupName, "group name");
    if (i > 0) {
      names += ',';
      groups += ',';
    }
    names += o.Name;
    groups += o.GroupName;
  }
  // This is the number of underlying sites, by which the reader sizes all data per site. NoOfSites
  // is the number of sites shown, may differ from it, and is written separately.
  const int ns = d.DomainMarks != nullptr ? d.DomainMarks->NoOfSites() : (d.IsNuc ? d.NoOfNucSites : d.NoOfSites);

  std::ostringstream out(std::ios::binary);
  TBinaryWriter w(out);
  WriteHeader(w, kSeqDataSession, title, description);
  w.WriteInt32(0);  // no reserved bytes
  w.WriteBool(d.IsNuc);
  w.WriteBool(d.IsCoding);
  w.WriteBool(d.IsAmino);
  w.WriteBool(translated);
  w.WriteString(names);
  w.WriteString(groups);
  w.WriteInt32(d.NoOfSites);
  w.WriteInt32(d.NoOfSitesUsed);
  w.WriteInt32(ns);
  w.WriteInt32(kCountedSiteAttrs);
  for (std::int32_t count : d.NoOfSitesOfAttr) w.WriteInt32(count);
  for (int i = 0; i < nt; ++i) {
    const char* residues = static_cast<const char*>(otus.Otu(i)->Data);
    // Each sequence fills exactly ns bytes, as the reader expects blocks of equal size. A text of
    // 7 residues with 10 sites gets three missing-data symbols, and a taxon without data gets
    // nothing else. Stopping at the terminator keeps zero bytes of the text out, which the reader
    // would refuse.
    std::string block(static_cast<size_t>(ns), d.MissSym);
    if (residues != nullptr) std::memcpy(block.data(), residues, strnlen(residues, static_cast<size_t>(ns)));
    w.WriteBytes(block.data(), block.size());
  }
  w.WriteByte(static_cast<std::uint8_t>(d.GapSym));
  w.WriteByte(static_cast<std::uint8_t>(d.MissSym));
  w.WriteByte(static_cast<std::uint8_t>(d.IdenSym));
  if (d.IsNuc && d.IsCoding) {
    WriteList(w, d.CodonSites1.get());
    WriteList(w, d.CodonSites2.get());
    WriteList(w, d.CodonSites3.get());
  }
  WriteList(w, d.DispTaxaList.get());
  for (int i = 0; i < nt; ++i) w.WriteBool(otus.Otu(i)->IsUsed);
  for (int i = 0; i < nt; ++i) w.WriteBool(otus.Otu(i)->IsHidden);
  for (int s = 0; s < ns; ++s) {
    // Sites beyond the end of the attribute array get empty attributes, so the file still holds
    // one record per site.
    const TSiteAttr a = s < static_cast<int>(d.SiteAttrArray.size()) ? d.SiteAttrArray[static_cast<size_t>(s)] : TSiteAttr{};
    w.WriteBytes(a.Bytes.data(), 4);
  }
  w.WriteInt32(d.NoOfCodingSitesUsed);
  // The marks write to the same stream as w, so their place in the layout is fixed by this call.
  // Without marks, a temporary object with ns sites and no domains keeps the layout the same.
  if (d.DomainMarks != nullptr) {
    d.DomainMarks->WriteToFile(out);
  } else {
    TAllSiteDomainMark none;
    none.SetNoOfSites(ns);
    none.WriteToFile(out);
  }
  if (!out) throw EOrvaError("Could not write the session (out of memory).");
  w.WriteString(d.CodeTableName);
  w.WriteString(d.CodeTable[0] != '\0' ? d.GetCodeTable() : std::string());
  int curSite = 0;
  if (d.CurDomain != nullptr && d.DomainMarks != nullptr)
    for (int s = 0; s < ns; ++s)
      if (d.DomainMarks->SiteDomain(s) == d.CurDomain) {
        curSite = s;
        break;
      }
  w.WriteInt32(curSite);
  // The adjustment is made on a copy, so the caller's display record is not changed.
  TSeqSessionDisplay shown = display;
  shown.GridColumn = std::max(1, shown.GridColumn);
  shown.GridRow = std::max(1, shown.GridRow);
  WriteSeqDisplay(w, shown);
  w.WriteInt32(static_cast<std::int32_t>(d.SearchResults.size()));
  for (const auto& r : d.SearchResults) {
    w.WriteInt32(r->Site);
    w.WriteInt32(r->Sequence);
    w.WriteInt32(r->EndSite);
    w.WriteString(r->Query);
    w.WriteString(r->Match);
    w.WriteString(r->Raw);
  }
  w.WriteString(shown.SearchText);
  w.WriteString(shown.SecondSearchText);
  w.WriteInt32(shown.GridColumn);
  w.WriteInt32(shown.GridRow);
  // The stale flags are stored as a count of one followed by the byte, matching the reader, which
  // also accepts a count of zero.
  w.WriteInt32(1);
  w.WriteByte(d.StaleAttrs);
  return Finish(out);
}

std::string DistDataSessionBytes(const TD_InputDistdata& d, const std::string& title, const std::string& description,
                                 const TDistSessionDisplay& display) {
  const TAllOtuInfo& otus = *d.OtuInfos;
  // The four names of each taxon are checked before any output, because the reader splits their
  // joined lists at commas.
  for (int i = 0; i < otus.NoOfOtus(); ++i) {
    const TOtuInfo& o = *otus.Otu(i);
    CheckListValue(o.Name, "taxon name");
    CheckListValue(o.GroupName, "group name");
    CheckListValue(o.SpeciesName, "species name");
    CheckListValue(o.PopulationName, "population name");
  }
  std::ostringstream out(std::ios::binary);
  TBinaryWriter w(out);
  WriteHeader(w, kDistDataSession, title, description);
  // This call supplies everything from the names to the distances, so its layout must agree with
  // the first part of ReadDistBody.
  otus.WriteToFile(out, 0);
  WriteList(w, d.DispTaxaList.get());
  w.WriteBool(display.ShowOnlySelected);
  w.WriteBool(display.SecondFlag);
  w.WriteInt32(display.Value1);
  w.WriteInt32(display.Value2);
  WriteFont(w, display.Font, false);
  w.WriteInt32(0);  // reserved
  if (!out) throw EOrvaError("Could not write the session (out of memory).");
  return Finish(out);
}

// A failure is passed on as an exception with a prefix, and the caller has to report it. The
// sequence writer below instead shows the message and returns false.
void WriteDistDataSessionFile(const TD_InputDistdata& data, const std::string& fileName) {
  try {
    const IMainWindowHost& host = MainWindowHost();
    SaveSessionBytes(fileName, DistDataSessionBytes(data, host.DataTitle(), host.DataDescription(),
                                                    SessionExplorers().DistExplorerState()));
  } catch (const EOrvaError& e) {
    throw EOrvaError("Unable to save Distance Data Input Session: " + e.Message());
  }
}

bool WriteSeqDataSessionFile(const TD_InputSeqData& data, const std::string& fileName) {
  try {
    TSeqSessionDisplay display = SessionExplorers().SeqExplorerState();
    const ISeqDisplayState& state = SeqDisplayState();
    // These two flags come from the live display state and replace what the explorer's record
    // says, so the file holds the values now in effect.
    display.ShowOnlySelected = state.ShowOnlySelected();
    display.HideHiddenTaxa = state.HideHiddenTaxa();
    const IMainWindowHost& host = MainWindowHost();
    SaveSessionBytes(fileName, SeqDataSessionBytes(data, host.DataTitle(), host.DataDescription(),
                                                   data.IsShownTranslated(), display));
    return true;
  } catch (const EOrvaError& e) {
    ShowErrorMessage(e);
    return false;
  }
}

// --- reading ---

TDataSession ParseDataSession(std::string_view bytes, TRuntimeProgress* progress, bool forAlignment) {
  TSessionIn in(bytes, progress);
  TDataSession session;
  session.Header = ReadHeader(in);
  const std::int32_t kind = session.Header.Kind;
  // The kind is tested before the body is read, so a distance file is refused for alignment
  // without parsing its matrix.
  if (forAlignment && kind != kSeqDataSession)
    throw EOrvaError("This is a distance file, it contains no sequences and can not be open for alignment.");
  if (kind == kSeqDataSession)
    ReadSeqBody(in, session);
  else if (kind == kDistDataSession)
    ReadDistBody(in, session);
  else
    throw EOrvaError(
        "Can not identify Type of Orva Session, please upgrade to the newest version of Orva to open this file");
  // Opening a session demands the closing marker, whereas the import for alignment stops after the
  // body and does not look for it.
  if (!forAlignment) ReadTrailer(in);
  return session;
}

namespace {

// Expects session.SeqData to be set and gives it away; afterwards the session keeps only the
// header and the display settings, which the last calls still use.
void ActivateSeqData(TDataSession& session, const std::string& fileName) {
  TD_InputSeqData& d = *session.SeqData;
  ISessionExplorers& explorers = SessionExplorers();
  explorers.PrepareSeqExplorer(session.SeqDisplay, session.Translated);
  // The file stores no translation, so the data start out untranslated even if the session was
  // saved in the translated view. The view is therefore reset after the explorer has received its
  // flags, and the translation is made again further down.
  SeqDisplayState().SetTranslatedView(false);
  d.UpdateDispTaxaList();
  d.FirstSeq = d.DispTaxaList->Count() > 0 ? d.GetSequence(0) : nullptr;
  if (session.Translated && d.IsCoding) {
    try {
      d.Translate();
    } catch (const EOrvaError&) {
      d.Untranslate();  // no complete codon: the nucleotides are shown
    }
  }
  const int dataType = d.IsAmino ? 3 : 2;
  // The other kind of data is dropped before the new data go in, so the two are not active
  // together.
  SetD_InputDistData(nullptr);
  SetD_InputSeqData(std::move(session.SeqData));
  MainWindowHost().UpdateActiveDataInfo(fileName, session.Header.Title, dataType, session.Header.Description);
  explorers.ShowSeqExplorer(session.SeqDisplay);
}

void ActivateDistData(TDataSession& session, const std::string& fileName) {
  ISessionExplorers& explorers = SessionExplorers();
  explorers.PrepareDistExplorer(session.DistDisplay);
  // The data are prepared before they become active, and the explorer is shown last, when they are
  // in place.
  session.DistData->Initialize();
  SetD_InputSeqData(nullptr);
  SetD_InputDistData(std::move(session.DistData));
  MainWindowHost().UpdateActiveDataInfo(fileName, session.Header.Title, 4, session.Header.Description);
  explorers.ShowDistExplorer(session.DistDisplay);
}

}  // namespace

void ActivateDataSession(TDataSession session, const std::string& fileName) {
  // The session is taken by value, so its data can be moved out. One that holds neither kind is
  // dropped without any effect.
  if (session.SeqData)
    ActivateSeqData(session, fileName);
  else if (session.DistData)
    ActivateDistData(session, fileName);
}

bool OpenDataSessionFile(const std::string& fileName) {
  try {
    const std::string bytes = ReadWholeFile(fileName);
    auto progress = MakeReadProgress(fileName);
    try {
      TDataSession session = ParseDataSession(bytes, progress.get());
      // This must look at the session before the next line moves it away.
      progress->UpdateRunStatusInfo("Status", session.SeqData ? "Applying visual preferences" : "Applying saved visual status");
      ActivateDataSession(std::move(session), fileName);
      progress->UpdateRunStatusInfo("Status", "Done restoring saved session");
    } catch (...) {
      // The window is hidden for every kind of exception and before any message appears. The outer
      // handler then reports an EOrvaError, and other exceptions travel on to the caller.
      progress->Hide();
      throw;
    }
    progress->Hide();
    return true;
  } catch (const EOrvaError& e) {
    // The failure may have come after an explorer was already prepared, so the explorers are
    // closed before the message is shown.
    SessionExplorers().CloseExplorers();
    ShowErrorMessage(EOrvaError("Unable to open Orva Session file : " + e.Message()));
    return false;
  }
}

bool ReadDataSessionIntoList(const std::string& fileName, TSequenceList& target) {
  try {
    const std::string bytes = ReadWholeFile(fileName);
    // Parsing comes before the list is cleared, so a file that cannot be read leaves the target as
    // it was.
    TDataSession session = ParseDataSession(bytes, nullptr, true);
    const TD_InputSeqData& d = *session.SeqData;
    target.Clear();
    target.Title = session.Header.Title;
    target.IsDNA = d.IsNuc;
    target.IsProteinCoding = d.IsCoding;
    for (int i = 0; i < d.OtuInfos->NoOfOtus(); ++i) {
      const TOtuInfo& o = *d.OtuInfos->Otu(i);
      auto s = std::make_unique<TSequence>();
      s->SeqName = o.Name;
      s->GroupName = o.GroupName;
      // The data pointer has no length of its own, so the terminating zero decides. The new
      // sequence is not translated, so the text becomes its untranslated data, for protein
      // sessions too.
      s->SetSeqData(std::string(static_cast<const char*>(o.Data)));
      target.Add(std::move(s));
    }
    return true;
  } catch (const EOrvaError& e) {
    ShowErrorMessage(EOrvaError("Unable to open Orva Session file : " + e.Message()));
    return false;
  }
}

// The data model's own entry point to the session writer.

bool TD_InputSeqData::WriteSessionFile(const std::string& fileName) const {
  return WriteSeqDataSessionFile(*this, fileName);
}

}  // namespace orva
