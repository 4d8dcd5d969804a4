#include "fileio/MFormatConvertToOrva.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MStringUtils.h"
#include "core/MSystemInfo.h"
#include "core/MTextCompare.h"
#include "core/MTextFile.h"
#include "fileio/MMappedTextFile.h"
#include "fileio/MPhylipRows.h"
#include "fileio/MWorkParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orva {

const std::array<std::string_view, kImportFormatCount> ImportFormatDisplayTexts = {
    "NONE",
    ".aln      (CLUSTAL)",
    ".nexus    (PAUP, MacClade)",
    ".phylip   (PHYLIP)",
    ".gcg      (GCG format)",
    ".fasta    (FASTA format)",
    ".pir      (PIR format)",
    ".nbrf     (NBRF format)",
    ".msf      (MSF format)",
    ".ig       (IG format)",
    ".xml      (Internet XML format)",
};

const std::array<std::string_view, kImportFormatCount> ImportFormatExtensions = {
    "NONE",
    ".aln",
    ".nexus,.nex",
    ".phylip   (PHYLIP)",
    ".gcg      (GCG format)",
    ".fasta,.fas,.fst,.fsta,.fsa,.fta,.fa",
    ".pir",
    ".nbrf",
    ".msf",
    ".ig",
    ".xml",
};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }


// Appends the bytes of Line above ' ' to To, copied in runs between blanks: residue lines are
// long and have few of them.
void AppendNonBlank(std::string& to, std::string_view line) {
  size_t from = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (static_cast<unsigned char>(line[i]) > ' ') continue;
    to.append(line.data() + from, i - from);
    from = i + 1;
  }
  to.append(line.data() + from, line.size() - from);
}

std::string WithoutWhiteSpace(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  AppendNonBlank(r, s);
  return r;
}

// The trimmed line's text before its first blank; empty when it has no blank.
std::string FirstWord(std::string_view line) {
  const std::string_view t = TrimmedView(line);
  const auto p = std::find_if(t.begin(), t.end(), IsBlank);
  return p == t.end() ? std::string() : std::string(t.begin(), p);
}

// The trimmed line's text before its first blank, or all of it.
std::string LeadingWord(std::string_view line) {
  const std::string_view t = TrimmedView(line);
  return std::string(t.begin(), std::find_if(t.begin(), t.end(), IsBlank));
}

// The trimmed text after the first word of the trimmed line.
std::string AfterFirstWord(std::string_view line) {
  const std::string_view t = TrimmedView(line);
  const auto p = std::find_if(t.begin(), t.end(), IsBlank);
  return p == t.end() ? std::string() : std::string(TrimmedView(t.substr(p - t.begin())));
}

// The file's extension with its point, in lower case; empty when it has none.
std::string LowerExtension(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return LowerAscii(std::string_view(fileName).substr(dot));
}

std::string FileNamePart(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string CleanFastaName(std::string name) {
  for (char& c : name) {
    if (c == '#') c = '*';
    else if (c == ' ' || c == '\t' || c == '=') c = '_';
  }
  return name;
}

// Gap symbols of the GCG formats become the own format's gap, so that '.' is never read as the
// identical symbol.
std::string GcgGapsToIndels(std::string s) {
  for (char& c : s)
    if (c == '.' || c == '~') c = '-';
  return s;
}

// S without its leading and trailing white space, in place.
void TrimInPlace(std::string& s) {
  const std::string_view t = TrimmedView(s);
  if (t.size() == s.size()) return;
  const size_t at = static_cast<size_t>(t.data() - s.data());
  const size_t n = t.size();
  s.erase(0, at);
  s.resize(n);
}

// Residue text of a GCG line without its remarks, which stand between two of '<' and '>' (in any
// pairing: "<note<", ">note>", "<note>"). A remark may go on over lines: InNote says whether one
// is open.
std::string WithoutGcgNotes(std::string_view text, bool& inNote) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (c == '<' || c == '>') inNote = !inNote;
    else if (!inNote) kept.push_back(c);
  }
  return kept;
}

// Blanks, letters, '-', '.', '?' and '*' (every row of a later interleaved block is looked at, so
// through a table).
bool IsResidueLike(std::string_view s) {
  static const std::array<bool, 256> residueLike = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const char ch = static_cast<char>(c);
      t[static_cast<std::size_t>(c)] = IsBlank(ch) || std::isalpha(c) || ch == '-' || ch == '.' || ch == '?' || ch == '*';
    }
    return t;
  }();
  return std::all_of(s.begin(), s.end(), [](char c) { return residueLike[static_cast<unsigned char>(c)]; });
}

// The trimmed line's text before its first blank, or all of it, as a view of Line.
std::string_view LeadingWordView(std::string_view line) {
  const std::string_view t = TrimmedView(line);
  return t.substr(0, static_cast<std::size_t>(std::find_if(t.begin(), t.end(), IsBlank) - t.begin()));
}

// The lines of Text as SplitLines breaks them, as views.
std::vector<std::string_view> LineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  // The next LF is kept until a line passes it (a text of CR breaks is looked through for LFs
  // once, not once a line). CRs are looked for a megabyte at a time: NextCr is the first at or
  // after the place looked from, or CrLimit when the megabyte up to CrLimit holds none.
  size_t nextLf = 0;
  bool lfKnown = false;
  size_t nextCr = 0, crLimit = 0;
  auto crFrom = [&](size_t from) {
    crLimit = std::min(text.size(), from + (size_t{1} << 20));
    const void* cr = std::memchr(text.data() + from, '\r', crLimit - from);
    nextCr = cr == nullptr ? crLimit : static_cast<size_t>(static_cast<const char*>(cr) - text.data());
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t i = start;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') {
      if (!lfKnown || nextLf < i) {
        const void* lf = std::memchr(text.data() + i, '\n', text.size() - i);
        nextLf = lf == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(lf) - text.data());
        lfKnown = true;
      }
      const size_t at = nextLf;
      if (nextCr < i) crFrom(i);
      while (nextCr == crLimit && crLimit < at) crFrom(crLimit);
      i = std::min(at, nextCr);
    }
    lines.push_back(text.substr(start, i - start));
    if (i == text.size()) return lines;
    // CR LF and LF CR are one break each.
    if (i + 1 < text.size() && text[i] != text[i + 1] && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
    start = i + 1;
  }
  return lines;
}

// The same lines of a mapped file's Text (the file from byte Skip on, after a byte-order mark),
// found by reading the file in pieces instead of touching the mapping, which the reading then
// goes through once; on several threads, each reading its own part. False when the file cannot
// be read so, or no longer holds Text.
bool LineViewsByReading(const std::string& fileName, std::string_view text, size_t skip,
                        std::vector<std::string_view>& lines) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) != skip + text.size()) {
    ::close(fd);
    return false;
  }
  const size_t size = text.size();
  const size_t parts = std::min(static_cast<size_t>(std::clamp(GetNoOfProcessors(), 1, 8)),
                                std::max<size_t>(1, size / (size_t{4} << 20)));
  // Per part: the Text offsets of its line-break characters, doubled, plus one for a CR.
  std::vector<std::vector<size_t>> breaks(parts);
  std::vector<char> failed(parts, 0);
  RunParts(parts, [&](size_t k) {
    const size_t from = size / parts * k, to = k + 1 == parts ? size : size / parts * (k + 1);
    std::vector<char> piece(std::min<size_t>(size_t{1} << 20, to - from));
    for (size_t at = from; at < to;) {
      const ssize_t got = ::pread(fd, piece.data(), std::min(piece.size(), to - at), static_cast<off_t>(skip + at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        failed[k] = 1;
        return;
      }
      const char* p = piece.data();
      const auto n = static_cast<size_t>(got);
      // A piece without a CR (the usual one) is looked through for LFs only.
      const bool hasCr = std::memchr(p, '\r', n) != nullptr;
      // The next LF is kept until a break passes it (a piece of CR breaks is looked through once).
      size_t end = 0;
      bool endKnown = false;
      for (size_t i = 0; i < n;) {
        if (!endKnown || end < i) {
          const void* lf = std::memchr(p + i, '\n', n - i);
          end = lf == nullptr ? n : static_cast<size_t>(static_cast<const char*>(lf) - p);
          endKnown = true;
        }
        const void* cr = hasCr ? std::memchr(p + i, '\r', end - i) : nullptr;
        const size_t brk = cr == nullptr ? end : static_cast<size_t>(static_cast<const char*>(cr) - p);
        if (brk == n) break;
        breaks[k].push_back(2 * (at + brk) + (p[brk] == '\r' ? 1 : 0));
        i = brk + 1;
      }
      // The rest of the part is taken to hold lines as long as its first piece's (no more than
      // one a 16 bytes are made room for: a part whose lines are shorter grows as it goes).
      if (at == from && to - from > n)
        breaks[k].reserve(std::min(breaks[k].size() + breaks[k].size() * (to - from - n) / n, (to - from) / 16) + 16);
      at += n;
    }
  });
  ::close(fd);
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return false;
  // CR LF and LF CR are one break each: a break right after one of the other kind is its partner.
  lines.clear();
  size_t total = 1;
  for (const std::vector<size_t>& part : breaks) total += part.size();
  lines.reserve(total);
  size_t start = 0, last = 0;
  bool partnerMayFollow = false;
  for (const std::vector<size_t>& part : breaks)
    for (const size_t b : part) {
      const size_t at = b / 2;
      if (partnerMayFollow && at == last / 2 + 1 && (b & 1) != (last & 1)) {
        partnerMayFollow = false;
        start = at + 1;
        continue;
      }
      lines.push_back(text.substr(start, at - start));
      start = at + 1;
      last = b;
      partnerMayFollow = true;
    }
  if (start < size) lines.push_back(text.substr(start));
  return true;
}

// The number of bytes of S that WithoutWhiteSpace keeps (all above ' '), eight at a time.
size_t CountNonBlank(std::string_view s) {
  constexpr std::uint64_t low = 0x7F7F7F7F7F7F7F7FULL, bump = 0x5F5F5F5F5F5F5F5FULL, high = 0x8080808080808080ULL;
  size_t count = 0, k = 0;
  for (; k + 8 <= s.size(); k += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + k, 8);
    // A byte's top bit ends up set when its low seven bits are above ' ' or it is 0x80 or more;
    // the ones are summed in the top byte.
    const std::uint64_t kept = ((((w & low) + bump) | w) & high) >> 7;
    count += static_cast<size_t>((kept * 0x0101010101010101ULL) >> 56);
  }
  for (; k < s.size(); ++k) count += static_cast<unsigned char>(s[k]) > ' ' ? 1 : 0;
  return count;
}

// Residues of a PHYLIP row on their way into their sequence's slot: the first Take bytes of
// From that WithoutWhiteSpace keeps (it keeps Count of them in all).
struct TResidueCopy {
  char* To;
  std::string_view From;
  size_t Take, Count;
  void Run() const {
    if (Count == From.size()) {
      std::memcpy(To, From.data(), Take);
      return;
    }
    size_t done = 0;
    for (size_t i = 0; i < From.size() && done < Take; ++i)
      if (static_cast<unsigned char>(From[i]) > ' ') To[done++] = From[i];
  }
};

// IsResidueLike(S), and when it holds, its residues (the bytes above ' ', Count of them) copied
// to To as far as Room goes. A row without blanks (the usual row of a later block) is copied
// whole; else To may receive blanks past what is kept, which the copy of the kept residues
// overwrites.
bool CopyIfResidueLike(std::string_view s, char* to, size_t room, size_t& count) {
  // Per byte: 1 not residue-like, 2 a blank.
  static const std::array<unsigned char, 256> kind = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const char ch = static_cast<char>(c);
      t[static_cast<std::size_t>(c)] = IsBlank(ch) ? 2 : IsResidueLike(std::string_view(&ch, 1)) ? 0 : 1;
    }
    return t;
  }();
  const size_t n = s.size();
  const unsigned seen = ByteKindsIn(kind, s.data(), n);
  if ((seen & 1) != 0) return false;
  if (room > 0) std::memcpy(to, s.data(), std::min(room, n));
  if ((seen & 2) == 0) {
    count = s.size();
    return true;
  }
  count = CountNonBlank(s);
  TResidueCopy{to, s, std::min(room, count), count}.Run();
  return true;
}

// Work(From) ... Work(To - 1) in at most Parts runs at once, cut where the runs hold about the
// same of Bytes (SizeOf(j) each).
template <class SizeOf, class Work>
void RunInRuns(size_t from, size_t to, size_t parts, size_t bytes, const SizeOf& sizeOf, const Work& work) {
  if (from >= to) return;
  parts = std::max<size_t>(parts, 1);
  std::vector<size_t> firsts{from};
  size_t sum = 0;
  for (size_t j = from; j < to && firsts.size() < parts; ++j) {
    sum += sizeOf(j);
    if (sum >= bytes / parts * firsts.size()) firsts.push_back(j + 1);
  }
  firsts.push_back(to);
  RunParts(firsts.size() - 1, [&](size_t p) {
    for (size_t j = firsts[p]; j < firsts[p + 1]; ++j) work(j);
  });
}

constexpr std::string_view kPhylipFailure = "There was a problem converting your file to the ORVA format.\n\rError: ";
constexpr std::string_view kPastTheEnd = "The file ends before all names and residues were read.";

}  // namespace

unsigned char ByteKindsIn(const std::array<unsigned char, 256>& kind, const char* p, size_t n) {
  unsigned k0 = 0, k1 = 0, k2 = 0, k3 = 0;
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + k, 8);
    k0 |= kind[w & 0xFF] | kind[(w >> 32) & 0xFF];
    k1 |= kind[(w >> 8) & 0xFF] | kind[(w >> 40) & 0xFF];
    k2 |= kind[(w >> 16) & 0xFF] | kind[(w >> 48) & 0xFF];
    k3 |= kind[(w >> 24) & 0xFF] | kind[w >> 56];
  }
  for (; k < n; ++k) k0 |= kind[static_cast<unsigned char>(p[k])];
  return static_cast<unsigned char>(k0 | k1 | k2 | k3);
}

// ---- PHYLIP records ----

// ---- name=sequence list ----

void TNameSequenceList::Append(const std::string& name, std::string_view residues) {
  const auto it = FIndex.find(name);
  if (it != FIndex.end()) {
    FEntries[it->second].second += residues;
    return;
  }
  FIndex.emplace(name, FEntries.size());
  FEntries.emplace_back(name, std::string(residues));
}

void TNameSequenceList::Add(std::string name, std::string residues) {
  FIndex.emplace(name, FEntries.size());
  FEntries.emplace_back(std::move(name), std::move(residues));
}

void TNameSequenceList::Set(const std::string& name, std::string value) {
  const auto it = FIndex.find(name);
  if (it != FIndex.end()) {
    FEntries[it->second].second = std::move(value);
    return;
  }
  FIndex.emplace(name, FEntries.size());
  FEntries.emplace_back(name, std::move(value));
}

void TNameSequenceList::Rename(const std::function<std::string(const std::string&)>& newName) {
  FIndex.clear();
  for (size_t i = 0; i < FEntries.size(); ++i) {
    FEntries[i].first = newName(FEntries[i].first);
    FIndex.emplace(FEntries[i].first, i);
  }
}

void TNameSequenceList::Clear() {
  FEntries.clear();
  FIndex.clear();
}

int TNameSequenceList::IndexOfName(const std::string& name) const {
  const auto it = FIndex.find(name);
  return it == FIndex.end() ? -1 : static_cast<int>(it->second);
}

// ---- converter ----

TFormatConvertToOrva::TFormatConvertToOrva(std::string fileName) : FileName(std::move(fileName)) {}

TFormatConvertToOrva::TFormatConvertToOrva(const TStringList& lines, TImportFormatType format)
    : Format(format), InputLines(lines) {}

TFormatConvertToOrva::~TFormatConvertToOrva() = default;

std::vector<std::string_view> TFormatConvertToOrva::InputViews() const {
  if (FMapped) return FMappedLines;
  return {InputLines.begin(), InputLines.end()};
}

bool TFormatConvertToOrva::MapInput() {
  Format = FormatFromExtension(FileName);
  auto mapped = std::make_unique<TMappedTextFile>();
  if (!mapped->Open(FileName)) return false;
  FMappedLines.clear();
  mapped->ReadAhead();
  FMapped = std::move(mapped);
  return true;
}

void TFormatConvertToOrva::FindMappedLines() {
  if (!FMapped || !FMappedLines.empty()) return;
  const std::string_view text = FMapped->Text();
  const size_t skip = static_cast<size_t>(text.data() - FMapped->MappedData());
  // The one-pass scan may have brought pages in and handed some back: the scan starts afresh.
  FMapped->ReleaseAll();
  // On one processor the reading gains nothing over a scan of the mapping, and costs a copy of
  // the file.
  if (text.empty() || GetNoOfProcessors() <= 1 || !LineViewsByReading(FileName, text, skip, FMappedLines)) {
    FMappedLines = LineViews(text);
    // The scan for the lines brought the whole file in; the reading goes through it again.
    FMapped->ReleaseAll();
  }
  FMapped->ReadAhead();
}

bool TFormatConvertToOrva::AskInterleaved() {
  if (!FInterleaved) FInterleaved = AskYesNo("Is this file interleaved?");
  return *FInterleaved;
}

void TFormatConvertToOrva::StartOutput() {
  OutputLines.clear();
  SourceLines.clear();
  FSequencesByName.Clear();
  FPhylip = {};
  FInterleaved.reset();
  FLinesRead = 0;
  Emit("#Orva", 0);
  Emit("!Title " + OwnFormatCommandText(FileNamePart(FileName)) + ";", 0);
  Emit("", 0);
}

TPhylipRecords* TFormatConvertToOrva::ReadPhylipRecords() {
  if (Format != gm_PHYLIP || (FMapped ? FMapped->Text().empty() : InputLines.empty())) return nullptr;
  StartOutput();
  try {
    size_t unreadLine = 0;
    if (FMapped && ScanPhylipText(FMapped->Text(), FPhylip, [this] { return AskInterleaved(); },
                                  [this](size_t offset) { FMapped->ReleaseBefore(offset); }, unreadLine)) {
      if (unreadLine > 0)
        ShowWarningMessage(PhylipRowsNotReadWarning(static_cast<int>(FPhylip.Lengths.size()),
                                                    static_cast<int>(FPhylip.SlotSize - 1), unreadLine));
    } else {
      ReadPhylip();
    }
  } catch (const std::exception& e) {
    if (*e.what()) MessageDlg(std::string(kConversionFailedPrefix) + e.what(), mtError, {mbOK});
    return nullptr;
  }
  // The names as the converted text would carry them.
  for (std::string& name : FPhylip.Names) name = SpacesToUnderscores(name);
  return &FPhylip;
}

const TStringList* TFormatConvertToOrva::ConvertRecords() {
  try {
    if (!FPhylip.PiecesKept) {
      // The places of the rows are found by the lines, as the one-pass scan read them (the same
      // records, the answer and the warning already given).
      FRereading = true;
      ReadPhylip();
      FRereading = false;
      for (std::string& name : FPhylip.Names) name = SpacesToUnderscores(name);
    }
    WritePhylip();
    UnderscoreNames();
  } catch (const std::exception& e) {
    FRereading = false;
    if (*e.what()) MessageDlg(std::string(kConversionFailedPrefix) + e.what(), mtError, {mbOK});
    return nullptr;
  }
  return &OutputLines;
}

std::string TFormatConvertToOrva::LeadingResidues(size_t count) const {
  std::string residues;
  for (size_t k = 0; k < FPhylip.Lengths.size(); ++k) {
    const std::string_view seq = FPhylip.SequenceView(k);
    const auto& pieces = FPhylip.Pieces[k];
    for (size_t c = 0; c < pieces.size(); ++c) {
      const size_t end = c + 1 < pieces.size() ? pieces[c + 1].first : seq.size();
      for (size_t p = pieces[c].first; p < end; p += 80) {
        if (residues.size() >= count) return residues;
        if (seq[p] != '#' && seq[p] != '!') residues.append(seq.substr(p, std::min<size_t>(80, end - p)));
      }
    }
  }
  return residues;
}

TImportFormatType TFormatConvertToOrva::FormatFromExtension(const std::string& fileName) {
  const std::string ext = LowerExtension(fileName);
  if (ext.empty()) return gm_NONE;
  for (int f = 0; f < kImportFormatCount; ++f) {
    const std::string_view entry = ImportFormatExtensions[f];
    if (entry.find(',') != std::string_view::npos) {
      for (const std::string& piece : SplitStrOnChar(entry, ',', true))
        if (SameText(piece, ext)) return static_cast<TImportFormatType>(f);
    } else if (LowerAscii(entry).starts_with(ext)) {
      return static_cast<TImportFormatType>(f);
    }
  }
  return gm_NONE;
}

TImportFormatType TFormatConvertToOrva::FormatFromDisplayText(const std::string& fileName) {
  const std::string ext = LowerExtension(fileName);
  if (ext.empty()) return gm_NONE;
  for (int f = 0; f < kImportFormatCount; ++f)
    if (LowerAscii(ImportFormatDisplayTexts[f]).starts_with(ext)) return static_cast<TImportFormatType>(f);
  return gm_NONE;
}

void TFormatConvertToOrva::LoadInput() {
  Format = FormatFromExtension(FileName);
  if (!InputLines.empty()) return;
  std::string text;
  if (!ReadTextFile(FileName, text)) throw EOrvaError("Cannot open the file " + FileName);
  InputLines = SplitLines(text);
}

const TStringList* TFormatConvertToOrva::Convert() {
  if (InputLines.empty()) return nullptr;
  StartOutput();
  try {
    switch (Format) {
      case gm_NONE: throw EOrvaError(std::string(kUnknownFormatMessage));
      case gm_ALN: ReadClustal(); break;
      case gm_NEXUS: ReadNexus(); break;
      case gm_PHYLIP:
        ReadPhylip();
        WritePhylip();
        break;
      case gm_GCG: ReadGCG(); break;
      case gm_FASTA: ReadFasta(InputLines); break;
      case gm_PIR:
      case gm_NBRF: ReadPir(); break;
      case gm_MSF: ReadMSF(); break;
      case gm_IG: ReadIG(); break;
      case gm_XML: ReadXML(); break;
    }
    UnderscoreNames();
  } catch (const std::exception& e) {
    // An empty message was shown already (the PHYLIP reader reports its own failures).
    if (*e.what()) MessageDlg(std::string(kConversionFailedPrefix) + e.what(), mtError, {mbOK});
    return nullptr;
  }
  return &OutputLines;
}

void TFormatConvertToOrva::DeclareIndelSymbol() {
  OutputLines.insert(OutputLines.begin() + 2, "!Format Indel=-;");
  SourceLines.insert(SourceLines.begin() + 2, 0);
}

void TFormatConvertToOrva::UnderscoreNames() {
  bool renamed = false;
  for (size_t i = 3; i < OutputLines.size(); ++i) {
    std::string& line = OutputLines[i];
    if (line.empty() || line[0] != '#') continue;
    std::string name = SpacesToUnderscores(std::string_view(line).substr(1));
    if (name == std::string_view(line).substr(1)) continue;
    line = "#" + name;
    renamed = true;
  }
  // Readers that skipped a line (or wrote lines of their own) leave gaps in the map: each takes
  // the user's line of the next line that has one, else of the last.
  SourceLines.resize(OutputLines.size(), 0);
  int next = 0;
  for (size_t i = SourceLines.size(); i-- > 0;) {
    if (SourceLines[i] > 0) next = SourceLines[i];
    else SourceLines[i] = next;
  }
  int last = 0;
  for (int& l : SourceLines) {
    if (l > 0) last = l;
    else l = last;
  }
  // No line known (the NEXUS statements are joined): lines are counted in the converted text.
  if (last == 0) SourceLines.clear();
  if (renamed) FSequencesByName.Rename([](const std::string& name) { return SpacesToUnderscores(name); });
}

void TFormatConvertToOrva::CollectWrittenSequences(size_t first) {
  std::string name;
  bool inRecord = false;
  for (size_t i = first; i < OutputLines.size(); ++i) {
    const std::string& line = OutputLines[i];
    if (!line.empty() && line[0] == '#') {
      name = line.substr(1);
      inRecord = true;
      FSequencesByName.Append(name, "");
    } else if (inRecord) {
      FSequencesByName.Append(name, WithoutWhiteSpace(line));
    }
  }
}

// ---- line readers ----

void TFormatConvertToOrva::ReadFasta(TStringList& lines, const std::vector<int>& sourceOf) {
  std::string name;
  size_t firstResidueLine = 0;
  size_t length = 0;
  bool haveName = false;
  // The user's line of each record's name, by the name the own format gives it.
  std::unordered_map<std::string, int> nameLines;
  auto endRecord = [&] {
    if (!haveName || length == 0) return;
    std::string seq;
    seq.reserve(length);
    for (size_t i = firstResidueLine; i < OutputLines.size(); ++i) AppendNonBlank(seq, OutputLines[i]);
    FSequencesByName.Add(name, std::move(seq));
  };
  for (size_t k = 0; k < lines.size(); ++k) {
    ++FLinesRead;
    const int from = k < sourceOf.size() ? sourceOf[k] : static_cast<int>(k + 1);
    // Taken, not copied: a residue line moves on into the converted lines.
    std::string line = std::move(lines[k]);
    TrimInPlace(line);
    if (line.empty()) continue;
    if (line[0] == '>') {
      endRecord();
      name = CleanFastaName(line.substr(1));
      const auto [seen, fresh] = nameLines.emplace(SpacesToUnderscores(name), from);
      if (!fresh && !KeepRepeatedNames)
        throw EOrvaError("Two sequences have the name \"" + seen->first + "\" (lines " + std::to_string(seen->second) +
                         " and " + std::to_string(from) + ").");
      haveName = true;
      length = 0;
      Emit("#" + name, from);
      firstResidueLine = OutputLines.size();
    } else {
      length += line.size();
      Emit(std::move(line), from);
    }
  }
  endRecord();
  TStringList().swap(lines);
}

TFastaSequences ReadFastaSequences(const std::string& fileName, std::size_t maxResidues) {
  TMappedTextFile file;
  if (!file.Open(fileName)) throw EOrvaError("Cannot open the file " + fileName);
  const bool whole = maxResidues == std::numeric_limits<std::size_t>::max();
  if (whole) file.ReadAhead();
  std::size_t total = 0;
  const std::string_view text = file.Text();
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  TFastaSequences read;
  std::array<std::size_t, 256>& counts = read.ByteCounts;
  // The next LF and CR at or after the scan's place (end: none): each is searched for once per
  // break of its own kind, so a file broken by the other kind alone is not searched again per line.
  const char* nextLf = nullptr;
  const char* nextCr = nullptr;
  auto next = [end](const char*& found, const char* from, char c) {
    if (found != nullptr && found >= from) return;
    found = static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
    if (found == nullptr) found = end;
  };
  auto lineEnd = [&](const char* from) {
    next(nextLf, from, '\n');
    next(nextCr, from, '\r');
    return std::min(nextLf, nextCr);
  };
  auto dropEmptyRecord = [&] {
    if (!read.Records.empty() && read.Records.back().second.empty()) {
      read.Records.pop_back();
      read.Headers.pop_back();
    }
  };
  std::string* residues = nullptr;  // the record being read; null before the first name
  std::size_t released = 0;
  for (const char* p = begin; p < end;) {
    // Blanks, control characters and breaks before a line's text (an empty line is all of them).
    while (p < end && static_cast<unsigned char>(*p) <= ' ') ++p;
    if (p == end) break;
    const char* e = lineEnd(p);
    if (*p == '>') {
      dropEmptyRecord();
      const std::size_t reserve = read.Records.empty() ? 0 : read.Records.back().second.size();
      std::string_view header(p + 1, static_cast<size_t>(e - p - 1));
      while (!header.empty() && static_cast<unsigned char>(header.back()) <= ' ') header.remove_suffix(1);
      read.Records.emplace_back(SpacesToUnderscores(CleanFastaName(std::string(header))), std::string());
      read.Headers.emplace_back(header);
      residues = &read.Records.back().second;
      residues->reserve(reserve);  // records of an alignment are alike in length
    } else if (residues != nullptr) {
      const std::size_t had = residues->size();
      residues->resize(had + static_cast<size_t>(e - p));
      char* to = residues->data() + had;
      std::size_t kept = 0;
      for (const char* q = p; q < e; ++q) {
        const unsigned char c = static_cast<unsigned char>(*q);
        to[kept] = static_cast<char>(c);
        kept += c > ' ' ? 1 : 0;
        ++counts[c];
      }
      residues->resize(had + kept);
      total += kept;
    }
    p = e;
    if (total >= maxResidues) break;
    if (static_cast<size_t>(p - begin) - released >= (size_t{4} << 20)) {
      released = static_cast<size_t>(p - begin);
      file.ReleaseBefore(released);
    }
  }
  dropEmptyRecord();
  for (std::size_t c = 0; c <= ' '; ++c) counts[c] = 0;
  return read;
}

namespace {

// "C;", "R;", "A;", "F;" ...: comment and annotation lines of PIR/NBRF entries.
bool IsPirAnnotation(std::string_view t) {
  return t.size() >= 2 && t[1] == ';' && std::isupper(static_cast<unsigned char>(t[0]));
}

}  // namespace

void TFormatConvertToOrva::ReadPir() {
  // Each header (>P1;NAME) is followed by a description line, which is not sequence text. Text
  // before the first header is commentary; an annotated entry holds lines such as "R;" (whose
  // citation may continue on plain lines) before its residues, which follow the last of them.
  TStringList lines;
  std::vector<int> sourceOf;
  size_t i = 0;
  while (i < InputLines.size() && !Trim(InputLines[i]).starts_with('>')) ++i;
  while (i < InputLines.size()) {
    const std::string t = Trim(InputLines[i]);
    if (t.empty() || t[0] != '>' || t.find(';') == std::string::npos) {
      ++i;  // a stray line between entries
      continue;
    }
    lines.push_back(">" + t.substr(t.find(';') + 1));
    sourceOf.push_back(static_cast<int>(i + 1));
    size_t end = i + 2;  // past the description line
    while (end < InputLines.size() && !Trim(InputLines[end]).starts_with('>')) ++end;
    size_t first = std::min(i + 2, end);
    for (size_t k = first; k < end; ++k)
      if (IsPirAnnotation(Trim(InputLines[k]))) first = k + 1;
    for (size_t k = first; k < end; ++k) {
      std::string line = InputLines[k];
      const size_t star = line.find('*');
      if (star != std::string::npos) line.erase(star, 1);
      lines.push_back(line);
      sourceOf.push_back(static_cast<int>(k + 1));
    }
    i = end;
  }
  ReadFasta(lines, sourceOf);
}

void TFormatConvertToOrva::ReadIG() {
  TStringList names;
  TStringList lines;
  std::vector<int> sourceOf;
  for (size_t i = 0; i < InputLines.size(); ++i) {
    const std::string t = Trim(InputLines[i]);
    if (!t.empty() && t[0] == ';') {
      if (i + 1 >= InputLines.size()) throw EOrvaError("The IG file ends after a comment line; a sequence name was expected.");
      names.push_back(Trim(InputLines[i + 1]));
      continue;
    }
    lines.push_back(t);
    sourceOf.push_back(static_cast<int>(i + 1));
  }
  const size_t first = OutputLines.size();
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& t = lines[k];
    if (t.empty()) continue;
    if (std::find(names.begin(), names.end(), t) != names.end()) {
      Emit("#" + t, sourceOf[k]);
    } else if (t.back() == '1') {
      if (t.size() > 1) Emit(t.substr(0, t.size() - 1), sourceOf[k]);
    } else {
      Emit(t, sourceOf[k]);
    }
  }
  CollectWrittenSequences(first);
}

void TFormatConvertToOrva::ReadGCG() {
  // A sequence starts at its check line ("NAME  Length: 17  Type: N  Check: 828 ..", or a line
  // ending in "Check: N .." under a line holding the name). Only the numbered lines that follow
  // hold residues, less their remarks; the free text before a check line is commentary.
  DeclareIndelSymbol();
  const size_t first = OutputLines.size();
  bool inSequence = false;
  bool note = false;  // a remark is open at the end of the last line
  for (size_t i = 0; i < InputLines.size(); ++i) {
    const std::string t = Trim(InputLines[i]);
    const std::string u = UpperAscii(t);
    const bool marker = (u.find("CHECK:") != std::string::npos && u.ends_with("..")) ||
                        u.substr(u.size() > 12 ? u.size() - 12 : 0).starts_with("CHECK");
    if (marker) {
      const size_t lengthAt = u.find("LENGTH:");
      std::string name = lengthAt == std::string::npos ? std::string() : Trim(t.substr(0, lengthAt));
      if (!name.empty()) {
        name = LeadingWord(name);
      } else {
        for (size_t j = i; j-- > 0;) {
          name = Trim(InputLines[j]);
          if (!name.empty()) break;
        }
      }
      if (name.empty()) throw EOrvaError("No sequence name before the check line " + std::to_string(i + 1) + ".");
      Emit("#" + name, static_cast<int>(i + 1));
      inSequence = true;
      note = false;
    } else if (t.starts_with("!!")) {
      inSequence = false;
    } else if (inSequence) {
      // Remarks may stand on lines of their own or span lines; what is left of a line is read
      // when it starts with its position.
      const std::string kept = Trim(WithoutGcgNotes(t, note));
      const size_t blank = kept.find_first_of(" \t");
      if (!kept.empty() && std::isdigit(static_cast<unsigned char>(kept[0])) && blank != std::string::npos)
        Emit(GcgGapsToIndels(Trim(kept.substr(blank + 1))), static_cast<int>(i + 1));
    }
  }
  CollectWrittenSequences(first);
}

void TFormatConvertToOrva::ReadXML() {
  const size_t first = OutputLines.size();
  std::string tag;
  for (size_t i = 0; i < InputLines.size(); ++i) {
    const std::string line = Trim(InputLines[i]);
    const size_t gt = line.find('>');
    if (gt != std::string::npos) {
      std::string before = line.substr(0, gt);
      const size_t lt = before.find('<');
      if (lt != std::string::npos) before.erase(0, lt + 1);
      tag = Trim(before);
    }
    std::string kept;
    const std::string after = gt == std::string::npos ? line : line.substr(gt + 1);
    const size_t lt = after.find('<');
    if (tag == "name") {
      kept = lt == std::string::npos ? after : "#" + after.substr(0, lt);
    } else if (tag == "seq-data") {
      kept = after.substr(0, lt);
    } else if (std::all_of(line.begin(), line.end(), [](char c) {
                 return std::string_view(" -.?ACGTU").find(static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) !=
                        std::string_view::npos;
               })) {
      kept = line;
    }
    if (!kept.empty()) Emit(kept, static_cast<int>(i + 1));
  }
  CollectWrittenSequences(first);
}

// ---- alignment readers ----

void TFormatConvertToOrva::ReadClustal() {
  // Names come from the first block, from the rows that start in the first column: the
  // conservation line starts with blanks, and a name may be made of residue letters (CAT).
  TStringList names;
  size_t i = 1;
  while (i < InputLines.size() && Trim(InputLines[i]).empty()) ++i;
  for (; i < InputLines.size() && !Trim(InputLines[i]).empty(); ++i) {
    const std::string& line = InputLines[i];
    if (IsBlank(line[0])) continue;
    const std::string name = FirstWord(line);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // A row of a later block under a name the first block lacks would be dropped.
  for (size_t k = i; k < InputLines.size(); ++k) {
    const std::string& line = InputLines[k];
    if (line.empty() || IsBlank(line[0])) continue;
    const std::string name = FirstWord(line);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
      throw EOrvaError("The name " + name + " on line " + std::to_string(k + 1) +
                       " is not among the names of the first block.");
  }
  for (const std::string& name : names) {
    Emit("#" + name, 0);
    FSequencesByName.Append(name, "");
    for (size_t k = 1; k < InputLines.size(); ++k) {
      const std::string& line = InputLines[k];
      if (line.empty() || IsBlank(line[0]) || FirstWord(line) != name) continue;
      const std::string rest = AfterFirstWord(line);
      if (rest.empty()) continue;
      const unsigned char last = static_cast<unsigned char>(rest.back());
      const std::string row = (last == '-' || std::isalpha(last)) ? WithoutWhiteSpace(rest) : LeadingWord(rest);
      Emit(row, static_cast<int>(k + 1));
      FSequencesByName.Append(name, row);
    }
    Emit("", 0);
  }
}

void TFormatConvertToOrva::ReadMSF() {
  size_t slashes = InputLines.size();
  for (size_t i = 0; i < InputLines.size(); ++i)
    if (Trim(InputLines[i]) == "//") {
      slashes = i;
      break;
    }
  if (slashes == InputLines.size()) throw EOrvaError("The MSF file has no \"//\" line before its alignment.");
  TStringList names;
  for (size_t i = 0; i < slashes; ++i)
    if (FirstWord(InputLines[i]) == "Name:") names.push_back(LeadingWord(AfterFirstWord(InputLines[i])));
  DeclareIndelSymbol();
  for (const std::string& name : names) {
    Emit("#" + name, 0);
    FSequencesByName.Append(name, "");
    for (size_t i = slashes + 1; i < InputLines.size(); ++i) {
      if (FirstWord(InputLines[i]) != name) continue;
      const std::string row = GcgGapsToIndels(AfterFirstWord(InputLines[i]));
      Emit(row, static_cast<int>(i + 1));
      FSequencesByName.Append(name, WithoutWhiteSpace(row));
    }
    Emit("", 0);
  }
}

void TFormatConvertToOrva::ReadNexus() {
  std::string text;
  for (const std::string& line : InputLines) text += line + " ";
  const bool noLabels = ContainsIgnoreCase(text, "nolabels");
  const bool interleave = ContainsIgnoreCase(text, "interleave");
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';

  auto words = [](const std::string& statement) {
    TStringList w;
    for (const std::string& word : SplitStrOnChar(Trim(statement), ' ', true)) {
      const std::string t = Trim(word);
      if (t.empty() || (t.find('[') != std::string::npos && t.find(']') != std::string::npos)) continue;
      w.push_back(t);
    }
    if (!w.empty()) w.erase(w.begin());  // the command
    return w;
  };

  TStringList labels;
  TNameSequenceList values;
  for (const std::string& statement : SplitStrOnChar(text, ';', false)) {
    if (ContainsIgnoreCase(statement, "taxlabels")) {
      for (const std::string& w : words(statement)) {
        if (values.IndexOfName(w) < 0) labels.push_back(w);
        values.Set(w, " ");
      }
    } else if (ContainsIgnoreCase(statement, "matrix")) {
      TStringList w = words(statement);
      size_t j = 0;
      while (j < w.size() && w[j].starts_with('[')) {
        while (j < w.size() && w[j].find(']') == std::string::npos) ++j;
        ++j;
      }
      w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(std::min(j, w.size())));
      if (noLabels && interleave) throw EOrvaError("An interleaved NEXUS matrix without labels cannot be converted.");
      if (noLabels) {
        if (w.size() > labels.size()) throw EOrvaError("The NEXUS matrix holds more sequences than taxon labels.");
        for (size_t k = 0; k < w.size(); ++k) values.Set(labels[k], w[k]);
        continue;
      }
      for (size_t k = 1; k < w.size(); k += 2) {
        const std::string& label = w[k - 1];
        const int at = values.IndexOfName(label);
        if (at < 0) labels.push_back(label);
        if (interleave && at >= 0) values.Set(label, Trim(values.Sequence(at)) + w[k]);
        else values.Set(label, w[k]);
      }
    }
  }
  for (const std::string& label : labels) {
    const std::string& value = values.Sequence(values.IndexOfName(label));
    // The statements were joined, so the user's lines are not known here.
    Emit("#" + label, 0);
    Emit(value, 0);
    Emit("", 0);
    FSequencesByName.Set(label, value);
  }
}

size_t PhylipNameFieldBytes(std::string_view row) {
  size_t i = 0;
  for (int n = 0; n < 10 && i < row.size(); ++n) {
    const bool lead = static_cast<unsigned char>(row[i++]) >= 0xC0;
    for (int k = 0; lead && k < 3 && i < row.size() && (static_cast<unsigned char>(row[i]) & 0xC0) == 0x80; ++k) ++i;
  }
  return i;
}

// Whether the first block of a PHYLIP file (its first NSeqs non-empty lines from line From) is laid
// out strictly: names in the first 10 columns, residues from column 11, touching a name that fills
// them. It is when every row read so holds residues only, as many as every other row, while a
// name, blanks and residues would give rows of no residues or of different lengths; or when both
// readings fit but every row's first word runs on past a 10-column name and a group of 10 residues
// (the strict writers' groups of ten; a name of 20 characters or more is not what a relaxed file
// holds).
bool FirstPhylipBlockIsStrict(const std::vector<std::string_view>& lines, size_t from, size_t nSeqs, size_t nSites) {
  size_t strictCount = 0, relaxedCount = 0, rows = 0;
  bool strictSame = true, relaxedSame = true, wordsRunOn = true;
  for (size_t j = from; j < lines.size() && rows < nSeqs; ++j) {
    const std::string_view row = TrimmedView(lines[j]);
    if (row.empty()) continue;
    const size_t field = PhylipNameFieldBytes(row);
    if (row.size() <= field || row[0] == '\'' || row[0] == '"' || !IsResidueLike(row.substr(field))) return false;
    const size_t strict = CountNonBlank(row.substr(field));
    const size_t relaxed = CountNonBlank(AfterFirstWord(row));
    wordsRunOn = wordsRunOn && LeadingWord(row).size() >= 20;
    if (rows == 0) strictCount = strict, relaxedCount = relaxed;
    strictSame = strictSame && strict == strictCount;
    relaxedSame = relaxedSame && relaxed == relaxedCount;
    ++rows;
  }
  if (rows < nSeqs || !strictSame || strictCount == 0 || strictCount > nSites) return false;
  const bool relaxedFits = relaxedSame && relaxedCount > 0 && relaxedCount <= nSites;
  return !relaxedFits || wordsRunOn;
}

TPhylipHeader ReadPhylipHeader(std::string_view line) {
  const std::string head = Trim(line);
  const size_t blank = head.find(' ');
  TPhylipHeader h;
  auto toInt = [](const std::string& s, int& v) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return false;
    v = std::stoi(s);
    return true;
  };
  if (!toInt(head.substr(0, blank), h.Sequences)) throw EOrvaError("Expected number of sequences, no number found.");
  const std::string rest = blank == std::string::npos ? std::string() : Trim(head.substr(blank));
  const size_t blank2 = rest.find(' ');
  if (!toInt(rest.substr(0, blank2), h.Sites)) throw EOrvaError("Expected number of sites, no number found.");
  if (blank2 != std::string::npos)
    throw EOrvaError("The first line should ONLY contain the number of sequences, and the number of sites.  eg. 2 150 "
                     "would mean 2 sequences, 150 sites.");
  if (h.Sequences < 1) throw EOrvaError("Expected number of sequences, no number found.");
  return h;
}

void TFormatConvertToOrva::ReadPhylip() {
  FPhylip = {};
  FindMappedLines();
  // A mapped file's line views are read where they are (a copy is tens of megabytes of fresh
  // pages on a large file).
  std::vector<std::string_view> ownViews;
  if (!FMapped) ownViews = InputViews();
  const std::vector<std::string_view>& lines = FMapped ? FMappedLines : ownViews;
  // The pages of a mapped file are handed back behind the reading.
  auto passed = [&](size_t line) {
    if (FMapped && line < lines.size()) FMapped->ReleaseBefore(static_cast<size_t>(lines[line].data() - FMapped->Text().data()));
  };
  try {
    const TPhylipHeader header = ReadPhylipHeader(lines[0]);
    const int nSeqs = header.Sequences;
    const int nSites = header.Sites;
    // The header's counts are checked against what the file holds before anything is sized by
    // them: every sequence takes a line, every site a byte.
    const size_t n = lines.size();
    size_t bytesLeft = 0;
    for (size_t k = 1; k < n; ++k) bytesLeft += lines[k].size();
    if (static_cast<size_t>(nSeqs) > n - 1)
      throw EOrvaError("The first line gives " + std::to_string(nSeqs) + " sequences, but only " + std::to_string(n - 1) +
                       " lines follow it.");
    if (static_cast<size_t>(nSites) > bytesLeft)
      throw EOrvaError("The first line gives " + std::to_string(nSites) + " sites, but only " + std::to_string(bytesLeft) +
                       " characters follow it.");

    size_t i = 1;
    auto skipEmpty = [&] {
      while (i < n && TrimmedView(lines[i]).empty()) ++i;
    };
    skipEmpty();
    if (i >= n) throw EOrvaError(std::string(kPastTheEnd));
    const bool namesOnSequenceLines = TrimmedView(lines[i]).size() >= 11;

    auto isInterleaved = [this] { return AskInterleaved(); };
    bool warned = false;
    bool strictLayout = namesOnSequenceLines && FirstPhylipBlockIsStrict(lines, i, static_cast<size_t>(nSeqs), static_cast<size_t>(nSites));
    TStringList& names = FPhylip.Names;
    names.assign(static_cast<size_t>(nSeqs), {});
    // Every residue is a byte of the lines after the header: a file with fewer bytes than the
    // header's residues cannot pass the length check, and its residues are only counted.
    FPhylip.Lengths.assign(static_cast<size_t>(nSeqs), 0);
    const bool fits = static_cast<std::uint64_t>(nSeqs) * static_cast<std::uint64_t>(nSites) <= bytesLeft;
    FPhylip.SlotSize = fits ? static_cast<size_t>(nSites) + 1 : 0;
    FPhylip.Block = std::make_unique<TResidueBlock>(std::max<size_t>(FPhylip.SlotSize * static_cast<size_t>(nSeqs), 1));
    const size_t threads = static_cast<size_t>(std::clamp(GetNoOfProcessors(), 1, 8));
    FPhylip.Block->PrepareAsync(FPhylip.Block->capacity(), static_cast<int>(std::min<size_t>(threads, 4)));
    auto length = [&](int k) { return FPhylip.Lengths[static_cast<size_t>(k)]; };
    std::vector<int>& nameLines = FPhylip.NameLines;
    nameLines.assign(static_cast<size_t>(nSeqs), 0);
    // Where each line's residues start in its sequence, and the line (from 1): the converted rows
    // break there too, so an error names the user's line.
    auto& pieces = FPhylip.Pieces;
    pieces.assign(static_cast<size_t>(nSeqs), {});
    // The rows' residues are counted here and copied in batches on several threads (rows of
    // the user's text only: a row cut out of a line is copied at once); the pages of a batch go
    // back once it is copied.
    std::vector<TResidueCopy> batch;
    size_t batchBytes = 0;
    auto copyBatch = [&] {
      RunInRuns(0, batch.size(), std::min(threads, batch.size()), batchBytes,
                [&](size_t j) { return batch[j].From.size(); }, [&](size_t j) { batch[j].Run(); });
      batch.clear();
      batchBytes = 0;
    };
    // The residues of each line, counted on several threads some megabytes ahead of the
    // reading (which so finds the pages in).
    // Only the counts of the lines ahead are kept (lines are asked for in order; one behind is
    // counted again).
    std::vector<size_t> lineCounts;
    size_t countedFrom = 0, counted = 0;  // lines [countedFrom, counted) are counted
    auto countOf = [&](size_t line) {
      if (line < countedFrom) return CountNonBlank(lines[line]);
      if (line >= counted) {
        size_t end = line, bytes = 0;
        while (end < n && (end == line || bytes < (size_t{8} << 20))) bytes += lines[end++].size();
        lineCounts.assign(end - line, 0);
        RunInRuns(line, end, std::min(threads, std::max<size_t>(1, bytes >> 20)), bytes,
                  [&](size_t j) { return lines[j].size(); },
                  [&](size_t j) { lineCounts[j - line] = CountNonBlank(lines[j]); });
        countedFrom = line;
        counted = end;
      }
      return lineCounts[line - countedFrom];
    };
    // The residues of Text, a part of line Line (or not of the user's text at all: Line n).
    auto countIn = [&](std::string_view text, size_t line) {
      if (line >= n) return CountNonBlank(text);
      const std::string_view whole = lines[line];
      const char* const from = text.data();
      if (text.empty() || from < whole.data() || from + text.size() > whole.data() + whole.size())
        return CountNonBlank(text);
      const auto before = static_cast<size_t>(from - whole.data());
      return countOf(line) - CountNonBlank(whole.substr(0, before)) - CountNonBlank(whole.substr(before + text.size()));
    };
    // Appends Text (of line Line) to sequence K as the rows are read; the count of its residues.
    auto appendResidues = [&](size_t k, std::string_view text, size_t line, bool lasting) {
      const size_t count = countIn(text, lasting ? line : n);
      size_t& len = FPhylip.Lengths[k];
      const size_t room = FPhylip.SlotSize == 0 ? 0 : FPhylip.SlotSize - 1 - std::min(len, FPhylip.SlotSize - 1);
      const TResidueCopy copy{room > 0 ? FPhylip.Sequence(k) + len : nullptr, text, std::min(room, count), count};
      len += count;
      if (copy.Take == 0) return count;
      if (!lasting) {
        copy.Run();
        return count;
      }
      batch.push_back(copy);
      batchBytes += text.size();
      return count;
    };
    int t = 0;
    size_t releasedAt = 0;  // where in a mapped file the pages were last handed back
    for (;;) {
      skipEmpty();
      if (i >= n) break;
      // Every 8 MB read (rows copied as they are checked never fill a batch) the batch is
      // copied and the pages behind are handed back.
      if (const size_t at = FMapped ? static_cast<size_t>(lines[i].data() - FMapped->Text().data()) : 0;
          batchBytes >= (size_t{8} << 20) || at >= releasedAt + (size_t{8} << 20)) {
        copyBatch();
        passed(i);
        releasedAt = at;
      }
      // name; the residues are looked at in the user's line (or in owned) and copied once
      std::string_view residueText;
      std::string owned;
      std::string name;
      // The residues of a row of a later block already copied into their sequence while it was
      // checked (npos: not so).
      size_t copiedCount = std::string_view::npos;
      try {
        const std::string_view T = TrimmedView(lines[i]);
        if (!namesOnSequenceLines) {
          if (t >= nSeqs && !SameText(T, names[t % nSeqs])) {
            residueText = T;  // a later block that does not repeat the names
          } else {
            name = T;
            ++i;
            if (i >= n) throw EOrvaError(std::string(kPastTheEnd));
            residueText = lines[i];
          }
        } else if (t >= nSeqs) {
          const std::string& expected = names[t % nSeqs];
          // The row's first word is the name when the row starts with it and a blank (or the
          // end) follows; a name holding a blank is never a word. Looked at so, a row of
          // residues costs the name's length, not the row's.
          const size_t len = expected.size();
          const bool wordIsName = !expected.empty() && expected.find_first_of(" \t") == std::string::npos &&
                                  T.size() >= len && (T.size() == len || IsBlank(T[len])) &&
                                  SameText(T.substr(0, len), expected);
          if (wordIsName) {
            name = std::string(LeadingWordView(T));
            residueText = owned = AfterFirstWord(T);
          } else if (const size_t field = !expected.empty() && LowerAscii(T[0]) == LowerAscii(expected[0]) ? PhylipNameFieldBytes(T) : 0;
                     field > 0 && !warned && T.size() > field && SameText(TrimmedView(T.substr(0, field)), expected)) {
            // (The field's name starts where the row does: a row that starts otherwise is not
            // measured.)
            name = Trim(T.substr(0, field));
            residueText = T.substr(field);
          } else if (const size_t k = static_cast<size_t>(t % nSeqs), have = FPhylip.Lengths[k],
                     room = FPhylip.SlotSize == 0 ? 0 : FPhylip.SlotSize - 1 - std::min(have, FPhylip.SlotSize - 1);
                     CopyIfResidueLike(T, room > 0 ? FPhylip.Sequence(k) + have : nullptr, room, copiedCount)) {
            residueText = T;  // later blocks of an interleaved file usually carry no names
          } else {
            throw EOrvaError("Invalid name found at line " + std::to_string(i + 1));
          }
        } else if (const size_t field = PhylipNameFieldBytes(T);
                   !warned && T.size() > field &&
                   (strictLayout || RemoveBlanks(T.substr(field)).size() == static_cast<size_t>(nSites) ||
                    (T[field - 1] == ' ' && T[field] != ' ') ||
                    (T.size() > field + 1 && T[field] == ' ' && T[field + 1] != ' '))) {
          // (The last form is a padded name and one blank before the residues, as some writers
          // lay it out; only a name of exactly 10 characters puts a relaxed row's blank there.)
          // Once the first row has shown the strict layout (a name padded to 10 characters, the
          // residues from column 11), the rows of the block keep it: a name may then fill all 10
          // characters and touch its residues, and a short row is reported by its length.
          strictLayout = true;
          name = Trim(T.substr(0, field));
          residueText = T.substr(field);
        } else {
          if (!warned) {
            ShowWarningMessage("Please check your results carefully");
            warned = true;
          }
          if (T[0] == '\'' || T[0] == '"') {
            const size_t close = T.find(T[0], 1);
            if (close == std::string::npos) throw EOrvaError("Error in ReadName: the quoted name has no closing quote");
            name = SpacesToUnderscores(T.substr(1, close - 1));
            residueText = T.substr(close + 1);
          } else {
            name = LeadingWord(T);
            residueText = owned = AfterFirstWord(T);
          }
        }
      } catch (const EOrvaError& e) {
        if (e.Message().starts_with("Invalid name") || e.Message().starts_with("Error in ReadName")) throw;
        throw EOrvaError("Error in ReadName: " + e.Message());
      }
      if (t < nSeqs) nameLines[static_cast<size_t>(t)] = static_cast<int>(i + 1);
      if (!name.empty()) {
        if (t < nSeqs) names[t] = name;
        else if (!SameText(name, names[t % nSeqs]) || !isInterleaved())
          throw EOrvaError("Invalid name found at line " + std::to_string(i + 1));
      }
      // residues
      try {
        const auto k = static_cast<size_t>(t % nSeqs);
        // The rows of a block go to as many sequences, each far from the last: where a row some
        // rows on will go is asked for now, so that its line is in when it is written.
        if (FPhylip.SlotSize != 0) {
          const size_t ahead = (k + 16) % static_cast<size_t>(nSeqs);
          const size_t at = std::min(FPhylip.Lengths[ahead], FPhylip.SlotSize - 1);
          __builtin_prefetch(FPhylip.Sequence(ahead) + at, 1);
          __builtin_prefetch(FPhylip.Sequence(ahead) + std::min(at + 64, FPhylip.SlotSize - 1), 1);
        }
        if (t == nSeqs) {
          // The second block: each sequence takes about as many more rows as its first row's
          // residues go into what is left of it.
          for (size_t q = 0; q < pieces.size(); ++q) {
            const size_t len = std::min(FPhylip.Lengths[q], static_cast<size_t>(nSites));
            pieces[q].reserve(pieces[q].size() + (static_cast<size_t>(nSites) - len) / std::max<size_t>(len, 1) + 1);
          }
        }
        auto& piecesOf = pieces[k];
        const size_t start = t < nSeqs ? 0 : length(t % nSeqs);
        // (A row's residues go to the sequence's slot as they are found: the rows of its first
        // block all start it, from nothing.)
        size_t residues = copiedCount;
        if (residues == std::string_view::npos) residues = appendResidues(k, residueText, i, owned.empty());
        else FPhylip.Lengths[k] += residues;
        piecesOf.emplace_back(static_cast<std::uint32_t>(start), static_cast<int>(i + 1));
        ++i;
        if (t < nSeqs && residues < static_cast<size_t>(nSites) && !isInterleaved()) {
          // A file that ends early leaves the sequence short, which the length check reports.
          while (residues < static_cast<size_t>(nSites) && i < n) {
            piecesOf.emplace_back(static_cast<std::uint32_t>(start + residues), static_cast<int>(i + 1));
            residues += appendResidues(k, lines[i], i, true);
            ++i;
          }
        }
      } catch (const EOrvaError& e) {
        throw EOrvaError("Error in ReadSeq: " + e.Message());
      }
      ++t;
      if (t >= nSeqs && length(nSeqs - 1) >= static_cast<size_t>(nSites)) break;
      skipEmpty();
      if (i >= n) break;
      if (t == nSeqs && !isInterleaved())
        throw EOrvaError("Number of taxa specified does not match the data found in this file. Maybe it is interleaved?");
    }
    copyBatch();
    if (t < nSeqs) throw EOrvaError(std::string(kPastTheEnd));
    // Rows past the header's count stay unread, as the format says; the user learns where.
    skipEmpty();
    if (i < n && !FRereading) ShowWarningMessage(PhylipRowsNotReadWarning(nSeqs, nSites, i + 1));
    for (int k = 0; k < nSeqs; ++k)
      if (length(k) != static_cast<size_t>(nSites))
        throw EOrvaError("A sequence with an incorrect number of sites was encountered. " + std::to_string(nSites) +
                         " sites were expected but " + std::to_string(length(k)) +
                         " were found for sequence #" + std::to_string(k + 1) + ". Please validate your Phylip file.");
  } catch (const std::exception& e) {
    // Reported here with its own wording; the conversion then fails without a second message.
    MessageDlg(std::string(kPhylipFailure) + e.what(), mtError, {mbOK});
    throw EOrvaError("");
  }
}

void TFormatConvertToOrva::WritePhylip() {
  const TStringList& names = FPhylip.Names;
  const std::vector<int>& nameLines = FPhylip.NameLines;
  const auto& pieces = FPhylip.Pieces;
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string_view seq = FPhylip.SequenceView(k);
    Emit("#" + names[k], nameLines[k]);
    const auto& piecesOf = pieces[k];
    for (size_t c = 0; c < piecesOf.size(); ++c) {
      const size_t end = c + 1 < piecesOf.size() ? piecesOf[c + 1].first : seq.size();
      for (size_t p = piecesOf[c].first; p < end; p += 80) {
        // Rows of 80 residues in groups of 10.
        const std::string_view part = seq.substr(p, std::min<size_t>(80, end - p));
        std::string row;
        row.reserve(part.size() + part.size() / 10);
        for (size_t q = 0; q < part.size(); q += 10) {
          if (q > 0) row += ' ';
          row.append(part.substr(q, 10));
        }
        if (!row.empty()) Emit(std::move(row), piecesOf[c].second);
      }
    }
    Emit("", 0);
    if (FSequencesByName.IndexOfName(names[k]) < 0) FSequencesByName.Set(names[k], std::string(seq));
    else FSequencesByName.Append(names[k], seq);
  }
  FPhylip.Block.reset();
}

}  // namespace orva
