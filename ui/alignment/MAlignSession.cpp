/*
 * Writes the alignment grid and the ClustalW settings as one session and puts a loaded session
 * back into the grid. BuildAlignSession lays the bytes down in a string: magic, version and
 * platform, then the grid section from SaveSessionData, then the ClustalW section, and last a
 * checksum over all of that. SaveAlignSessionFile hands the finished string to an atomic file, so
 * a cancelled build never reaches the disk. The order of the write calls is the file layout and
 * must stay in step with the reader in MAlignSessionFormat.cpp.
 */
#include "ui/alignment/MAlignSession.h"

#include <chrono>
#include <cmath>
#include <streambuf>

#include "core/MAtomicFile.h"
#include "core/MBinaryStream.h"
#include "core/MRuntimeProgress.h"
#include "core/MSessionPlatform.h"
#include "engines/alignment/MClustalW.h"

namespace orva {
namespace {

// Must equal the four bytes ParseAlignSession compares, or the file is not taken for a session.
constexpr char kSessionMagic[4] = {'#', 'Q', 'A', 'S'};

// A stream buffer that appends what is written to a string, so the session is built without a copy.
class TStringSink : public std::streambuf {
 public:
  // Holds a reference only, so the string must outlive the sink and the stream above it.
  explicit TStringSink(std::string& out) : FOut(out) {}

 protected:
  // The buffer never sets up a put area, so each single character written ends here. not_eof gives
  // a value that is not the end mark, which tells the stream that the write succeeded.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) FOut.push_back(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    FOut.append(s, static_cast<size_t>(n));
    return n;
  }

 private:
  std::string& FOut;
};

}  // namespace

// Counterpart of ApplyClustalWSessionSettings: a setting added here must be added there too, and
// to the writer and the reader of the ClustalW section if it is to survive in a file.
TClustalWSessionSettings ClustalWSessionSettingsOf(const TCustomClustalW& c) {
  TClustalWSessionSettings s;
  s.DNAMatrix = c.DNAMatrix;
  s.ProteinMatrix = c.ProteinMatrix;
  s.DNAPWGapOpeningPenalty = c.DNAPWGapOpeningPenalty;
  s.DNAPWGapExtensionPenalty = c.DNAPWGapExtensionPenalty;
  s.DNAMAGapOpeningPenalty = c.DNAMAGapOpeningPenalty;
  s.DNAMAGapExtensionPenalty = c.DNAMAGapExtensionPenalty;
  s.ProteinPWGapOpeningPenalty = c.ProteinPWGapOpeningPenalty;
  s.ProteinPWGapExtensionPenalty = c.ProteinPWGapExtensionPenalty;
  s.ProteinMAGapOpeningPenalty = c.ProteinMAGapOpeningPenalty;
  s.ProteinMAGapExtensionPenalty = c.ProteinMAGapExtensionPenalty;
  s.DelayDivergentCutoff = c.DelayDivergentCutoff;
  s.TransitionWeight = c.TransitionWeight;
  s.UseNegativeMatrix = c.UseNegativeMatrix;
  s.ResidueSpecificPenalties = c.ResidueSpecificPenalties;
  s.HydrophilicPenalties = c.HydrophilicPenalties;
  s.EndGapSeparation = c.EndGapSeparation;
  s.GapSeparationDistance = c.GapSeparationDistance;
  s.ResetGaps = c.ResetGaps;
  return s;
}

void ApplyClustalWSessionSettings(const TClustalWSessionSettings& s, TCustomClustalW& c) {
  c.DNAMatrix = s.DNAMatrix;
  c.ProteinMatrix = s.ProteinMatrix;
  c.DNAPWGapOpeningPenalty = s.DNAPWGapOpeningPenalty;
  c.DNAPWGapExtensionPenalty = s.DNAPWGapExtensionPenalty;
  c.DNAMAGapOpeningPenalty = s.DNAMAGapOpeningPenalty;
  c.DNAMAGapExtensionPenalty = s.DNAMAGapExtensionPenalty;
  c.ProteinPWGapOpeningPenalty = s.ProteinPWGapOpeningPenalty;
  c.ProteinPWGapExtensionPenalty = s.ProteinPWGapExtensionPenalty;
  c.ProteinMAGapOpeningPenalty = s.ProteinMAGapOpeningPenalty;
  c.ProteinMAGapExtensionPenalty = s.ProteinMAGapExtensionPenalty;
  c.DelayDivergentCutoff = s.DelayDivergentCutoff;
  c.TransitionWeight = s.TransitionWeight;
  c.UseNegativeMatrix = s.UseNegativeMatrix;
  c.ResidueSpecificPenalties = s.ResidueSpecificPenalties;
  c.HydrophilicPenalties = s.HydrophilicPenalties;
  c.EndGapSeparation = s.EndGapSeparation;
  c.GapSeparationDistance = s.GapSeparationDistance;
  c.ResetGaps = s.ResetGaps;
}

// Writes the grid section field by field in the order ReadGridSection expects. When cancelled is
// set on return, the writer holds only part of the section and its output must be thrown away.
void TAlignGrid::SaveSessionData(TBinaryWriter& w, bool& cancelled, TRuntimeProgress* progress, int intervalMs) const {
  using Clock = std::chrono::steady_clock;
  cancelled = false;
  if (progress) {
    progress->UpdateRunStatusInfo("Status", "Saving Sequence Data");
    progress->SetPercentDone(0);
  }
  Clock::time_point last = Clock::now();
  w.WriteInt32(kAlignGridSectionVersion);
  w.WriteString(Title());
  w.WriteBool(IsDNA());
  // A protein alignment is stored as not protein-coding, whatever the list's own flag says.
  w.WriteBool(IsDNA() && FSequences.IsProteinCoding);
  w.WriteString(FCodeTableName);
  w.WriteString(FCodeTable);
  // These two zeros hold the places of the reserved fields G7 and G8, which the reader skips;
  // leaving them out would shift everything behind them.
  w.WriteInt32(0);
  w.WriteInt32(0);
  const int n = NoOfSeqs();
  w.WriteInt32(n);
  for (int i = 0; i < n; ++i) {
    const TSequence& s = *Sequence(i);
    w.WriteString(s.SeqName);
    w.WriteString(s.SeqInfo);
    w.WriteString(s.GI);
    w.WriteString(s.UntranslatedSeqData);
    w.WriteInt32(s.MarkedSite);
    w.WriteString(s.TraceFileName);
    w.WriteInt32(0);
    // The clock limits how often the display is refreshed and messages are handled, and a stop
    // request is noticed only then. At i = 50 of n = 200 the display shows 25. Without a progress
    // object the save cannot be cancelled.
    if (progress && Clock::now() - last >= std::chrono::milliseconds(intervalMs)) {
      progress->SetPercentDone(static_cast<int>(std::lround(100.0 * i / n)));
      last = Clock::now();
      progress->ProcessMessages();
      if (progress->GetStopExecution()) {
        cancelled = true;
        return;
      }
    }
  }
  for (int k = 0; k < 4; ++k) w.WriteInt32(0);
  w.WriteString(FMotif);
  w.WriteBool(FHighlightMotif);
  w.WriteBool(FEditEnabled);
  w.WriteBool(FGapEditing);
  w.WriteBool(FFillEnd);
  w.WriteBool(FUseColor);
  w.WriteBool(FShowBGColor);
  // Cut to the limit that the reader enforces: a longer name would make it reject the whole file.
  w.WriteString(FFontInfo.Name.substr(0, kMaxSessionFontNameBytes));
  w.WriteInt32(FFontInfo.Color);
  w.WriteInt32(FFontInfo.Size);
  w.WriteInt32(FFontInfo.Style);
  w.WriteInt32(FLeftCol);
  w.WriteInt32(FTopRow);
  // The file order is left, right, top, bottom, whereas SetSelection in LoadSessionData takes
  // left, top, right, bottom.
  w.WriteInt32(FSelection.Left);
  w.WriteInt32(FSelection.Right);
  w.WriteInt32(FSelection.Top);
  w.WriteInt32(FSelection.Bottom);
  w.WriteBool(FShowConserved);
  w.WriteInt32(FConservedLevel);
}

bool TAlignGrid::LoadSessionData(const TAlignGridSessionData& g) {
  FCodeTableName = g.CodeTableName;
  FCodeTable = g.CodeTable;
  SetSequences(g.Sequences);  // nothing at all for an empty list
  FMotif = g.Motif;
  FHighlightMotif = g.HighlightMotif;
  FEditEnabled = g.EditEnabled;
  FGapEditing = g.GapEditing;
  FFillEnd = g.FillEnd;
  FUseColor = g.UseColor;
  FShowBGColor = g.ShowBGColor;
  // A session without a font name leaves the grid's present font name in place, while colour, size
  // and style are still taken over.
  if (g.HasFontName) FFontInfo.Name = g.Font.Name;
  FFontInfo.Color = g.Font.Color;
  FFontInfo.Size = g.Font.Size;
  FFontInfo.Style = g.Font.Style;
  // Scroll position and selection refer to rows and columns, so they are set after the sequences
  // are in.
  SetLeftCol(g.LeftCol);
  SetTopRow(g.TopRow);
  SetSelection({g.SelLeft, g.SelTop, g.SelRight, g.SelBottom});
  // Sections too old to hold these two fields leave the grid's current values alone.
  if (g.HasConserved) {
    FShowConserved = g.ShowConserved;
    FConservedLevel = g.ConservedLevel;
  }
  Notify(gcCells | gcScroll);
  return true;
}

std::string BuildAlignSession(const TAlignGrid& grid, const TClustalWSessionSettings& clustal,
                              TRuntimeProgress* progress, bool& cancelled, int intervalMs) {
  std::string bytes;
  size_t residues = 0;
  // An estimate to avoid repeated reallocation: 64 bytes per row for its other fields and 512 for
  // the rest. 100 rows of 1000 residues reserve 106912 bytes; longer names only make the string
  // grow.
  for (int i = 0; i < grid.NoOfSeqs(); ++i) residues += grid.Sequence(i)->UntranslatedSeqData.size() + 64;
  bytes.reserve(residues + 512);
  TStringSink sink(bytes);
  std::ostream out(&sink);
  TBinaryWriter w(out);
  w.WriteBytes(kSessionMagic, 4);
  w.WriteInt32(kAlignSessionVersion);
  w.WriteInt32(kThisSessionPlatform);
  grid.SaveSessionData(w, cancelled, progress, intervalMs);
  if (cancelled) return {};
  WriteClustalWSessionSection(w, clustal);
  // Everything must have reached the string before the checksum is taken over it.
  out.flush();
  const std::uint32_t crc = AlignSessionCrc(bytes);
  // Low byte first, as TSessionReader::Int32 reads it back: 0x12345678 is stored as 78 56 34 12.
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((crc >> (8 * k)) & 0xFF));
  return bytes;
}

bool SaveAlignSessionFile(const std::string& fileName, TAlignGrid& grid, const TClustalWSessionSettings& clustal,
                          TRuntimeProgress* progress, int intervalMs) {
  if (progress) {
    progress->AddRunStatusInfo("Status", "Saving Alignment Session");
    progress->SetPercentDone(0);
    progress->Show();
  }
  bool cancelled = false;
  const std::string bytes = BuildAlignSession(grid, clustal, progress, cancelled, intervalMs);
  // Leaves before the atomic file is created, so the existing file and the grid's modified state
  // are untouched.
  if (cancelled) return false;
  TAtomicFile file(fileName);
  file.Write(bytes);
  file.Commit();
  // Reached only if Write and Commit did not throw, so after a failed save the grid still counts
  // as modified.
  grid.SetModified(false);
  return true;
}

}  // namespace orva
