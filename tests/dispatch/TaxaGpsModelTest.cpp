// The taxa and groups dialog without its widgets: filling the group tree, state images and
// clicks, new/delete/ungroup, moves and drops, renames, the outgroup page and group files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "data/IExplorerDisplayState.h"
#include "data/MOtuInfo.h"
#include "dispatch/MTaxaGpsModel.h"
#include "tests/core/FakeUserDialogs.h"

namespace orva {
namespace {

struct TGpTaxon {
  std::string Name, Group;
  bool Used = true;
  bool Outgroup = false;
};

class TaxaGps : public ::testing::Test {
 protected:
  void Make(const std::vector<TGpTaxon>& taxa) {
    Otus = std::make_unique<TAllOtuInfo>();
    Otus->SetNoOfOtus(static_cast<int>(taxa.size()));
    for (std::size_t i = 0; i < taxa.size(); ++i) {
      auto o = std::make_unique<TOtuInfo>();
      o->Id = static_cast<int>(i);
      o->Name = taxa[i].Name;
      o->GroupName = taxa[i].Group;
      o->IsUsed = taxa[i].Used;
      o->IsOutgroup = taxa[i].Outgroup;
      Otus->SetOtu(static_cast<int>(i), std::move(o));
    }
    Model = std::make_unique<TTaxaGpsModel>([this] { return Otus.get(); });
    Model->Initialize();
    Otus->IsModified = false;
  }
  TOtuInfo& Otu(const std::string& name) { return *Otus->GetOtuInfoByName(name); }
  TGpNode* Node(const std::string& text) {
    for (TGpNode* n : Model->AllNodes())
      if (n->Text == text) return n;
    ADD_FAILURE() << "no node " << text;
    return nullptr;
  }
  // The tree as text: "All[a b G1(c d)]" with the image of each node after a colon.
  std::string Tree(bool images = false) const {
    std::string s;
    auto add = [&](auto&& self, const TGpNode& n) -> void {
      s += n.Text;
      if (images) s += ":" + std::to_string(n.Image);
      if (n.Kind == gnTaxon) return;
      s += n.Kind == gnRoot ? "[" : "(";
      for (std::size_t i = 0; i < n.Children.size(); ++i) {
        if (i) s += ' ';
        self(self, *n.Children[i]);
      }
      s += n.Kind == gnRoot ? "]" : ")";
    };
    add(add, Model->Root());
    return s;
  }
  std::vector<std::string> Names(const std::vector<TOtuInfo*>& list) const {
    std::vector<std::string> r;
    for (const TOtuInfo* o : list) r.push_back(o->Name);
    return r;
  }
  std::string TempFile(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("orva_taxagps_" + name);
    std::ofstream(path, std::ios::binary) << text;
    Files.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const auto& f : Files) std::filesystem::remove(f);
  }

  testing::FakeUserDialogs Dialogs;
  std::unique_ptr<TAllOtuInfo> Otus;
  std::unique_ptr<TTaxaGpsModel> Model;
  std::vector<std::filesystem::path> Files;
};

TEST_F(TaxaGps, FillingGivesEachGroupTheStateOfItsTaxa) {
  Make({{"a", ""},
        {"b", "Gp", false},
        {"c", "gp"},
        {"d", "Gp"},
        {"e", "none", false},
        {"f", "outgroup"},
        {"g", "all"},
        {"h", "", false}});
  // Names differing only in case are two groups; the root counts its ungrouped taxa only.
  EXPECT_EQ(Tree(true), "All:1[a:3 Gp:1(b:4 d:3) gp:0(c:3) none:2(e:4) outgroup:5(f:3) all:0(g:3) h:4]");
  EXPECT_TRUE(Model->HasOutgroupNode);
  EXPECT_EQ(Model->Selected, &Model->Root());
  ASSERT_EQ(Model->TaxaList.size(), 2u);
  EXPECT_EQ(Model->TaxaList[1]->Text, "h");
  // Used taxa only (the wizards' fill): the others stay out until filled again.
  Model->FillGroupTree(true);
  EXPECT_EQ(Tree(), "All[a gp(c) Gp(d) outgroup(f) all(g)]");  // b is left out, so c comes first
  Model->FillGroupTree(false);
  EXPECT_NE(Tree().find("none(e)"), std::string::npos);
}

TEST_F(TaxaGps, ClicksPropagateUpAndDown) {
  Make({{"a", "G", false}, {"b", "G", false}, {"c", "G", false}, {"x", ""}});
  EXPECT_EQ(Tree(true), "All:0[G:2(a:4 b:4 c:4) x:3]");
  struct TStep {
    const char* Node;
    bool OnIcon;
    const char* Tree;
  };
  const TStep steps[] = {
      {"a", true, "All:1[G:1(a:3 b:4 c:4) x:3]"},   // one of three: half, and the root half too
      {"b", true, "All:1[G:1(a:3 b:3 c:4) x:3]"},
      {"c", true, "All:0[G:0(a:3 b:3 c:3) x:3]"},   // the last: ticked, the root follows
      {"c", false, "All:0[G:0(a:3 b:3 c:3) x:3]"},  // a press beside the icon changes nothing
      {"G", true, "All:1[G:2(a:4 b:4 c:4) x:3]"},   // a group passes its state down
      {"All", true, "All:0[G:0(a:3 b:3 c:3) x:3]"},  // the root ticks everything
      {"All", true, "All:2[G:2(a:4 b:4 c:4) x:4]"},
  };
  for (const TStep& s : steps) {
    Model->ClickNode(Node(s.Node), s.OnIcon);
    EXPECT_EQ(Tree(true), s.Tree) << s.Node;
  }
  EXPECT_FALSE(Otu("x").IsUsed);
  EXPECT_TRUE(Otus->IsModified);
  // The icon of a half group uses all its taxa.
  Model->ClickNode(Node("a"), true);
  ASSERT_EQ(Node("G")->Image, giSomeUsed);
  Model->ClickNode(Node("G"), true);
  EXPECT_TRUE(Otu("a").IsUsed && Otu("b").IsUsed && Otu("c").IsUsed);
}

TEST_F(TaxaGps, NewDeleteAndUngroup) {
  Make({{"a", ""}, {"b", "Gp 1"}, {"c", ""}});
  struct TCase {
    const char* Select;
    const char* Tree;
  };
  // Each new group is "Gp n" with the smallest free n, placed by what was selected.
  const TCase cases[] = {
      {"All", "All[a Gp 1(b) c Gp 2()]"},
      {"Gp 1", "All[a c Gp 2() Gp 1(b) Gp 3()]"},  // a selected group moves right before the new one
      {"c", "All[a Gp 2() Gp 1(b) Gp 3() c Gp 4()]"},  // so does an ungrouped taxon
      {"b", "All[a Gp 2() Gp 1(b) Gp 3() c Gp 4() Gp 5()]"},
  };
  for (const TCase& c : cases) {
    Model->Selected = Node(c.Select);
    TGpNode* g = Model->AddGroup();
    EXPECT_EQ(Model->Selected, g);
    EXPECT_EQ(Model->OldName, g->Text);
    EXPECT_EQ(Tree(), c.Tree) << c.Select;
  }
  // Ungroup needs a group; the root is left alone.
  Model->Selected = Node("a");
  Model->Ungroup();
  ASSERT_EQ(Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Dialogs.Shown[0].Text, "A group must be selected before performing this action");
  Model->Selected = &Model->Root();
  Model->Ungroup();
  EXPECT_EQ(Dialogs.Shown.size(), 1u);
  // Deleting a group with taxa asks; No keeps it, Yes ungroups then deletes.
  Model->Selected = Node("Gp 1");
  Dialogs.Answers = {mrNo};
  Model->DeleteGroup();
  EXPECT_EQ(Dialogs.Shown.back().Text, "Group contains taxa, OK to Ungroup and then Delete group?");
  EXPECT_NE(Tree().find("Gp 1(b)"), std::string::npos);
  Dialogs.Answers = {mrYes};
  Model->DeleteGroup();
  EXPECT_EQ(Tree(), "All[a Gp 2() Gp 3() c Gp 4() Gp 5() b]");
  EXPECT_EQ(Otu("b").GroupName, "");
  EXPECT_EQ(Model->TaxaList.back()->Text, "b");
}

TEST_F(TaxaGps, MovesAndDropsPlaceNodesAndNameTheirGroups) {
  struct TDrop {
    const char* Dragged;
    const char* Target;
    bool BeforeGroup;
    bool Done;
    const char* Tree;
  };
  const TDrop drops[] = {
      {"A", "c", false, false, "All[A(a b) B(c d) x y]"},  // a group onto a grouped taxon: nothing
      {"A", "a", false, false, "All[A(a b) B(c d) x y]"},  // onto its own child: nothing
      {"x", "c", false, true, "All[A(a b) B(c x d) y]"},   // onto a grouped taxon: right after it
      {"x", "A", false, true, "All[A(x a b) B(c d) y]"},   // onto a group: its first child
      {"x", "A", true, true, "All[A(a b) x B(c d) y]"},    // beside the group's text: beside it
      {"a", "All", false, true, "All[a A(b) B(c d) x y]"},  // onto the root: its first child
      {"B", "A", false, true, "All[A(a b) B(c d) x y]"},   // a group onto a sibling: right after it
      {"x", "y", false, true, "All[A(a b) B(c d) y x]"},
  };
  for (const TDrop& d : drops) {
    Make({{"a", "A"}, {"b", "A"}, {"c", "B"}, {"d", "B"}, {"x", ""}, {"y", ""}});
    EXPECT_EQ(Model->DropNode(Node(d.Dragged), Node(d.Target), d.BeforeGroup), d.Done) << d.Dragged << d.Target;
    EXPECT_EQ(Tree(), d.Tree) << d.Dragged << " on " << d.Target;
  }
  Make({{"a", "A"}, {"x", ""}, {"y", ""}});
  Model->DropNode(Node("x"), Node("a"), false);
  EXPECT_EQ(Otu("x").GroupName, "A");
  Model->DropNode(Node("a"), &Model->Root(), false);
  EXPECT_EQ(Otu("a").GroupName, "");
  EXPECT_FALSE(Model->CanDragNode(&Model->Root()));

  // Move left: the selected ungrouped taxa into the selected group, or before a grouped taxon.
  Make({{"a", "A"}, {"b", "A"}, {"x", ""}, {"y", ""}, {"z", ""}});
  Model->Selected = Node("A");
  Model->TaxaListSelection = {0, 2};
  Model->MoveLeft();
  EXPECT_EQ(Tree(), "All[A(a b x z) y]");
  EXPECT_EQ(Otu("z").GroupName, "A");
  EXPECT_EQ(Model->TaxaListSelection, (std::vector<int>{0}));
  Model->Selected = Node("b");
  Model->MoveLeft();
  EXPECT_EQ(Tree(), "All[A(a y b x z)]");
  Model->Selected = &Model->Root();  // the root is no group: no taxon is named "All"
  Model->MoveLeft();
  EXPECT_EQ(Otu("y").GroupName, "A");
  // Move right: ungrouped at the end; the selection goes to the next sibling.
  Model->Selected = Node("y");
  Model->MoveRight();
  EXPECT_EQ(Tree(), "All[A(a b x z) y]");
  EXPECT_EQ(Model->Selected, Node("b"));
  EXPECT_EQ(Otu("y").GroupName, "");
}

TEST_F(TaxaGps, RenamesAreCleanedAndUnique) {
  Make({{"a", "Gp 1"}, {"b", "Gp 1"}, {"c", ""}});
  struct TCase {
    const char* Node;
    const char* Typed;
    bool Taken;
    const char* Message;
  };
  const TCase cases[] = {
      {"c", "Gp 1", false, "Name : Gp 1 is not unique. Please give a unique name."},
      {"c", "a", false, "Name : a is not unique. Please give a unique name."},
      {"c", "  ", false, "No name specified. Please give a unique name."},
      {"c", "c", true, nullptr},  // its own name again
      {"c", "Müller_x", true, nullptr},
      {"Gp 1", "Primates", true, nullptr},
  };
  for (const TCase& c : cases) {
    Dialogs.Shown.clear();
    TGpNode* n = Node(c.Node);
    const std::string before = n->Text;
    EXPECT_EQ(Model->Rename(n, c.Typed), c.Taken) << c.Typed;
    if (c.Message) {
      ASSERT_EQ(Dialogs.Shown.size(), 1u);
      EXPECT_EQ(Dialogs.Shown[0].Text, c.Message);
      EXPECT_EQ(n->Text, before);
    }
  }
  // The reader's cleaning: "_" is a blank, letters outside ASCII stay.
  EXPECT_EQ(Otus->Otu(2)->Name, "Müller x");
  EXPECT_EQ(Otu("a").GroupName, "Primates");
  EXPECT_EQ(Otu("b").GroupName, "Primates");
  EXPECT_FALSE(Model->CanRename(&Model->Root()));
  // "outgroup" makes a group the outgroup node, with the outgroup image of its state.
  Model->Rename(Node("Primates"), "OutGroup");
  EXPECT_TRUE(Model->HasOutgroupNode);
  EXPECT_EQ(Node("OutGroup")->Image, giOutAllUsed);
}

TEST_F(TaxaGps, OutgroupPageAndTreeStayInStep) {
  Make({{"a", ""}, {"b", ""}, {"c", "", false}, {"d", "G"}, {"e", ""}});
  // Unused taxa and grouped taxa not in the outgroup are never offered.
  EXPECT_EQ(Names(Model->AvailableOutgroupTaxa), (std::vector<std::string>{"a", "b", "e"}));
  EXPECT_TRUE(Model->TaxaInOutgroup.empty());
  Model->AvailableSelection = 1;
  Model->AddToOutgroup();
  EXPECT_TRUE(Otu("b").IsOutgroup);
  EXPECT_EQ(Otu("b").GroupName, "outgroup");
  EXPECT_EQ(Tree(), "All[a c G(d) e outgroup(b)]");
  EXPECT_EQ(Names(Model->TaxaInOutgroup), (std::vector<std::string>{"b"}));
  EXPECT_EQ(Names(Model->AvailableOutgroupTaxa), (std::vector<std::string>{"a", "e"}));
  EXPECT_EQ(Model->AvailableSelection, 1);
  EXPECT_EQ(Model->InOutgroupSelection, 0);
  // The tree reaches the page: a taxon moved into the outgroup group joins the list.
  Model->Selected = Node("outgroup");
  Model->TaxaListSelection = {0};  // a
  Model->MoveLeft();
  EXPECT_TRUE(Otu("a").IsOutgroup);
  EXPECT_EQ(Names(Model->TaxaInOutgroup), (std::vector<std::string>{"a", "b"}));
  // So does a drag of a grouped taxon, and dragging it back out clears the flag.
  Model->DropNode(Node("d"), Node("outgroup"), false);
  EXPECT_TRUE(Otu("d").IsOutgroup);
  EXPECT_EQ(Names(Model->TaxaInOutgroup), (std::vector<std::string>{"a", "b", "d"}));
  Model->DropNode(Node("d"), &Model->Root(), false);
  EXPECT_FALSE(Otu("d").IsOutgroup);
  // Removing on the page makes the taxon ungrouped in the tree.
  Model->InOutgroupSelection = 1;  // b
  Model->RemoveFromOutgroup();
  EXPECT_FALSE(Otu("b").IsOutgroup);
  EXPECT_EQ(Otu("b").GroupName, "");
  EXPECT_EQ(Node("b")->Parent, &Model->Root());
  // Save writes the lists back: the outgroup's taxa get its name, the others lose the flag.
  Model->SaveOutgroupOnClose = true;
  Otu("a").GroupName.clear();
  Otu("e").IsOutgroup = true;  // a flag the page's lists do not hold
  Model->SaveOutgroup();
  EXPECT_EQ(Otu("a").GroupName, "outgroup");
  EXPECT_TRUE(Otu("a").IsOutgroup);
  EXPECT_FALSE(Otu("e").IsOutgroup);
}

TEST_F(TaxaGps, GroupFilesComeBackUnchanged) {
  Make({{"Homo sapiens", "Great apes"},
        {"Pan", "Great apes"},
        {"Macaca", "Old World"},
        {"Müller", "Ürgruppe"},
        {"Tarsius", ""},
        {"Lemur", "outgroup", true, true},
        {"Loris", "Old World", false}});
  const std::vector<std::string> lines = Model->ExportGroupLines();
  EXPECT_EQ(lines, (std::vector<std::string>{"Homo_sapiens=Great_apes", "Pan=Great_apes", "Macaca=Old_World",
                                             "Müller=Ürgruppe", "Lemur=outgroup", "Loris=Old_World"}));
  // Into the same data with every group cleared: each assignment comes back.
  std::vector<std::pair<std::string, std::string>> before;
  for (int i = 0; i < Otus->NoOfOtus(); ++i) {
    before.emplace_back(Otus->Otu(i)->Name, Otus->Otu(i)->GroupName);
    Otus->Otu(i)->GroupName.clear();
    Otus->Otu(i)->IsOutgroup = false;
  }
  Model->FillGroupTree(false);
  std::vector<std::string> status;
  EXPECT_TRUE(Model->ImportGroupLines(lines, [&](const std::string& s) { status.push_back(s); }));
  for (int i = 0; i < Otus->NoOfOtus(); ++i)
    EXPECT_EQ(Otus->Otu(i)->GroupName, before[static_cast<std::size_t>(i)].second) << Otus->Otu(i)->Name;
  EXPECT_TRUE(Otu("Lemur").IsOutgroup);
  EXPECT_EQ(status.front(), "Scanning 1");
  EXPECT_NE(std::find(status.begin(), status.end(), "Importing Homo_sapiens=Great_apes"), status.end());
  EXPECT_EQ(status[status.size() - 2], "Updating");
  EXPECT_EQ(status.back(), "");
  EXPECT_EQ(Tree(), "All[Tarsius Great apes(Homo sapiens Pan) Old World(Macaca Loris) Ürgruppe(Müller) outgroup(Lemur)]");

  Make({{"a_b", "G"}, {"c", "G_1"}, {"x", ""}});
  // A name holding "_" is not found (the file's "_" reads as a blank); a group's "_" comes back
  // as a blank, a new group.
  EXPECT_TRUE(Model->ImportGroupLines(Model->ExportGroupLines()));
  EXPECT_EQ(Otu("a_b").GroupName, "G");
  EXPECT_EQ(Otu("c").GroupName, "G 1");
  EXPECT_EQ(Tree(), "All[G(a_b) G_1() x G 1(c)]");
}

TEST_F(TaxaGps, ImportLinesOneByOne) {
  struct TCase {
    std::vector<std::string> Lines;
    const char* Group;  // of taxon "a" afterwards
    bool Outgroup;
  };
  const TCase cases[] = {
      {{"a="}, "", false},                    // ungrouped
      {{"a"}, "A", false},                    // no "=": ignored
      {{"A=First", "a=Second"}, "First", false},  // a taxon twice: the first line's group both times
      {{" a = New "}, "New", false},
      {{"=x", "nobody=G"}, "A", false},       // skipped silently
      {{"a=Outgroup"}, "Outgroup", true},
      {{"", "   "}, "A", false},
  };
  for (const TCase& c : cases) {
    Make({{"a", "A"}, {"b", ""}});
    Model->ImportGroupLines(c.Lines);
    EXPECT_EQ(Otu("a").GroupName, c.Group) << c.Lines.front();
    EXPECT_EQ(Otu("a").IsOutgroup, c.Outgroup) << c.Lines.front();
  }
  // Into data without an outgroup: the node "outgroup" and the page's list.
  Make({{"a", ""}, {"x", ""}});
  EXPECT_FALSE(Model->HasOutgroupNode);
  Model->ImportGroupLines({"x=Outgroup"});
  EXPECT_TRUE(Model->HasOutgroupNode);
  EXPECT_EQ(Tree(), "All[a outgroup(x)]");
  EXPECT_EQ(Names(Model->TaxaInOutgroup), (std::vector<std::string>{"x"}));

  // Files: UTF-8, or Latin-1 read as such; an unreadable one says why and changes nothing.
  Make({{"Müller", ""}, {"b", ""}});
  EXPECT_EQ(ReadGroupFileLines(TempFile("utf8.grp", "M\xC3\xBCller=G\r\nb=H\n")),
            (std::vector<std::string>{"Müller=G", "b=H"}));
  EXPECT_EQ(ReadGroupFileLines(TempFile("latin1.grp", "M\xFCller=G\n")), (std::vector<std::string>{"Müller=G"}));
  try {
    ReadGroupFileLines((std::filesystem::temp_directory_path() / "orva_taxagps_none.grp").string());
    ADD_FAILURE() << "a missing file was read";
  } catch (const EOrvaError& e) {
    EXPECT_NE(e.Message().find("orva_taxagps_none.grp"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(Otu("b").GroupName, "");
}

TEST_F(TaxaGps, TaxonOrderGoesToTheOpenExplorersState) {
  Make({{"a", "G"}, {"b", ""}, {"c", "G"}});
  ISeqDisplayState* seqBefore = SetSeqDisplayState(nullptr);
  IDistDisplayState* distBefore = SetDistDisplayState(nullptr);
  try {
    Model->StoreTaxonOrder();
    ADD_FAILURE() << "no state, no error";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(e.Message(), "Error: Neither the Sequence Viewer nor Distance Input Viewer are allocated");
  }
  TPlainDistDisplayState dist;
  SetDistDisplayState(&dist);
  // All[G(a c) b]: the root 0, G 1, a 2, c 3, b 4.
  Model->StoreTaxonOrder();
  EXPECT_EQ(dist.DisplayOrder, (std::vector<std::int32_t>{2, 4, 3}));
  TPlainSeqDisplayState seq;
  SetSeqDisplayState(&seq);
  Model->StoreTaxonOrder();  // the sequence explorer's state comes first
  EXPECT_EQ(seq.DisplayOrder, (std::vector<std::int32_t>{2, 4, 3}));
  Otus->SortByDisplayOrder();
  EXPECT_EQ(Otus->Otu(1)->Name, "c");
  SetSeqDisplayState(seqBefore);
  SetDistDisplayState(distBefore);
  // The panel under the tree.
  Model->Selected = Node("G");
  EXPECT_EQ(Model->NoOfGpTaxaText(), "2 taxa in the group");
  Model->Selected = Node("a");
  EXPECT_EQ(Model->NoOfGpTaxaText(), "0 taxa in the group");
}

}  // namespace
}  // namespace orva
