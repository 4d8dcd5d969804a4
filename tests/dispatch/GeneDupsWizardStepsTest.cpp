// The gene-duplication wizard's window-free steps: reading and checking the trees, the links,
// the species of the leaves, rooting on a chosen node and the done handler's choices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MProcessPack.h"
#include "core/EOrvaError.h"
#include "dispatch/MAnalysisRun.h"
#include "dispatch/MGeneDupsWizardSteps.h"
#include "engines/distance/MGeneDuplicationThread.h"
#include "tests/core/ScratchFolder.h"
#include "tree/MTreeData.h"

namespace orva {
namespace {

// A parse failure is recorded without ending the test, so the caller still gets a list and owns
// it.
std::unique_ptr<TTreeList> Newick(const std::string& text) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(text, nullptr)) << text;
  return list;
}

// The stream is a temporary that closes at the end of its statement, so the file is complete
// before the path is returned.
std::string WriteTemp(const std::string& name, const std::string& text) {
  const auto path = testing::ProgramScratchFolder() / ("orva_gdsteps_" + name);
  std::ofstream(path) << text;
  return path.string();
}

// The leaf sets of every internal node (clades) of linked nodes, as sorted name lists.
std::set<std::set<std::string>> Clades(const TSimpleTreeNodeArray& nodes) {
  std::set<std::set<std::string>> out;
  // The lambda is held in a std::function so that it can call itself by name. It returns the leaf
  // names below a node, and for an internal node also stores them in out.
  std::function<std::set<std::string>(const TSimpleTreeNode*)> walk = [&](const TSimpleTreeNode* v) {
    // A missing Des1 marks a leaf. A node with Des1 must have Des2 as well, because both are
    // followed without a check. Single leaves never enter out.
    if (!v->Des1) return std::set<std::string>{v->Name};
    std::set<std::string> s = walk(v->Des1), t = walk(v->Des2);
    s.insert(t.begin(), t.end());
    out.insert(s);
    return s;
  };
  // The walk starts at the flagged root, so the nodes must have been linked first.
  walk(FlaggedRoot(nodes));
  return out;
}

// The splits of the unrooted tree (each as the side without taxon 0's name).
std::set<std::set<std::string>> Splits(const TTreeList& list) {
  TSimpleTreeNodeArray nodes;
  LinkTreeNodes(nodes, list, true, list.NoOfOTUs());
  std::set<std::string> all;
  for (int i = 0; i < list.NoOfOTUs(); ++i) all.insert(list.OTUName(i));
  std::set<std::set<std::string>> out;
  for (const auto& c : Clades(nodes)) {
    std::set<std::string> side = c;
    // A clade holding taxon 0 is replaced by its complement, so one branch gives the same set
    // wherever the root lies. With leaves a to f, the clade {a,b} becomes {c,d,e,f}.
    if (side.count(list.OTUName(0))) {
      side.clear();
      for (const auto& n : all)
        if (!c.count(n)) side.insert(n);
    }
    // Splits that every tree on these taxa has are dropped: one leaf against the rest, in either
    // form. The root's clade goes too, since its complement is empty. With six taxa, sides of two
    // to four names remain.
    if (side.size() > 1 && side.size() < all.size() - 1) out.insert(side);
  }
  return out;
}

TEST(GeneDupsWizardSteps, ReadingTheGeneTreeFile) {
  TProcessPack request;
  struct TCase {
    std::string Name, Text, Error;
  } cases[] = {
      {"", "", "The specified gene tree file does not exist"},
      {"bad.nwk", "((a,b),(c;", "failed to parse gene tree"},
      {"twice.nwk", "((a,b),(a,c));", "twice"},
      {"good.nwk", "((a,b),(c,d));", ""},
  };
  for (const TCase& c : cases) {
    auto info = NewGeneDupsAnalysisInfo(request, "data.meg");
    // The case without a name writes nothing and uses a path that must not exist.
    const std::string file = c.Name.empty() ? "/no/such/file.nwk" : WriteTemp(c.Name, c.Text);
    if (c.Error.empty()) {
      ReadGeneTreeFile(file, *info);
      EXPECT_EQ(info->MyOriTreeList->NoOfOTUs(), 4);
      EXPECT_EQ(info->MyTaxaNames.size(), 4u);
      EXPECT_TRUE(info->MyOriTreeList->isRooted);
      EXPECT_EQ(info->InitialUsrOperation, dtdoGeneDupInference);
      EXPECT_TRUE(info->IsGeneDupsTree());
      EXPECT_EQ(info->DataFilename, "data.meg");
    } else {
      try {
        ReadGeneTreeFile(file, *info);
        ADD_FAILURE() << c.Name << " was read";
      } catch (const EOrvaError& e) {
        // Only a fragment of the message is required, so the wording around it may change. An
        // exception of another type is not caught here and fails the test.
        EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << c.Name << ": " << e.what();
      }
    }
  }
}

TEST(GeneDupsWizardSteps, LinksNamesAndRootFlag) {
  const auto genesOwned = Newick("((a,b),(c,(d,e)));");
  TTreeList& genes = *genesOwned;
  TSimpleTreeNodeArray nodes;
  LinkTreeNodes(nodes, genes, true, 5);
  // A rooted binary tree with 5 leaves has 2 * 5 - 1 = 9 nodes. The leaves take indexes 0 to 4 and
  // the internal nodes 5 to 8.
  ASSERT_EQ(nodes.size(), 9u);
  TSimpleTreeNode* root = FlaggedRoot(nodes);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Ancestor, nullptr);
  // Exactly one node may carry AuxFlag.
  EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [](const auto& n) { return n->AuxFlag; }), 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(nodes[i]->IsOTU);
    EXPECT_EQ(nodes[i]->Name, genes.OTUName(i));
    EXPECT_NE(nodes[i]->Ancestor, nullptr);
  }
  // Four internal nodes give four clades, the full leaf set at the root included.
  EXPECT_EQ(Clades(nodes), (std::set<std::set<std::string>>{{"a", "b"}, {"d", "e"}, {"c", "d", "e"}, {"a", "b", "c", "d", "e"}}));
  // A species tree's leaves get the lower-cased species names.
  const auto speciesOwned = Newick("((Human,Mouse),Fish);");
  TTreeList& species = *speciesOwned;
  // The tree's own leaf names serve as its species names, which is how a species tree is prepared
  // before linking.
  species.SetSpeciesNames(species.OTUNames);
  TSimpleTreeNodeArray sp;
  // With false as the third argument the leaves get no Name, only the species name.
  LinkTreeNodes(sp, species, false, 3);
  EXPECT_EQ(sp[0]->SpeciesName(), "human");
  EXPECT_TRUE(sp[0]->Name.empty());
  // Relinking resets what a search left behind.
  nodes[6]->IsGeneDuplication = true;
  // The same array is linked again, and nodes[6], an internal node, is read afresh from it
  // afterwards. The check therefore holds whether nodes are reused or replaced.
  LinkTreeNodes(nodes, genes, true, 5);
  EXPECT_FALSE(nodes[6]->IsGeneDuplication);
  // A count that is not the tree's is refused, not linked out of bounds.
  EXPECT_THROW(LinkTreeNodes(nodes, genes, true, 7), EOrvaError);
}

TEST(GeneDupsWizardSteps, LeafSpeciesFromTheMap) {
  const auto genesOwned = Newick("((Gene_A,gene_b),(c,d));");
  TTreeList& genes = *genesOwned;
  TSimpleTreeNodeArray nodes;
  LinkTreeNodes(nodes, genes, true, 4);
  // Leaf d has no line in the map, so this value shows that a leaf without a match is not cleared.
  nodes[3]->SetSpeciesName("kept");
  // The leaf written Gene_A must match "gene a", so underscore and space count as equal. The later
  // "gene a=Rat" loses to Human, and "zz" names no leaf and has no effect.
  const TStringList map = {"gene a=Human", "GENE B=Mouse", "gene a=Rat", "zz=Fish", "c=Fish"};
  AssignLeafSpeciesNames(nodes, map, 4);
  EXPECT_EQ(nodes[0]->SpeciesName(), "human");  // the first line wins, compared ignoring case
  EXPECT_EQ(nodes[1]->SpeciesName(), "mouse");
  EXPECT_EQ(nodes[2]->SpeciesName(), "fish");
  EXPECT_EQ(nodes[3]->SpeciesName(), "kept");  // no line: unchanged
}

TEST(GeneDupsWizardSteps, SpeciesTreeCheck) {
  struct TCase {
    std::vector<std::string> Species;  // empty: no species names
    std::string SpeciesTree;
    bool Ok;
    std::string Msg;
  } cases[] = {
      {{"Human", "human", "MOUSE", "fish"}, "((HUMAN,mouse),Fish);", true, "before"},
      {{"human", "mouse", "rat", "fish"}, "((human,mouse),fish);", false,
       "A species from the gene tree is not found in the species tree: rat"},
      {{}, "((human,mouse),fish);", false, "before"},
      {{" _human", "mouse", "fish", "fish"}, "((human,mouse),fish);", true, "before"},
  };
  for (const TCase& c : cases) {
    const auto genesOwned = Newick("((a,b),(c,d));");
  TTreeList& genes = *genesOwned;
    // In the case without species the setter is never called. The check must then return false and
    // leave the message as it was.
    if (!c.Species.empty())
      for (int i = 0; i < 4; ++i) genes.SetSpeciesName(c.Species[i], genes.OTUName(i));
    const auto speciesOwned = Newick(c.SpeciesTree);
  TTreeList& species = *speciesOwned;
    // The starting text shows whether the message was written: only a species missing from the
    // species tree replaces it.
    std::string msg = "before";
    // Several genes may share a species, and names match whatever their case: Human and human both
    // find HUMAN. A leading blank and underscore, as in " _human", do not prevent a match either.
    EXPECT_EQ(ValidateSpeciesTree(genes, species, msg), c.Ok) << c.SpeciesTree;
    EXPECT_EQ(msg, c.Msg);
  }
}

TEST(GeneDupsWizardSteps, SpeciesNamesFromTheTreeListAndTheMapDialog) {
  const auto genesOwned = Newick("((a,b),c);");
  TTreeList& genes = *genesOwned;
  TStringList map = {"old"};
  // A false result must still empty the map, so entries from an earlier call cannot survive.
  EXPECT_FALSE(SpeciesNamesFromTreeList(genes, map));
  EXPECT_TRUE(map.empty());
  // Cleaning trims blanks, turns underscores into spaces and drops the "#". An empty species stays
  // as "c=", and the two UTF-8 bytes of the accented letter pass unchanged.
  const TStringList cleaned = CleanSpeciesMap({"a=  Homo_sapiens ", "b=#Mus musculus", "c=", "d=Ab\xC3\xA9s"});
  EXPECT_EQ(cleaned, (TStringList{"a=Homo sapiens", "b=Mus musculus", "c=", "d=Ab\xC3\xA9s"}));
  ApplySpeciesMap(genes, cleaned);
  // The names stored by ApplySpeciesMap are read back as "leaf=species" lines with their case
  // kept. One named leaf is enough for true: c has an empty species.
  ASSERT_TRUE(SpeciesNamesFromTreeList(genes, map));
  EXPECT_EQ(map[0], "a=Homo sapiens");
}

TEST(GeneDupsWizardSteps, RootingOnANodeKeepsTheUnrootedTree) {
  const std::string text = "((a:1,b:2):0.5,(c:3,(d:4,e:5):1):0.5,f:6);";
  const auto originalList = Newick(text);
  const TTreeList& original = *originalList;
  // Three branches meet at the top of the text, so the list must be read as unrooted.
  ASSERT_FALSE(original.isRooted);
  const auto splits = Splits(original);
  // Node numbers start at 1 here: 1 to 6 are the taxa and 7 to 11 the internal nodes.
  for (int node = 1; node <= 2 * 6 - 1; ++node) {
    // RootTreeOnNode changes the list it is given, so each node starts from a new copy of the
    // original.
    TTreeList list;
    list.Assign(original);
    // The chosen internal node may get another number, so the returned one is used below. It also
    // starts at 1, hence the moved - 1 as an array index.
    const int moved = RootTreeOnNode(list, node);
    EXPECT_TRUE(list.isRooted);
    EXPECT_EQ(Splits(list), splits) << "node " << node;
    TSimpleTreeNodeArray nodes;
    LinkTreeNodes(nodes, list, true, 6);
    // The chosen node is a child of the new root; a taxon keeps its number.
    if (node != 11) {
      EXPECT_EQ(nodes[moved - 1]->Ancestor, FlaggedRoot(nodes)) << "node " << node;
    }
    if (node <= 6) {
      EXPECT_EQ(moved, node);
    }
    // The tree length stays.
    double before = 0, after = 0;
    // The 2 * 6 - 2 = 10 nodes other than the root carry the branches. Moving the root may share
    // out a length differently but must not change the sum.
    for (int v = 0; v < 10; ++v) {
      before += original.Items(0)->BLen(v);
      after += list.Items(0)->BLen(v);
    }
    EXPECT_NEAR(after, before, 1e-9) << "node " << node;
  }
  TTreeList list;
  list.Assign(original);
  // 0 and 12 lie just outside the valid range of 1 to 11.
  EXPECT_THROW(RootTreeOnNode(list, 0), EOrvaError);
  EXPECT_THROW(RootTreeOnNode(list, 12), EOrvaError);
}

TEST(GeneDupsWizardSteps, DoneHandlerChoices) {
  struct TCase {
    bool Success, Cancelled, NewAnalysis, Rooted;
    TGeneDupsOutcome Want;
  } cases[] = {
      {false, false, true, true, TGeneDupsOutcome::Failed},
      {false, false, false, false, TGeneDupsOutcome::Failed},
      {false, true, true, false, TGeneDupsOutcome::Cancelled},
      {true, false, true, true, TGeneDupsOutcome::ToNewExplorer},
      {true, false, false, true, TGeneDupsOutcome::ToExplorer},
      {true, false, false, false, TGeneDupsOutcome::ToNewExplorer},
  };
  // Without success the last two flags do not matter, and Cancelled decides between the two
  // outcomes. After success only a rooted tree that is not a new analysis goes to the existing
  // explorer; the rest open a new one.
  for (const TCase& c : cases) EXPECT_EQ(GeneDupsOutcome(c.Success, c.Cancelled, c.NewAnalysis, c.Rooted), c.Want);
  EXPECT_EQ(GeneDupsFailureMessage("x"), "Oh no! An error has occurred during the gene duplication search: x");
}

}  // namespace
}  // namespace orva

namespace orva {
namespace {

TEST(GeneDupsWizardSteps, FinishedRunsGoWhereTheirOutcomeSays) {
  struct TCase {
    bool Success, Stopped;
    std::string Error;
    bool NewAnalysis, Rooted;
    const char* Want;  // which sink ran: "failure", "explorer", "new" or "" (none)
  } cases[] = {
      {false, true, "", true, false, ""},             // stopped by the user: nothing shown, no message
      {false, true, "bad tree", true, true, "failure"},  // a failure also ends terminated
      {false, false, "bad", false, true, "failure"},
      {true, false, "", false, true, "explorer"},
      {true, false, "", true, false, "new"},
  };
  for (const TCase& c : cases) {
    // No search is run: the result flag, message and tree are set by hand to imitate a finished
    // thread.
    TGeneDuplicationThread thread(true);
    thread.IsSuccess = c.Success;
    thread.ErrorMessage = c.Error;
    // A terminated thread with an empty message counts as stopped by the user, while one with a
    // message counts as a failure.
    if (c.Stopped) thread.Terminate();
    const auto genes = Newick("((a,b),(c,d));");
    thread.GeneTreeList = std::make_unique<TTreeList>();
    thread.GeneTreeList->Assign(*genes);
    auto run = std::make_unique<TAnalysisRun>();
    TProcessPack request;
    run->InitRun(&request, dtdoGeneDupInference, "f", "t", NewGeneDupsAnalysisInfo(request, "f"));
    std::string ran, message;
    // The sinks write to ran and message by reference, so they may only be called while this loop
    // pass is running.
    TGeneDupsResultSinks sinks;
    sinks.Failure = [&](const std::string& m) { ran = "failure", message = m; };
    sinks.Explorer = [&](TSimpleTreeNodeArray&, TAnalysisInfo&) { ran = "explorer"; };
    sinks.NewExplorer = [&](std::unique_ptr<TAnalysisRun> r) {
      ran = "new";
      // The test puts its gene tree only into the thread, so the run passed on must have received
      // that one tree while finishing.
      EXPECT_EQ(r->Info->MyOriTreeList->Count(), 1);
    };
    // Ownership of the run moves into the call, so run must not be used after this line.
    FinishGeneDupsRun(thread, std::move(run), c.NewAnalysis, c.Rooted, sinks);
    EXPECT_EQ(ran, c.Want) << c.Error;
    if (ran == "failure") {
      EXPECT_EQ(message, GeneDupsFailureMessage(c.Error));
    }
  }
}

}  // namespace
}  // namespace orva
