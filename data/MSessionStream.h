#pragma once
// Field-by-field primitives of the data session files: little-endian, no padding. Readers check
// every field against the bytes present and raise a clear error for a truncated file.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace orva {

void WriteInt32(std::ostream& out, std::int32_t v);
void WriteBool(std::ostream& out, bool v);
// 32-bit length followed by the bytes.
void WriteString(std::ostream& out, const std::string& s);
void WriteDouble(std::ostream& out, double v);

std::int32_t ReadInt32(std::istream& in);
bool ReadBool(std::istream& in);
std::string ReadString(std::istream& in);
double ReadDouble(std::istream& in);

}  // namespace orva
