// The example files as the program copies them into the documents folder, each opened by the
// reader its extension calls for: data files through the program's opener into the active data,
// trees through the Newick reader, the calibrations against the tree, the trace by the trace
// reader. Each must hold the kind of data its name promises, and the files that belong together
// must name the same taxa.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "core/MCodeTables.h"
#include "core/MExampleFiles.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "fileio/MDataFileInfo.h"
#include "fileio/ProcessInputData.h"
#include "fileio/trace/MTraceData.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"
#include "tests/core/ScratchFolder.h"
#include "tree/MCalibrationData.h"
#include "tree/MTreeList.h"

namespace orva {
namespace {

using testing::ReadWholeFile;

// CheckDataKind judges the first four kinds from the active data and fails on the rest, which the
// tests load without it, as a tree, as a trace or as plain text.
enum class TKind { Nucleotide, Coding, Protein, Distance, Newick, Calibrations, SpeciesMap, Trace, OwnTree, Text };

// What each file must hold, by the letter of its name.
TKind KindOf(const std::string& name) {
  // Exact names come first because some would be misjudged by the rules below:
  // Pg117_Chap_07_Fig_01_Tree.orv has a data file's extension and a page that is in no set, so it
  // would come out as Nucleotide.
  static const std::map<std::string, TKind> kGeneral = {
      {"ABI01.abi", TKind::Trace},           {"Chloroplast_AA.orv", TKind::Protein},
      {"Contigs.orv", TKind::Nucleotide},    {"Crab_rRNA.orv", TKind::Nucleotide},
      {"Human_Dloop.orv", TKind::Nucleotide}, {"Distance_Data.orv", TKind::Distance},
      {"Drosophila_Adh.orv", TKind::Coding}, {"HLA-3Seq.orv", TKind::Coding},
      {"hsp20.fas", TKind::Protein},         {"hsp20.orv", TKind::Protein},
      {"Hum_Dist.orv", TKind::Distance},     {"mtCDNA.orv", TKind::Nucleotide},
      {"mtCDNACalibration.txt", TKind::Calibrations}, {"taxa_to_species_map.txt", TKind::SpeciesMap},
      {"Pg117_Chap_07_Fig_01_Tree.orv", TKind::OwnTree}, {"README.txt", TKind::Text},
  };
  if (auto it = kGeneral.find(name); it != kGeneral.end()) return it->second;
  // The comparison minds case, so ".GZF" matches and ".gzf" would not. Trees must leave here,
  // before the page lookup: Pg219_Chap_11_Exp_02_Data.nwk would otherwise count as Coding by its
  // page.
  const std::string ext = std::filesystem::path(name).extension().string();
  if (ext == ".nwk") return TKind::Newick;
  if (ext == ".GZF" || ext == ".dat") return TKind::Text;
  // The textbook's data files: the kind their chapter's exercise works on.
  static const std::set<std::string> kCoding = {"Pg024", "Pg059", "Pg066", "Pg067", "Pg138", "Pg183",
                                                "Pg195", "Pg219", "Pg253", "Pg258"};
  static const std::set<std::string> kProtein = {"Pg027", "Pg068", "Pg134", "Pg158", "Pg200"};
  static const std::set<std::string> kDistance = {"Pg090", "Pg102"};
  // The first five characters are the page, so "Pg041_Chap_03_Exp_01_Data.orv" gives "Pg041". That
  // page is in no set and falls through to Nucleotide, as does a newly added file until its page
  // or name is listed.
  const std::string page = name.substr(0, 5);
  if (kCoding.count(page)) return TKind::Coding;
  if (kProtein.count(page)) return TKind::Protein;
  if (kDistance.count(page)) return TKind::Distance;
  return TKind::Nucleotide;
}

// The files are copied once for the whole suite, while the active data is global and changes with
// each opening. A test must therefore take what it needs from one file before it opens the next.
class ExampleFilesRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Profile = new testing::ScopedTempProfile;
    // The old value has to be read before setenv replaces it. Saved stays empty if the variable
    // was not set, which is how the teardown tells an unset variable from an empty one.
    if (const char* v = getenv("XDG_DOCUMENTS_DIR")) Saved = v;
    std::filesystem::create_directories(Profile->Root + "docs");
    // Set before the copy, so that the example files land under the temporary profile and not in
    // the user's own documents.
    setenv("XDG_DOCUMENTS_DIR", (Profile->Root + "docs").c_str(), 1);
    ASSERT_TRUE(TExampleFiles().CopyExampleFiles());
  }
  static void TearDownTestSuite() {
    if (Saved) setenv("XDG_DOCUMENTS_DIR", Saved->c_str(), 1);
    else unsetenv("XDG_DOCUMENTS_DIR");
    delete Profile;
  }
  // A destructor's body runs before the members are destroyed, so the active data is released
  // while the fake host, windows and dialogs still exist.
  ~ExampleFilesRead() override {
    SetD_InputSeqData(nullptr);
    SetD_InputDistData(nullptr);
  }

  static std::string General(const std::string& name) { return GetExamplesDir() + "/" + name; }
  static std::string Book(const std::string& name) { return TExampleFiles().GetTextbookDir() + "/" + name; }

  // Opens File as the program does; the taxon names of the active data (sequence or distance).
  std::vector<std::string> OpenData(const std::string& file) {
    // Both kinds are cleared because the names below are taken from sequence data first: sequences
    // left by an earlier file would hide a distance matrix just opened.
    SetD_InputSeqData(nullptr);
    SetD_InputDistData(nullptr);
    // Emptied for each opening, so that a message or window call found below belongs to this file
    // and not to the one before.
    Dialogs.Shown.clear();
    Windows.Calls.clear();
    if (std::filesystem::path(file).extension() == ".fas") {
      // The input-data page's answer for a FASTA file of proteins.
      TDataFileInfo info(file);
      // A new TDataFileInfo has no data type and a zero gap symbol, so the type and the symbols
      // must be filled in before the reader gets it.
      info.DataType = snProtein;
      info.MissingSym = '?';
      info.IdenticalSym = '.';
      info.GapSym = '-';
      EXPECT_TRUE(ReadFastaFile(info, false)) << file;
    } else {
      EXPECT_TRUE(DoOpenDataFile(file, false, false)) << file;
    }
    // An example file must open without a question or message. ADD_FAILURE does not stop the loop,
    // so every text shown is reported, not just the first.
    for (const TMessageRequest& m : Dialogs.Shown) ADD_FAILURE() << file << " asked or showed: " << m.Text;
    // A file that makes the program ask for the genetic code fails here; other window calls are
    // allowed.
    for (const std::string& c : Windows.Calls)
      EXPECT_EQ(c.find("SelectGeneticCode"), std::string::npos) << file << ": " << c;
    // The names keep the order of the data. If the opening left no active data the list stays
    // empty, which the callers' size checks then report.
    std::vector<std::string> names;
    if (D_InputSeqData())
      for (int i = 0; i < D_InputSeqData()->NoOfTaxa; ++i) names.push_back(D_InputSeqData()->OtuInfos->Otu(i)->Name);
    else if (D_InputDistData())
      for (int i = 0; i < D_InputDistData()->NoOfTaxa; ++i) names.push_back(D_InputDistData()->OtuInfos->Otu(i)->Name);
    return names;
  }

  // Callers that have opened matching data pass its taxon names, the others null. The checks are
  // not fatal, so a list comes back even after a failed import, but it must hold exactly one tree
  // to pass.
  static std::unique_ptr<TTreeList> ReadTree(const std::string& file, const std::vector<std::string>* names) {
    auto list = std::make_unique<TTreeList>();
    EXPECT_TRUE(list->ImportFromNewickFile(file, names)) << file;
    EXPECT_EQ(list->Count(), 1) << file;
    return list;
  }
  static std::vector<std::string> Tips(const TTreeList& list) {
    std::vector<std::string> tips;
    for (int i = 0; i < list.NoOfOTUs(); ++i) tips.push_back(list.OTUName(i));
    return tips;
  }
  // Works on a copy, so the caller's order is untouched. Repeated names stay in the result, so
  // comparing two sorted lists also catches a name that occurs twice on one side.
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  testing::FakeMainWindowHost Host;
  testing::FakeResultWindows Windows;
  testing::FakeUserDialogs Dialogs;
  static testing::ScopedTempProfile* Profile;
  static std::optional<std::string> Saved;
};

testing::ScopedTempProfile* ExampleFilesRead::Profile = nullptr;
std::optional<std::string> ExampleFilesRead::Saved;

// Looks at the active data and not at the file, which is named just for the messages, so OpenData
// must have run on that file immediately before. A failed ASSERT leaves this function, not the
// calling test.
void CheckDataKind(TKind kind, const std::string& file) {
  const TD_InputSeqData* s = D_InputSeqData();
  const TD_InputDistdata* d = D_InputDistData();
  switch (kind) {
    case TKind::Nucleotide:
      ASSERT_NE(s, nullptr) << file;
      EXPECT_TRUE(s->IsNuc && !s->IsCoding) << file;
      break;
    case TKind::Coding:
      ASSERT_NE(s, nullptr) << file;
      EXPECT_TRUE(s->IsNuc && s->IsCoding) << file;
      EXPECT_EQ(s->CodeTableName, "Standard") << file;
      EXPECT_EQ(s->GetCodeTable(), GetStandardCodeTable()) << file;
      // Coding data must consist of whole codons: 300 sites pass, 301 leave a remainder of 1 and
      // fail.
      EXPECT_EQ(s->NoOfSites % 3, 0) << file;
      break;
    case TKind::Protein:
      ASSERT_NE(s, nullptr) << file;
      EXPECT_TRUE(s->IsAmino && !s->IsNuc) << file;
      break;
    case TKind::Distance:
      ASSERT_NE(d, nullptr) << file;
      // A distance file must not leave sequences active beside its matrix.
      EXPECT_EQ(s, nullptr) << file;
      break;
    default:
      FAIL() << file << " is no data file";
  }
  // Sequence data is null for a distance file, which has no sites to count.
  if (s) {
    EXPECT_GT(s->NoOfSites, 0) << file;
  }
}

TEST_F(ExampleFilesRead, EveryFileHoldsTheKindItsNamePromises) {
  const TExampleFiles e;
  // Pairs of bare name and full path: the name decides the expected kind, the path is what gets
  // opened.
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& n : e.GeneralFiles()) files.emplace_back(n, General(n));
  for (const std::string& n : e.TextbookFiles()) files.emplace_back(n, Book(n));
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    const TKind kind = KindOf(name);
    switch (kind) {
      case TKind::Nucleotide: case TKind::Coding: case TKind::Protein: case TKind::Distance:
        // This call also loads the active data that CheckDataKind examines on the next line, so
        // the two cannot change places.
        EXPECT_GE(OpenData(file).size(), 3u);
        CheckDataKind(kind, file);
        break;
      case TKind::Newick:
        EXPECT_GE(ReadTree(file, nullptr)->NoOfOTUs(), 3);
        break;
      case TKind::Trace: {
        TTraceData t;
        // A fatal failure here ends the whole test, so the files after the trace would go
        // unchecked.
        ASSERT_TRUE(t.LoadFromFile(file));
        EXPECT_EQ(t.SeqName, "ABI01");
        EXPECT_EQ(t.NoOfBases, 300);
        EXPECT_EQ(t.PeakPos.size(), 300u);
        // More than 3600 samples for 300 bases, that is, over twelve samples for each base on
        // average.
        EXPECT_GT(t.NoOfSamples, 12 * 300);
        // Every call sits on the peak of its own channel.
        const std::string calls(t.Bases.begin(), t.Bases.end());
        for (int i = 0; i < t.NoOfBases; ++i) {
          const int at = t.PeakPos[static_cast<size_t>(i)];
          const char* order = "ACGT";
          // Finds the strongest of the four channels at the call's position. With the values 10,
          // 80, 5, 80 best goes from 0 to 1 and stays there, since a tie does not replace it, and
          // order[1] is 'C'.
          int best = 0;
          for (int ch = 1; ch < 4; ++ch)
            if (t.Samples[static_cast<size_t>(ch)][static_cast<size_t>(at)] >
                t.Samples[static_cast<size_t>(best)][static_cast<size_t>(at)])
              best = ch;
          // An 'N' names no base, so it has no channel to be compared with.
          if (calls[static_cast<size_t>(i)] != 'N') {
            EXPECT_EQ(order[best], calls[static_cast<size_t>(i)]) << "base " << i;
          }
        }
        break;
      }
      case TKind::OwnTree: case TKind::Text: case TKind::Calibrations: case TKind::SpeciesMap: {
        // Short plain text; the readers of the last two are checked with their partners below.
        const std::string text = ReadWholeFile(file);
        EXPECT_FALSE(text.empty());
        EXPECT_LT(text.size(), 4096u);
        // Allows line feed, tab and the codes 32 to 126; a carriage return or a byte of a
        // multi-byte character fails. Taking unsigned char keeps bytes above 127 from turning
        // negative.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                                [](unsigned char c) { return c == '\n' || c == '\t' || (c >= 32 && c < 127); }));
        // Every text except the README must mention its own file name, which shows up a file
        // copied under the wrong name.
        if (kind == TKind::Text && name != "README.txt") {
          EXPECT_NE(text.find(name), std::string::npos);
        }
        break;
      }
    }
  }
}

TEST_F(ExampleFilesRead, AlignmentTreeAndCalibrationsNameTheSameTaxa) {
  const std::vector<std::string> taxa = OpenData(General("mtCDNA.orv"));
  ASSERT_EQ(taxa.size(), 21u);
  const auto tree = ReadTree(General("mtCDNA.nwk"), &taxa);
  // Compared sorted, because the tree may list its tips in another order than the alignment lists
  // its taxa.
  EXPECT_EQ(Sorted(Tips(*tree)), Sorted(taxa));
  EXPECT_TRUE(tree->isBLen());
  TCalibrationList calibrations;
  ASSERT_TRUE(TCalibrationReader(static_cast<int>(taxa.size())).ReadCalibrations(General("mtCDNACalibration.txt"),
                                                                                    calibrations));
  ASSERT_EQ(calibrations.size(), 2u);
  std::set<int> nodes;
  for (const auto& c : calibrations) {
    ResolveCalibrationNode(*tree, *c);  // raises for a name the tree does not have
    EXPECT_GE(c->NodeID, 0);
    EXPECT_GT(c->MaxTime, c->MinTime);
    // The set drops repeats, so two calibrations that resolve to the same node leave one entry and
    // fail the size check below.
    nodes.insert(c->NodeID);
  }
  EXPECT_EQ(nodes.size(), 2u);
  // The node named in the tree lies deeper than the pair's ancestor: its times are older.
  EXPECT_GT(calibrations[1]->MinTime, calibrations[0]->MaxTime);
}

TEST_F(ExampleFilesRead, GeneTreeSpeciesTreeAndMapAgree) {
  const auto gene = ReadTree(General("gene_tree.nwk"), nullptr);
  const auto species = ReadTree(General("species_tree.nwk"), nullptr);
  std::istringstream map(ReadWholeFile(General("taxa_to_species_map.txt")));
  std::vector<std::string> mapped;
  std::set<std::string> speciesOfMap;
  for (std::string line; std::getline(map, line);) {
    // Splits at the first '=', the gene's name before it and the species after it. A blank line
    // has no '=' and fails the test.
    const size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    mapped.push_back(line.substr(0, eq));
    speciesOfMap.insert(line.substr(eq + 1));
  }
  // Sorted lists and not sets, so each tip of the gene tree must be mapped exactly once.
  EXPECT_EQ(Sorted(mapped), Sorted(Tips(*gene)));
  const std::vector<std::string> speciesTips = Tips(*species);
  // Equality works both ways: a species missing from the tree fails, and so does a species of the
  // tree that no gene maps to.
  EXPECT_EQ(speciesOfMap, std::set<std::string>(speciesTips.begin(), speciesTips.end()));
  // A gene family: some species carry more than one copy.
  EXPECT_GT(mapped.size(), speciesOfMap.size());
}

TEST_F(ExampleFilesRead, TreesOfTheClockExercisesFitTheirData) {
  for (const char* stem : {"Pg212_Chap_11_Exp_01_", "Pg219_Chap_11_Exp_02_"}) {
    SCOPED_TRACE(stem);
    const std::vector<std::string> taxa = OpenData(Book(std::string(stem) + "Data.orv"));
    // The two exercises name their trees differently: Pg212 has a file ending in Tree.nwk, while
    // the tree of Pg219 shares the stem of its data file. rfind with position 0 tests whether the
    // stem starts with "Pg212".
    const std::string tree = Book(std::string(stem) + (std::string(stem).rfind("Pg212", 0) == 0 ? "Tree.nwk" : "Data.nwk"));
    EXPECT_EQ(Sorted(Tips(*ReadTree(tree, &taxa))), Sorted(taxa));
  }
}

TEST_F(ExampleFilesRead, OwnTreeTextNumbersTheTaxaOfItsData) {
  const std::vector<std::string> taxa = OpenData(Book("Pg117_Chap_07_Fig_01_Data.orv"));
  const std::string text = ReadWholeFile(Book("Pg117_Chap_07_Fig_01_Tree.orv"));
  EXPECT_NE(text.find("!Format: datatype=tree ntaxa=" + std::to_string(taxa.size()) + ";"), std::string::npos);
  // The text numbers its taxa from 1, so index 0 is looked up as "[1] #". The line break in the
  // search text keeps a name from matching as the mere beginning of a longer one.
  for (size_t i = 0; i < taxa.size(); ++i)
    EXPECT_NE(text.find("[" + std::to_string(i + 1) + "] #" + taxa[i] + "\n"), std::string::npos) << taxa[i];
  // The tree line: every taxon number once, parentheses balanced.
  std::smatch m;
  // The pattern admits digits, commas and parentheses, so a tree line with names or branch lengths
  // would not match. The match must succeed before m[1] is read.
  ASSERT_TRUE(std::regex_search(text, m, std::regex("#ORVATree=([0-9(),]+);")));
  const std::string tree = m[1];
  EXPECT_EQ(std::count(tree.begin(), tree.end(), '('), std::count(tree.begin(), tree.end(), ')'));
  // A multiset keeps repeats: (1,(2,2)) gives 1, 2, 2 and differs from the expected 1, 2, 3.
  std::multiset<int> numbers;
  // Named rather than built inside the loop, because the iterator refers to the expression for as
  // long as it runs.
  const std::regex number("[0-9]+");
  for (std::sregex_iterator it(tree.begin(), tree.end(), number), end; it != end; ++it)
    numbers.insert(std::stoi(it->str()));
  std::multiset<int> expected;
  for (size_t i = 1; i <= taxa.size(); ++i) expected.insert(static_cast<int>(i));
  EXPECT_EQ(numbers, expected);
}

TEST_F(ExampleFilesRead, DistanceFilesMatchTheirSequences) {
  // Hum_Dist.orv holds the haplotypes of Human_Dloop.orv; Distance_Data.orv the woodmouse data.
  EXPECT_EQ(Sorted(OpenData(General("Hum_Dist.orv"))), Sorted(OpenData(General("Human_Dloop.orv"))));
  // Compared unsorted: the matrix must list its taxa in the same order as the sequences.
  EXPECT_EQ(OpenData(General("Distance_Data.orv")), OpenData(Book("Pg041_Chap_03_Exp_01_Data.orv")));
  // The two files of hsp20 hold one alignment.
  OpenData(General("hsp20.orv"));
  // Takes the rows from hsp20.orv, which the call above left active. Each is copied by its length,
  // NoOfSites, so no terminator is needed.
  std::vector<std::string> own;
  for (int i = 0; i < D_InputSeqData()->NoOfTaxa; ++i)
    own.emplace_back(static_cast<const char*>(D_InputSeqData()->OtuInfos->Otu(i)->Data), D_InputSeqData()->NoOfSites);
  const std::string fasta = ReadWholeFile(General("hsp20.fas"));
  std::string joined;
  for (const std::string& s : own) joined += s;
  // Collects the FASTA text without its header lines. How the residues are wrapped does not
  // matter, but the order of the records and the gap symbols must match; a carriage return would
  // stay in the line and fail the comparison.
  std::string residues;
  std::istringstream in(fasta);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '>') residues += line;
  EXPECT_EQ(residues, joined);
}

}  // namespace
}  // namespace orva
