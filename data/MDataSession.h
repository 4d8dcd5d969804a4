#pragma once
// Data session files (".qdsx"): the active sequence or distance data saved with the state of
// their explorer, so that a later run restores what the user was looking at.
//
// The file is a flat little-endian stream: the magic "#QDS" ("#BAD" while writing has not
// finished), the version, the platform code, the data kind (1 sequences, 2 distances), the title,
// the description, the body of that kind and the trailer "#QDS". The reader parses the whole file
// into new objects first, checking every count against the bytes that remain before it allocates,
// and makes them the active data only when everything was read; a damaged file leaves the data
// that were active untouched.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/MEnumNames.h"

namespace orva {

class TD_InputDistdata;
class TD_InputSeqData;
class TRuntimeProgress;
class TSequenceList;

inline constexpr std::int32_t kDataSessionVersion = 1001;
inline constexpr std::int32_t kSeqDataSession = 1;
inline constexpr std::int32_t kDistDataSession = 2;

// What a session stores of the sequence explorer's display state (beyond the translated view and
// the taxa filters, which the display-state seam holds).
struct TSeqSessionDisplay {
  std::int32_t HighlightColor = 0x00FFFF;
  bool ShowTaxaNames = true;
  bool ShowOnlySelected = false;
  bool UseIdenSymbol = false;
  bool ShowGroupNames = false;
  bool ColorResidues = false;
  // Constant, variable, parsimony-informative, singleton, 0-fold, 2-fold and 4-fold sites; at
  // most one is set.
  std::array<bool, 7> HighlightSites{};
  bool StatsHighlightedOnly = false;
  bool StatsAllSelected = false;
  bool StatsInSpreadsheet = false;
  bool StatsAsCsv = false;
  bool StatsAsText = false;
  bool HideHiddenTaxa = false;  // the displayed-taxa list holds only used, not hidden taxa
  std::array<bool, 3> FurtherFlags{};
  TFontSpec Font;
  std::string SearchText;
  std::string SecondSearchText;
  std::int32_t GridColumn = 1;
  std::int32_t GridRow = 1;
  bool operator==(const TSeqSessionDisplay&) const = default;
};

// What a session stores of the distance explorer's display state.
struct TDistSessionDisplay {
  bool ShowOnlySelected = false;
  bool SecondFlag = false;
  std::int32_t Value1 = 0;
  std::int32_t Value2 = 0;
  TFontSpec Font;  // name, character set and size are stored
  bool operator==(const TDistSessionDisplay&) const = default;
};

// What the session code needs of the data explorers. The explorers install themselves; without
// them a stand-in keeps the records (so a session written after one was read carries its state)
// and sets the plain display-state records of the data layer.
class ISessionExplorers {
 public:
  virtual ~ISessionExplorers() = default;
  virtual TSeqSessionDisplay SeqExplorerState() const = 0;
  // Creates the sequence explorer's state from the session's, before the displayed-taxa list is
  // rebuilt; Translated is the translated-view flag.
  virtual void PrepareSeqExplorer(const TSeqSessionDisplay& state, bool translated) = 0;
  // Creates the explorer window for the now active sequence data, sized for them, and applies
  // the state.
  virtual void ShowSeqExplorer(const TSeqSessionDisplay& state) = 0;
  virtual TDistSessionDisplay DistExplorerState() const = 0;
  virtual void PrepareDistExplorer(const TDistSessionDisplay& state) = 0;
  virtual void ShowDistExplorer(const TDistSessionDisplay& state) = 0;
  // Frees the explorer windows that a read created before it failed.
  virtual void CloseExplorers() {}
};

ISessionExplorers& SessionExplorers();
// Installs the explorers (not owned); nullptr restores the stand-in. Returns the previous one.
ISessionExplorers* SetSessionExplorers(ISessionExplorers* explorers);

struct TDataSessionHeader {
  std::int32_t Version = 0;
  std::int32_t Platform = 0;
  std::int32_t Kind = 0;
  std::string Title;
  std::string Description;
};

// A session read into new objects, nothing made active yet: sequence data with their explorer
// state, or distance data with theirs.
struct TDataSession {
  TDataSessionHeader Header;
  std::unique_ptr<TD_InputSeqData> SeqData;
  bool Translated = false;
  TSeqSessionDisplay SeqDisplay;
  std::unique_ptr<TD_InputDistdata> DistData;
  TDistSessionDisplay DistDisplay;
  TDataSession();
  ~TDataSession();
  TDataSession(TDataSession&&) noexcept;
  TDataSession& operator=(TDataSession&&) noexcept;
};

// The bytes of a sequence data session of Data with the given title, description and display
// state. Raises EOrvaError when a taxon or group name holds the list separator ','.
std::string SeqDataSessionBytes(const TD_InputSeqData& data, const std::string& title,
                                const std::string& description, bool translated, const TSeqSessionDisplay& display);
// The same for distance data; species and population names are checked as well.
std::string DistDataSessionBytes(const TD_InputDistdata& data, const std::string& title,
                                 const std::string& description, const TDistSessionDisplay& display);

// Parses a whole session held in memory: header, body and trailer. Raises EOrvaError naming what
// is wrong. Progress, when given, shows the stages. ForAlignment reads sequence sessions only
// and does not check the trailer.
TDataSession ParseDataSession(std::string_view bytes, TRuntimeProgress* progress = nullptr, bool forAlignment = false);
// Makes a parsed session the active data (closing the active data of the other kind): display
// state, displayed-taxa list, translation, explorer window, main window's data information.
void ActivateDataSession(TDataSession session, const std::string& fileName);

// The data-file opener's entry for ".qdsx" files: reads FileName and makes it the active data
// with its explorer. Shows its own errors; false when nothing was opened.
bool OpenDataSessionFile(const std::string& fileName);
// The alignment explorer's variant: the sequences of a sequence session go into Target, nothing
// becomes active. Shows its own errors; false when nothing was read.
bool ReadDataSessionIntoList(const std::string& fileName, TSequenceList& target);

// Write the data with their explorer's state, whole, to a temporary file that then replaces
// FileName; each shows its own errors and returns false on them.
bool WriteSeqDataSessionFile(const TD_InputSeqData& data, const std::string& fileName);
// Unlike the sequence writer, errors are raised: "Unable to save Distance Data Input Session: ".
void WriteDistDataSessionFile(const TD_InputDistdata& data, const std::string& fileName);

}  // namespace orva
