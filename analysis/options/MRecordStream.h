#pragma once
// Little-endian field-by-field writer and reader of the binary records that tree sessions hold.
// The reader works on the bytes in memory and checks every read against what remains, so a
// short or damaged record ends as a clean failure (ERecordError) rather than a wild read.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace orva {

class ERecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRecordWriter {
 public:
  void WriteByte(std::uint8_t Value) { FBytes.push_back(Value); }
  void WriteBool(bool Value) { WriteByte(Value ? 1 : 0); }
  void WriteInt16(std::int16_t Value);
  void WriteInt32(std::int32_t Value);
  void WriteDouble(double Value);
  void WriteBytes(std::span<const std::uint8_t> Bytes);
  const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

 private:
  std::vector<std::uint8_t> FBytes;
};

class TRecordReader {
 public:
  explicit TRecordReader(std::span<const std::uint8_t> Bytes) : FBytes(Bytes) {}
  std::uint8_t ReadByte();
  // A byte that must be 0 or 1.
  bool ReadBool();
  std::int16_t ReadInt16();
  std::int32_t ReadInt32();
  double ReadDouble();
  // An ordinal byte that must lie below Count (the size of its enumeration).
  std::uint8_t ReadOrdinal(int Count, const char* What);
  void ReadBytes(std::span<std::uint8_t> Target);
  std::size_t Remaining() const { return FBytes.size() - FPos; }
  std::size_t Position() const { return FPos; }

 private:
  void Need(std::size_t N);
  std::span<const std::uint8_t> FBytes;
  std::size_t FPos = 0;
};

}  // namespace orva
