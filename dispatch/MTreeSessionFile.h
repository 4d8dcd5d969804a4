#pragma once
// The tree session container: magic "#QTS", version, platform, content flags, the tree-box records,
// the lower-triangle distance rows, outgroup and taxon markers, the arrangement, the parsimony data
// of the ancestral states, the analysis record with its option packs, the likelihood analyser and
// the RelTime computer. Written and read field by field, little-endian; the tree-box records belong
// to the windows and are reached through ITreeSessionBoxes, so the container reads and writes
// without a display (the runner lists the fields of a file with it).
//
// The reader checks every count against the bytes that remain and every value against its range
// (outgroup indexes 1..n ascending, current box 0-2, marker shapes 0-10, ancestral kind 0-2,
// present-flags 0 or 1); a bad value raises an error naming the field.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MMatrixHelpers.h"
#include "tree/TNode.h"

namespace orva {

class TAnalysisInfo;
class TBinaryReader;
class TBinaryWriter;
class TMLTreeAnalyzer;
class TReltimeComputer;

inline constexpr const char* kTreeSessionMagic = "#QTS";
// The tag of the trailing ancestral-view block (field 30), which readers of older files never reach.
inline constexpr const char* kAncestralViewTag = "ANCV";
inline constexpr std::int32_t kTreeSessionVersion = 1001;
inline constexpr std::int32_t kOldestTreeSessionVersion = 604;
// The kind GetPriorVersionName knows tree sessions by.
inline constexpr std::uint8_t kTreeSessionVersionKind = 2;

// Field 4.
enum : std::int32_t { tscBootTree = 1, tscDistanceMatrix = 2, tscOutgroup = 4 };
// Field 15.
enum : std::int32_t { tsaRootOnMidpoint = 1, tsaBalanced = 2, tsaInputOrder = 4 };
// Field 17.
enum : std::int32_t { takNone = 0, takParsimony = 1, takDistanceBLens = 2 };
// The boxes by their number in field 10.
enum : std::int32_t { tsbOriginal = 0, tsbBootstrap = 1, tsbTimetree = 2 };

// The tree boxes whose records the container carries.
class ITreeSessionBoxes {
 public:
  virtual ~ITreeSessionBoxes() = default;
  virtual void WriteBox(std::int32_t box, TBinaryWriter& w) = 0;
  // Reads the box's record of a file of Version; answers the box's taxon count. Raises on a bad
  // record.
  virtual int ReadBox(std::int32_t box, TBinaryReader& r, std::int32_t version) = 0;
  // What the field listing shows of a box just read (its Newick text).
  virtual std::string DescribeBox(std::int32_t /*box*/) { return std::string(); }
};

// One field as the reader met it: its number in the table, name, byte offset and value.
struct TTreeSessionField {
  int Number = 0;
  std::string Name;
  std::uint64_t Offset = 0;
  std::string Value;
};

// Everything of a session besides the boxes. The writer reads the borrowed pointers; the reader
// fills the owned objects and points the borrowed pointers at them.
struct TTreeSessionContents {
  std::int32_t Version = kTreeSessionVersion;
  std::int32_t Platform = 0;
  bool HasBootTree = false;
  // Square n x n (the reader mirrors the file's lower triangle); null when none.
  std::shared_ptr<PDistanceMatrix> Matrix;
  std::vector<std::int32_t> Outgroup;  // 1-based, ascending
  std::vector<TNodeMarker> Markers;    // one per taxon of the original box
  std::int32_t CurrentBox = tsbOriginal;
  bool HasTimetree = false;
  std::int32_t OriTreeNumber = 1, BootTreeNumber = 1;
  std::int32_t Arrangement = 0;
  std::int32_t AncestralKind = takNone;
  std::int32_t ParsimSites = 0, ParsimStateCode = 4;
  const std::vector<std::vector<std::uint32_t>>* ParsimSeqs = nullptr;
  TAnalysisInfo* Analysis = nullptr;
  TMLTreeAnalyzer* MLAnalyzer = nullptr;
  TReltimeComputer* Reltime = nullptr;
  // Field 30: the ancestral states shown (0 none, 1 all, 2 the most probable, 3 ambiguous hidden)
  // and the site (from 1). HasAncestralView: the file held the block.
  std::int32_t AncestralMode = 0, AncestralSite = 1;
  bool HasAncestralView = false;
  // Taxon counts of the boxes read (0 for a box not read).
  int OriTaxa = 0, CurrentTaxa = 0;

  // The reader's objects.
  std::unique_ptr<std::vector<std::vector<std::uint32_t>>> OwnedParsimSeqs;
  std::unique_ptr<TAnalysisInfo> OwnedAnalysis;
  std::unique_ptr<TMLTreeAnalyzer> OwnedMLAnalyzer;
  std::unique_ptr<TReltimeComputer> OwnedReltime;

  TTreeSessionContents();
  ~TTreeSessionContents();
  TTreeSessionContents(TTreeSessionContents&&) noexcept;
  TTreeSessionContents& operator=(TTreeSessionContents&&) noexcept;
};

// Fields 1 to 30 of a version-1001 file, platform kThisSessionPlatform.
void WriteTreeSession(TBinaryWriter& w, const TTreeSessionContents& c, ITreeSessionBoxes& boxes);

enum class TTreeSessionRead { Read, NotASession, OldVersion };

// Reads a whole container. NotASession: the file does not begin with the magic (nothing else is
// read); OldVersion: a version below 604 (c.Version holds it). Any other fault raises EOrvaError
// naming the field. Fields, when given, receives each field as it is read.
TTreeSessionRead ReadTreeSession(TBinaryReader& r, TTreeSessionContents& c, ITreeSessionBoxes& boxes,
                                 std::vector<TTreeSessionField>* fields = nullptr);

// "This session file was created with V and cannot be opened by this version of ..." for Version.
std::string OldTreeSessionMessage(std::int32_t version);

// The save and open dialogs' filter.
inline constexpr const char* kTreeSessionFilter = "ORVA Tree Sessions|*.qts;*.qtsx";

}  // namespace orva
