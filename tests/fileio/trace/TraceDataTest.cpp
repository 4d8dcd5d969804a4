// Reading ABI and SCF traces, writing SCF 3.00, the masks and the reverse complement.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/EOrvaError.h"
#include "fileio/trace/MTraceData.h"
#include "tests/core/ScratchFolder.h"
#include "tests/fileio/trace/TraceFixtures.h"

namespace orva {
namespace {

using testing::AbifChars;
using testing::AbifFile;
using testing::AbifPString;
using testing::AbifShorts;
using testing::ScfFile;

// Gives the values 0, step, 2*step and so on modulo 700, less 50, so they begin below zero and
// stay within -50 to 649. With 40 samples the curve peaks at 39*step-50, for example 67 for step 3
// and 379 for step 11, so a different step makes a channel recognizable.
std::vector<int> Ramp(int n, int step) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = (i * step) % 700 - 50;
  return v;
}

// Builds an ABIF file with 40 samples and 5 bases. DATA 9 to 12 hold the channels in the sequence
// that FWO_ names. DATA 1 and PBAS 2 are decoys that must not be read. Another test finds the
// directory by counting these ten entries, so adding one means changing that count too.
std::string StandardAbi(const std::string& order = "GATC") {
  return AbifFile({AbifPString("SMPL", 1, "sample"), AbifChars("FWO_", 1, order), AbifShorts("DATA", 9, Ramp(40, 3)),
                   AbifShorts("DATA", 10, Ramp(40, 5)), AbifShorts("DATA", 11, Ramp(40, 7)),
                   AbifShorts("DATA", 12, Ramp(40, 11)), AbifShorts("DATA", 1, Ramp(40, 13)),
                   AbifChars("PBAS", 1, "ACGTN"), AbifShorts("PLOC", 1, {3, 11, 19, 27, 35}),
                   AbifChars("PBAS", 2, "TTTTT")});
}

// Writes the bytes and returns the path, overwriting a file of the same name. The stream is a
// temporary, so it is closed at the end of its statement and the content is complete before a
// caller opens the path. Binary mode keeps line-feed bytes from being changed on Windows.
std::string Temp(const std::string& name, const std::string& bytes) {
  const auto path = testing::ProgramScratchFolder() / ("orva_trace_test_" + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

TEST(TraceData, AbiChannelsFollowTheBaseOrder) {
  struct Case {
    std::string Order;
    std::array<int, 4> DataOfChannel;  // DATA entry for A, C, G, T (0: none)
  };
  // With GATC, DATA 9 belongs to G, 10 to A, 11 to T and 12 to C, which gives 10, 12, 9, 11 in the
  // channel order A, C, G, T. U counts as T. The unknown letter X drops its DATA entry and leaves
  // channel C at zero.
  const Case cases[] = {{"GATC", {10, 12, 9, 11}}, {"ACGT", {9, 10, 11, 12}}, {"TCAG", {11, 10, 12, 9}},
                        {"ACGU", {9, 10, 11, 12}}, {"AXGT", {9, 0, 11, 12}}};
  // Repeats the steps that StandardAbi uses for DATA 9 to 12, so the two must be changed together.
  const std::map<int, int> steps = {{9, 3}, {10, 5}, {11, 7}, {12, 11}};
  for (const Case& c : cases) {
    TTraceData t;
    ASSERT_TRUE(t.LoadFromBytes(StandardAbi(c.Order), "ignored")) << c.Order;
    EXPECT_EQ(t.NoOfSamples, 40);
    // Collects the peak over the four wanted channels. The decoy DATA 1 reaches 457, above the 379
    // of DATA 12, so reading it would show in MaxSample.
    int highest = 0;
    for (int ch = 0; ch < 4; ++ch) {
      const int data = c.DataOfChannel[static_cast<size_t>(ch)];
      const std::vector<int> want = data ? Ramp(40, steps.at(data)) : std::vector<int>(40, 0);
      highest = std::max(highest, *std::max_element(want.begin(), want.end()));
      EXPECT_EQ(std::vector<int>(t.Samples[static_cast<size_t>(ch)].begin(), t.Samples[static_cast<size_t>(ch)].end()), want)
          << c.Order << " channel " << ch;
    }
    EXPECT_EQ(std::string(t.Bases.begin(), t.Bases.end()), "ACGTN") << "PBAS 2 is not read";
    EXPECT_EQ(t.PeakPos, (std::vector<std::int32_t>{3, 11, 19, 27, 35}));
    EXPECT_EQ(t.SeqName, "sample") << "ABI names come from SMPL, not the file";
    EXPECT_EQ(t.LeftMask, 0);
    // The masks are exclusive limits counted from 1, so 0 and number of bases + 1 = 6 leave all
    // five bases unmasked.
    EXPECT_EQ(t.RightMask, 6);
    EXPECT_EQ(t.MaxSample, highest) << "DATA 1 is not read";
  }
}

TEST(TraceData, AbiEntriesOfNamesAndCounts) {
  // Two names run together; the later of PBAS 1 and PLOC 1 sets the count, the other is cut or padded.
  TTraceData t;
  ASSERT_TRUE(t.LoadFromBytes(AbifFile({AbifPString("SMPL", 1, "ab"), AbifShorts("PLOC", 1, {5, 6, 7}),
                                        AbifChars("PBAS", 1, "ACGTA"), AbifPString("SMPL", 2, "cdefg")}),
                              ""));
  EXPECT_EQ(t.SeqName, "abcdefg");
  EXPECT_EQ(t.NoOfBases, 5);
  // PBAS comes after PLOC here, so its 5 bases set the count and the three peaks are filled up
  // with zeros.
  EXPECT_EQ(t.PeakPos, (std::vector<std::int32_t>{5, 6, 7, 0, 0}));
  ASSERT_TRUE(t.LoadFromBytes(AbifFile({AbifChars("PBAS", 1, "ACGTA"), AbifShorts("PLOC", 1, {5, 6, 7})}), ""));
  // The same object is loaded again, and now PLOC comes last with 3 peaks. Nothing of the earlier
  // 5 bases may remain, and the right mask follows the new count.
  EXPECT_EQ(t.NoOfBases, 3);
  EXPECT_EQ(std::string(t.Bases.begin(), t.Bases.end()), "ACG");
  EXPECT_EQ(t.RightMask, 4);
  // Data of at most four bytes lie in the entry for every tag.
  ASSERT_TRUE(t.LoadFromBytes(AbifFile({AbifChars("PBAS", 1, "GT"), AbifShorts("PLOC", 1, {-3, 9})}), ""));
  EXPECT_EQ(std::string(t.Bases.begin(), t.Bases.end()), "GT");
  // Two 16-bit values fill exactly four bytes. The -3 shows that peak positions are read with
  // their sign.
  EXPECT_EQ(t.PeakPos, (std::vector<std::int32_t>{-3, 9}));
}

TEST(TraceData, ScfOfBothSampleSizes) {
  // The first channel holds both ends of the 16-bit range side by side, so restoring it from
  // differences needs arithmetic that wraps.
  const std::vector<std::vector<int>> two = {{0, 5, -7, 32767, -32768, 12}, {1, 2, 3, 4, 5, 6}, {9, 0, 9, 0, 9, 0}, {300, 200, 100, 0, -100, -200}};
  // One-byte samples hold second differences of 0..255 (200 and 255 would be negative as signed bytes).
  const std::vector<std::vector<int>> one = {{0, 0, 1, 3, 6, 10}, {200, 400, 600, 800, 1000, 1200},
                                             {255, 765, 1530, 2550, 3825, 5355}, {7, 14, 21, 28, 35, 42}};
  for (int size : {2, 1}) {
    const auto& ch = size == 2 ? two : one;
    TTraceData t;
    ASSERT_TRUE(t.LoadFromBytes(ScfFile(ch, "AcgT", {0, 2, 3, 5}, 1, 4, size), "name")) << size;
    for (int c = 0; c < 4; ++c)
      for (size_t i = 0; i < 6; ++i) {
        const int want = ch[static_cast<size_t>(c)][i];
        EXPECT_EQ(t.Samples[static_cast<size_t>(c)][i], static_cast<std::int16_t>(want)) << size << " " << c << " " << i;
      }
    // The lower-case letters of the file are kept, not raised to upper case.
    EXPECT_EQ(std::string(t.Bases.begin(), t.Bases.end()), "AcgT");
    EXPECT_EQ(t.PeakPos, (std::vector<std::int32_t>{0, 2, 3, 5}));
    EXPECT_EQ(t.LeftMask, 1);
    EXPECT_EQ(t.RightMask, 4);
    EXPECT_EQ(t.SeqName, "name");
  }
}

TEST(TraceData, RecognitionAndBadInput) {
  const std::vector<std::vector<int>> ch(4, std::vector<int>{1, 2, 3});
  const std::string scf = ScfFile(ch, "ACG", {0, 1, 2}, 0, 0, 2);
  const std::string abi = StandardAbi();
  // A MacBinary header takes 128 bytes, so a signature behind it is looked for at offset 128. Its
  // content plays no part in these cases.
  const std::string mac(128, 'm');
  std::string padded132(132, '\0');
  padded132.replace(128, 4, "ABIF");
  std::string dirPastEnd = abi;
  // Overwrites the directory offset at byte 26 with 0x00100000, far past the end. The length 4 has
  // to be given, because a string made from the literal alone would stop at its first zero byte.
  dirPastEnd.replace(26, 4, std::string("\x00\x10\x00\x00", 4));
  std::string entryPastEnd = abi;
  // The first entry's data offset (SMPL, 7 bytes) moved past the end.
  entryPastEnd.replace(abi.size() - 28 * 10 + 20, 4, std::string("\x00\x0f\x00\x00", 4));
  std::string scfSamplesPastEnd = scf;
  // Bytes 4 to 7 of the SCF header are the number of samples, raised here from 3 to 4096.
  scfSamplesPastEnd.replace(4, 4, std::string("\x00\x00\x10\x00", 4));
  std::string scfBasesPastEnd = scf;
  // Bytes 24 to 27 are the offset of the bases, moved here to 256, behind the end of this short
  // file.
  scfBasesPastEnd.replace(24, 4, std::string("\x00\x00\x01\x00", 4));
  struct Case {
    const char* What;
    std::string Bytes;
    bool Read;
  };
  const Case cases[] = {
      {"SCF 3.00", scf, true},
      {"ABIF", abi, true},
      {"SCF behind a MacBinary header", mac + scf, true},
      {"ABIF behind a MacBinary header", mac + abi, true},
      {"132 bytes: offset 128 is not looked at", padded132, false},
      {"SCF 2.10", ScfFile(ch, "ACG", {0, 1, 2}, 0, 0, 2, "2.10"), false},
      {"empty file", "", false},
      {"no signature", std::string(500, 'x'), false},
      {"truncated ABIF", abi.substr(0, abi.size() - 10), false},
      {"ABIF directory beyond the end", dirPastEnd, false},
      {"ABIF entry data beyond the end", entryPastEnd, false},
      {"SCF samples beyond the end", scfSamplesPastEnd, false},
      {"SCF bases beyond the end", scfBasesPastEnd, false},
      {"SCF header cut", scf.substr(0, 100), false},
  };
  for (const Case& c : cases) {
    TTraceData t;
    // A marker that shows whether a rejected load has touched the object.
    t.SeqName = "before";
    EXPECT_EQ(t.LoadFromBytes(c.Bytes, "n"), c.Read) << c.What;
    if (!c.Read) {
      EXPECT_EQ(t.SeqName, "before") << c.What << ": a rejected file leaves the trace as it was";
    }
    // Also through the file, as the window opens it.
    TTraceData f;
    EXPECT_EQ(f.LoadFromFile(Temp("case.bin", c.Bytes)), c.Read) << c.What;
    EXPECT_EQ(f.FileName.empty(), !c.Read) << c.What;
  }
  // A version that is no number is the conversion error, at either place.
  for (const std::string& bytes : {ScfFile(ch, "ACG", {0, 1, 2}, 0, 0, 2, "x.00"), mac + ScfFile(ch, "A", {0}, 0, 0, 2, "?.00")}) {
    TTraceData t;
    // A version that is a number but not supported, such as 2.10, gives false. Text that cannot be
    // converted throws, also when the header lies behind 128 bytes of MacBinary.
    EXPECT_THROW(t.LoadFromBytes(bytes, "n"), EOrvaError);
  }
  TTraceData t;
  // A file that cannot be opened throws, while one that opens but is not recognized gives false.
  EXPECT_THROW(t.LoadFromFile("/nonexistent/folder/file.ab1"), EOrvaError);
}

TEST(TraceData, SavedScfReadsBackAndHasItsLength) {
  TTraceData t;
  ASSERT_TRUE(t.LoadFromBytes(StandardAbi(), ""));
  // The extreme value sits among small ones, so a second difference leaves the 16-bit range: for
  // the next sample it is -30 + 2*32768 - 40 = 65466. It is stored in two bytes as -70 and gives
  // the right sample back only if reading wraps modulo 65536 as well.
  t.Samples[0][3] = -32768;
  t.Samples[1][4] = 32767;
  t.Bases[2] = 'g';
  t.LeftMask = 1;
  t.RightMask = 4;
  const std::string path = Temp("saved.scf", "");
  t.SaveToFile(path);
  EXPECT_EQ(t.FileName, path);
  // The header has 128 bytes, each sample point takes two bytes in each of four channels, and each
  // base takes 12 bytes: 128 + 320 + 60 = 508.
  EXPECT_EQ(std::filesystem::file_size(path), 128u + 8u * 40u + 12u * 5u);
  TTraceData back;
  ASSERT_TRUE(back.LoadFromFile(path));
  EXPECT_EQ(back.Samples, t.Samples);
  EXPECT_EQ(back.Bases, t.Bases);
  EXPECT_EQ(back.PeakPos, t.PeakPos);
  EXPECT_EQ(back.LeftMask, 1);
  EXPECT_EQ(back.RightMask, 4);
  // An SCF trace takes its name from the file, without folder and extension, so the ABI name
  // sample is not expected here.
  EXPECT_EQ(back.SeqName, "orva_trace_test_saved");
  const std::string bytes = t.ScfBytes();
  EXPECT_EQ(bytes.substr(36, 4), "3.00");
  EXPECT_EQ(BigEndian32(bytes, 32), static_cast<std::int32_t>(bytes.size())) << "comments offset = end of file";
  EXPECT_EQ(BigEndian32(bytes, 44), 4) << "code set";
  // A save that cannot be written raises and leaves the old file.
  EXPECT_THROW(t.SaveToFile("/nonexistent/folder/x.scf"), EOrvaError);
}

TEST(TraceData, ReverseComplementTwiceIsTheStart) {
  TTraceData t;
  ASSERT_TRUE(t.LoadFromBytes(StandardAbi(), ""));
  t.Bases = {'A', 'c', 'R', 'g', 'T'};
  t.LeftMask = 1;
  t.RightMask = 5;
  // A full copy, because ReverseComplement changes the object in place and the end of the test
  // compares with this state.
  const TTraceData start = t;
  t.ReverseComplement();
  EXPECT_EQ(std::string(t.Bases.begin(), t.Bases.end()), "AcYgT") << "the middle base complemented in place";
  // A peak p moves to NoOfSamples - 1 - p and the list is reversed: with 40 samples the last peak,
  // 35, becomes the first, 4.
  EXPECT_EQ(t.PeakPos, (std::vector<std::int32_t>{4, 12, 20, 28, 36}));
  EXPECT_EQ(t.LeftMask, 1);
  EXPECT_EQ(t.RightMask, 5);
  // The curves are reversed and also change places, A with T and C with G.
  EXPECT_EQ(t.Samples[TTraceData::kChannelA].front(), start.Samples[TTraceData::kChannelT].back());
  EXPECT_EQ(t.Samples[TTraceData::kChannelG].front(), start.Samples[TTraceData::kChannelC].back());
  t.LeftMask = 0;
  t.RightMask = 4;
  t.ReverseComplement();
  // The masks trade sides: the new left is 6 - 4 = 2 and the new right is 6 - 0 = 6, where 6 is
  // the number of bases + 1. The first masks, 1 and 5, are symmetric and would not show a missing
  // swap.
  EXPECT_EQ(t.LeftMask, 2);
  EXPECT_EQ(t.RightMask, 6);
  t.ReverseComplement();
  EXPECT_EQ(t.LeftMask, 0);
  EXPECT_EQ(t.RightMask, 4);
  t.LeftMask = 1;
  t.RightMask = 5;
  t.ReverseComplement();
  // This follows the fourth call, so the even number of reversals must have restored samples,
  // bases and peaks exactly.
  EXPECT_EQ(t.Samples, start.Samples);
  EXPECT_EQ(t.Bases, start.Bases);
  EXPECT_EQ(t.PeakPos, start.PeakPos);
}

// A peak a foreign file places anywhere in 32 bits mirrors without overflow (the fuzz test's find).
TEST(TraceData, ReverseComplementOfPeaksFarOutside) {
  TTraceData t;
  ASSERT_TRUE(t.LoadFromBytes(StandardAbi(), ""));
  t.PeakPos.front() = INT32_MIN;
  t.PeakPos.back() = INT32_MAX;
  t.ReverseComplement();
  // The old last peak gives 39 - 2147483647 = -2147483608, which still fits in 32 bits.
  EXPECT_EQ(t.PeakPos.front(), std::int64_t{t.NoOfSamples} - 1 - INT32_MAX);
  // The old first peak would give 39 + 2147483648, which is too large for 32 bits, so the result
  // is held at the maximum.
  EXPECT_EQ(t.PeakPos.back(), INT32_MAX);
}

TEST(TraceData, ComplementUnmaskedSequenceAndFasta) {
  const std::pair<char, char> pairs[] = {{'A', 'T'}, {'u', 'a'}, {'U', 'A'}, {'n', 'n'}, {'S', 'S'}, {'w', 'w'},
                                         {'k', 'm'}, {'M', 'K'}, {'b', 'v'}, {'D', 'H'}, {'-', '?'}, {'X', '?'},
                                         {'1', '?'}, {'*', '?'}};
  // The case of the letter is kept, U pairs like T, and a character that is no base code, the gap
  // sign and X included, gives a question mark.
  for (auto [in, out] : pairs) EXPECT_EQ(TTraceData::ComplementBase(in), out) << in;
  TTraceData t;
  // Sets the count first, since the masks are limits relative to it and filling Bases directly
  // does not change it.
  t.SetNoOfBases(6);
  t.Bases = {'A', 'C', 'G', 'T', 'N', 'a'};
  t.SeqName = "s1";
  struct Case {
    int Left, Right;
    std::string Seq;
  };
  for (const Case& c : {Case{0, 7, "ACGTNa"}, Case{2, 5, "GT"}, Case{3, 4, ""}, Case{6, 7, ""}}) {
    t.LeftMask = c.Left;
    t.RightMask = c.Right;
    // Bases strictly between the masks count, numbered from 1: masks 2 and 5 leave bases 3 and 4,
    // which are GT. Neighbouring masks such as 3 and 4 leave nothing.
    EXPECT_EQ(t.GetUnmaskedSequence(), c.Seq);
    // The flag decides only about the line end after the sequence. The header line is written even
    // when no base is unmasked.
    EXPECT_EQ(t.FastaText(false), ">s1\r\n" + c.Seq);
    EXPECT_EQ(t.FastaText(true), ">s1\r\n" + c.Seq + "\r\n");
  }
  // Masks read from a foreign file are brought inside the invariant.
  for (auto [l, r, wl, wr] : {std::array<int, 4>{9, 3, 6, 7}, {-2, 40, 0, 7}, {2, 2, 2, 3}}) {
    t.LeftMask = l;
    t.RightMask = r;
    // Holds the masks to 0 <= left < right <= number of bases + 1. For 9 and 3 the left is cut to
    // 6 and the right is then raised to 7; equal masks 2 and 2 become 2 and 3.
    t.ClampMasks();
    EXPECT_EQ(t.LeftMask, wl);
    EXPECT_EQ(t.RightMask, wr);
  }
}

}  // namespace
}  // namespace orva
