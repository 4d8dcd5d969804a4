#pragma once
// The layout of the alignment session file (".qas", ".qasx") without the grid: the header, the
// grid section as a state of its own, the ClustalW section and the CRC-32 of everything before
// it. A file is read whole, checked and parsed with every count checked against the bytes that
// remain, so that nothing reaches a grid before all of it was read.

#include <cstdint>
#include <string>
#include <string_view>

#include "data/MD_Sequences.h"
#include "engines/alignment/MAlnThread.h"
#include "ui/alignment/MAlignGridFont.h"

namespace orva {

class TBinaryWriter;

inline constexpr std::int32_t kAlignSessionVersion = 1001;
inline constexpr std::int32_t kAlignGridSectionVersion = 1001;
inline constexpr std::int32_t kMaxSessionFontNameBytes = 4095;
inline constexpr const char* kAlignSessionReadError =
    "ORVA Encountered an error while attempting to read the supplied QAS file.\n\rTechnical Info: ";
inline constexpr const char* kAlignSessionSaveError = "Unable to save the alignment session: ";

// The ClustalW settings a session keeps (section C), with their defaults.
struct TClustalWSessionSettings {
  TDNAMatrix DNAMatrix = iub;
  TProteinMatrix ProteinMatrix = gonnet;
  double DNAPWGapOpeningPenalty = 15.0;
  double DNAPWGapExtensionPenalty = 6.66;
  double DNAMAGapOpeningPenalty = 15.0;
  double DNAMAGapExtensionPenalty = 6.66;
  double ProteinPWGapOpeningPenalty = 10.0;
  double ProteinPWGapExtensionPenalty = 0.1;
  double ProteinMAGapOpeningPenalty = 10.0;
  double ProteinMAGapExtensionPenalty = 0.2;
  std::int32_t DelayDivergentCutoff = 30;
  double TransitionWeight = 0.5;
  bool UseNegativeMatrix = false;
  bool ResidueSpecificPenalties = true;
  bool HydrophilicPenalties = true;
  bool EndGapSeparation = false;
  std::int32_t GapSeparationDistance = 4;
  bool ResetGaps = true;
  bool operator==(const TClustalWSessionSettings&) const = default;
};
// The value names of the two matrices ("iub", "clustalw"; "blosum", "pam", "gonnet", "identity").
const char* DNAMatrixName(TDNAMatrix m);
const char* ProteinMatrixName(TProteinMatrix m);
// False when Name (case ignored) is no value of the enumeration.
bool DNAMatrixFromName(std::string_view name, TDNAMatrix& m);
bool ProteinMatrixFromName(std::string_view name, TProteinMatrix& m);

// Section G as read from a file.
struct TAlignGridSessionData {
  std::int32_t Version = kAlignGridSectionVersion;
  TSequenceList Sequences;  // Title, IsDNA and IsProteinCoding too
  std::string CodeTableName, CodeTable;
  std::string Motif;
  bool HighlightMotif = false, EditEnabled = true, GapEditing = true, FillEnd = false, UseColor = true,
       ShowBGColor = false;
  TAlignGridFont Font;
  bool HasFontName = false;
  std::int32_t LeftCol = 0, TopRow = 0;
  std::int32_t SelLeft = 0, SelRight = 0, SelTop = 0, SelBottom = 0;
  bool HasConserved = false;
  bool ShowConserved = false;
  std::int32_t ConservedLevel = 100;
};

// A whole session as read from a file.
struct TAlignSessionContent {
  std::int32_t Version = 0;
  std::int32_t Platform = 0;  // 0 when the version has none
  TAlignGridSessionData Grid;
  TClustalWSessionSettings ClustalW;
};

// Section C, C1 to C18.
void WriteClustalWSessionSection(TBinaryWriter& out, const TClustalWSessionSettings& settings);
// The standard CRC-32 (zlib's) of Bytes.
std::uint32_t AlignSessionCrc(std::string_view bytes);

enum class TSessionParse { spRead, spNotSession, spRefused };
// Parses the bytes of a session file into Content. spNotSession: no "#QAS" (no message);
// spRefused: an old version ("Not yet implemented" shown) or a failed integrity check the user
// chose not to pass. Another platform raises EOrvaError with the incompatibility message; a
// damaged file raises EOrvaError whose message begins with kAlignSessionReadError and says what
// was wrong at which byte.
TSessionParse ParseAlignSession(std::string_view bytes, TAlignSessionContent& content);
// Reads FileName whole and parses it as above; a file that cannot be read raises as damaged.
TSessionParse ReadAlignSessionFile(const std::string& fileName, TAlignSessionContent& content);

}  // namespace orva
