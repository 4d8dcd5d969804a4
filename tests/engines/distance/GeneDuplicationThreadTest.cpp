#include <gtest/gtest.h>

#include <set>

#include "engines/distance/MGeneDuplicationThread.h"

namespace orva {
namespace {

// Search on the calling thread, so a stop can be asked for before it starts.
class TTestThread : public TGeneDuplicationThread {
 public:
  TTestThread() : TGeneDuplicationThread(false) {}
  using TGeneDuplicationThread::Search;
};

struct TRun {
  std::unique_ptr<TTestThread> Thread;
  std::vector<std::string> Names;
};

// A thread over the gene tree of Newick text whose leaves are named "<species><number>" (the
// species is the leading letters), and the species tree of SpeciesNewick ("" for none).
TRun Prepare(const std::string& gene, const std::string& speciesNewick, bool rooted) {
  TRun run;
  auto genes = std::make_unique<TTreeList>();
  EXPECT_TRUE(genes->ImportFromNewick(gene, nullptr));
  genes->isRooted = false;  // set by a finished search
  run.Names = genes->OTUNames;
  std::vector<std::string> species;
  for (const std::string& name : run.Names) {
    species.push_back(name.substr(0, name.find_first_of("0123456789")));
    genes->SetSpeciesName(species.back(), name);
  }
  run.Thread = std::make_unique<TTestThread>();
  TTestThread& t = *run.Thread;
  t.IsGeneTreeRooted = rooted;
  t.IsUsingSpeciesTree = !speciesNewick.empty();
  t.NoOfOtus = genes->NoOfOTUs();
  TSimpleTreeNodeArray geneNodes, speciesNodes;
  if (rooted) {
    LinkSimpleTreeNodes(geneNodes, *genes->Items(0), species);
    for (std::size_t i = 0; i < run.Names.size(); ++i) geneNodes[i]->Name = run.Names[i];
  }
  std::unique_ptr<TTreeList> speciesTrees;
  if (t.IsUsingSpeciesTree) {
    speciesTrees = std::make_unique<TTreeList>();
    EXPECT_TRUE(speciesTrees->ImportFromNewick(speciesNewick, nullptr));
    LinkSimpleTreeNodes(speciesNodes, *speciesTrees->Items(0), speciesTrees->OTUNames);
  }
  t.SetTrees(std::move(genes), std::move(speciesTrees), std::move(geneNodes), std::move(speciesNodes));
  return run;
}

// The taxa below node x of a result tree, as names.
std::set<std::string> Clade(const TTreeData& tree, const std::vector<std::string>& names, int x) {
  const int n = tree.NoOfOTUs();
  if (x < n) return {names[static_cast<std::size_t>(x)]};
  std::set<std::string> out = Clade(tree, names, tree.NodeArray()[static_cast<std::size_t>(x - n)].des1);
  const std::set<std::string> b = Clade(tree, names, tree.NodeArray()[static_cast<std::size_t>(x - n)].des2);
  out.insert(b.begin(), b.end());
  return out;
}

// "D" or "S" (or "-") per internal node, by clade: {clade text: label}.
std::map<std::string, char> Labels(const TTreeData& tree, const std::vector<std::string>& names) {
  std::map<std::string, char> out;
  for (int x = tree.NoOfOTUs(); x < 2 * tree.NoOfOTUs() - 1; ++x) {
    std::string key;
    for (const std::string& s : Clade(tree, names, x)) key += s + " ";
    out[key] = tree.IsGeneDupEvent(x) ? (tree.IsSpeciationEvent(x) ? '?' : 'D') : tree.IsSpeciationEvent(x) ? 'S' : '-';
  }
  return out;
}

TEST(GeneDuplicationThread, LabelsRootedTrees) {
  struct TCase {
    const char* Gene;
    const char* Species;
    std::map<std::string, char> Want;
  };
  const std::vector<TCase> cases = {
      // species overlap marks duplications only
      {"((a1,b1),(a2,b2));", "", {{"a1 a2 b1 b2 ", 'D'}, {"a1 b1 ", '-'}, {"a2 b2 ", '-'}}},
      {"((a1,b1),(a2,b2));", "(a,b);", {{"a1 a2 b1 b2 ", 'D'}, {"a1 b1 ", 'S'}, {"a2 b2 ", 'S'}}},
      // two genes of one species under a node: it maps to that species and is a duplication;
      // species names compared without regard to letter case
      {"((a1,a2),b1);", "(A,B);", {{"a1 a2 b1 ", 'S'}, {"a1 a2 ", 'D'}}},
      {"((a1,a2),b1);", "", {{"a1 a2 b1 ", '-'}, {"a1 a2 ", 'D'}}},
      // the image of (b1,c1) is the species root, as is the root's image: a duplication
      {"(a1,(b1,c1));", "((a,b),c);", {{"a1 b1 c1 ", 'D'}, {"b1 c1 ", 'S'}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Gene) + " " + c.Species);
    TRun run = Prepare(c.Gene, c.Species, true);
    run.Thread->Start();
    run.Thread->WaitFor();
    ASSERT_TRUE(run.Thread->IsSuccess) << run.Thread->ErrorMessage;
    ASSERT_EQ(run.Thread->GeneTreeList->Count(), 1);
    EXPECT_EQ(Labels(*run.Thread->GeneTreeList->Items(0), run.Names), c.Want);
    EXPECT_TRUE(run.Thread->GeneTreeList->isRooted);
  }
}

TEST(GeneDuplicationThread, RootingSearchTriesLeafBranchesAndKeepsEachRootingOnce) {
  // Three genes: only the rooting with c1 as outgroup is free of duplications; c1's branch is a
  // leaf branch below a child of the root.
  TRun three = Prepare("(a1,(b1,c1));", "((a,b),c);", false);
  three.Thread->Search();
  ASSERT_TRUE(three.Thread->IsSuccess) << three.Thread->ErrorMessage;
  ASSERT_EQ(three.Thread->GeneTreeList->Count(), 1);
  EXPECT_EQ(Labels(*three.Thread->GeneTreeList->Items(0), three.Names),
            (std::map<std::string, char>{{"a1 b1 c1 ", 'S'}, {"a1 b1 ", 'S'}}));
  EXPECT_EQ(three.Thread->NoOfGeneDuplications(), 0);

  // The input rooting is the only best one: it appears once, not once per candidate reaching it.
  TRun four = Prepare("((a1,b1),(a2,b2));", "(a,b);", false);
  four.Thread->Search();
  ASSERT_TRUE(four.Thread->IsSuccess);
  EXPECT_EQ(four.Thread->GeneTreeList->Count(), 1);
  EXPECT_EQ(four.Thread->NoOfGeneDuplications(), 1);

  // Species overlap on three genes of three species: every rooting has 0 duplications, so all
  // 2N - 3 = 3 appear, each once.
  TRun tie = Prepare("(a1,(b1,c1));", "", false);
  tie.Thread->Search();
  ASSERT_TRUE(tie.Thread->IsSuccess);
  std::set<std::set<std::string>> roots;
  for (int i = 0; i < tie.Thread->GeneTreeList->Count(); ++i) {
    const TTreeData& t = *tie.Thread->GeneTreeList->Items(i);
    roots.insert(Clade(t, tie.Names, t.NodeArray()[1].des1));
  }
  EXPECT_EQ(tie.Thread->GeneTreeList->Count(), 3);
  EXPECT_EQ(roots.size(), 3u);
}

TEST(GeneDuplicationThread, StopsAndFailuresWriteNothing) {
  for (bool rooted : {true, false})
    for (bool species : {true, false}) {
      SCOPED_TRACE(std::string(rooted ? "rooted" : "unrooted") + (species ? ", reconciled" : ", overlap"));
      // A caterpillar long enough for a rooted pass to look at the stop flag.
      std::string newick = "a0";
      for (int i = 1; i < 400; ++i) newick = "(" + newick + "," + (i % 2 ? "b" : "a") + std::to_string(i) + ")";
      TRun run = Prepare(newick + ";", species ? "(a,b);" : "", rooted);
      run.Thread->Terminate();
      run.Thread->Search();
      EXPECT_FALSE(run.Thread->IsSuccess);
      EXPECT_TRUE(run.Thread->ErrorMessage.empty());
      const TTreeList& list = *run.Thread->GeneTreeList;
      ASSERT_EQ(list.Count(), 1);
      EXPECT_FALSE(list.isRooted);
      for (int x = 400; x < 799; ++x) EXPECT_FALSE(list.Items(0)->IsGeneDupEvent(x) || list.Items(0)->IsSpeciationEvent(x));
    }
  // A gene species missing from the species tree: the message names both, the handler sees it.
  TRun run = Prepare("((a1,c1),(a2,b2));", "(a,b);", false);
  bool handled = false;
  run.Thread->OnTerminate = [&](TORVAThread&) { handled = true; };
  run.Thread->Start();
  run.Thread->WaitFor();
  EXPECT_TRUE(handled);
  EXPECT_FALSE(run.Thread->IsSuccess);
  EXPECT_EQ(run.Thread->ErrorMessage, "The species \"c\" of the gene \"c1\" is not in the species tree.");
  EXPECT_EQ(run.Thread->GeneTreeList->Count(), 1);
}

// Labels belong to the nodes of a bifurcating tree. A node of more than two children is refused,
// naming its genes (the reader's made-up branches would carry labels no one sees, and the count
// would not match the tree written); the three branches at the root of an unrooted tree are not
// a multifurcation.
TEST(GeneDuplicationThread, RefusesMultifurcatingGeneTrees) {
  struct TCase {
    const char* Gene;
    bool Rooted;
    const char* Error;  // "" when accepted
  };
  for (const TCase& c : {TCase{"((h1,c1,h2),(m2,(c3,g3),m3));", true, "h1, c1, h2"},
                         TCase{"(h1,c1,(h2,m2));", true, "h1, c1, h2, m2"},
                         TCase{"((h1,c1,h2),m1);", false, "h1, c1, h2"},
                         TCase{"(h1,c1,h2,m1);", false, "h1, c1, h2, m1"},
                         TCase{"(h1,c1,(h2,m2));", false, ""},
                         TCase{"((h1,c1),(h2,m2));", true, ""}}) {
    SCOPED_TRACE(c.Gene);
    TRun run = Prepare(c.Gene, "", c.Rooted);
    run.Thread->Search();
    EXPECT_EQ(run.Thread->IsSuccess, *c.Error == 0) << run.Thread->ErrorMessage;
    if (*c.Error) {
      EXPECT_EQ(run.Thread->ErrorMessage, std::string("The gene tree is not bifurcating: the node over ") + c.Error +
                                              " has more than two children. Gene duplications are inferred on "
                                              "bifurcating gene trees only.");
    }
  }
}

TEST(GeneDuplicationThread, DeepCaterpillarOnAWorkerThread) {
  const int n = 10000;
  auto genes = std::make_unique<TTreeList>();
  auto tree = std::make_unique<TTreeData>(n, false, false, false);
  std::vector<std::string> species;
  for (int i = 0; i < n; ++i) {
    genes->OTUNames.push_back("g" + std::to_string(i));
    species.push_back(i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "c");
  }
  for (int k = 0; k < n - 1; ++k) tree->NodeArray()[static_cast<std::size_t>(k)] = {k == 0 ? 0 : n + k - 1, k + 1};
  TSimpleTreeNodeArray nodes, speciesNodes;
  LinkSimpleTreeNodes(nodes, *tree, species);
  genes->Add(std::move(tree));
  auto speciesTrees = std::make_unique<TTreeList>();
  ASSERT_TRUE(speciesTrees->ImportFromNewick("((a,b),c);", nullptr));
  LinkSimpleTreeNodes(speciesNodes, *speciesTrees->Items(0), speciesTrees->OTUNames);
  TGeneDuplicationThread t(false);
  t.IsGeneTreeRooted = true;
  t.IsUsingSpeciesTree = true;
  t.NoOfOtus = n;
  t.SetTrees(std::move(genes), std::move(speciesTrees), std::move(nodes), std::move(speciesNodes));
  t.Start();
  t.WaitFor();
  ASSERT_TRUE(t.IsSuccess) << t.ErrorMessage;
  // (g0, g1) is a speciation (a, b), (.., g2) one too (ab, c); from then on every node's image is
  // the species root, which its lower child already has: n - 3 duplications.
  EXPECT_EQ(t.NoOfGeneDuplications(), n - 3);
}

}  // namespace
}  // namespace orva
