// Taxon names outside ASCII read through each data reader the program opens files with, and
// written back by the sequence export: their letters must come through byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputSeqData.h"
#include "data/MSeqExportOptions.h"
#include "fileio/MDataFileInfo.h"
#include "fileio/ProcessInputData.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"

namespace orva {
namespace {

// The two names differ where the file format writes blanks as underscores; the other bytes are the
// same in both.
struct TNameCase {
  const char* Label;
  std::string InFile;  // as written in the file
  std::string Read;    // the taxon name the data hold
};

// At most 10 characters each, so that PHYLIP keeps them whole too.
const std::vector<TNameCase>& NameCases() {
  // Characters and bytes differ here: the Greek name has 8 characters in 16 bytes, so a cut after
  // ten bytes would lose its last three letters. The Latin-1 name has a lone E9 byte that is not
  // valid UTF-8 and must still come through unchanged. "Homo__sap_" shows that a run of
  // underscores becomes one blank and one at the end is dropped.
  static const std::vector<TNameCase> cases = {
      {"accented Latin", "M\xC3\xBCller_B\xC3\xB6", "M\xC3\xBCller B\xC3\xB6"},
      {"Greek", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
       "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC"},
      {"CJK only", "\xE7\x86\x8A\xE7\x8C\xAB", "\xE7\x86\x8A\xE7\x8C\xAB"},
      {"4-byte emoji", "\xF0\x9F\x90\xBC_panda", "\xF0\x9F\x90\xBC panda"},
      {"leading non-ASCII letter", "\xC3\x84ngstr\xC3\xB6m", "\xC3\x84ngstr\xC3\xB6m"},
      {"Latin-1, not UTF-8", "Caf\xE9_lait", "Caf\xE9 lait"},
      {"underscores", "Homo__sap_", "Homo sap"},
  };
  return cases;
}

// Puts two changes into a fixed row, at positions that wrap around so the length stays 10. For i =
// 0, positions 0 and 3 change and the row is TCGGACGTAC.
std::string Residues(size_t i) {
  std::string s = "ACGTACGTAC";
  s[i % s.size()] = 'T';
  s[(i + 3) % s.size()] = 'G';
  return s;
}

// The values serve as indexes into the code, name and extension arrays below, so their order must
// match those arrays.
enum TFormat { fFasta, fOwn, fNexus, fPhylip };

// Builds the header, one row per name and, for NEXUS, the closing lines. The site count of 10 in
// the NEXUS and PHYLIP headers has to agree with the length of Residues.
std::string FileText(TFormat format, const std::vector<std::string>& names) {
  std::string t;
  const std::string count = std::to_string(names.size());
  switch (format) {
    case fFasta: break;
    case fOwn: t = "#ORVA\n!Title names;\n!Format DataType=DNA;\n\n"; break;
    case fNexus:
      t = "#NEXUS\nbegin data;\ndimensions ntax=" + count + " nchar=10;\nformat datatype=dna missing=? gap=-;\nmatrix\n";
      break;
    case fPhylip: t = count + " 10\n"; break;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    switch (format) {
      case fFasta: t += ">" + names[i] + "\n" + Residues(i) + "\n"; break;
      case fOwn: t += "#" + names[i] + "  " + Residues(i) + "\n"; break;
      case fNexus: t += names[i] + "  " + Residues(i) + "\n"; break;
      // Ten characters and a blank, as a PHYLIP writer pads names.
      case fPhylip: t += PadStrRight(names[i], 10) + " " + Residues(i) + "\n"; break;
    }
  }
  if (format == fNexus) t += ";\nend;\n";
  return t;
}

class NonAsciiNames : public ::testing::Test {
 protected:
  void SetUp() override { SetSeqDisplayState(&State); }
  // Both globals are reset before the fixture's members go, since the display state points at one
  // of them.
  void TearDown() override {
    SetSeqDisplayState(nullptr);
    SetD_InputSeqData(nullptr);
  }

  // The symbols match those that Read passes one by one to the own format's reader, so all four
  // readers work under the same settings.
  TDataFileInfo Info(const std::string& file) {
    TDataFileInfo info(file);
    info.DataType = snNucleotide;
    info.MissingSym = '?';
    info.IdenticalSym = '.';
    info.GapSym = '-';
    return info;
  }

  // The names of the data after reading File with the reader of Format; empty when it failed.
  std::vector<std::string> Read(TFormat format, const std::string& file) {
    // Clears the data of the previous read first, so that a failed read cannot pass off the old
    // names as its own.
    SetD_InputSeqData(nullptr);
    // No is the right answer if a reader asks whether the file is interleaved: FileText writes
    // each sequence on one row, and Export turns interleaving off.
    Dialogs.Answers.assign(4, mrNo);
    bool ok = false;
    switch (format) {
      case fFasta: ok = ReadFastaFile(Info(file), false); break;
      case fOwn: ok = ReadSeqFile(file, true, snNucleotide, false, '-', '.', '?', snNoToken); break;
      case fNexus: ok = ReadNexusFile(Info(file), false); break;
      case fPhylip: ok = ReadPhylipFile(Info(file), false); break;
    }
    std::vector<std::string> names;
    if (!ok || D_InputSeqData() == nullptr) return names;
    for (int i = 0; i < D_InputSeqData()->NoOfTaxa; ++i) names.push_back(D_InputSeqData()->OtuInfos->Otu(i)->Name);
    return names;
  }

  // The active data written in Format; the file's name.
  std::string Export(TFormat format, const std::string& name) {
    static const std::uint8_t codes[] = {3, 2, 0, 4};  // Fasta, own format, NEXUS (PAUP 4), PHYLIP
    TSeqExportOptions o;
    o.SetExportFormat(codes[format]);
    o.Interleaved = false;
    const std::string file = Scratch.File(name);
    std::vector<std::string> lines;
    // An EXPECT rather than an ASSERT, because gtest's ASSERT macros return without a value and
    // cannot be used in a function that returns a string.
    EXPECT_TRUE(D_InputSeqData()->ExportData(o, file, lines, nullptr)) << name;
    return file;
  }

  // Members are built in this order and destroyed in reverse, so the temporary profile is in place
  // before the others and outlasts them.
  testing::ScopedTempProfile Profile;
  testing::ScratchFolder Scratch;
  testing::FakeUserDialogs Dialogs;
  testing::FakeResultWindows Windows;
  testing::FakeMainWindowHost Host;
  TPlainSeqDisplayState State;
};

// Goes through all 16 pairs of source and target format. Each pair checks the written text for the
// names and then reads that file again, so an error in a writer is not hidden by a reader that
// undoes it.
TEST_F(NonAsciiNames, EveryReaderKeepsThemAndTheWritersWriteThemBack) {
  std::vector<std::string> inFile, expected;
  for (const TNameCase& c : NameCases()) {
    inFile.push_back(c.InFile);
    expected.push_back(c.Read);
  }
  const char* const formatNames[] = {"FASTA", "own format", "NEXUS", "PHYLIP"};
  const char* const extensions[] = {".fas", ".orv", ".nex", ".phy"};
  for (TFormat from : {fFasta, fOwn, fNexus, fPhylip}) {
    SCOPED_TRACE(formatNames[from]);
    const std::string file = Scratch.Write(std::string("names") + extensions[from], FileText(from, inFile));
    const std::vector<std::string> read = Read(from, file);
    // Must stop on a wrong count, as the loop after it indexes both lists; a failed read gives an
    // empty list and ends here too.
    ASSERT_EQ(read.size(), expected.size()) << Dialogs.Shown.size();
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], expected[i]) << NameCases()[i].Label;

    for (TFormat to : {fFasta, fOwn, fNexus, fPhylip}) {
      SCOPED_TRACE(std::string("written as ") + formatNames[to]);
      // Reads the source again for every target, because reading the written file at the end of
      // the previous round replaced the active data.
      ASSERT_EQ(Read(from, file).size(), expected.size());
      const std::string written = Export(to, std::string("back") + extensions[to]);
      const std::string text = testing::ScratchFolder::Read(written);
      // Each name stands in the file as it was read, blanks as underscores.
      for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(text.find(SpacesToUnderscores(expected[i])), std::string::npos) << NameCases()[i].Label << "\n" << text;
      const std::vector<std::string> again = Read(to, written);
      ASSERT_EQ(again.size(), expected.size()) << text;
      for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], expected[i]) << NameCases()[i].Label << "\n" << text;
    }
  }
}

TEST_F(NonAsciiNames, FastaDropsLeadingJunkBeforeALetterOutsideAscii) {
  // Each literal is split after 9C because a hex escape takes in every hex digit that follows, and
  // the b and e of "ber" are such digits. From the first name the blanks, # and _ before the
  // letter go, as does the blank at the end. The second name is a dash outside ASCII, not a
  // letter, and is kept as well.
  const std::string file = Scratch.Write("junk.fas", ">  #_\xC3\x9C" "ber_x \n" + Residues(0) + "\n>\t\xE2\x80\x94\n" + Residues(1) + "\n");
  EXPECT_EQ(Read(fFasta, file), (std::vector<std::string>{"\xC3\x9C" "ber x", "\xE2\x80\x94"}));
}

}  // namespace
}  // namespace orva
