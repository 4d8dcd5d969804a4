/*
 * Runs sequences and sequence lists through translation, complementing, sub-sequences, appending,
 * text output and the search for stop codons. The list tests build their input from name and data
 * pairs with ListOf, and several compare the result as one string from Dump. Plain and fast lists
 * go through the same append cases and must end with equal text. A fast list has BuildSequences
 * called after its appends and before its texts are read.
 */
#include <gtest/gtest.h>

#include "core/MCodeTables.h"
#include "data/MD_Sequences.h"

namespace orva {
namespace {

std::unique_ptr<TSequence> Seq(const std::string& name, const std::string& data) {
  auto s = std::make_unique<TSequence>();
  s->SeqName = name;
  s->UntranslatedSeqData = data;
  return s;
}

template <class List = TSequenceList>
std::unique_ptr<List> ListOf(const std::vector<std::pair<std::string, std::string>>& items) {
  auto l = std::make_unique<List>();
  for (const auto& [n, d] : items) l->Add(Seq(n, d));
  return l;
}

// Joins the items as "name:data" with single blanks between them. It reads SeqData(), so a
// translated sequence shows its amino acids. A sequence emptied of its sites still shows as "b:",
// and an empty list gives an empty string.
std::string Dump(const TSequenceList& l) {
  std::string r;
  for (int i = 0; i < l.Count(); ++i) r += (i ? " " : "") + l.Items(i)->SeqName + ":" + l.Items(i)->SeqData();
  return r;
}

TEST(TSequence, TranslationOfCodons) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ATGTAA-", "M*"},     // the incomplete last codon is dropped
      {"A--", "?"},          // partly gaps
      {"---", "-"},
      {"augUGg", "MW"},      // either case, U as T
      {"ANG", "?"},
      {"", ""},
  };
  for (const Case& c : cases) {
    TSequence s;
    s.CodeTable = GetStandardCodeTable();
    s.UntranslatedSeqData = c.in;
    s.Translate();
    EXPECT_TRUE(s.IsTranslated);
    EXPECT_EQ(s.SeqData(), c.out) << c.in;
    // Translation must leave the nucleotides as they were, lower case and incomplete last codon
    // included.
    EXPECT_EQ(s.UntranslatedSeqData, c.in);
  }
}

TEST(TSequence, ComplementsAndSubSequences) {
  TSequence s;
  s.UntranslatedSeqData = "acgtuRYKMBVDHSWN-x";
  // Positions count from 1 and both ends are included. The result is in upper case; S, W and N are
  // their own complements, a gap stays a gap, and x becomes '?'.
  EXPECT_EQ(s.GetComplement(1, s.NoOfSites()), "TGCAAYRMKVBHDSWN-?");
  EXPECT_EQ(s.GetReverseComplement(), "?-NWSDHBVKMRYAACGT");
  EXPECT_EQ(s.GetSubSequence(2, 4), "CGT");
  // The text has 18 sites, so an end of 40 is cut back to 18 and sites 17 and 18 come back in
  // upper case.
  EXPECT_EQ(s.GetSubSequence(17, 40), "-X");
}

TEST(TSequenceList, AppendListByPositionAndName) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> base, other;
    // With sameOrderOnly the items are paired by position and their names must agree; without it
    // they are paired by name, and the order in the other list does not matter.
    bool sameOrderOnly, result;
    std::string expected;
  };
  const Case cases[] = {
      // by name: a gets c's sites, b is padded at the end, c is new and padded in front
      {{{"a", "AAAAA"}, {"b", "CCCCC"}}, {{"a", "GGG"}, {"c", "TTT"}}, false, true,
       "a:AAAAAGGG b:CCCCC??? c:?????TTT"},
      // by position: the second name differs, so it stops after the first item
      {{{"a", "AA"}, {"b", "CC"}}, {{"a", "GG"}, {"x", "TT"}}, true, false, "a:AAGG b:CC"},
      {{{"a", "AA"}}, {{"a", "G"}, {"b", "T"}}, true, false, "a:AA"},  // counts differ
      {{}, {{"a", "G"}}, false, false, ""},                              // empty list
      {{{"a", "AA"}, {"b", "CC"}}, {{"b", "G"}, {"a", "T"}}, false, true, "a:AAT b:CCG"},
  };
  for (const Case& c : cases) {
    for (bool fast : {false, true}) {
      std::unique_ptr<TSequenceList> l;
      if (fast) {
        auto f = std::make_unique<TFastSequenceList>();
        f->Assign(*ListOf(c.base));
        l = std::move(f);
      } else {
        l = ListOf(c.base);
      }
      // The text is compared after a refused append too, because a refusal can leave a partial
      // result: a name that differs at the second item comes after the first has grown to AAGG,
      // while differing counts change nothing.
      EXPECT_EQ(l->AppendList(*ListOf(c.other), '?', c.sameOrderOnly), c.result) << c.expected << fast;
      // The cast is valid because l holds a TFastSequenceList exactly when fast is set.
      if (fast) static_cast<TFastSequenceList&>(*l).BuildSequences();
      EXPECT_EQ(Dump(*l), c.expected) << fast;
    }
  }
}

TEST(TFastSequenceList, ConcatenationPadsLateTaxaByEarlierLengths) {
  TFastSequenceList all;
  all.Assign(*ListOf({{"a", "AAAA"}, {"b", "CCCC"}}));
  ASSERT_TRUE(all.AppendList(*ListOf({{"a", "GGGGG"}, {"b", "TTTTT"}}), '-', false));
  // The three blocks have 4, 5 and 6 sites. x first appears in the third, so it gets 4 + 5 = 9
  // gaps in front, and a, which is absent there, gets 6 at its end.
  ASSERT_TRUE(all.AppendList(*ListOf({{"b", "AAAAAA"}, {"x", "CCCCCC"}}), '-', false));
  // The total of 4 + 5 + 6 is already known before BuildSequences runs.
  EXPECT_EQ(all.GetMaxNoOfSites(), 15);
  all.BuildSequences();
  EXPECT_EQ(Dump(all), "a:AAAAGGGGG------ b:CCCCTTTTTAAAAAA x:---------CCCCCC");

  // The plain list gives the same texts.
  auto plain = ListOf({{"a", "AAAA"}, {"b", "CCCC"}});
  plain->AppendList(*ListOf({{"a", "GGGGG"}, {"b", "TTTTT"}}), '-', false);
  plain->AppendList(*ListOf({{"b", "AAAAAA"}, {"x", "CCCCCC"}}), '-', false);
  EXPECT_EQ(Dump(*plain), Dump(all));
}

TEST(TSequenceList, OwnFormatText) {
  auto l = ListOf({{"'my seq'", std::string(85, 'A')}, {"x", "ACGT"}});
  l->Title = "T";
  const TStringList lines = l->GetOwnFormatText("d", '-', '.', '?');
  // The 85 residues are split into eight groups of ten, each followed by a blank, and the last
  // five go on the next line. In the header the quotes around the name are dropped and its blank
  // becomes an underscore.
  const std::string full = "AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA ";
  const TStringList expected = {"#orva", "!TITLE T;", "", "!FORMAT DataType=dna Indel=- Identical=. Missing=?;",
                                "!DESCRIPTION - d;", "", "#my_seq", full, "AAAAA", "", "#x", "ACGT"};
  EXPECT_EQ(lines, expected);
  TSequenceList fresh;
  EXPECT_EQ(fresh.GetDataTypeString(), "dna");
  fresh.IsDNA = fresh.IsProteinCoding = false;
  EXPECT_EQ(fresh.GetDataTypeString(), "protein");
}

TEST(TSequenceList, ListQueries) {
  auto l = ListOf({{"a", "AC--"}, {"b", "----"}, {"c", "A"}});
  EXPECT_EQ(l->Items(3), nullptr);
  EXPECT_EQ(l->Items(-1), nullptr);
  EXPECT_EQ(l->IndexOfName("b"), 1);
  EXPECT_EQ(l->IndexOfName("B"), -1);
  EXPECT_TRUE(l->HasTwoNonGapSequences());
  EXPECT_FALSE(l->HasGroupNames());
  // A sequence made of gaps alone becomes empty but stays in the list, which is why the smallest
  // length is then 0.
  l->RemoveTrailingGaps();
  EXPECT_EQ(Dump(*l), "a:AC b: c:A");
  EXPECT_EQ(l->GetMaxUntranslatedLength(), 2);
  EXPECT_EQ(l->GetMinUntranslatedLength(), 0);
  EXPECT_FALSE(ListOf({{"a", "A"}, {"b", "--"}})->HasTwoNonGapSequences());

  TSequenceList copy;
  copy.Assign(TSequenceList());  // an empty source changes nothing
  copy.Add(Seq("keep", "A"));
  copy.Assign(TSequenceList());
  EXPECT_EQ(Dump(copy), "keep:A");
}

TEST(TSequenceList, InternalStopCodons) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> proteins;
    bool found;
    int seq, site;
  };
  // Sequence and site are reported counting from 1: "M*KLV" is the second sequence with its stop
  // at the second site, hence 2, 2.
  const Case cases[] = {
      {{{"a", "MK*"}, {"b", "M*"}}, false, -1, -1},  // stops in the last two positions only
      {{{"a", "MKL*"}, {"b", "M*KLV"}}, true, 2, 2},
      {{{"a", "*KLMN"}}, true, 1, 1},
  };
  for (const Case& c : cases) {
    auto l = ListOf(c.proteins);
    for (int i = 0; i < l->Count(); ++i) {
      // The case strings are put in place as finished translations, so no code table is needed.
      l->Items(i)->TranslatedSeqData = l->Items(i)->UntranslatedSeqData;
      l->Items(i)->IsTranslated = true;
    }
    // Starting from 0 shows that both outputs are set to -1 when nothing is found.
    int seq = 0, site = 0;
    EXPECT_EQ(FindInternalStopCodon(*l, seq, site), c.found);
    EXPECT_EQ(seq, c.seq);
    EXPECT_EQ(site, c.site);
  }
}

TEST(TSequenceList, TranslateAllAndAssign) {
  auto l = ListOf({{"a", "ATGTGG"}});
  // The sequences from ListOf are given no code table of their own; the one for TranslateAll is
  // set on the list.
  l->CodeTable = GetStandardCodeTable();
  l->TranslateAll();
  EXPECT_FALSE(l->IsDNA);
  EXPECT_EQ(l->Items(0)->SeqData(), "MW");
  TSequenceList copy;
  copy.Assign(*l);  // a translated source gives its translation as the copy's residues
  EXPECT_EQ(copy.Items(0)->UntranslatedSeqData, "MW");
  EXPECT_TRUE(copy.Items(0)->CodeTable.empty());
}

}  // namespace
}  // namespace orva
