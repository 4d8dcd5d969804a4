#pragma once
// One sequencer trace (chromatogram) in memory: four intensity channels sampled at regular points
// and the base calls, each placed on the sample of its peak, with masked ends. Reads ABI ("ABIF")
// and SCF files (also behind a 128-byte MacBinary header) and writes SCF 3.00.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

class TTraceData {
 public:
  static constexpr int kChannelA = 0, kChannelC = 1, kChannelG = 2, kChannelT = 3;

  std::int32_t NoOfBases = 0;
  std::int32_t NoOfSamples = 0;
  std::string FileName;
  std::string SeqName;
  std::array<std::vector<std::int16_t>, 4> Samples;  // A, C, G, T
  std::vector<char> Bases;
  std::vector<std::int32_t> PeakPos;
  std::int32_t MaxSample = 0;
  // Bases LeftMask .. RightMask - 2 are unmasked; 0 <= LeftMask <= RightMask - 1 <= NoOfBases.
  std::int32_t LeftMask = 0;
  std::int32_t RightMask = 1;

  // Resize the arrays that depend on the count, keeping values; new elements are zero.
  void SetNoOfBases(std::int32_t count);
  void SetNoOfSamples(std::int32_t count);

  // The IUPAC complement, case kept; '?' for anything that has none.
  static char ComplementBase(char c);

  // Recognises and reads Path; false (and the trace unchanged) when it is no trace this reader
  // knows or its sections reach past its end. Raises EOrvaError when the file cannot be read, and
  // on an SCF version that is not a number.
  bool LoadFromFile(const std::string& path);
  // The same on bytes already read; Name gives SeqName for SCF files.
  bool LoadFromBytes(std::string_view bytes, const std::string& name);
  // Writes an SCF 3.00 file (replacing Path only once it is whole) and sets FileName.
  void SaveToFile(const std::string& path);
  // The SCF 3.00 bytes SaveToFile writes.
  std::string ScfBytes() const;

  std::string GetUnmaskedSequence() const;
  // The trace of the opposite strand, masks included.
  void ReverseComplement();
  void FindMaxSample();
  // ">" SeqName, CR LF, the unmasked sequence; a final CR LF when ForFile.
  std::string FastaText(bool forFile) const;

  // Brings masks read from a foreign file inside the invariant above.
  void ClampMasks();

 private:
  bool ReadScf(std::string_view bytes);
  bool ReadAbi(std::string_view bytes);
};

// The file name without folder and extension (the part from the last '.').
std::string TraceNameOf(const std::string& path);

}  // namespace orva
