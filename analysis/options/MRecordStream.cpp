/*
 * Packs numbers into a growing byte vector, lowest byte first, and unpacks them from a span in
 * memory. The bytes carry no field tags, so a reader must ask for the same types in the same order
 * as the writer put them. Reads go through Need, which throws ERecordError before the position
 * moves, and then advance FPos by the size taken.
 */
#include "analysis/options/MRecordStream.h"

#include <bit>
#include <cstring>

namespace orva {

namespace {
// Emits the low byte first: 300 with a Size of 4 becomes 44, 1, 0, 0.
void PutLE(std::vector<std::uint8_t>& Out, std::uint64_t Value, int Size) {
  for (int i = 0; i < Size; ++i) Out.push_back(static_cast<std::uint8_t>(Value >> (8 * i)));
}
}  // namespace

void TRecordWriter::WriteInt16(std::int16_t Value) { PutLE(FBytes, static_cast<std::uint16_t>(Value), 2); }
void TRecordWriter::WriteInt32(std::int32_t Value) { PutLE(FBytes, static_cast<std::uint32_t>(Value), 4); }
void TRecordWriter::WriteDouble(double Value) { PutLE(FBytes, std::bit_cast<std::uint64_t>(Value), 8); }
void TRecordWriter::WriteBytes(std::span<const std::uint8_t> Bytes) { FBytes.insert(FBytes.end(), Bytes.begin(), Bytes.end()); }

void TRecordReader::Need(std::size_t N) {
  // Comparing N with what is left, rather than adding it to FPos, cannot wrap round for a huge N.
  if (N > Remaining())
    throw ERecordError("record ends early: " + std::to_string(N) + " bytes needed at offset " +
                       std::to_string(FPos) + ", " + std::to_string(Remaining()) + " left");
}

std::uint8_t TRecordReader::ReadByte() {
  Need(1);
  return FBytes[FPos++];
}

bool TRecordReader::ReadBool() {
  const std::uint8_t b = ReadByte();
  if (b > 1) throw ERecordError("invalid flag byte " + std::to_string(b) + " at offset " + std::to_string(FPos - 1));
  return b == 1;
}

std::int16_t TRecordReader::ReadInt16() {
  Need(2);
  const std::uint16_t v = static_cast<std::uint16_t>(FBytes[FPos] | (FBytes[FPos + 1] << 8));
  FPos += 2;
  return static_cast<std::int16_t>(v);
}

std::int32_t TRecordReader::ReadInt32() {
  Need(4);
  std::uint32_t v = 0;
  // Starts at the highest byte and shifts it up, so the bytes 44, 1, 0, 0 give 1 * 256 + 44 = 300.
  for (int i = 3; i >= 0; --i) v = (v << 8) | FBytes[FPos + i];
  FPos += 4;
  return static_cast<std::int32_t>(v);
}

double TRecordReader::ReadDouble() {
  Need(8);
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | FBytes[FPos + i];
  FPos += 8;
  return std::bit_cast<double>(v);
}

std::uint8_t TRecordReader::ReadOrdinal(int Count, const char* What) {
  const std::uint8_t b = ReadByte();
  if (b >= Count)
    throw ERecordError(std::string("invalid ") + What + " value " + std::to_string(b) + " at offset " +
                       std::to_string(FPos - 1));
  return b;
}

void TRecordReader::ReadBytes(std::span<std::uint8_t> Target) {
  Need(Target.size());
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!Target.empty()) std::memcpy(Target.data(), FBytes.data() + FPos, Target.size());
  FPos += Target.size();
}

}  // namespace orva
