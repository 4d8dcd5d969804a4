/*
 * Writes and reads binary values in a fixed little-endian layout, whatever the byte order of the
 * machine. Writers send their bytes to the stream and then check its state, raising on failure.
 * Readers pass through ReadBytes, which checks each request against the count of bytes left and
 * lowers that count after a successful read. Strings are a 32-bit length followed by their bytes,
 * and extended values take ten bytes.
 */
#include "core/MBinaryStream.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/EOrvaError.h"

namespace orva {

namespace {

// Emits the lowest byte first: 258 in four bytes becomes 2, 1, 0, 0. The buffer limits a call to
// eight bytes.
void PutLE(std::ostream& out, std::uint64_t bits, int bytes) {
  char buf[8];
  for (int i = 0; i < bytes; ++i) buf[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  out.write(buf, bytes);
}

std::uint64_t GetLE(const unsigned char* buf, int bytes) {
  std::uint64_t bits = 0;
  for (int i = 0; i < bytes; ++i) bits |= static_cast<std::uint64_t>(buf[i]) << (8 * i);
  return bits;
}

// A stream's failure state persists, so one check after several writes covers them all.
void CheckWritten(const std::ostream& out) {
  if (!out) throw EOrvaError("Could not write to the file (the disk may be full).");
}

}  // namespace

void TBinaryWriter::WriteByte(std::uint8_t value) {
  PutLE(FOut, value, 1);
  CheckWritten(FOut);
}

void TBinaryWriter::WriteInt32(std::int32_t value) {
  PutLE(FOut, static_cast<std::uint32_t>(value), 4);
  CheckWritten(FOut);
}

void TBinaryWriter::WriteDouble(double value) {
  PutLE(FOut, std::bit_cast<std::uint64_t>(value), 8);
  CheckWritten(FOut);
}

// Widens a double to the 80-bit format without loss: 64 mantissa bits with an explicit leading
// one, then 15 exponent bits and the sign. For 1.0 the mantissa is 2^63 and the biased exponent
// 16383.
void TBinaryWriter::WriteExtended(double value) {
  if (!std::isfinite(value)) throw EOrvaError("A value that is not a finite number cannot be written to the file.");
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t sign = bits >> 63;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  std::uint64_t mantissa = 0;
  int biased = 0;
  if (exponent == 0 && fraction == 0) {
    // signed zero: exponent and mantissa stay 0
  } else if (exponent == 0) {
    // subnormal double: normalise, the extended format has room for its exponent
    const int shift = std::countl_zero(fraction) - 11;  // bring the leading bit to bit 52
    // For the smallest subnormal, fraction 1, the shift is 52 and the exponent -51, which gives a
    // biased exponent of 15309, that is 2^-1074.
    fraction <<= shift;
    exponent = 1 - shift;
    mantissa = fraction << 11;
    biased = exponent - 1023 + 16383;
  } else {
    // A normal double leaves its leading one implicit, so it is added here as bit 63.
    mantissa = (std::uint64_t{1} << 63) | (fraction << 11);
    biased = exponent - 1023 + 16383;
  }
  PutLE(FOut, mantissa, 8);
  PutLE(FOut, (sign << 15) | static_cast<std::uint64_t>(biased), 2);
  CheckWritten(FOut);
}

void TBinaryWriter::WriteBytes(const void* data, std::size_t count) {
  if (count == 0) return;
  FOut.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
  CheckWritten(FOut);
}

void TBinaryWriter::WriteString(const std::string& text) {
  WriteInt32(static_cast<std::int32_t>(text.size()));
  WriteBytes(text.data(), text.size());
}

// Measures what is left by seeking to the end and back, so the stream must be seekable. Reading
// from the stream directly afterwards would leave FRemaining wrong.
TBinaryReader::TBinaryReader(std::istream& in) : FIn(in) {
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) throw EOrvaError("The session file cannot be read.");
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.seekg(here);
  if (!in || end < here) throw EOrvaError("The session file cannot be read.");
  FRemaining = static_cast<std::uint64_t>(end - here);
}

// Raises before the stream is touched, so a refused request consumes nothing.
void TBinaryReader::Need(std::uint64_t count, const char* what) const {
  if (count > FRemaining)
    throw EOrvaError("The record is damaged or incomplete: " + std::to_string(count) +
                     " bytes are needed for " + what + " but only " +
                     std::to_string(FRemaining) + " remain.");
}

void TBinaryReader::RequireItems(std::int64_t count, std::uint64_t itemSize,
                                 const char* what) const {
  if (count < 0)
    throw EOrvaError(std::string("The record is damaged: the count of ") + what +
                     " is negative (" + std::to_string(count) + ").");
  // Dividing avoids the overflow that count * itemSize could have. With 100 bytes left and items
  // of 8, 12 pass and 13 are refused. An item size of 0 skips the test.
  if (itemSize != 0 && static_cast<std::uint64_t>(count) > FRemaining / itemSize)
    throw EOrvaError(std::string("The record is damaged: ") + std::to_string(count) + " " +
                     what + " cannot fit in the " + std::to_string(FRemaining) +
                     " bytes that remain.");
}

void TBinaryReader::ReadBytes(void* data, std::size_t count, const char* what) {
  Need(count, what);
  if (count == 0) return;
  FIn.read(static_cast<char*>(data), static_cast<std::streamsize>(count));
  if (static_cast<std::size_t>(FIn.gcount()) != count)
    throw EOrvaError(std::string("Could not read ") + what + " from the file.");
  FRemaining -= count;
}

std::uint8_t TBinaryReader::ReadByte(const char* what) {
  unsigned char b = 0;
  ReadBytes(&b, 1, what);
  return b;
}

std::int32_t TBinaryReader::ReadInt32(const char* what) {
  unsigned char buf[4];
  ReadBytes(buf, 4, what);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLE(buf, 4)));
}

double TBinaryReader::ReadDouble(const char* what) {
  unsigned char buf[8];
  ReadBytes(buf, 8, what);
  return std::bit_cast<double>(GetLE(buf, 8));
}

// Reverses WriteExtended: the mantissa is taken as a 64-bit integer, so the exponent drops by 63
// as well as by the bias. For 1.0 that is 2^63 scaled by 2^-63.
double TBinaryReader::ReadExtended(const char* what) {
  unsigned char buf[10];
  ReadBytes(buf, 10, what);
  const std::uint64_t mantissa = GetLE(buf, 8);
  const auto top = static_cast<unsigned>(GetLE(buf + 8, 2));
  const bool negative = (top & 0x8000U) != 0;
  const int biased = static_cast<int>(top & 0x7FFFU);
  if (biased == 0x7FFF)
    throw EOrvaError(std::string("The record is damaged: ") + what + " is not a finite number.");
  // Denormal extended values have the exponent of 1 and no integer bit.
  const int exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
  // long double is the x87 format on x86-64, so the value is exact until the one rounding to
  // double at the end.
  double value = 0;
  if (mantissa != 0) {
    const long double exact = std::ldexp(static_cast<long double>(mantissa), exponent);
    value = static_cast<double>(exact);
  }
  // Converting a finite extended value too large for a double gives infinity, which is caught
  // here.
  if (!std::isfinite(value))
    throw EOrvaError(std::string("The record is damaged: ") + what + " is beyond the range of a double.");
  // The sign is applied last, so a negative zero keeps its sign.
  return negative ? -value : value;
}

// A zero or negative length yields an empty string, with only the four length bytes consumed.
std::string TBinaryReader::ReadString(std::int32_t maxLength, const char* what) {
  const std::int32_t length = ReadInt32(what);
  if (length <= 0) return {};
  if (length > maxLength)
    throw EOrvaError(std::string("The record is damaged: ") + what + " is " +
                     std::to_string(length) + " bytes long, more than the " +
                     std::to_string(maxLength) + " allowed.");
  std::string text(static_cast<std::size_t>(0), '\0');
  // Checked before the resize, so a damaged length cannot cause a large allocation for bytes the
  // file does not hold.
  Need(static_cast<std::uint64_t>(length), what);
  text.resize(static_cast<std::size_t>(length));
  ReadBytes(text.data(), text.size(), what);
  return text;
}

}  // namespace orva
