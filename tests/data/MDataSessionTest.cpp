/*
 * Writes sequence and distance data as session files, opens them again and compares data and
 * display state, then tries damaged, older and very large sessions. A save takes the residues or
 * distances from the data object and the display state from SessionExplorers, so the tests prepare
 * the explorers before saving and reset them before opening. OpenDataSessionFile makes the loaded
 * set the active one and informs the host window, whereas ParseDataSession returns the parsed
 * session to the caller. The tests that patch bytes depend on offsets computed from the field
 * widths, so a change of the file layout has to be followed there.
 */
#include "data/MDataSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/MCodeTables.h"
#include "data/IExplorerDisplayState.h"
#include "data/MD_InputDistData.h"
#include "data/MD_InputSeqData.h"
#include "data/MD_Sequences.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "tests/data/SeqDataFixture.h"

namespace orva {
namespace {

using testing::MakeSeqData;

// Gives the lowest byte first whatever the byte order of the machine, so 1000 (0x3E8) becomes E8
// 03 00 00. The cast to unsigned keeps the shifts well defined for negative values such as -1.
std::string Int32Bytes(std::int32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
  return b;
}

// Overwrites four bytes in place, so the later offsets stay valid as long as at + 4 lies within
// the string.
void PutInt32(std::string& bytes, size_t at, std::int32_t v) { bytes.replace(at, 4, Int32Bytes(v)); }

// Coding data of three taxa and 15 sites: a coding gene over 0..8, an unused non-coding domain
// over 9..11, three unassigned sites; labels, a code name, a current domain, a hidden and an
// unused taxon, and one search result.
std::unique_ptr<TD_InputSeqData> CodingData() {
  auto d = MakeSeqData({{"Homo sapiens", "ATGaaaCCC-TTTGG", "Apes"},
                        {"Pan", "ATGAAACCCATTTGG", "outGroup"},
                        {"Mus", "ATGAAGCCGATTTGA", ""}},
                       true,
                       {{"g1", 0, 8, true, true, true, 0}, {"d2", 9, 11, false, false, false, 1}});
  d->IdenSym = ':';
  d->CodeTableName = "Standard";
  d->DomainMarks->SetSiteLabel(0, 'a');
  d->DomainMarks->SetSiteLabel(4, ',');
  d->DomainMarks->SetSiteLabel(13, 'b');
  // CurDomain points at the domain that covers site 10, which is d2, and is not a copy of it.
  d->CurDomain = d->DomainMarks->SiteDomain(10);
  d->OtuInfos->Otu(1)->IsUsed = false;
  d->OtuInfos->Otu(2)->IsHidden = true;
  // Mus reads ATGAAG, so AAG starts at its site 3, counted from 0. The match has to succeed, or
  // there would be no search result to save.
  EXPECT_TRUE(d->MatchMotifAtSite("AAG", 2, true, 0, 3));
  return d;
}

// The round trip compares the whole struct with ==, so a field that is not written or not read
// back is noticed as long as its value here differs from the default.
TSeqSessionDisplay CustomDisplay() {
  TSeqSessionDisplay v;
  v.HighlightColor = 0x123456;
  v.ShowTaxaNames = false;
  v.ShowGroupNames = true;
  v.ColorResidues = true;
  v.HighlightSites[5] = true;
  v.StatsAllSelected = true;
  v.StatsAsCsv = true;
  v.FurtherFlags = {true, false, true};
  v.Font = {"DejaVu Sans Mono", 0, 0x0000FF, 13, true, false, true, false};
  v.SearchText = "AAG";
  v.SecondSearchText = "Pan";
  v.GridColumn = 7;
  v.GridRow = 3;
  return v;
}

class DataSessionTest : public ::testing::Test {
 protected:
  // The explorers and the active data are reached through free functions and outlive a single
  // test, so they are put back to defaults before and after each one.
  void SetUp() override {
    SessionExplorers().PrepareSeqExplorer(TSeqSessionDisplay{}, false);
    SessionExplorers().PrepareDistExplorer(TDistSessionDisplay{});
    SetD_InputSeqData(nullptr);
  }
  void TearDown() override {
    SessionExplorers().PrepareSeqExplorer(TSeqSessionDisplay{}, false);
    SessionExplorers().PrepareDistExplorer(TDistSessionDisplay{});
    SetD_InputSeqData(nullptr);
    SetD_InputDistData(nullptr);
  }

  // Writes Data as the active data would be written, with the given display state.
  std::string Save(const TD_InputSeqData& data, const TSeqSessionDisplay& display, const std::string& name) {
    // The second argument hands back the current view flag, so that data translated before the
    // save is still written as translated.
    SessionExplorers().PrepareSeqExplorer(display, SeqDisplayState().TranslatedView());
    const std::string file = Scratch.File(name);
    // EXPECT is needed here, since the ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(data.WriteSessionFile(file));
    return file;
  }
  // Gives an empty string when no dialog was shown, so it can also be streamed into the failure
  // text of a call that raised no message.
  std::string LastMessage() const { return Dialogs.Shown.empty() ? std::string() : Dialogs.Shown.back().Text; }

  testing::ScratchFolder Scratch;
  testing::FakeMainWindowHost Host;
  testing::FakeUserDialogs Dialogs;
};

TEST_F(DataSessionTest, SequenceSessionRoundTripKeepsDataAndDisplayState) {
  Host.Title = "Primates";
  Host.Description = "three taxa";
  auto original = CodingData();
  ASSERT_TRUE(original->Translate());  // saved while shown as amino acids
  const TSeqSessionDisplay display = CustomDisplay();
  const std::string file = Save(*original, display, "s.qdsx");
  // This is a copy, because the original data set is destroyed before the loaded result is
  // compared with it.
  const auto originalResult = *original->SearchResults.at(0);
  original->Untranslate();
  original.reset();
  // With the explorers back at defaults, the display state found after opening can only have come
  // from the file.
  SessionExplorers().PrepareSeqExplorer(TSeqSessionDisplay{}, false);

  ASSERT_TRUE(OpenDataSessionFile(file)) << LastMessage();
  const TD_InputSeqData& d = *D_InputSeqData();
  // The host gets the file name and a number for the data type: 2 for these coding nucleotides,
  // while the protein test expects 3 and the distance test 4.
  EXPECT_EQ(Host.Calls.back(), "UpdateActiveDataInfo " + file + " 2");
  EXPECT_EQ(Host.Title, "Primates");
  EXPECT_EQ(Host.Description, "three taxa");

  ASSERT_EQ(d.NoOfTaxa, 3);
  const char* residues[] = {"ATGaaaCCC-TTTGG", "ATGAAACCCATTTGG", "ATGAAGCCGATTTGA"};
  const char* names[] = {"Homo sapiens", "Pan", "Mus"};
  const char* groups[] = {"Apes", "outGroup", ""};
  // Data holds the stored nucleotides with their lower case and gaps, even though the session
  // reopens in the translated view.
  for (int i = 0; i < 3; ++i) {
    const TOtuInfo& o = *d.OtuInfos->Otu(i);
    EXPECT_EQ(o.Name, names[i]);
    EXPECT_EQ(o.GroupName, groups[i]);
    EXPECT_STREQ(static_cast<const char*>(o.Data), residues[i]);
    EXPECT_EQ(o.IsUsed, i != 1);
    EXPECT_EQ(o.IsHidden, i == 2);
    EXPECT_EQ(o.IsOutgroup, i == 1);
    EXPECT_EQ(o.SpeciesName, "");
  }
  EXPECT_TRUE(d.IsNuc && d.IsCoding && !d.IsAmino);
  EXPECT_EQ(d.GapSym, '-');
  EXPECT_EQ(d.MissSym, '?');
  EXPECT_EQ(d.IdenSym, ':');

  // Genes and domains, labels, code and the current domain.
  ASSERT_EQ(d.AllDomainInfo->Count(), 2);
  const TDomainInfo& g = *d.AllDomainInfo->Items(0);
  const TDomainInfo& dom = *d.AllDomainInfo->Items(1);
  EXPECT_EQ(g.Name, "g1");
  EXPECT_TRUE(g.IsGene && g.IsCoding && g.IsUsed);
  EXPECT_EQ(g.FromSite, 0);
  EXPECT_EQ(g.ToSite, 8);
  EXPECT_EQ(dom.Name, "d2");
  EXPECT_FALSE(dom.IsGene || dom.IsCoding || dom.IsUsed);
  EXPECT_EQ(dom.CodonStart, 1);
  // Comparing addresses checks that the site marks and CurDomain refer to the loaded domain
  // objects themselves and not to equal copies.
  EXPECT_EQ(d.DomainMarks->SiteDomain(10), &dom);
  EXPECT_EQ(d.DomainMarks->SiteDomain(12), nullptr);
  EXPECT_EQ(d.CurDomain, &dom);
  EXPECT_EQ(d.DomainMarks->SiteLabel(0), 'a');
  // A comma is also the separator in comma text, so this label comes back only if it is quoted on
  // writing and unquoted on reading.
  EXPECT_EQ(d.DomainMarks->SiteLabel(4), ',');
  EXPECT_EQ(d.DomainMarks->SiteLabel(13), 'b');
  EXPECT_EQ(d.DomainMarks->NoOfLabelledSites, 3);
  EXPECT_EQ(d.GetNoOfSiteLabelTypes(), 3);
  EXPECT_TRUE(d.DomainMarks->IsLabelUsed(','));
  EXPECT_FALSE(d.DomainMarks->IsModified);
  EXPECT_EQ(d.CodeTableName, "Standard");
  EXPECT_EQ(d.GetCodeTable(), GetStandardCodeTable());

  // Reopened in the translated view with a fresh translation of the three codons.
  EXPECT_TRUE(d.IsShownTranslated());
  // Only the coding gene over sites 0..8 is translated, and its 9 sites make 3 codons. The first
  // taxon reads ATG aaa CCC and the third ATG AAG CCG, and both give MKP. NoOfNucSites keeps the
  // full 15.
  EXPECT_EQ(d.NoOfSites, 3);
  EXPECT_EQ(d.NoOfNucSites, 15);
  EXPECT_STREQ(d.GetSequence(0), "MKP");
  EXPECT_STREQ(d.GetSequence(2), "MKP");
  EXPECT_TRUE(d.StaleAttrs & StaleCodonDegeneracy);

  ASSERT_EQ(d.GetNoOfSearchResults(), 1);
  const TSearchResult& r = *d.GetSearchResult(0);
  EXPECT_EQ(r.Sequence, 2);
  EXPECT_EQ(r.Site, originalResult.Site);
  EXPECT_EQ(r.EndSite, originalResult.EndSite);
  EXPECT_EQ(r.Query, "AAG");
  EXPECT_EQ(r.Match, originalResult.Match);
  EXPECT_EQ(r.Raw, originalResult.Raw);
  EXPECT_EQ(SessionExplorers().SeqExplorerState(), display);
}

TEST_F(DataSessionTest, ProteinSessionRestoresTheTaxaFilter) {
  auto original = MakeSeqData({{"a", "MKV-LL", "g"}, {"b", "MRVQLL", "g"}, {"c", "mkvqli", ""}}, false);
  original->OtuInfos->Otu(0)->IsUsed = false;
  TSeqSessionDisplay display;
  display.ShowOnlySelected = true;
  const std::string file = Save(*original, display, "p.qdsx");
  original.reset();
  SessionExplorers().PrepareSeqExplorer(TSeqSessionDisplay{}, false);
  ASSERT_TRUE(OpenDataSessionFile(file)) << LastMessage();
  const TD_InputSeqData& d = *D_InputSeqData();
  EXPECT_EQ(Host.DataType, 3);
  EXPECT_TRUE(d.IsAmino && !d.IsNuc);
  EXPECT_EQ(d.NoOfSites, 6);
  // Taxon 0 is unused and the display shows only selected taxa, so the displayed rows are taxa 1
  // and 2. GetSequence counts displayed rows, so row 1 is taxon 2.
  EXPECT_EQ(d.DispTaxaList->Values(), (std::vector<std::int32_t>{1, 2}));
  EXPECT_STREQ(d.GetSequence(1), "mkvqli");
  EXPECT_TRUE(SeqDisplayState().ShowOnlySelected());
}

TEST_F(DataSessionTest, NamesWithTheListSeparatorAreRefusedAndTheOldFileKept) {
  auto d = MakeSeqData({{"a,b", "ACGT", ""}, {"c", "ACGA", ""}}, true);
  const std::string file = Scratch.Write("old.qdsx", "old session");
  SessionExplorers().PrepareSeqExplorer(TSeqSessionDisplay{}, false);
  // The comma separates the names in the stored list, so a name containing one could not be told
  // apart from two names when read.
  EXPECT_FALSE(d->WriteSessionFile(file));
  EXPECT_NE(LastMessage().find("\"a,b\" contains a comma"), std::string::npos) << LastMessage();
  EXPECT_EQ(testing::ScratchFolder::Read(file), "old session");
  // The folder still holds one entry, so the refused save has left no partial or temporary file
  // next to the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Scratch.Path()), {}), 1);
}

// A small sequence session and the offsets of some of its fields.
struct TSmallSession {
  std::string Bytes;
  // Offsets count bytes from the start of the file. The first three fields follow the four-byte
  // file mark; SmallSession works out the others, because they depend on the lengths of the texts
  // and lists before them.
  size_t Version = 4, Platform = 8, Kind = 12, Reserved, Ns, K, Codons1, Codons2, Shown, ResultTaxon, Stale;
};

TSmallSession SmallSession() {
  auto d = MakeSeqData({{"x", "ATGAAATAG", "gx"}, {"y", "ATGAAGTAA", ""}}, true, {{"g", 0, 8, true}});
  // Identifying the codons fills the codon lists, which gives the patched codon counts and sites
  // something to act on.
  d->IdentifyCodons();
  EXPECT_TRUE(d->MatchMotifAtSite("AAG", 1, true, 0, 3));
  TSmallSession s;
  s.Bytes = SeqDataSessionBytes(*d, "T", "", false, TSeqSessionDisplay{});
  // The title starts at 16 and takes 4 + 1 bytes for "T", and the empty description takes 4, so
  // Reserved is 25.
  s.Reserved = 16 + 5 + 4;
  // The names "x,y" and the groups "gx," each take a four-byte length and three characters. With
  // the fields around them, Ns is 25 + 4 + 4 + 7 + 7 + 8 = 55.
  s.Ns = s.Reserved + 4 + 4 + (4 + 3) + (4 + 3) + 8;
  s.K = s.Ns + 4;
  s.Codons1 = s.K + 4 + 36 * 4 + 2 * 9 + 3;
  // Each codon list is a count followed by three four-byte sites, so Codons2 lies 16 bytes after
  // Codons1.
  s.Codons2 = s.Codons1 + 4 + 3 * 4;
  s.Shown = s.Codons2 + 2 * (4 + 3 * 4);
  // The residues contain AAG too, so the search includes the length stored before the query. The
  // taxon of the result stands 8 bytes before that length.
  s.ResultTaxon = s.Bytes.find(Int32Bytes(3) + "AAG") - 8;
  s.Stale = s.Bytes.size() - 9;
  return s;
}

TEST_F(DataSessionTest, MalformedAndCraftedFilesAreRefusedWithAMessage) {
  const TSmallSession s = SmallSession();
  // The untouched bytes must parse, or the refusals below would say nothing about the patched
  // fields.
  ASSERT_NO_THROW(ParseDataSession(s.Bytes));
  EXPECT_EQ(Int32Bytes(3), s.Bytes.substr(s.Codons1, 4));  // the offsets fit the layout
  EXPECT_EQ(Int32Bytes(9), s.Bytes.substr(s.Ns, 4));

  // Works on a fresh copy, so each case differs from the valid session in one field only.
  auto patched = [&](size_t at, std::int32_t v) {
    std::string b = s.Bytes;
    PutInt32(b, at, v);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // a part of the message
  };
  std::string badMagic = s.Bytes;
  badMagic.replace(0, 4, "#BAD");
  std::string other = s.Bytes;
  other.replace(0, 4, "PK\3\4");
  std::string shortGroups = s.Bytes;
  // Replaces the seven bytes of the group list, its length and "gx,", with a zero length. The file
  // then has an empty group list for two taxa.
  shortGroups.replace(s.Reserved + 8 + 7, 7, Int32Bytes(0));
  // Several values are the first ones out of range: nine sites allow at most 3 codons, so 4 is
  // refused; the last site is 8, so 9 is refused; and with two taxa, displayed taxon 2 does not
  // exist. The very large counts must be refused with a message about the field.
  const Case cases[] = {
      {"unfinished", badMagic, "appears to have been not fully saved"},
      {"not a session", other, "does not appear to be a Orva Session File"},
      {"empty", "", "does not appear to be a Orva Session File"},
      {"no trailer", s.Bytes.substr(0, s.Bytes.size() - 4), "Data integrity marker at the end of the file was not found"},
      {"other platform", patched(s.Platform, 2), "generated by a Windows 64-bit system"},
      {"unknown kind", patched(s.Kind, 3), "Can not identify Type of Orva Session"},
      {"title beyond the file", patched(16, 0x7fffffff), "the title"},
      {"reserved beyond the file", patched(s.Reserved, 1 << 30), "reserved bytes"},
      {"huge site count", patched(s.Ns, 0x7fffffff), "cannot fit"},
      {"negative site count", patched(s.Ns, -1), "negative"},
      {"huge attribute count", patched(s.K, 1 << 29), "site attribute counts"},
      {"more codons than sites/3", patched(s.Codons1, 4), "at most 3"},
      {"codon lists differ", patched(s.Codons2, 2), "differ in length"},
      {"codon site outside", patched(s.Codons1 + 4, 9), "codon site 9"},
      {"displayed taxon outside", patched(s.Shown + 4, 2), "displayed taxon 2"},
      {"groups short", shortGroups, "2 taxa"},
      {"result taxon outside", patched(s.ResultTaxon, 5), "taxon of a search result"},
      {"two stale bytes", patched(s.Stale, 2), "stale-attribute flags"},
  };
  for (const Case& c : cases) {
    const std::string file = Scratch.Write("bad.qdsx", c.bytes);
    auto active = MakeSeqData({{"keep", "ACGT", ""}}, true);
    // The address stays the same when ownership moves, so comparing it later shows that the
    // refused file has not replaced the active data.
    const TD_InputSeqData* before = active.get();
    SetD_InputSeqData(std::move(active));
    EXPECT_FALSE(OpenDataSessionFile(file)) << c.name;
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the message begins with the given text.
    EXPECT_EQ(LastMessage().rfind("Unable to open Orva Session file : ", 0), 0u) << c.name << ": " << LastMessage();
    EXPECT_NE(LastMessage().find(c.message), std::string::npos) << c.name << ": " << LastMessage();
    EXPECT_EQ(D_InputSeqData(), before) << c.name << ": the active data must stay";
  }

  // Every truncation is refused cleanly.
  for (size_t n = 0; n + 1 < s.Bytes.size(); ++n)
    EXPECT_THROW(ParseDataSession(std::string_view(s.Bytes).substr(0, n)), EOrvaError) << n;
}

TEST_F(DataSessionTest, RecordsOverlappingAcrossRunsAreReadQuickly) {
  // Two domains over the whole range whose sites alternate: each of the 20,000 runs is written
  // as a record covering every site. Reading must not mark 20,000 x 20,000 sites; the record
  // written last wins where ranges overlap, as when the records are applied in file order.
  const int n = 20000;
  auto d = MakeSeqData({{"x", std::string(n, 'A'), ""}}, true);
  auto all = std::make_unique<TAllDomainInfo>();
  TDomainInfo* ab[2];
  for (int k = 0; k < 2; ++k) {
    auto r = std::make_unique<TDomainInfo>();
    r->Name = k == 0 ? "A" : "B";
    r->FromSite = 0;
    r->ToSite = n - 1;
    // The raw pointers are used to mark the sites. They stay valid when the list is handed over
    // later, because moving its unique_ptr does not move the domains.
    ab[k] = all->Add(std::move(r));
  }
  for (int s = 0; s < n; ++s) d->DomainMarks->SetSiteDomain(s, ab[s % 2]);
  d->SetAllDomainInfo(std::move(all));
  const TDataSession session = ParseDataSession(SeqDataSessionBytes(*d, "", "", false, TSeqSessionDisplay{}));
  const TAllSiteDomainMark& marks = *session.SeqData->DomainMarks;
  // Sites with an odd number belong to B, and the last site, 19,999, is odd. The last record is
  // therefore B over the whole range, it takes every site, and a single domain is left.
  EXPECT_EQ(marks.SiteDomain(0)->Name, "B");
  EXPECT_EQ(marks.SiteDomain(0), marks.SiteDomain(n - 1));
  EXPECT_EQ(session.SeqData->AllDomainInfo->Count(), 1);
}

TEST_F(DataSessionTest, OlderVersionIsReadAfterAWarning) {
  const TSmallSession s = SmallSession();
  std::string old = s.Bytes;
  PutInt32(old, s.Version, 1000);
  // A session of this version has no platform code, so its four bytes are cut out and everything
  // after them moves forward.
  old.erase(s.Platform, 4);
  const std::string file = Scratch.Write("old.qdsx", old);
  ASSERT_TRUE(OpenDataSessionFile(file)) << LastMessage();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Type, mtWarning);
  EXPECT_NE(Dialogs.Shown[0].Text.find("created with an older version"), std::string::npos);
  // The group name lies behind the removed field, so reading it correctly shows that the later
  // fields were found at their shifted places.
  EXPECT_EQ(D_InputSeqData()->OtuInfos->Otu(0)->GroupName, "gx");
}

TEST_F(DataSessionTest, AlignmentVariantFillsAListAndRefusesDistanceSessions) {
  const TSmallSession s = SmallSession();
  TSequenceList list;
  ASSERT_TRUE(ReadDataSessionIntoList(Scratch.Write("a.qdsx", s.Bytes), list)) << LastMessage();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1)->SeqName, "y");
  EXPECT_EQ(list.Items(0)->GroupName, "gx");
  EXPECT_EQ(list.Title, "T");
  // Reading into a list must not create or replace the active data set.
  EXPECT_EQ(D_InputSeqData(), nullptr);

  std::string dist = s.Bytes;
  // Only the kind is changed and the rest is still a sequence session, so the refusal has to come
  // from this field.
  PutInt32(dist, s.Kind, 2);
  EXPECT_FALSE(ReadDataSessionIntoList(Scratch.Write("d.qdsx", dist), list));
  EXPECT_NE(LastMessage().find("This is a distance file"), std::string::npos) << LastMessage();
}

// Three taxa with names of every kind, shuffled Ids, an unused taxon and a missing distance.
std::unique_ptr<TD_InputDistdata> DistData() {
  auto d = std::make_unique<TD_InputDistdata>();
  d->NoOfTaxa = 3;
  d->OtuInfos = std::make_unique<TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(3);
  // Row i is taxon i's distances by the other taxon's Id (taxa 0 and 1 at 0.125, 1 and 2 at 0.25,
  // 0 and 2 missing).
  const double rows[3][3] = {{0.125, InvalidDistance, 0}, {0, 0.25, 0.125}, {0.25, 0, InvalidDistance}};
  // The Ids of taxa 0, 1 and 2 are 2, 0 and 1, so row 0 reads: Id 0 is taxon 1 at 0.125, Id 1 is
  // taxon 2 without a distance, and Id 2 is the taxon itself. A reader that mixed up Ids and
  // positions would return other values.
  const int ids[3] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) {
    auto o = std::make_unique<TOtuInfo>();
    o->Id = ids[i];
    o->Name = "taxon " + std::to_string(i);
    o->GroupName = i == 1 ? "g" : "";
    o->SpeciesName = "sp" + std::to_string(i);
    o->PopulationName = i == 2 ? "pop" : "";
    o->IsUsed = i != 2;
    d->SetTaxonDistances(*o, std::vector<double>(rows[i], rows[i] + 3));
    d->OtuInfos->SetOtu(i, std::move(o));
  }
  d->Initialize();
  return d;
}

TEST_F(DataSessionTest, DistanceSessionRoundTrip) {
  Host.Title = "Distances";
  TDistSessionDisplay display;
  display.ShowOnlySelected = true;
  display.SecondFlag = true;
  display.Value1 = 4;
  display.Value2 = -2;
  display.Font.Name = "Open Sans";
  display.Font.CharSet = 0;
  display.Font.Size = 11;
  SessionExplorers().PrepareDistExplorer(display);
  const std::string file = Scratch.File("d.qdsx");
  DistData()->WriteSessionFile(file);
  SessionExplorers().PrepareDistExplorer(TDistSessionDisplay{});
  // An active sequence set is put in place first, so that opening the distance session has
  // something to remove.
  SetD_InputSeqData(MakeSeqData({{"seq", "ACGT", ""}}, true));

  ASSERT_TRUE(OpenDataSessionFile(file)) << LastMessage();
  EXPECT_EQ(D_InputSeqData(), nullptr);  // one active data set at a time
  const TD_InputDistdata& d = *D_InputDistData();
  EXPECT_EQ(Host.DataType, 4);
  EXPECT_EQ(Host.Title, "Distances");
  // DistData builds the same values on each call, so a second set can stand in for the one that
  // was saved.
  const auto original = DistData();
  ASSERT_EQ(d.NoOfTaxa, 3);
  for (int i = 0; i < 3; ++i) {
    const TOtuInfo& a = *original->OtuInfos->Otu(i);
    const TOtuInfo& b = *d.OtuInfos->Otu(i);
    EXPECT_EQ(b.Name, a.Name);
    EXPECT_EQ(b.GroupName, a.GroupName);
    EXPECT_EQ(b.SpeciesName, a.SpeciesName);
    EXPECT_EQ(b.PopulationName, a.PopulationName);
    EXPECT_EQ(b.Id, a.Id);
    EXPECT_EQ(b.IsUsed, a.IsUsed);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(d.GetDistance(i, j), original->GetDistance(i, j)) << i << j;
  }
  EXPECT_EQ(SessionExplorers().DistExplorerState(), display);

  // Names with the list separator are refused with the writer's message.
  original->OtuInfos->Otu(0)->SpeciesName = "Homo, sapiens";
  // Unlike the sequence writer, which shows a message and returns false, this writer reports a
  // refused name by throwing.
  try {
    original->WriteSessionFile(Scratch.File("e.qdsx"));
    ADD_FAILURE() << "a species name with a comma was written";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message().rfind("Unable to save Distance Data Input Session: The species name \"Homo, sapiens\"", 0), 0u)
        << e.Message();
  }
  EXPECT_FALSE(std::filesystem::exists(Scratch.File("e.qdsx")));
}

TEST_F(DataSessionTest, DistanceSessionsOfVersion1000AndCraftedOnesAreHandled) {
  SessionExplorers().PrepareDistExplorer(TDistSessionDisplay{});
  std::string bytes = DistDataSessionBytes(*DistData(), "t", "", TDistSessionDisplay{});
  // Version 1000: no platform code and no species or population lists.
  const size_t names = 16 + 5 + 4;
  // The names "taxon 0,taxon 1,taxon 2" take 23 characters and the groups ",g," take 3, each after
  // a four-byte length.
  const size_t species = names + (4 + 23) + (4 + 3);
  std::string old = bytes;
  // The species and population lists lie next to each other and go in one cut. This is done before
  // the platform code is erased, since that moves all later offsets by four.
  old.erase(species, (4 + 11) + (4 + 5));
  PutInt32(old, 4, 1000);
  old.erase(8, 4);
  ASSERT_TRUE(OpenDataSessionFile(Scratch.Write("old.qdsx", old))) << LastMessage();
  EXPECT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(D_InputDistData()->OtuInfos->Otu(2)->SpeciesName, "");
  EXPECT_EQ(D_InputDistData()->OtuInfos->Otu(1)->GroupName, "g");
  EXPECT_EQ(D_InputDistData()->GetDistance(1, 0), 0.125);

  // Many names but no room for their matrix; two taxa with one Id.
  std::string many = bytes.substr(0, names) + Int32Bytes(20000) + std::string(20000, ',') + bytes.substr(names + 4 + 23);
  EXPECT_THROW(ParseDataSession(many), EOrvaError);
  std::string twice = bytes;
  const size_t ids = species + (4 + 11) + (4 + 5);
  // The first taxon has Id 2, and ids + 4 is the Id of the second, so the two now clash.
  PutInt32(twice, ids + 4, 2);
  EXPECT_FALSE(OpenDataSessionFile(Scratch.Write("twice.qdsx", twice)));
  EXPECT_NE(LastMessage().find("two taxa have the Id 2"), std::string::npos) << LastMessage();
  for (size_t n = 0; n + 1 < bytes.size(); ++n) EXPECT_THROW(ParseDataSession(bytes.substr(0, n)), EOrvaError) << n;
}

}  // namespace
}  // namespace orva
