/*
 * Turns a TSessionSpec into the bytes of a session file held in memory, so that a test sets only
 * the fields it cares about. SessionBytes writes the header, the sequences and the settings in a
 * fixed order, then a checksum over all of them. Version decides on the platform field and the
 * checksum, while DataVersion decides how long the settings are.
 */
#pragma once
// Writes alignment session files field by field as the alignment editor lays them out, for the
// tests of the readers that take their sequences.

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/MBinaryStream.h"
#include "core/MCodeTables.h"
#include "core/MSessionPlatform.h"

namespace orva::testing {

struct TSessionSpec {
  std::int32_t Version = 112;
  std::int32_t Platform = 1;  // written from version 1001 on
  std::int32_t DataVersion = 113;
  std::string Title = "session title";
  bool Nucleotide = true;
  bool ProteinCoding = false;
  std::string CodeName = "Standard";
  std::string Code = GetStandardCodeTable();
  std::vector<std::pair<std::string, std::string>> Sequences;
  bool AppendCrc = true;  // from version 111 on
  // The length 9 takes in the eight letters and the zero byte that ends the literal; a new name
  // needs its length adjusted.
  std::string DNAMatrix{"clustalw", 9};  // with the zero byte
  std::string ProteinMatrix{"gonnet", 7};
};

inline std::string SessionBytes(const TSessionSpec& spec) {
  std::ostringstream out;
  TBinaryWriter w(out);
  w.WriteBytes("#QAS", 4);
  w.WriteInt32(spec.Version);
  if (spec.Version >= 1001) w.WriteInt32(spec.Platform);
  w.WriteInt32(spec.DataVersion);
  w.WriteString(spec.Title);
  w.WriteBool(spec.Nucleotide);
  w.WriteBool(spec.ProteinCoding);
  w.WriteString(spec.CodeName);
  w.WriteString(spec.Code);
  w.WriteInt32(7);
  w.WriteInt32(8);
  w.WriteInt32(static_cast<std::int32_t>(spec.Sequences.size()));
  for (const auto& [name, seq] : spec.Sequences) {
    w.WriteString(name);
    w.WriteString("info");
    w.WriteString("");
    w.WriteString(seq);
    w.WriteInt32(3);
    w.WriteString("notes");
    w.WriteInt32(0);
  }
  // Without sequences the settings are left out, and the checksum follows the zero count directly.
  if (!spec.Sequences.empty()) {
    // The editor's settings.
    for (int i = 0; i < 4; ++i) w.WriteInt32(10 + i);
    w.WriteString("Courier New");
    for (int i = 0; i < 6; ++i) w.WriteByte(1);
    w.WriteString("xy");
    for (int i = 0; i < 4; ++i) w.WriteByte(0);
    w.WriteInt32(5);
    // One byte for a DataVersion below 113, otherwise four.
    for (int i = 0; i < (spec.DataVersion < 113 ? 1 : 4); ++i) w.WriteByte(2);
    for (int i = 0; i < 6; ++i) w.WriteInt32(20 + i);
    if (spec.DataVersion >= 110) {
      w.WriteByte(1);
      w.WriteInt32(30);
    }
    // The aligner's settings: the weight matrices' names with their zero byte.
    for (const std::string& matrix : {spec.DNAMatrix, spec.ProteinMatrix}) {
      w.WriteInt32(static_cast<std::int32_t>(matrix.size()));
      w.WriteBytes(matrix.data(), matrix.size());
    }
    for (int i = 0; i < 8; ++i) w.WriteDouble(0.5 * i);
    w.WriteInt32(4);
    w.WriteDouble(1.5);
    for (int i = 0; i < 4; ++i) w.WriteByte(1);
    w.WriteInt32(6);
    w.WriteByte(0);
  }
  std::string bytes = out.str();
  // Must come after the last field, as the checksum covers every byte before it. It starts from
  // all ones and is inverted at the end.
  if (spec.Version >= 111 && spec.AppendCrc) {
    std::uint32_t crc = 0xFFFFFFFFu;
    UpdateCrc32(bytes.data(), bytes.size(), crc);
    crc = ~crc;
    // Low byte first: 0x12345678 is appended as 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((crc >> (8 * i)) & 0xFF);
  }
  return bytes;
}

}  // namespace orva::testing
