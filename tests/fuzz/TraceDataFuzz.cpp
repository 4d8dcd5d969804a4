// Feeds arbitrary bytes to the sequencer-trace reader. Whatever the bytes, the reader must refuse
// them or give a trace whose masks keep their invariant and that writes an SCF file it reads back
// unchanged; it must never crash or read outside what it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/EOrvaError.h"
#include "fileio/trace/MTraceData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orva;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TTraceData t;
  try {
    if (!t.LoadFromBytes(bytes, "fuzz")) return 0;
  } catch (const EOrvaError&) {
    return 0;
  }
  if (t.LeftMask < 0 || t.LeftMask > t.RightMask - 1 || t.RightMask - 1 > t.NoOfBases) std::abort();
  (void)t.GetUnmaskedSequence();
  t.ReverseComplement();
  TTraceData back;
  if (!back.LoadFromBytes(t.ScfBytes(), "back")) std::abort();
  if (back.Samples != t.Samples || back.Bases != t.Bases || back.PeakPos != t.PeakPos) std::abort();
  return 0;
}
