/*
 * Loads sequencer traces from ABI or SCF bytes into one in-memory form, edits them and writes them
 * back as SCF. Loading recognises the kind by its magic, lets ReadScf or ReadAbi fill a temporary
 * trace, repairs the masks, computes the sample maximum and only then replaces the current object.
 * Both readers leave the masks raw, so the steps after them in LoadFromBytes are part of reading.
 * The editing and output methods rely on Bases and PeakPos having NoOfBases elements, on the four
 * channels having NoOfSamples, and on the masks being in range.
 */
#include "fileio/trace/MTraceData.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MTextFile.h"
#include "fileio/trace/MAbifDirectory.h"

namespace orva {

namespace {

constexpr std::size_t kScfHeaderSize = 128;
constexpr std::size_t kMacBinaryHeaderSize = 128;

// The first character of an SCF version as a number, as the string-to-number conversion reads it.
int ScfMajorVersion(char c) {
  if (c < '0' || c > '9') throw EOrvaError("'" + std::string(1, c) + "' is not a valid integer value", 0, "EConvertError");
  return c - '0';
}

enum class TTraceKind { None, Scf, Abi };

TTraceKind KindAt(std::string_view bytes, std::size_t at) {
  if (bytes.size() < at + 4) return TTraceKind::None;
  const std::string_view magic = bytes.substr(at, 4);
  if (magic == ".scf") {
    // The version character sits at offset 36, so at least 37 bytes are needed before it can be
    // read.
    if (bytes.size() <= at + 36) return TTraceKind::None;
    // An SCF file below version 3 counts as unrecognised rather than as an error, because ReadScf
    // knows only the version 3 layout, with its separate arrays and stored differences.
    return ScfMajorVersion(bytes[at + 36]) >= 3 ? TTraceKind::Scf : TTraceKind::None;
  }
  if (magic == "ABIF") return TTraceKind::Abi;
  return TTraceKind::None;
}

bool Fits(std::string_view bytes, std::int64_t offset, std::int64_t size) {
  // Subtracting the offset from the size, once the offset is known to lie inside, avoids a sum
  // that could overflow.
  return offset >= 0 && size >= 0 && offset <= static_cast<std::int64_t>(bytes.size()) &&
         size <= static_cast<std::int64_t>(bytes.size()) - offset;
}

}  // namespace

std::string TraceNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The dot is searched for after the folder is cut off, so a dot in a folder name does not count.
  // "runs.old/s1.b.ab1" gives "s1.b", and ".scf" gives an empty name.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

void TTraceData::SetNoOfBases(std::int32_t count) {
  // A negative count becomes 0, since the cast to size_t would otherwise ask for an enormous
  // array.
  count = std::max(count, 0);
  NoOfBases = count;
  Bases.resize(static_cast<std::size_t>(count), '\0');
  PeakPos.resize(static_cast<std::size_t>(count), 0);
}

void TTraceData::SetNoOfSamples(std::int32_t count) {
  count = std::max(count, 0);
  NoOfSamples = count;
  for (auto& channel : Samples) channel.resize(static_cast<std::size_t>(count), 0);
}

char TTraceData::ComplementBase(char c) {
  static constexpr const char* kFrom = "ATCGURYKMBVDHNSWatcgurykmbvdhnsw";
  static constexpr const char* kTo = "TAGCAYRMKVBHDNSWtagcayrmkvbhdnsw";
  // The two tables are matched by position. U maps to A but A maps to T, so complementing twice
  // turns U into T; a gap '-' becomes '?'.
  for (std::size_t k = 0; kFrom[k] != '\0'; ++k)
    if (kFrom[k] == c) return kTo[k];
  return '?';
}

bool TTraceData::LoadFromFile(const std::string& path) {
  CheckRegularFile(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EOrvaError("Cannot open file \"" + path + "\". " + std::strerror(errno), 0, "EFOpenError");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg gives -1 on failure; the max keeps that from becoming a huge length before the next line
  // reports the error.
  std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)), '\0');
  if (size < 0 || !in.read(bytes.data(), size)) throw EOrvaError("Cannot read file \"" + path + "\".", 0, "EInOutError");
  if (!LoadFromBytes(bytes, TraceNameOf(path))) return false;
  // Set only after a successful load, so a rejected file leaves the old name in place.
  FileName = path;
  return true;
}

bool TTraceData::LoadFromBytes(std::string_view bytes, const std::string& name) {
  std::size_t skip = 0;
  TTraceKind kind = KindAt(bytes, 0);
  if (kind == TTraceKind::None && bytes.size() >= kMacBinaryHeaderSize + 5) {
    kind = KindAt(bytes, kMacBinaryHeaderSize);
    skip = kMacBinaryHeaderSize;
  }
  if (kind == TTraceKind::None) return false;
  // Offsets inside a trace count from its own first byte, so the MacBinary header has to be
  // dropped before either reader runs.
  bytes.remove_prefix(skip);

  // Read into a fresh trace so that a file rejected half-way leaves this one as it was.
  TTraceData t;
  bool ok = false;
  if (kind == TTraceKind::Scf) {
    // ABI traces take their name from the SMPL entry instead; without one SeqName stays empty.
    t.SeqName = name;
    ok = t.ReadScf(bytes);
  } else {
    ok = t.ReadAbi(bytes);
  }
  if (!ok) return false;
  // A right mask of 0 stands for no clipping. This must come before ClampMasks, which would raise
  // 0 to LeftMask + 1 and so mask everything: with 500 bases and LeftMask 0, 501 keeps bases 0 to
  // 499, while 1 keeps none.
  if (t.RightMask == 0) t.RightMask = t.NoOfBases + 1;
  t.ClampMasks();
  t.FindMaxSample();
  // The temporary has no file name, so the current one is carried over the move; LoadFromFile sets
  // the new one afterwards.
  t.FileName = FileName;
  *this = std::move(t);
  return true;
}

bool TTraceData::ReadScf(std::string_view b) {
  if (b.size() < kScfHeaderSize) return false;
  // Counts and offsets are held in 64 bits so that the products 4 * samples * sampleSize and 9 *
  // bases below cannot overflow.
  const std::int64_t samples = BigEndian32(b, 4);
  const std::int64_t samplesOffset = BigEndian32(b, 8);
  const std::int64_t bases = BigEndian32(b, 12);
  const std::int32_t leftClip = BigEndian32(b, 16);
  const std::int32_t rightClip = BigEndian32(b, 20);
  const std::int64_t basesOffset = BigEndian32(b, 24);
  const std::int64_t sampleSize = BigEndian32(b, 40) == 2 ? 2 : 1;
  if (samples < 0 || bases < 0) return false;
  // Checking the sections before the arrays are resized also bounds the allocation by the size of
  // the file.
  if (!Fits(b, samplesOffset, 4 * samples * sampleSize)) return false;
  // Peaks, probabilities and calls; the spare bytes after them are not read.
  if (!Fits(b, basesOffset, 9 * bases)) return false;

  SetNoOfSamples(static_cast<std::int32_t>(samples));
  SetNoOfBases(static_cast<std::int32_t>(bases));
  std::size_t at = static_cast<std::size_t>(samplesOffset);
  // The channels are stored one after another in the order A, C, G, T, so the read position simply
  // runs on from one to the next.
  for (auto& channel : Samples) {
    for (auto& v : channel) {
      v = sampleSize == 2 ? BigEndian16(b, at) : static_cast<std::int16_t>(static_cast<unsigned char>(b[at]));
      at += static_cast<std::size_t>(sampleSize);
    }
    // Two passes of a running sum undo the stored second differences (16-bit wrap-around).
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t i = 1; i < channel.size(); ++i)
        channel[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(channel[i]) + static_cast<std::uint16_t>(channel[i - 1]));
  }
  at = static_cast<std::size_t>(basesOffset);
  for (auto& p : PeakPos) {
    p = BigEndian32(b, at);
    at += 4;
  }
  // Four probability bytes per base lie between the peaks and the calls and are skipped: with 12
  // bases the calls start 48 + 48 = 96 bytes after basesOffset.
  at += 4 * static_cast<std::size_t>(bases);
  for (auto& c : Bases) c = b[at++];
  LeftMask = leftClip;
  RightMask = rightClip;
  return true;
}

bool TTraceData::ReadAbi(std::string_view b) {
  const std::optional<std::vector<TAbifEntry>> dir = ReadAbifDirectory(b);
  if (!dir) return false;
  // DATA 9 + k holds the channel of the k-th character of FWO_; -1 leaves it unassigned.
  std::array<int, 4> channelOf = {-1, -1, -1, -1};
  // FWO_ gets a pass of its own because a DATA entry may come before it in the directory. With the
  // order "GATC", DATA 9 is G, 10 is A, 11 is T and 12 is C.
  for (const TAbifEntry& e : *dir) {
    if (e.Name != "FWO_") continue;
    const std::string_view order = AbifData(b, e);
    for (std::size_t k = 0; k < 4 && k < order.size(); ++k) {
      switch (order[k]) {
        case 'A': channelOf[k] = kChannelA; break;
        case 'C': channelOf[k] = kChannelC; break;
        case 'G': channelOf[k] = kChannelG; break;
        case 'T': case 'U': channelOf[k] = kChannelT; break;
        default: channelOf[k] = -1; break;
      }
    }
  }
  for (const TAbifEntry& e : *dir) {
    const std::string_view data = AbifData(b, e);
    const auto count = static_cast<std::size_t>(e.NumElements);
    if (e.Name == "SMPL") {
      if (data.empty()) continue;
      // The name is a length byte followed by its characters; the unsigned cast keeps lengths
      // above 127 positive.
      const auto length = static_cast<std::size_t>(static_cast<unsigned char>(data[0]));
      if (length + 1 > data.size()) return false;
      SeqName += std::string(data.substr(1, length));
    } else if (e.Name == "PBAS" && e.Number == 1) {
      // The directory check covers DataSize but not NumElements, so the count is compared with the
      // real data before it is used as an index.
      if (data.size() < count) return false;
      SetNoOfBases(e.NumElements);
      for (std::size_t k = 0; k < count; ++k) Bases[k] = data[k];
    } else if (e.Name == "PLOC" && e.Number == 1) {
      if (data.size() / 2 < count) return false;
      // PBAS and PLOC both set the base count. If they disagree, the later entry in the directory
      // wins, and the other array is cut or padded with zeros.
      SetNoOfBases(e.NumElements);
      for (std::size_t k = 0; k < count; ++k) PeakPos[k] = BigEndian16(data, 2 * k);
    } else if (e.Name == "DATA" && e.Number >= 9 && e.Number <= 12) {
      if (data.size() / 2 < count) return false;
      // This resizes all four channels, even when the entry's own channel is unassigned and its
      // values are skipped below.
      SetNoOfSamples(e.NumElements);
      const int channel = channelOf[static_cast<std::size_t>(e.Number - 9)];
      if (channel < 0) continue;
      auto& s = Samples[static_cast<std::size_t>(channel)];
      for (std::size_t k = 0; k < count; ++k) s[k] = BigEndian16(data, 2 * k);
    }
  }
  LeftMask = 0;
  // Zero makes LoadFromBytes replace the mask with NoOfBases + 1, so an ABI trace starts fully
  // unmasked.
  RightMask = 0;
  return true;
}

void TTraceData::ClampMasks() {
  // LeftMask goes first: once it is at most NoOfBases, the lower bound LeftMask + 1 cannot exceed
  // the upper one, which std::clamp requires. With 10 bases, masks 20 and 5 become 10 and 11, an
  // empty range.
  LeftMask = std::clamp(LeftMask, 0, NoOfBases);
  RightMask = std::clamp(RightMask, LeftMask + 1, NoOfBases + 1);
}

std::string TTraceData::ScfBytes() const {
  const auto ns = static_cast<std::uint32_t>(NoOfSamples);
  const auto nb = static_cast<std::uint32_t>(NoOfBases);
  std::string out;
  // Each sample takes 8 bytes, two for each of four channels; each base takes 12, made of a 4-byte
  // peak, 4 probabilities, the call and 3 spare bytes.
  out.reserve(kScfHeaderSize + 8 * static_cast<std::size_t>(ns) + 12 * static_cast<std::size_t>(nb));
  out += ".scf";
  AppendBigEndian32(out, ns);
  AppendBigEndian32(out, 128);
  AppendBigEndian32(out, nb);
  AppendBigEndian32(out, static_cast<std::uint32_t>(LeftMask));
  AppendBigEndian32(out, static_cast<std::uint32_t>(RightMask));
  // With 1000 samples and 500 bases the base section starts at 128 + 8000 = 8128 and ends at
  // 14128.
  AppendBigEndian32(out, 128 + 8 * ns);
  AppendBigEndian32(out, 0);
  AppendBigEndian32(out, 128 + 8 * ns + 12 * nb);
  out += "3.00";
  AppendBigEndian32(out, 2);
  AppendBigEndian32(out, 4);
  AppendBigEndian32(out, 0);
  AppendBigEndian32(out, 0);
  // The fields so far take 56 bytes; these 72 bring the header to the 128 announced as the sample
  // offset.
  out.append(18 * 4, '\0');
  for (const auto& channel : Samples) {
    std::vector<std::uint16_t> x(channel.begin(), channel.end());
    // Each pass replaces values by their differences from the one before, modulo 65536. Samples 5,
    // 7, 10 become 5, 2, 3 and then 5, -3, 1, which the two running sums in ReadScf turn back into
    // 5, 7, 10.
    for (int pass = 0; pass < 2; ++pass) {
      std::uint16_t previous = 0;
      for (auto& v : x) {
        const std::uint16_t here = v;
        v = static_cast<std::uint16_t>(here - previous);
        previous = here;
      }
    }
    for (std::uint16_t v : x) AppendBigEndian16(out, v);
  }
  for (std::int32_t p : PeakPos) AppendBigEndian32(out, static_cast<std::uint32_t>(p));
  // Probabilities are not kept in memory, so they are written as zeros.
  out.append(4 * static_cast<std::size_t>(nb), '\0');
  out.append(Bases.begin(), Bases.end());
  out.append(3 * static_cast<std::size_t>(nb), '\0');
  return out;
}

void TTraceData::SaveToFile(const std::string& path) {
  WriteFileAtomically(path, ScfBytes());
  FileName = path;
}

std::string TTraceData::GetUnmaskedSequence() const {
  // RightMask - 1 is the index just past the last unmasked base: masks 2 and 8 give bases 2 to 6,
  // five letters.
  if (RightMask - 1 <= LeftMask) return {};
  return std::string(Bases.begin() + LeftMask, Bases.begin() + (RightMask - 1));
}

void TTraceData::ReverseComplement() {
  // A peak of A on one strand is a peak of T on the other, and likewise for C and G, so whole
  // channels change places before time is reversed.
  std::swap(Samples[kChannelA], Samples[kChannelT]);
  std::swap(Samples[kChannelC], Samples[kChannelG]);
  for (auto& channel : Samples) std::reverse(channel.begin(), channel.end());
  std::reverse(Bases.begin(), Bases.end());
  for (char& c : Bases) c = ComplementBase(c);
  std::reverse(PeakPos.begin(), PeakPos.end());
  // A foreign file's peak may lie anywhere in 32 bits: mirrored in 64 bits, held to the 32-bit range.
  for (auto& p : PeakPos)
    p = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{NoOfSamples} - 1 - p, INT32_MIN, INT32_MAX));
  // The old left mask is saved because the next line overwrites it. With 10 bases, masks 2 and 8
  // (bases 2 to 6) become 3 and 9 (bases 3 to 7), the mirror image.
  const std::int32_t left = LeftMask;
  LeftMask = NoOfBases - RightMask + 1;
  RightMask = NoOfBases - left + 1;
}

void TTraceData::FindMaxSample() {
  // Starting from 0 means that a trace with no samples, or with negative ones alone, gets a
  // maximum of 0.
  std::int32_t m = 0;
  for (const auto& channel : Samples)
    for (std::int16_t v : channel) m = std::max<std::int32_t>(m, v);
  MaxSample = m;
}

std::string TTraceData::FastaText(bool forFile) const {
  std::string text = ">" + SeqName + "\r\n" + GetUnmaskedSequence();
  if (forFile) text += "\r\n";
  return text;
}

}  // namespace orva
