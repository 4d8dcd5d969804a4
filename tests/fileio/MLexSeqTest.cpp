#include "fileio/MLexSeq.h"

#include <gtest/gtest.h>

#include "../core/FakeUserDialogs.h"
#include "tests/fileio/OwnFormatTestUtil.h"

namespace orva {
namespace {

using testing::ReadFixture;
using testing::ReadLines;

std::vector<std::string> Sequences(const TLexSeq& r) {
  std::vector<std::string> s;
  for (int i = 0; i < r.NoOfOtus(); ++i) s.push_back(r.GetSequence(i));
  return s;
}

TEST(TLexSeq, InterleavedBlocksGenesLabelsAndNames) {
  TLexSeq r;
  ASSERT_EQ(ReadFixture(r, "nuc_interleaved.orv").Message, "");
  EXPECT_EQ(r.Title(), "Interleaved nucleotides");
  EXPECT_EQ(r.Description(), "Two blocks, the identical symbol in the second");
  EXPECT_EQ(r.DataType(), snNucleotide);
  EXPECT_EQ(r.DataFormat(), snBlockwise);
  EXPECT_TRUE(r.FormatRead());
  ASSERT_EQ(r.NoOfOtus(), 3);
  EXPECT_EQ(r.NoOfSites(), 10);
  EXPECT_EQ(r.PieceCount(), 6);
  // The identical symbol in block 2 copies the first taxon's block-2 characters.
  EXPECT_EQ(Sequences(r), (std::vector<std::string>{"ACGTAGGCCA", "AC-TAGGTCA", "?CGTTGACCG"}));

  EXPECT_EQ(r.GetOtuName(0), "Homo sapiens");
  EXPECT_EQ(r.GetGroupName(0), "Primates");
  EXPECT_EQ(r.GetSpeciesName(0), "Homo sapiens");
  EXPECT_EQ(r.GetPopName(0), "Europe");
  EXPECT_EQ(r.GetGroupName(1), "Primates");
  EXPECT_EQ(r.GetSpeciesName(1), "");
  EXPECT_EQ(r.GetGroupName(2), "outgroup");
  EXPECT_FALSE(r.GetIsOutgroup(1));
  EXPECT_TRUE(r.GetIsOutgroup(2));
  EXPECT_FALSE(r.GetIsOutgroup(7));

  // The gene command that ends the header opens a domain at site 0; the domain command after
  // block 1 closes it at block 1's last site and opens the next at block 2's first.
  ASSERT_EQ(r.DomainCount(), 2);
  const TDomainInfo* a = r.Domains().Items(0);
  EXPECT_EQ(a->Name, "alpha data");
  EXPECT_EQ(a->GeneName, "alpha");
  EXPECT_EQ(a->FromSite, 0);
  EXPECT_EQ(a->ToSite, 4);
  EXPECT_TRUE(a->IsCoding);
  EXPECT_EQ(a->CodonStart, 1);
  EXPECT_EQ(a->GetCodonPositionAttr(1), SiteAttrOf(saFirstPos));
  const TDomainInfo* b = r.Domains().Items(1);
  EXPECT_EQ(b->Name, "beta");
  EXPECT_EQ(b->GeneName, "alpha");
  EXPECT_EQ(b->FromSite, 5);
  EXPECT_EQ(b->ToSite, 9);
  EXPECT_FALSE(b->IsCoding);

  r.BuildSiteMarks();
  const TAllSiteDomainMark* m = r.SiteMarks();
  ASSERT_NE(m, nullptr);
  std::string labels;
  for (int s = 0; s < m->NoOfSites(); ++s) labels += m->SiteLabel(s);
  EXPECT_EQ(labels, "++-- a b  ");  // the label after block 2 counts from block 2's first site
  EXPECT_EQ(m->SiteDomain(4), a);
  EXPECT_EQ(m->SiteDomain(5), b);
  EXPECT_EQ(m->NoOfLabelledSites, 6);

  const std::vector<std::string>& info = r.Info();
  ASSERT_GE(info.size(), 4u);
  EXPECT_EQ(info[0], "Filename=" + testing::OwnFormatFixture("nuc_interleaved.orv"));
  EXPECT_EQ(info[1], "Title=Interleaved nucleotides");
  EXPECT_EQ(info[3], "DataType=DNA");
  EXPECT_EQ(info.back(), "Property=Noncoding");

  auto domains = r.TakeDomains();
  auto marks = r.TakeSiteMarks();
  EXPECT_EQ(marks->SiteDomain(0), domains->Items(0));
}

TEST(TLexSeq, ContinuousProteinsWithKeyedGroups) {
  TLexSeq r;
  ASSERT_EQ(ReadFixture(r, "prot_continuous.orv").Message, "");
  EXPECT_EQ(r.DataType(), snProtein);
  EXPECT_EQ(r.DataFormat(), snContinuous);
  EXPECT_EQ(Sequences(r), (std::vector<std::string>{"MKV*LLA", "MKVWLL-"}));
  EXPECT_EQ(r.GetOtuName(0), "p1");
  EXPECT_EQ(r.GetGroupName(0), "clade1");
  EXPECT_EQ(r.GetSpeciesName(0), "S one");
  EXPECT_EQ(r.GetGroupName(1), "");
  r.BuildSiteMarks();
  ASSERT_EQ(r.DomainCount(), 1);
  EXPECT_EQ(r.Domains().Items(0)->Name, "Data");
  EXPECT_EQ(r.Domains().Items(0)->ToSite, 6);
}

TEST(TLexSeq, OldStyleTitleWithEitherLineEnd) {
  for (const char* file : {"old_title.orv", "old_title_crlf.orv"}) {
    TLexSeq r;
    auto o = testing::ReadWith(
        r,
        [&](TLexSeq& l) {
          testing::UseBuiltInKeywords(l);
          l.SetFileName(testing::OwnFormatFixture(file));
        },
        [](TLexSeq& l) {
          EXPECT_FALSE(l.FormatRead());
          l.SetDataType(snNucleotide);  // as the input-data options would
        });
    ASSERT_EQ(o.Message, "") << file;
    EXPECT_EQ(r.Title(), "Old style title") << file;
    EXPECT_EQ(Sequences(r), (std::vector<std::string>{"ACGT", "ACGA"})) << file;
  }
}

TEST(TLexSeq, SmallCases) {
  struct Case {
    std::vector<std::string> Lines;
    std::vector<std::string> Names;
    std::vector<std::string> Seqs;
    std::string Error;  // start of the expected message
  };
  const std::string fmt = "!Format datatype=dna;";
  const Case cases[] = {
      // header word in any case, with a blank after "#"
      {{"# Orva !Title t; " + fmt, "#a AC", "#b AG"}, {"a", "b"}, {"AC", "AG"}, ""},
      {{"#orv !Title t;"}, {}, {}, "Symbol Expected"},
      // a sequence runs over line ends until the next "#"; "_" in a name reads as a blank
      {{"#orva !Title t; " + fmt, "#Homo_sapiens AC", "GT [note] \"quoted\" A", "#b ACGTA"},
       {"Homo sapiens", "b"}, {"ACGTA", "ACGTA"}, ""},
      // the last line without a line end is read to its last character
      {{"#orva !Title t; " + fmt, "#a ACG", "#b AC-"}, {"a", "b"}, {"ACG", "AC-"}, ""},
      // missing may be N for nucleotides; a block of a name and empty braces gives an empty name
      {{"#orva !Title t; !Format datatype=dna missing=N;", "#a{} ACN", "#b ACG"}, {"", "b"}, {"ACN", "ACG"}, ""},
      // a keyed group piece written with a capital letter sets nothing
      {{"#orva !Title t; " + fmt, "#a{Group.x|species.y} AC", "#b AC"}, {"a", "b"}, {"AC", "AC"}, ""},
      // a domain command that names only a gene covers every following site
      {{"#orva !Title t; " + fmt, "#a AC", "#b AC", "!gene=g1;", "#a GGT", "#b GGT"}, {"a", "b"},
       {"ACGGT", "ACGGT"}, ""},
      // a name repeated before the first taxon's is not interleaving
      {{"#orva !Title t; " + fmt, "#a AC", "#b AC", "#c AC", "#b AC"}, {}, {}, "ORVA has detected two"},
  };
  for (const Case& c : cases) {
    TLexSeq r;
    const auto o = ReadLines(r, c.Lines);
    if (!c.Error.empty()) {
      EXPECT_EQ(o.Message.rfind(c.Error, 0), 0u) << o.Message;
      continue;
    }
    ASSERT_EQ(o.Message, "") << c.Lines[1];
    std::vector<std::string> names;
    for (int i = 0; i < r.NoOfOtus(); ++i) names.push_back(r.GetOtuName(i));
    EXPECT_EQ(names, c.Names) << c.Lines[1];
    EXPECT_EQ(Sequences(r), c.Seqs) << c.Lines[1];
  }

  // The gene-only domain: "g1 data" from site 2 to the end.
  TLexSeq r;
  ASSERT_EQ(ReadLines(r, {"#orva !Title t; " + fmt, "#a AC", "#b AC", "!gene=g1;", "#a GGT", "#b GGT"}).Message, "");
  ASSERT_EQ(r.DomainCount(), 1);
  EXPECT_EQ(r.Domains().Items(0)->Name, "g1 data");
  EXPECT_EQ(r.Domains().Items(0)->FromSite, 2);
  EXPECT_EQ(r.Domains().Items(0)->ToSite, 4);
  r.BuildSiteMarks();
  EXPECT_EQ(r.SiteMarks()->SiteDomain(0), nullptr);  // sites outside every gene belong to none
}

TEST(TLexSeq, CodingDomainWithCodonStart) {
  TLexSeq r;
  ASSERT_EQ(ReadLines(r, {"#orva !Title t; !Format datatype=dna;", "!domain=d1 property=coding codonstart=2;",
                          "#a ACGTAC", "#b ACGTAC", "!label ++--__;"})
                .Message,
            "");
  const TDomainInfo* d = r.Domains().Items(0);
  EXPECT_TRUE(d->IsCoding);
  EXPECT_EQ(d->CodonStart, 1);
  EXPECT_EQ(d->GetCodonPositionAttr(1), SiteAttrOf(saFirstPos));  // the first codon starts at site 2
  r.BuildSiteMarks();
  EXPECT_EQ(r.MarkCount(), 4);
  EXPECT_EQ(r.MarkChar(3), '-');
  EXPECT_EQ(r.MarkSite(3), 3);
}

// Later blocks go straight into each taxon's slot, whatever the format statement declares: the
// slots widen where it declares too few sites, and the taken block holds whole sequences.
TEST(TLexSeq, InterleavedBlocksIntoOneSequencePerTaxon) {
  struct Case {
    std::string Format;
    std::vector<std::string> Blocks;
    std::vector<std::string> Seqs;
  };
  const std::vector<std::string> two = {"#a ACGT", "#b AC.T", "#c A..A", "", "#a GGCC", "#b ..TT", "#c G.C."};
  const std::vector<std::string> twoSeqs = {"ACGTGGCC", "ACGTGGTT", "ACGAGGCC"};
  const Case cases[] = {
      {"ntaxa=3 nsites=8", two, twoSeqs},
      {"", two, twoSeqs},
      {"nsites=3", two, twoSeqs},      // too few declared: asked, and read on
      {"nsites=5000", two, twoSeqs},   // too many declared
      // pieces over several lines, comments, a domain command between blocks, a third block
      {"nsites=10",
       {"#a AC", "GT", "#b AC [x] .T", "#c A..A", "!domain=d2;", "#a GG", "#b .T", "#c ..", "#a C", "#b .", "#c T"},
       {"ACGTGGC", "ACGTGTC", "ACGAGGT"}},
  };
  for (const Case& c : cases) {
    testing::FakeUserDialogs dialogs;
    std::vector<std::string> lines = {"#orva !Title t; !Format datatype=dna " + c.Format + ";"};
    lines.insert(lines.end(), c.Blocks.begin(), c.Blocks.end());
    TLexSeq r;
    ASSERT_EQ(ReadLines(r, lines).Message, "") << c.Format;
    EXPECT_EQ(r.NoOfSites(), static_cast<int>(c.Seqs[0].size())) << c.Format;
    EXPECT_EQ(Sequences(r), c.Seqs) << c.Format;
    std::vector<std::size_t> starts;
    const std::unique_ptr<TResidueBlock> block = r.TakeSequences(starts);
    ASSERT_NE(block, nullptr) << c.Format;
    ASSERT_EQ(starts.size(), c.Seqs.size());
    for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_STREQ(block->data() + starts[i], c.Seqs[i].c_str()) << c.Format;
  }
}

TEST(TLexSeq, GetSequenceOutsideTheTaxa) {
  TLexSeq r;
  ASSERT_EQ(ReadLines(r, {"#orva !Title t; !Format datatype=dna;", "#a AC", "#b AC"}).Message, "");
  EXPECT_THROW(r.GetSequence(2), EOrvaError);
  EXPECT_THROW(r.GetSequence(-1), EOrvaError);
}

}  // namespace
}  // namespace orva
