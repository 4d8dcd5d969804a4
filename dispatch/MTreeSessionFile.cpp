/*
 * Saves a tree session to one binary stream and loads it back. The fields follow one another
 * without a directory, so WriteTreeSession and ReadTreeSession must handle them in the same order
 * and widths, and a field that is added or resized has to change in both. Flags and counts read
 * early decide which later blocks are present and how long they are. The reader passes one
 * TFieldReader to its helpers, which tracks the current field for error messages and an optional
 * listing. Tree boxes are handed to an ITreeSessionBoxes, while everything else lands in
 * TTreeSessionContents.
 */
#include "dispatch/MTreeSessionFile.h"

#include <bit>
#include <cstring>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MAnalysisInfoRecord.h"
#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "core/MNumberFormat.h"
#include "core/MSessionPlatform.h"
#include "core/MVersionInfo.h"
#include "engines/likelihood/MLTreeAnalyzer.h"
#include "engines/timetree/MReltimeComputer.h"

namespace orva {

// The special members are defined here, where the headers of the owned analysis, analyser and
// RelTime types are included. A move keeps the plain pointers beside the owners usable in the
// target, because they point at the owned objects themselves and not into the contents.
TTreeSessionContents::TTreeSessionContents() = default;
TTreeSessionContents::~TTreeSessionContents() = default;
TTreeSessionContents::TTreeSessionContents(TTreeSessionContents&&) noexcept = default;
TTreeSessionContents& TTreeSessionContents::operator=(TTreeSessionContents&&) noexcept = default;

namespace tree_session_file {

// ReadMatrix and WriteTreeSession both move whole rows of doubles as raw memory, so a big-endian
// host would need byte swapping in both places.
static_assert(std::endian::native == std::endian::little, "distance rows are copied as little-endian bytes");

// Highest shape ReadMarkers accepts. Its error message spells out the range 0..10 as text, so the
// two must change together.
constexpr std::uint8_t kMaxMarkerShape = 10;

std::string Num(std::int64_t v) { return std::to_string(v); }

// Field numbers and names as the container's table has them, so messages and listings agree.
struct TFieldName {
  int Number;
  const char* Name;
};
// Looked up by position, as in kFields[9] for the taxon markers, so each row must stand at the
// index equal to its number. Row 0 only fills the place before field 1.
constexpr TFieldName kFields[] = {
    {0, ""},
    {1, "magic"},
    {2, "version"},
    {3, "platform code"},
    {4, "content flags"},
    {5, "original tree box"},
    {6, "bootstrap tree box"},
    {7, "distance matrix"},
    {8, "outgroup"},
    {9, "taxon markers"},
    {10, "current box"},
    {11, "timetree present"},
    {12, "timetree box"},
    {13, "original tree number"},
    {14, "bootstrap tree number"},
    {15, "arrangement flags"},
    {16, "reserved"},
    {17, "ancestral data kind"},
    {18, "parsimony data"},
    {19, "analysis present"},
    {20, "analysis record"},
    {21, "tree options present"},
    {22, "tree options"},
    {23, "distance options present"},
    {24, "distance options"},
    {25, "tree-file slot"},
    {26, "gamma parameter"},
    {27, "likelihood analyser present"},
    {28, "likelihood analyser"},
    {29, "RelTime computer"},
    {30, "ancestral view"},
};

// Builds the message from the table, so Bad(5, "holds 1 taxa") reads "the original tree box (field
// 5) holds 1 taxa".
[[noreturn]] void Bad(int field, const std::string& why) {
  throw EOrvaError("the " + std::string(kFields[field].Name) + " (field " + Num(field) + ") " + why);
}

// Walks the fields, noting each one's offset and value when a listing is wanted.
class TFieldReader {
 public:
  // The length left at construction is the zero point, so offsets count from where the reader
  // stood then, not necessarily from the start of the file.
  TFieldReader(TBinaryReader& r, std::vector<TTreeSessionField>* fields) : R(r), FFields(fields), FTotal(r.Remaining()) {}

  std::uint64_t Offset() const { return FTotal - R.Remaining(); }
  // Starts field Number at the current offset.
  void Begin(int number) {
    // Consumes nothing, but must come before Int, Flag, Ranged and Note, which take the field's
    // name or number from here.
    FNumber = number;
    FStart = Offset();
  }
  // Called once a value has been read, so a field that fails on the way is missing from the
  // listing while those before it remain. With a null list nothing is recorded.
  void Note(const std::string& value) {
    if (FFields) FFields->push_back({FNumber, kFields[FNumber].Name, FStart, value});
  }
  std::int32_t Int() { return R.ReadInt32(kFields[FNumber].Name); }
  // A present-flag: 0 or 1 only.
  bool Flag() {
    // Another nonzero value is refused and not taken as true, since the flag decides whether a
    // whole block follows and a wrong guess would misplace every later read.
    const std::int32_t v = Int();
    if (v != 0 && v != 1) Bad(FNumber, "is " + Num(v) + ", not 0 or 1");
    Note(Num(v));
    return v == 1;
  }
  // Both bounds are allowed values.
  std::int32_t Ranged(std::int32_t lo, std::int32_t hi) {
    const std::int32_t v = Int();
    if (v < lo || v > hi) Bad(FNumber, "is " + Num(v) + ", outside " + Num(lo) + ".." + Num(hi));
    Note(Num(v));
    return v;
  }

  // Open to the helpers, which read bytes, doubles and whole records directly. Offsets stay right
  // because Offset asks the reader what remains and keeps no count of its own.
  TBinaryReader& R;

 private:
  std::vector<TTreeSessionField>* FFields;
  std::uint64_t FTotal;
  std::uint64_t FStart = 0;
  int FNumber = 0;
};

// Gives six digits from the low 24 bits, so 255 becomes $0000FF. The top byte is dropped, which
// affects only the listing; ReadMarkers stores the full colour.
std::string Hex(std::int32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "$";
  for (int shift = 20; shift >= 0; shift -= 4) s += digits[(static_cast<std::uint32_t>(v) >> shift) & 15];
  return s;
}

// The file gives sites and state code but no sequence count. That comes from CurrentTaxa, so the
// current box and its taxa must be settled before this runs.
void ReadParsimony(TFieldReader& f, TTreeSessionContents& c) {
  f.Begin(18);
  const std::int32_t sites = f.Int();
  const std::int32_t code = f.Int();
  if (sites < 0) Bad(18, "gives " + Num(sites) + " sites");
  const int m = c.CurrentTaxa;
  // State code 4 packs each state into one byte; any other code uses a 32-bit integer per state.
  // WriteTreeSession makes the same choice.
  const bool nuc = code == 4;
  // The product is formed in 64 bits: 50000 taxa by 50000 sites is 2.5 billion, too much for a
  // 32-bit int.
  f.R.RequireItems(static_cast<std::int64_t>(m) * sites, nuc ? 1 : 4, kFields[18].Name);
  auto seqs = std::make_unique<std::vector<std::vector<std::uint32_t>>>(static_cast<std::size_t>(m));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sites));
  for (auto& seq : *seqs) {
    seq.resize(static_cast<std::size_t>(sites));
    if (nuc) {
      if (sites > 0) f.R.ReadBytes(bytes.data(), bytes.size(), kFields[18].Name);
      for (std::size_t s = 0; s < bytes.size(); ++s) seq[s] = bytes[s];
    } else {
      for (auto& v : seq) v = static_cast<std::uint32_t>(f.Int());
    }
  }
  c.ParsimSites = sites;
  c.ParsimStateCode = code;
  c.OwnedParsimSeqs = std::move(seqs);
  c.ParsimSeqs = c.OwnedParsimSeqs.get();
  f.Note(Num(sites) + " sites, state code " + Num(code) + ", " + Num(m) + " sequences");
}

// The file holds only the part below the diagonal, row i having i doubles. Four taxa give 1 + 2 +
// 3 = 6 doubles, or 48 bytes. OriTaxa sets the size, so the original box must be read first.
void ReadMatrix(TFieldReader& f, TTreeSessionContents& c) {
  f.Begin(7);
  const int n = c.OriTaxa;
  f.R.RequireItems(static_cast<std::int64_t>(n) * (n - 1) / 2, 8, kFields[7].Name);
  auto d = std::make_shared<PDistanceMatrix>(CreateSquareMatrix(n));
  // Each row comes in one read straight into its place (the file is little-endian, as the host);
  // the upper triangle is mirrored after.
  for (int i = 1; i < n; ++i)
    f.R.ReadBytes((*d)[static_cast<std::size_t>(i)].data(), static_cast<std::size_t>(i) * sizeof(double), kFields[7].Name);
  // Row 2, for instance, supplies the entries [0][2] and [1][2]. The diagonal keeps what
  // CreateSquareMatrix put there.
  for (int i = 1; i < n; ++i) {
    const auto& row = (*d)[static_cast<std::size_t>(i)];
    for (int j = 0; j < i; ++j) (*d)[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = row[static_cast<std::size_t>(j)];
  }
  c.Matrix = std::move(d);
  f.Note(Num(static_cast<std::int64_t>(n) * (n - 1) / 2) + " doubles");
}

void ReadOutgroup(TFieldReader& f, TTreeSessionContents& c) {
  f.Begin(8);
  const int n = c.OriTaxa;
  const std::int32_t count = f.Int();
  if (count < 0 || count > n) Bad(8, "lists " + Num(count) + " taxa of a tree of " + Num(n));
  f.R.RequireItems(count, 4, kFields[8].Name);
  std::vector<std::int32_t> list;
  list.reserve(static_cast<std::size_t>(count));
  std::string text;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t index = f.Int();
    if (index < 1 || index > n) Bad(8, "holds taxon " + Num(index) + " of a tree of " + Num(n) + " taxa");
    // Taxon numbers are 1-based and must rise strictly, so this also refuses duplicates.
    if (!list.empty() && index <= list.back()) Bad(8, "is not in ascending order at taxon " + Num(index));
    list.push_back(index);
    text += (k ? "," : "") + Num(index);
  }
  c.Outgroup = std::move(list);
  f.Note(Num(count) + ": " + text);
}

void ReadMarkers(TFieldReader& f, TTreeSessionContents& c) {
  f.Begin(9);
  const int n = c.OriTaxa;
  // Five bytes per taxon: one for the shape and four for the colour. There is no count in the
  // file; the original tree's taxa set it.
  f.R.RequireItems(n, 5, kFields[9].Name);
  c.Markers.assign(static_cast<std::size_t>(n), {});
  std::string text;
  int shown = 0;
  for (int i = 0; i < n; ++i) {
    TNodeMarker& m = c.Markers[static_cast<std::size_t>(i)];
    m.Shape = f.R.ReadByte(kFields[9].Name);
    if (m.Shape > kMaxMarkerShape) Bad(9, "gives taxon " + Num(i + 1) + " the shape " + Num(m.Shape) + ", outside 0..10");
    m.Color = static_cast<TColor>(f.Int());
    if (m.Shape != 0) {
      // Only taxa with a nonzero shape are listed, as number:shape:colour. Taxon 2 with shape 3
      // and colour 255 appears as 2:3:$0000FF.
      text += (shown++ ? "," : "") + Num(i + 1) + ":" + Num(m.Shape) + ":" + Hex(static_cast<std::int32_t>(m.Color));
    }
  }
  f.Note(Num(n) + " taxa, " + Num(shown) + " marked" + (text.empty() ? "" : ": " + text));
}

// The box reads from the shared stream, so it must consume exactly what WriteBox wrote or the next
// field starts in the wrong place. Its exceptions are rethrown with the field's name and number.
void ReadBox(TFieldReader& f, TTreeSessionContents& c, ITreeSessionBoxes& boxes, int field, std::int32_t box, int& taxa) {
  f.Begin(field);
  try {
    taxa = boxes.ReadBox(box, f.R, c.Version);
  } catch (const std::exception& e) {
    Bad(field, std::string("could not be read: ") + e.what());
  }
  f.Note(Num(taxa) + " taxa: " + boxes.DescribeBox(box));
}

// The record is built in a local owner and handed to the contents only at the end, so a failure in
// any of its parts leaves the contents without a half-read analysis.
void ReadAnalysis(TFieldReader& f, TTreeSessionContents& c) {
  f.Begin(20);
  auto info = std::make_unique<TAnalysisInfo>();
  std::string why;
  if (!ReadAnalysisInfoRecord(*info, f.R, c.Version, &why)) Bad(20, "could not be read: " + why);
  f.Note("operation " + Num(static_cast<int>(info->InitialUsrOperation)) + ", " + Num(info->NoOfSeqs) + " sequences, " +
         Num(info->NoOfSites) + " sites, " + Num(info->NumCalibrations()) + " calibrations");
  f.Begin(21);
  if (f.Flag()) {
    f.Begin(22);
    info->MyTreePack = std::make_unique<TTreePack>();
    if (!info->MyTreePack->ReadFromFile(f.R, &why)) Bad(22, "could not be read: " + why);
    f.Note(info->MyTreePack->NameAcronym());
  }
  f.Begin(23);
  const bool distPack = f.Flag();
  if (distPack) {
    f.Begin(24);
    info->MyDistPack = std::make_unique<TDistPack>();
    if (!info->MyDistPack->ReadFromFile(f.R, &why)) Bad(24, "could not be read: " + why);
    f.Note("read");
  }
  // From version 501 an integer follows that is read only to step over it. The gamma parameter
  // comes after it only when distance options were present, and it replaces whatever the options
  // record left in that member.
  if (c.Version >= 501) {
    f.Begin(25);
    (void)f.Int();
    f.Note("skipped");
    if (distPack) {
      f.Begin(26);
      info->MyDistPack->GammaParameter = f.R.ReadDouble(kFields[26].Name);
      f.Note(FloatToStrGeneral(info->MyDistPack->GammaParameter, 17));
    }
  }
  c.OwnedAnalysis = std::move(info);
  c.Analysis = c.OwnedAnalysis.get();
}

}  // namespace tree_session_file

using namespace tree_session_file;

std::string OldTreeSessionMessage(std::int32_t version) {
  const std::string v = GetPriorVersionName(kTreeSessionVersionKind, version);
  return "This session file was created with " + v + " and cannot be opened by this version of ORVA. " +
         "Please use " + v +
         " to open this session file. You can then export the tree to a .nwk file which can be opened in this version of ORVA. " +
         v + " can be downloaded from " + GetWebsiteUrl();
}

// Always writes the newest layout, including the fields the reader expects only from certain
// versions on. Markers must hold one entry per taxon of the original tree, since its size also
// sets the number of matrix rows and is not itself stored.
void WriteTreeSession(TBinaryWriter& w, const TTreeSessionContents& c, ITreeSessionBoxes& boxes) {
  const int n = static_cast<int>(c.Markers.size());
  w.WriteBytes(kTreeSessionMagic, 4);
  w.WriteInt32(kTreeSessionVersion);
  w.WriteInt32(kThisSessionPlatform);
  std::int32_t flags = 0;
  if (c.HasBootTree) flags |= tscBootTree;
  if (c.Matrix) flags |= tscDistanceMatrix;
  if (!c.Outgroup.empty()) flags |= tscOutgroup;
  w.WriteInt32(flags);
  boxes.WriteBox(tsbOriginal, w);
  if (c.HasBootTree) boxes.WriteBox(tsbBootstrap, w);
  if (c.Matrix) {
    const PDistanceMatrix& d = *c.Matrix;
    if (static_cast<int>(d.size()) < n) throw EOrvaError("the distance matrix has fewer rows than the tree has taxa");
    for (int i = 1; i < n; ++i) {
      const auto& row = d[static_cast<std::size_t>(i)];
      // Row i needs at least i values. Full square rows pass too, and only their part below the
      // diagonal is written.
      if (static_cast<int>(row.size()) < i) throw EOrvaError("the distance matrix has a short row");
      w.WriteBytes(row.data(), static_cast<std::size_t>(i) * sizeof(double));
    }
  }
  if (!c.Outgroup.empty()) {
    w.WriteInt32(static_cast<std::int32_t>(c.Outgroup.size()));
    for (std::int32_t index : c.Outgroup) w.WriteInt32(index);
  }
  for (const TNodeMarker& m : c.Markers) {
    w.WriteByte(m.Shape);
    w.WriteInt32(static_cast<std::int32_t>(m.Color));
  }
  w.WriteInt32(c.CurrentBox);
  w.WriteInt32(c.HasTimetree ? 1 : 0);
  if (c.HasTimetree) boxes.WriteBox(tsbTimetree, w);
  w.WriteInt32(c.OriTreeNumber);
  w.WriteInt32(c.BootTreeNumber);
  // The first copy is the arrangement field; the other three fill the reserved field, which the
  // reader skips.
  for (int k = 0; k < 4; ++k) w.WriteInt32(c.Arrangement);
  // Without sequences the parsimony kind is written as none, because the reader would otherwise
  // expect a parsimony block after it.
  const std::int32_t kind = c.AncestralKind == takParsimony && !c.ParsimSeqs ? takNone : c.AncestralKind;
  w.WriteInt32(kind);
  if (kind == takParsimony) {
    w.WriteInt32(c.ParsimSites);
    w.WriteInt32(c.ParsimStateCode);
    const bool nuc = c.ParsimStateCode == 4;
    std::vector<std::uint8_t> bytes;
    // The number of sequences is not stored, so there must be one for each taxon of the current
    // box, which is how many ReadParsimony will read.
    for (const auto& seq : *c.ParsimSeqs) {
      if (static_cast<int>(seq.size()) < c.ParsimSites) throw EOrvaError("a parsimony sequence is shorter than its sites");
      if (nuc) {
        bytes.assign(seq.begin(), seq.begin() + c.ParsimSites);
        w.WriteBytes(bytes.data(), bytes.size());
      } else {
        for (int s = 0; s < c.ParsimSites; ++s) w.WriteInt32(static_cast<std::int32_t>(seq[static_cast<std::size_t>(s)]));
      }
    }
  }
  w.WriteInt32(c.Analysis ? 1 : 0);
  if (c.Analysis) {
    WriteAnalysisInfoRecord(*c.Analysis, w, kTreeSessionVersion);
    const TTreePack* tree = c.Analysis->MyTreePack.get();
    w.WriteInt32(tree ? 1 : 0);
    if (tree) tree->WriteToFile(w);
    const TDistPack* dist = c.Analysis->MyDistPack.get();
    w.WriteInt32(dist ? 1 : 0);
    if (dist) dist->WriteToFile(w);
    w.WriteInt32(0);
    if (dist) w.WriteDouble(dist->GammaParameter);
  }
  w.WriteInt32(c.MLAnalyzer ? 1 : 0);
  if (c.MLAnalyzer) c.MLAnalyzer->WriteToFile(w, kTreeSessionVersion);
  if (c.Reltime) {
    c.Reltime->WriteToFile(w);
  } else {
    // This field has no present flag, so a freshly constructed computer stands in when there is
    // none and keeps the fields after it in place.
    TReltimeComputer().WriteToFile(w);
  }
  // 30. After the last field older readers know, which they never reach.
  w.WriteBytes(kAncestralViewTag, 4);
  w.WriteInt32(1);  // the block's own version
  // The reader accepts a mode from 0 to 3 and a site from 1 upwards.
  w.WriteInt32(c.AncestralMode);
  w.WriteInt32(c.AncestralSite);
}

// A foreign or too old file is reported through the result, while a damaged or incompatible one
// throws. Either way the contents and the boxes may already be partly filled, so they are complete
// only when the result is Read.
TTreeSessionRead ReadTreeSession(TBinaryReader& r, TTreeSessionContents& c, ITreeSessionBoxes& boxes,
                                 std::vector<TTreeSessionField>* fields) {
  TFieldReader f(r, fields);
  // 1. A file too short for the magic is not a session either.
  f.Begin(1);
  char magic[4] = {};
  if (r.Remaining() < 4) return TTreeSessionRead::NotASession;
  r.ReadBytes(magic, 4, kFields[1].Name);
  if (std::memcmp(magic, kTreeSessionMagic, 4) != 0) return TTreeSessionRead::NotASession;
  f.Note(kTreeSessionMagic);
  // 2.
  f.Begin(2);
  c.Version = f.Int();
  f.Note(Num(c.Version));
  // The version is already in the contents here, so the caller can still name it in a message.
  if (c.Version < kOldestTreeSessionVersion) return TTreeSessionRead::OldVersion;
  // 3.
  if (c.Version >= 1001) {
    f.Begin(3);
    c.Platform = f.Int();
    f.Note(Num(c.Platform));
    std::string message;
    if (!IsCompatibleSessionPlatform(c.Platform, message)) throw EOrvaError(message);
  }
  // 4.
  f.Begin(4);
  const std::int32_t flags = f.Int();
  // An unknown bit could announce a block this reader cannot step over, so it is refused before
  // anything that depends on the flags is read.
  if (flags & ~(tscBootTree | tscDistanceMatrix | tscOutgroup)) Bad(4, "are " + Num(flags) + ", beyond bits 0-2");
  f.Note(Num(flags));
  c.HasBootTree = (flags & tscBootTree) != 0;
  // 5, 6.
  ReadBox(f, c, boxes, 5, tsbOriginal, c.OriTaxa);
  if (c.OriTaxa < 2) Bad(5, "holds " + Num(c.OriTaxa) + " taxa");
  int bootTaxa = 0;
  if (c.HasBootTree) ReadBox(f, c, boxes, 6, tsbBootstrap, bootTaxa);
  // 7-9.
  if (flags & tscDistanceMatrix) ReadMatrix(f, c);
  if (flags & tscOutgroup) ReadOutgroup(f, c);
  ReadMarkers(f, c);
  // 10-12.
  f.Begin(10);
  c.CurrentBox = f.Ranged(tsbOriginal, tsbTimetree);
  if (c.CurrentBox == tsbBootstrap && !c.HasBootTree) Bad(10, "is the bootstrap box, which the file does not hold");
  f.Begin(11);
  c.HasTimetree = f.Flag();
  int timeTaxa = 0;
  if (c.HasTimetree) ReadBox(f, c, boxes, 12, tsbTimetree, timeTaxa);
  // Checked only now because the timetree flag comes after the current box in the file. The error
  // still names field 10, which holds the offending value.
  if (c.CurrentBox == tsbTimetree && !c.HasTimetree) Bad(10, "is the timetree box, which the file does not hold");
  c.CurrentTaxa = c.CurrentBox == tsbOriginal ? c.OriTaxa : c.CurrentBox == tsbBootstrap ? bootTaxa : timeTaxa;
  // 13-16.
  f.Begin(13);
  c.OriTreeNumber = f.Int();
  f.Note(Num(c.OriTreeNumber));
  f.Begin(14);
  c.BootTreeNumber = f.Int();
  f.Note(Num(c.BootTreeNumber));
  f.Begin(15);
  c.Arrangement = f.Ranged(0, tsaRootOnMidpoint | tsaBalanced | tsaInputOrder);
  f.Begin(16);
  for (int k = 0; k < 3; ++k) (void)f.Int();
  f.Note("skipped");
  // 17, 18.
  f.Begin(17);
  c.AncestralKind = f.Ranged(takNone, takDistanceBLens);
  if (c.AncestralKind == takParsimony) ReadParsimony(f, c);
  // 19-26.
  f.Begin(19);
  if (f.Flag()) ReadAnalysis(f, c);
  // 27, 28.
  if (c.Version >= 600) {
    f.Begin(27);
    if (f.Flag()) {
      f.Begin(28);
      auto analyser = std::make_unique<TMLTreeAnalyzer>();
      // The analyser needs the outgroup flags of the analysis, so field 20 has to be read before
      // it. Without an analysis it gets an empty list.
      const std::vector<bool> outgroup = c.Analysis ? c.Analysis->GetOutgroupFlags() : std::vector<bool>();
      if (!analyser->ReadFromFile(r, c.Version, outgroup)) Bad(28, "could not be read: " + analyser->LastReadError());
      f.Note("log likelihood " + FloatToStrGeneral(analyser->GetLogLikelihood(), 17));
      c.OwnedMLAnalyzer = std::move(analyser);
      c.MLAnalyzer = c.OwnedMLAnalyzer.get();
    }
  }
  // 29.
  if (c.Version >= 702) {
    f.Begin(29);
    auto reltime = std::make_unique<TReltimeComputer>();
    try {
      reltime->ReadFromFile(r);
    } catch (const std::exception& e) {
      Bad(29, std::string("could not be read: ") + e.what());
    }
    f.Note(reltime->IsEmpty() ? "empty" : "time factor " + FloatToStrGeneral(reltime->TimeFactor(), 17));
    c.OwnedReltime = std::move(reltime);
    c.Reltime = c.OwnedReltime.get();
  }
  // 30. Absent from older files; anything else that follows is left unread.
  c.HasAncestralView = false;
  // Fewer than four bytes left, or a different tag, is no error: the view is just marked absent.
  // Block versions above 1 are accepted, with only the mode and site read from them.
  if (r.Remaining() >= 4) {
    f.Begin(30);
    char tag[4] = {};
    r.ReadBytes(tag, 4, kFields[30].Name);
    if (std::memcmp(tag, kAncestralViewTag, 4) == 0) {
      const std::int32_t blockVersion = f.Int();
      if (blockVersion < 1) Bad(30, "has the block version " + Num(blockVersion));
      c.AncestralMode = f.Ranged(0, 3);
      c.AncestralSite = f.Int();
      if (c.AncestralSite < 1) Bad(30, "names the site " + Num(c.AncestralSite));
      f.Note("site " + Num(c.AncestralSite));
      c.HasAncestralView = true;
    }
  }
  return TTreeSessionRead::Read;
}

}  // namespace orva
