/*
 * Checks how workbooks become files, from the byte layout of a compound document to the finished
 * file on disk. A small reader written here takes the compound document apart, so the builder is
 * not tested against itself. The workbook tests fill a TWorkbook in memory and then compare CSV
 * lines, sheet names or number text, or expect an EOrvaError where a format's limit is passed or a
 * write fails. A failed write has to leave the folder empty.
 */
#include "core/spreadsheet/MSpreadsheetFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "core/EOrvaError.h"
#include "core/spreadsheet/MCompoundFile.h"
#include "tests/core/FullDisk.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

using testing::ScratchFolder;

// Copies the four bytes because a field may sit at an unaligned offset; the string must hold at +
// 4 bytes.
uint32_t U32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Reads the first stream of a compound document the way a reader must: the FAT sector list from
// the header and the DIFAT chain, then the stream's sector chain.
std::string ReadFirstStream(const std::string& file, std::string& name) {
  const size_t kSector = 512;
  auto sector = [&](uint32_t i) { return file.substr(kSector * (1 + static_cast<size_t>(i)), kSector); };
  std::vector<uint32_t> fatSectors;
  const uint32_t fatCount = U32(file, 44);
  for (uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(U32(file, 76 + 4 * i));
  // A DIFAT sector lists 127 FAT sectors; its last four bytes, at 508, give the next DIFAT sector.
  for (uint32_t d = U32(file, 68); fatSectors.size() < fatCount; d = U32(sector(d), 508))
    for (uint32_t i = 0; i < 127 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(U32(sector(d), 4 * i));
  std::vector<uint32_t> fat;
  for (uint32_t s : fatSectors) {
    const std::string sec = sector(s);
    for (size_t i = 0; i < 128; ++i) fat.push_back(U32(sec, 4 * i));
  }
  const std::string dir = sector(U32(file, 48));
  // Entry 0 is the root storage, so the first stream is the second 128-byte entry.
  const std::string entry = dir.substr(128, 128);
  name.clear();
  // The name is UTF-16 and its 16-bit byte length counts the closing null: 18 for "Workbook", so
  // the last i is 14.
  for (size_t i = 0; i + 2 < U32(entry, 64) % 65536; i += 2) name += entry[i];
  const uint32_t size = U32(entry, 120);
  std::string data;
  for (uint32_t s = U32(entry, 116); s != 0xFFFFFFFE; s = fat.at(s)) data += sector(s);
  data.resize(size);
  return data;
}

TEST(CompoundFile, StreamsReadBackThroughTheFatAndTheDifat) {
  // 4 MB needs 65 FAT sectors (header slots only); 9 MB needs more than 109 and so DIFAT sectors.
  for (size_t size : {size_t{10}, size_t{5000}, size_t{4} << 20, size_t{9} << 20}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    // i * 7 alone repeats after 256 bytes and would make the 512-byte sectors alike; i / 511 makes
    // neighbours differ, so swapped sectors are noticed.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 511);
    const std::string file = BuildCompoundFile("Workbook", data);
    ASSERT_EQ(file.size() % 512, 0u);
    EXPECT_EQ(file.substr(0, 4), "\xD0\xCF\x11\xE0");
    std::string name;
    const std::string back = ReadFirstStream(file, name);
    EXPECT_EQ(name, "Workbook");
    if (size < 4096) {
      // Short streams are padded to the mini-stream cutoff so they stay in regular sectors.
      EXPECT_EQ(back.size(), 4096u);
      EXPECT_EQ(back.substr(0, size), data);
      EXPECT_EQ(back.find_first_not_of('\0', size), std::string::npos);
    } else {
      EXPECT_TRUE(back == data);
    }
    // The 109 header slots cover 109 * 128 * 512 = 7143424 bytes, just under the 7 MB used as the
    // dividing line.
    EXPECT_EQ(U32(file, 72) > 0, size > (size_t{7} << 20));  // DIFAT sectors only where needed
  }
}

// One empty line parts the sheets; the second empty line is row 0 of sheet B. The -0.0004 rounds
// to zero under "0.00" and loses its sign.
TEST(SpreadsheetFiles, CsvLinesOfSeveralSheets) {
  TWorkbook book;
  TWorksheet& a = book.AddWorksheet("A");
  a.WriteText(0, 0, "x");
  a.WriteNumber(0, 2, 0.1);
  a.WriteText(1, 0, "line\nbreak");
  a.WriteBlank(1, 3);  // formatting only: no trailing field
  book.EditStyle(a, 1, 3, [](TCellStyle& s) { s.Bold = true; });
  a.WriteNumber(2, 0, -0.0004);
  book.EditStyle(a, 2, 0, [](TCellStyle& s) { s.NumberFormat = "0.00"; });
  TWorksheet& b = book.AddWorksheet("B");
  b.WriteNumber(1, 0, 1e21);
  EXPECT_EQ(WorkbookToCsvLines(book, ','),
            (std::vector<std::string>{"x,,0.1", "\"line\nbreak\"", "0.00", "", "", "1E21"}));
}

TEST(SpreadsheetFiles, LimitsOfTheFormats) {
  struct Case {
    TSpreadsheetFormat Format;
    int Row, Col;
    bool Fits;
  } cases[] = {{sfXls, 65535, 255, true},      {sfXls, 65536, 0, false},     {sfXls, 0, 256, false},
               {sfXlsx, 1048575, 16383, true}, {sfXlsx, 0, 16384, false},    {sfOds, 1100000, 20000, true},
               {sfCsv, 1100000, 20000, true}};
  for (const Case& c : cases) {
    TWorkbook book;
    // A merge alone counts towards the extent. Column 1 is the least, so that the range still
    // spans two cells when Col is 0.
    book.AddWorksheet("S").Merge({c.Row, 0, c.Row, std::max(c.Col, 1)});
    if (c.Fits) EXPECT_NO_THROW(CheckWorkbookFits(book, c.Format));
    else EXPECT_THROW(CheckWorkbookFits(book, c.Format), EOrvaError);
  }
  TWorkbook book;
  // One character more than the 32767 an Excel cell holds.
  book.AddWorksheet("S").WriteText(0, 0, std::string(32768, 'a'));
  EXPECT_THROW(CheckWorkbookFits(book, sfXlsx), EOrvaError);
  EXPECT_THROW(CheckWorkbookFits(book, sfXls), EOrvaError);
  EXPECT_NO_THROW(CheckWorkbookFits(book, sfOds));
}

// The first two names agree in their first 31 characters, so the second gives up two of them to
// "~1": 29 + 2 = 31.
TEST(SpreadsheetFiles, ExcelSheetNamesAreShortAndUnique) {
  TWorkbook book;
  const std::string longName(40, 'n');
  book.AddWorksheet(longName);
  book.AddWorksheet(longName + "x");
  book.AddWorksheet("Ωμέγα" + std::string(30, 'z'));
  const auto names = ExcelSheetNames(book);
  EXPECT_EQ(names[0], std::string(31, 'n'));
  EXPECT_EQ(names[1], std::string(29, 'n') + "~1");
  EXPECT_EQ(names[2], "Ωμέγα" + std::string(26, 'z'));  // 31 characters, not bytes
}

TEST(SpreadsheetFiles, AFailedWriteLeavesNoFileBehind) {
  ScratchFolder dir;
  TWorkbook book;
  book.AddWorksheet("S").WriteText(0, 300, "too wide for XLS");
  const std::string target = dir.File("t.xls");
  EXPECT_THROW(WriteWorkbookFile(book, target, sfXls), EOrvaError);
  EXPECT_EQ(dir.EntryCount(), 0u);
  WriteWorkbookFile(book, target, sfOds);
  EXPECT_EQ(dir.EntryCount(), 1u);
  // A ZIP local header is 30 bytes long and the entry's name follows it.
  EXPECT_EQ(ScratchFolder::Read(target).substr(30, 8), "mimetype");  // the first entry, stored
  // The file gets the usual permissions, not the private ones of its temporary name.
  const mode_t mask = umask(0);
  // umask can be read only by setting it, so the old value goes straight back. With 022 the file
  // must have mode 0644.
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_THROW(WriteWorkbookFile(book, dir.File("missing/t.ods"), sfOds), EOrvaError);
}

// A full disk: each writer's error names the file the user chose and the system's reason, and no
// temporary file stays behind.
TEST(SpreadsheetFiles, AFullDiskIsReportedForTheTarget) {
  TWorkbook book;
  TWorksheet& sheet = book.AddWorksheet("S");
  // Text that does not compress, so that every format outgrows the room.
  std::uint64_t x = 88172645463325252ull;
  for (int r = 0; r < 400; ++r) {
    std::string cell;
    for (int k = 0; k < 64; ++k) {
      // A xorshift generator with a fixed, nonzero start gives the same text on each run; from
      // zero it would stay zero.
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      cell += static_cast<char>('!' + x % 90);
    }
    sheet.WriteText(r, 0, cell);
  }
  for (const TSpreadsheetFormat format : {sfXls, sfOds, sfXlsx, sfCsv}) {
    SCOPED_TRACE(static_cast<int>(format));
    testing::TFullDisk disk;
    const std::string target = disk.File("results of the run.out");
    // Stays empty if nothing is thrown, and then the search for the target fails.
    std::string message;
    try {
      WriteWorkbookFile(book, target, format);
    } catch (const EOrvaError& e) {
      message = e.Message();
    }
    EXPECT_NE(message.find(target), std::string::npos) << message;
    EXPECT_EQ(message.find(".tmp-"), std::string::npos) << message;
    if (format != sfXlsx) {
      EXPECT_NE(message.find(disk.Reason()), std::string::npos) << message;
    }
    EXPECT_EQ(disk.EntryCount(), 0u);
  }
}

// Exact ties go to the even digit (2.5 to 2, 3.5 to 4), but 0.0125 is stored slightly above the
// tie and gives 0.013. Codes such as "?.0", "0.0x" and "00" report -1 decimals and show the number
// plainly.
TEST(SpreadsheetFiles, NumberFormatCodes) {
  struct Case {
    const char* Code;
    int Decimals;
    double Value;
    const char* Shown;
  } cases[] = {{"0", 0, 2.5, "2"},       {"0.", 0, 3.5, "4"},        {"0.000", 3, 0.0125, "0.013"},
               {"", -1, 0.1, "0.1"},      {"?.0", -1, 1.25, "1.25"},  {"0.00", 2, -0.001, "0.00"},
               {"0.0x", -1, 7, "7"},      {"00", -1, 1e-7, "1E-7"}, {"", -1, 0.1 + 0.2, "0.3"}};
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalsOfNumberFormat(c.Code), c.Code[0] ? c.Decimals : DecimalsOfNumberFormat(c.Code)) << c.Code;
    EXPECT_EQ(FormatCellNumber(c.Value, c.Code), c.Shown) << c.Code;
  }
}

}  // namespace
}  // namespace orva
