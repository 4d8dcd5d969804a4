// Input that real files and their mutations bring: byte-order marks, paths that are no regular
// files, header counts the data do not bear out, values outside their range, and errors in
// converted files that must name the user's line.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/EOrvaError.h"
#include "core/MTextFile.h"
#include "fileio/MFormatConvertToOrva.h"
#include "fileio/MLexDist.h"
#include "fileio/MLexSeq.h"
#include "fileio/nexus/MNexusBlocks.h"
#include "fileio/nexus/MNexusFile.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/fileio/OwnFormatTestUtil.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

using testing::FakeUserDialogs;
using testing::ScratchFolder;

const std::string kBom = "\xEF\xBB\xBF";

// What each reader makes of a file: a canonical text of what it read, or "error: " + message.
using TReadFile = std::function<std::string(const std::string& file)>;

std::string Guarded(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (const EOrvaError& e) {
    return "error: " + e.Message();
  }
}

std::string ReadOwn(const std::string& file) {
  return Guarded([&] {
    TLexSeq lex;
    lex.UseBuiltInKeywords();
    lex.SetFileName(file);
    lex.ReadHeader();
    lex.ReadData();
    std::string out;
    for (int i = 0; i < lex.NoOfOtus(); ++i) out += lex.GetOtuName(i) + "=" + lex.GetSequence(i) + ";";
    return out;
  });
}

std::string ReadConverted(const std::string& file) {
  return Guarded([&] {
    FakeUserDialogs dialogs;
    TFormatConvertToOrva conv(file);
    conv.LoadInput();
    if (conv.Convert() == nullptr) return std::string("error: ") + dialogs.Shown.back().Text;
    std::string out;
    for (const auto& [name, seq] : conv.SequencesByName().Entries()) out += name + "=" + seq + ";";
    return out;
  });
}

std::string ReadNexusFile(const std::string& file) {
  return Guarded([&] {
    TNexusFile nexus;
    nexus.FileName = file;
    if (!nexus.Parse()) return "error: " + nexus.ErrorMessage;
    std::string out;
    const TCharactersBlock* b = nexus.CharactersBlock();
    for (int i = 0; b != nullptr && i < b->SequenceCount(); ++i) out += b->Labels[i] + "=" + std::string(b->Sequence(i)) + ";";
    return out;
  });
}

std::string ReadNewick(const std::string& file) {
  return Guarded([&] {
    TTreeList list;
    if (!list.ImportFromNewickFile(file, nullptr)) return std::string("error: no tree");
    std::string out;
    for (int i = 0; i < list.NoOfOTUs(); ++i) out += list.OTUName(i) + ";";
    return out;
  });
}

std::string ReadWhole(const std::string& file) {
  return Guarded([&] {
    std::string text;
    if (!ReadTextFile(file, text)) return std::string("error: cannot open");
    return text;
  });
}

struct TReader {
  const char* Name;
  const char* Extension;
  std::string Text;
  TReadFile Read;
};

const std::vector<TReader>& Readers() {
  static const std::vector<TReader> readers = {
      {"own format", ".meg", "#Orva\n!Format DataType=DNA;\n#a\nACGT\n#b\nACGA\n#c\nACGG\n", ReadOwn},
      {"PHYLIP", ".phy", "3 4\na         ACGT\nb         ACGA\nc         ACGG\n", ReadConverted},
      {"FASTA (converted)", ".fas", ">a\nACGT\n>b\nACGA\n", ReadConverted},
      {"NEXUS", ".nex", "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=4;\nMATRIX\na ACGT\nb ACGA\n;\nEND;\n", ReadNexusFile},
      {"Newick", ".nwk", "((a,b),(c,d));\n", ReadNewick},
      {"calibration or groups text", ".txt", "a=group1\n", ReadWhole},
  };
  return readers;
}

// A byte-order mark changes nothing; a FIFO (which would block the reader) and a directory are
// refused by every reader with the same message.
TEST(BadInput, ByteOrderMarksAndPathsThatAreNoFiles) {
  ScratchFolder dir;
  for (const TReader& r : Readers()) {
    const std::string plain = r.Read(dir.Write(std::string("plain") + r.Extension, r.Text));
    ASSERT_EQ(plain.rfind("error", 0), std::string::npos) << r.Name << ": " << plain;
    EXPECT_EQ(r.Read(dir.Write(std::string("bom") + r.Extension, kBom + r.Text)), plain) << r.Name;

    const std::string fifo = dir.File(std::string("fifo") + r.Extension);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(r.Read(fifo), "error: " + fifo + " is not a file.") << r.Name;
    const std::string folder = dir.File(std::string("folder") + r.Extension);
    std::filesystem::create_directory(folder);
    EXPECT_EQ(r.Read(folder), "error: " + folder + " is not a file.") << r.Name;
  }
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Headers that promise more than the file holds fail with a message before anything is sized by
// the promise: the peak memory stays within a small multiple of the file (it would be gigabytes).
TEST(BadInput, LyingCountsAndValuesOutOfRange) {
  ScratchFolder dir;
  std::string names;
  for (int i = 0; i < 100000; ++i) names += "#t" + std::to_string(i) + "\n";
  const struct {
    const char* Label;
    std::string File;
    std::string Text;
    TReadFile Read;
    std::string Error;  // the start of the message
  } cases[] = {
      {"PHYLIP of 100,000,000 sequences in 31 bytes", "lie.phy", "100000000 8\na         ACGTACGT\n", ReadConverted,
       "error: There was a problem converting your file to the ORVA format.\n\rError: The first line gives 100000000 "
       "sequences, but only 1 lines follow it."},
      {"distance matrix of 100,000 names and one value", "lie.meg",
       "#Orva\n!Format DataType=distance;\n" + names + "0.1\n",
       [](const std::string& f) {
         return Guarded([&] {
           TLexDist lex;
           lex.UseBuiltInKeywords();
           lex.SetFileName(f);
           lex.ReadHeader();
           lex.ReadData();
           return std::string("read");
         });
       },
       "error: The file names 100000 taxa, so 4999950000 distances, but it holds only"},
      {"NEXUS NTAX of 100,000,000", "lie.nex",
       "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=100000000 NCHAR=4;\nMATRIX\na ACGT\nb ACGA\n;\nEND;\n", ReadNexusFile,
       "error: error when parsing the MATRIX command: the matrix holds 2 taxa, but NTAX is 100000000"},
      // The own format asks whether to go on with the sequences found (the fake answers yes).
      {"own-format NSeqs of 100,000,000", "lie2.meg",
       "#Orva\n!Format DataType=DNA NSeqs=100000000 NSites=4;\n#a\nACGT\n#b\nACGA\n", ReadOwn, "a=ACGT;b=ACGA;"},
      {"CodonStart of the most negative integer", "codon.meg",
       "#Orva\n!Format DataType=DNA;\n!Domain=d Property=Coding CodonStart=-2147483648;\n#a\nACGT\n#b\nACGA\n", ReadOwn,
       "error: CodonStart=-2147483648 is outside the sites. (in line 2)"},
      {"CodonStart past the sites", "codon2.meg",
       "#Orva\n!Format DataType=DNA NSites=4;\n!Domain=d Property=Coding CodonStart=9;\n#a\nACGT\n#b\nACGA\n", ReadOwn,
       "error: CodonStart=9 is outside the sites (1 to 4). (in line 2)"},
  };
  FakeUserDialogs dialogs;
  for (const auto& c : cases) {
    dialogs.Answers = {mrYes};
    const std::string file = dir.Write(c.File, c.Text);
    const long before = PeakKilobytes();
    const std::string got = c.Read(file);
    const long grownKb = PeakKilobytes() - before;
    EXPECT_EQ(got.substr(0, c.Error.size()), c.Error) << c.Label << ": " << got;
    // Sanitizer shadow memory and the parsed names take some room; a sized matrix would take GBs.
    EXPECT_LT(grownKb, 64 * 1024 + 40 * static_cast<long>(c.Text.size()) / 1024) << c.Label;
  }
}

// Errors found in converted text name the user's line, counted as the own-format readers count
// (the zero-based index of the line): the bad base sits on the user's line 3.
TEST(BadInput, ConvertedErrorsNameTheUsersLine) {
  FakeUserDialogs dialogs;
  const struct {
    TImportFormatType Format;
    TStringList Input;
    int Line;
  } cases[] = {
      {gm_PHYLIP, {"3 8", "Human     ACGTACGA", "Squir MonkAC@TACGT", "Chimp     ACGTACGG"}, 2},
      {gm_FASTA, {">Human", "ACGTACGA", ">Squir", "AC@TACGT"}, 3},
      {gm_PIR, {"C; comment", ">P1;Human", "desc", "ACGTACGA*", ">P1;Squir", "desc", "AC@TACGT*"}, 6},
  };
  for (const auto& c : cases) {
    TFormatConvertToOrva conv(c.Input, c.Format);
    const TStringList* lines = conv.Convert();
    ASSERT_NE(lines, nullptr);
    TLexSeq lex;
    const testing::TReadOutcome o = testing::ReadWith(lex, [&](TLexSeq& r) {
      r.UseBuiltInKeywords();
      r.LoadFromStrings(*lines);
      r.SetUserLines(conv.SourceLines);
    }, [](TLexSeq& r) { r.SetDataType(snNucleotide); });
    EXPECT_EQ(o.Message, "Invalid base found: @ (in line " + std::to_string(c.Line) + ")") << c.Input[0];
    EXPECT_EQ(o.Line, c.Line);
  }
}

}  // namespace
}  // namespace orva
