#pragma once
// Little-endian field-by-field reading and writing of binary session records. The reader knows
// how many bytes remain, so a record can check every count it reads against them before it
// allocates anything; running past the end raises a clear error instead of reading garbage.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace orva {

class TBinaryWriter {
 public:
  explicit TBinaryWriter(std::ostream& out) : FOut(out) {}

  void WriteByte(std::uint8_t value);
  void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
  void WriteInt32(std::int32_t value);
  void WriteDouble(double value);
  // A 10-byte x87 extended real holding Value exactly; NaN and infinities are refused.
  void WriteExtended(double value);
  void WriteBytes(const void* data, std::size_t count);
  // A 32-bit length followed by the bytes, without terminator.
  void WriteString(const std::string& text);

 private:
  std::ostream& FOut;
};

class TBinaryReader {
 public:
  // The stream must be seekable: the bytes that remain are measured once here.
  explicit TBinaryReader(std::istream& in);

  std::uint8_t ReadByte(const char* what);
  bool ReadBool(const char* what) { return ReadByte(what) != 0; }
  std::int32_t ReadInt32(const char* what);
  double ReadDouble(const char* what);
  // A 10-byte x87 extended real rounded to the nearest double; a NaN, an infinity or a value
  // beyond the range of a double refuses the record.
  double ReadExtended(const char* what);
  void ReadBytes(void* data, std::size_t count, const char* what);
  // A 32-bit length L followed by L bytes; a length of 0 or less gives an empty text. Lengths
  // above MaxLength, or beyond the bytes that remain, raise an error naming What.
  std::string ReadString(std::int32_t maxLength, const char* what);

  std::uint64_t Remaining() const { return FRemaining; }
  // Raises the damaged-record error unless Count items of ItemSize bytes can still follow.
  void RequireItems(std::int64_t count, std::uint64_t itemSize, const char* what) const;

 private:
  void Need(std::uint64_t count, const char* what) const;

  std::istream& FIn;
  std::uint64_t FRemaining = 0;
};

}  // namespace orva
