/*
 * Turns tag lists or sample values into complete trace files held in strings. The tag helpers
 * encode their values into `TAbifTag` records, big-endian for shorts, and `AbifFile` then places
 * each record's data and its directory entry. `ScfFile` stands apart and writes its sections in
 * one pass, so the offsets in its header are computed before the data exist.
 */
#pragma once
// Small ABIF and SCF files built byte by byte for the trace tests (the peers use real files and an
// independent writer).

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/trace/MAbifDirectory.h"

namespace orva::testing {

struct TAbifTag {
  std::string Name;
  std::int32_t Number;
  std::int16_t Type;  // 2 char, 4 short, 18 pString
  std::int16_t ElementSize;
  std::int32_t Count;
  std::string Data;
};

inline TAbifTag AbifChars(const std::string& name, int number, const std::string& text) {
  return {name, number, 2, 1, static_cast<std::int32_t>(text.size()), text};
}

inline TAbifTag AbifShorts(const std::string& name, int number, const std::vector<int>& values) {
  std::string d;
  for (int v : values) AppendBigEndian16(d, static_cast<std::uint16_t>(v));
  return {name, number, 4, 2, static_cast<std::int32_t>(values.size()), d};
}

inline TAbifTag AbifPString(const std::string& name, int number, const std::string& text) {
  // The length byte counts towards `Count`, so "ABC" is stored as 3, 'A', 'B', 'C' with a count of
  // 4. One byte holds the length, so the text may have at most 255 characters.
  return {name, number, 18, 1, static_cast<std::int32_t>(text.size() + 1), std::string(1, static_cast<char>(text.size())) + text};
}

// Header (128 bytes), data blocks, directory at the end.
inline std::string AbifFile(const std::vector<TAbifTag>& tags) {
  std::string body, dir;
  for (const TAbifTag& t : tags) {
    // Nothing pads a short name, so it needs four characters or the rest of the 28-byte entry
    // shifts.
    dir += t.Name.substr(0, 4);
    AppendBigEndian32(dir, static_cast<std::uint32_t>(t.Number));
    AppendBigEndian16(dir, static_cast<std::uint16_t>(t.Type));
    AppendBigEndian16(dir, static_cast<std::uint16_t>(t.ElementSize));
    AppendBigEndian32(dir, static_cast<std::uint32_t>(t.Count));
    AppendBigEndian32(dir, static_cast<std::uint32_t>(t.Data.size()));
    // Data of up to 4 bytes sit in the offset field itself, padded with zeros: two shorts go
    // inline, while three (6 bytes) go to the body and the field holds their position from the
    // start of the file.
    if (t.Data.size() <= 4) {
      dir += t.Data + std::string(4 - t.Data.size(), '\0');
    } else {
      AppendBigEndian32(dir, static_cast<std::uint32_t>(128 + body.size()));
      body += t.Data;
    }
    AppendBigEndian32(dir, 0);
  }
  std::string h = "ABIF";
  AppendBigEndian16(h, 101);
  h += "tdir";
  AppendBigEndian32(h, 1);
  AppendBigEndian16(h, 1023);
  AppendBigEndian16(h, 28);
  AppendBigEndian32(h, static_cast<std::uint32_t>(tags.size()));
  AppendBigEndian32(h, static_cast<std::uint32_t>(28 * tags.size()));
  AppendBigEndian32(h, static_cast<std::uint32_t>(128 + body.size()));
  h.resize(128, '\0');
  return h + body + dir;
}

// An SCF file with the given channels stored as second differences (sample size 1 or 2).
inline std::string ScfFile(const std::vector<std::vector<int>>& channels, const std::string& bases,
                           const std::vector<int>& peaks, int left, int right, int sampleSize,
                           const std::string& version = "3.00") {
  const auto ns = static_cast<std::uint32_t>(channels[0].size());
  const auto nb = static_cast<std::uint32_t>(bases.size());
  std::string f = ".scf";
  AppendBigEndian32(f, ns);
  AppendBigEndian32(f, 128);
  AppendBigEndian32(f, nb);
  AppendBigEndian32(f, static_cast<std::uint32_t>(left));
  AppendBigEndian32(f, static_cast<std::uint32_t>(right));
  // The bases start after four channels of `ns` samples: 10 samples of 2 bytes give 128 + 80 =
  // 208. Hence `channels` must hold four vectors of equal length.
  AppendBigEndian32(f, 128 + 4 * ns * static_cast<std::uint32_t>(sampleSize));
  AppendBigEndian32(f, 0);
  AppendBigEndian32(f, 0);
  f += version;
  AppendBigEndian32(f, static_cast<std::uint32_t>(sampleSize));
  f.resize(128, '\0');
  for (const auto& c : channels) {
    // Second differences of the values, in the sample size's wrap-around.
    std::vector<int> d(c.begin(), c.end());
    // Running backwards leaves `d[i - 1]` at its value from before the pass: 1, 4, 9 becomes 1, 3,
    // 5 and then 1, 2, 2.
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = d.size(); i-- > 1;) d[i] = d[i] - d[i - 1];
    for (int v : d) {
      if (sampleSize == 2)
        AppendBigEndian16(f, static_cast<std::uint16_t>(v));
      else
        f.push_back(static_cast<char>(static_cast<std::uint8_t>(v)));
    }
  }
  for (int p : peaks) AppendBigEndian32(f, static_cast<std::uint32_t>(p));
  f.append(4 * nb, '\0');
  f += bases;
  f.append(3 * nb, '\0');
  return f;
}

}  // namespace orva::testing
