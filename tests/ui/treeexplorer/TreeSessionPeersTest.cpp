// The explorer's consensus, condensed trees and Newick exports beside R's ape and phangorn, driven
// through the cut-off and Newick pages' replies: on 100 of RAxML's woodmouse bootstrap trees the
// consensus at 50 and 70 has the topology of ape's consensus(trees, p =); on ape's NJ tree of
// woodmouse with those trees' clade supports the condensed tree at 50 and 80 has the topology of
// phangorn's pruneTree at the same supports; the current-tree and all-trees Newick exports are read
// by ape with the same taxa, Robinson-Foulds distance 0 and the box's branch lengths; a bootstrap result
// shown as the NJ display shows it lists, at cut-offs 0, 50 and 95, the splits and frequencies of
// ape's prop.part on the 100 trees. DendroPy reads the Newick exports as ape does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QProcess>
#include <QTabBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MTreePack.h"
#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "tree/MPartitionList.h"
#include "tree/MTreeList.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// Writes the inputs that the C++ code and both checking scripts share, so it has to run first.
// Each node label is the share of the 100 trees holding that clade, as a whole percentage: a clade
// in 73 trees gets round(100 * 73 / 100) = 73. prop.clades gives NA for a clade found in none of
// them, and that becomes 0 so every label is a number. best.nwk is the same NJ tree without
// labels.
const char* const kMake = R"(
suppressPackageStartupMessages({ library(ape); library(phangorn) })
out <- commandArgs(trailingOnly = TRUE)[1]
boot <- read.tree("/usr/lib/R/site-library/phangorn/extdata/trees/RAxML_bootstrap.woodmouse")[1:100]
write.tree(boot, file.path(out, "boot100.nwk"))
data(woodmouse)
tr <- nj(dist.dna(woodmouse))
tr$node.label <- round(100 * prop.clades(tr, boot) / length(boot))
tr$node.label[is.na(tr$node.label)] <- 0
write.tree(tr, file.path(out, "supported.nwk"))
write.tree(nj(dist.dna(woodmouse)), file.path(out, "best.nwk"))
)";

// Each failed check prints a FAIL line and is counted, so one run reports every mismatch before
// the exit status turns to 1. Trees are unrooted before RF.dist, so a different root position is
// no difference. key() gives both sides of a split one name: with the order A B C D E, the sides
// {A,B} and {C,D,E} both become "C D E". Frequencies may differ by half a percentage point, so
// 0.734 matches a listed 73%.
const char* const kCompare = R"(
suppressPackageStartupMessages({ library(ape); library(phangorn) })
out <- commandArgs(trailingOnly = TRUE)[1]
boot <- read.tree(file.path(out, "boot100.nwk"))
tr <- read.tree(file.path(out, "supported.nwk"))
fails <- 0
check <- function(ok, what) if (!isTRUE(ok)) { cat("FAIL:", what, "\n"); fails <<- fails + 1 }
same <- function(a, b, what) {
  check(setequal(a$tip.label, b$tip.label), paste(what, "taxa"))
  check(RF.dist(unroot(a), unroot(b)) == 0, paste(what, "RF", RF.dist(unroot(a), unroot(b))))
}
for (p in c(50, 70)) same(read.tree(file.path(out, sprintf("cons%d.nwk", p))), consensus(boot, p = p / 100), paste("consensus", p))
for (c in c(50, 80)) {
  want <- pruneTree(tr, c)
  same(read.tree(file.path(out, sprintf("condensed%d.nwk", c))), want, paste("condensed", c))
}
cur <- read.tree(file.path(out, "current.nwk"))
same(cur, tr, "current tree")
check(abs(sum(cur$edge.length) - sum(tr$edge.length)) < 1e-7, "current tree length")
all <- read.tree(file.path(out, "all.nwk"))
check(length(all) == 100, "all trees")
check(all(mapply(function(a, b) RF.dist(unroot(a), unroot(b)) == 0, all, boot)), "all trees RF")
check(all(abs(sapply(all, function(t) sum(t$edge.length)) - sapply(boot, function(t) sum(t$edge.length))) < 1e-6), "all lengths")
# The partition lists at cut-offs 0, 50 and 95: every non-trivial split of the bootstrap trees with
# its frequency, each split as the side without the first taxon of the list's order.
order <- readLines(file.path(out, "taxa.txt"))
pp <- prop.part(lapply(boot, unroot))
freq <- attr(pp, "number") / length(boot)
labels <- attr(pp, "labels")
key <- function(side) { if (order[1] %in% side) side <- setdiff(order, side); paste(sort(side), collapse = " ") }
ape_splits <- list()
for (k in seq_along(pp)) {
  side <- labels[pp[[k]]]
  if (length(side) < 2 || length(side) > length(order) - 2) next
  ape_splits[[key(side)]] <- freq[k]
}
for (c in c(0, 50, 95)) {
  lines <- readLines(file.path(out, sprintf("partitions%d.txt", c)))
  rows <- grep("^[01]+\t", lines, value = TRUE)
  ours <- list()
  for (r in rows) {
    parts <- strsplit(r, "\t")[[1]]
    bits <- strsplit(parts[1], "")[[1]] == "1"
    ours[[key(order[bits])]] <- as.numeric(sub("%", "", parts[2], fixed = TRUE)) / 100
  }
  want <- ape_splits[unlist(ape_splits) >= c / 100 - 1e-12]
  check(setequal(names(ours), names(want)), paste("partitions at", c, length(ours), "of", length(want)))
  common <- intersect(names(ours), names(want))
  d <- vapply(common, function(k) abs(ours[[k]] - want[[k]]), 0)
  worst <- if (length(d)) names(d)[which.max(d)] else ""
  check(all(d < 0.005 + 1e-9), paste("frequencies at", c, worst, if (length(d)) ours[[worst]] else "", if (length(d)) want[[worst]] else "", rows[1]))
}
cat(if (fails == 0) "ok\n" else paste(fails, "failures\n"))
quit(status = if (fails == 0) 0 else 1)
)";

// DendroPy reads the same exports: the same taxa and no symmetric difference to ape's trees.
const char* const kDendroPy = R"(
import sys
import dendropy
from dendropy.calculate import treecompare
out = sys.argv[1]
taxa = dendropy.TaxonNamespace()
def read(name):
    return dendropy.TreeList.get(path=out + "/" + name, schema="newick", taxon_namespace=taxa, preserve_underscores=True)
fails = 0
for ours, theirs in (("current.nwk", "supported.nwk"), ("all.nwk", "boot100.nwk")):
    a, b = read(ours), read(theirs)
    if len(a) != len(b):
        print("FAIL", ours, len(a), len(b)); fails += 1; continue
    for x, y in zip(a, b):
        x.is_rooted = y.is_rooted = False
        x.encode_bipartitions(); y.encode_bipartitions()
        d = treecompare.symmetric_difference(x, y)
        if d != 0 or abs(x.length() - y.length()) > 1e-6:
            print("FAIL", ours, d, x.length(), y.length()); fails += 1
print("ok" if fails == 0 else "%d failures" % fails)
sys.exit(1 if fails else 0)
)";

// Writes the script into dir and passes dir as its only argument. The temporary stream is
// destroyed at the end of its statement, so the file is complete on disk before Python opens it.
bool RunPython(const fs::path& dir, std::string& output) {
  std::ofstream(dir / "dendropy_check.py") << kDendroPy;
  QProcess p;
  p.start("/usr/bin/python3", {QString::fromStdString((dir / "dendropy_check.py").string()), QString::fromStdString(dir.string())});
  // A process that fails to start or runs past five minutes ends here, with output left as the
  // caller had it.
  if (!p.waitForFinished(300000)) return false;
  output = p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
  return p.exitCode() == 0;
}

// Works as RunPython does, with the script and its file name given by the caller. --vanilla keeps
// user profiles and saved workspaces from changing the R session.
bool RunR(const fs::path& dir, const char* script, const char* name, std::string& output) {
  std::ofstream(dir / name) << script;
  QProcess r;
  r.start("Rscript", {"--vanilla", QString::fromStdString((dir / name).string()), QString::fromStdString(dir.string())});
  if (!r.waitForFinished(300000)) return false;
  // Both streams are joined because FAIL lines go to standard output, while R's own errors go to
  // standard error.
  output = r.readAllStandardOutput().toStdString() + r.readAllStandardError().toStdString();
  return r.exitCode() == 0;
}

void Write(const fs::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file);
  for (const std::string& l : lines) out << l << "\n";
}

// Runs in a fixed order: R makes the inputs, three blocks each drive their own form and write
// files, and then R and Python read those files back. File names are the only link between the C++
// and the scripts, so a renamed file must change on both sides.
TEST(TreeSessionApePeer, ConsensusCondensedAndNewickExportsMatchApe) {
  // The process id keeps test processes that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("orva_treesession_peer_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string output;
  ASSERT_TRUE(RunR(dir, kMake, "make.R", output)) << output;
  testing::FakeUserDialogs dialogs;
  testing::FakeHtmlOptionsDialog pages;
  testing::FakeResultWindows editor;
  {
    TTreeViewForm w;
    w.show();
    ASSERT_TRUE(w.ImportNewickFile((dir / "boot100.nwk").string()));
    // The consensus action is a toggle. At 70 the consensus from the first pass is still on, so
    // running the action again would leave it; the cut-off item asks for a new value instead.
    for (int p : {50, 70}) {
      if (!w.ActionNamed("ActionConsensus")->isChecked()) w.ActionConsensusExecute();
      else w.FormatCuttoffItemClick();
      // The page takes two cut-offs, the condensed tree's first and the consensus tree's second,
      // so only the second varies here.
      ASSERT_TRUE(pages.Submit({"50", std::to_string(p)}));
      ASSERT_EQ(w.OriTree()->TreeIndex(), 0);
      TNewickExportOptions topology;
      // The comparison of consensus trees looks at taxa and topology only, so lengths are left
      // out.
      topology.BranchLengths = false;
      Write(dir / ("cons" + std::to_string(p) + ".nwk"), {w.OriTree()->GetNewickTree(topology)});
    }
    // Switches the consensus off, which moves the explorer from index 0, the consensus, to index
    // 1, the first imported tree.
    w.ActionConsensusExecute();
    ASSERT_EQ(w.OriTree()->TreeIndex(), 1);
    // Answers the options question in place of a dialog; returning true lets the export go on.
    // Lengths are needed because both scripts compare total tree lengths.
    w.OnAskAllTreesOptions = [](TNewickExportOptions& o) {
      o.BranchLengths = true;
      return true;
    };
    // Emptied first so that the count of one below covers this export alone.
    editor.EditorPages.clear();
    w.ActionExportAllTreesExecute();
    ASSERT_EQ(editor.EditorPages.size(), 1u);
    EXPECT_EQ(editor.EditorPages[0].first, "Newick Export.nwk");
    Write(dir / "all.nwk", editor.EditorPages[0].second);
  }
  {
    TTreeViewForm w;
    w.show();
    ASSERT_TRUE(w.ImportNewickFile((dir / "supported.nwk").string()));
    for (int c : {50, 80}) {
      // Condensing is a toggle too. On the pass for 80 the tree is still condensed at 50, so the
      // first call switches that off and the second asks for the new cut-off.
      if (w.OriTree()->GetIsCondensed()) w.ActionCondensedExecute();
      w.ActionCondensedExecute();
      ASSERT_TRUE(pages.Submit({std::to_string(c), "50"}));
      ASSERT_TRUE(w.OriTree()->GetIsCondensed());
      Write(dir / ("condensed" + std::to_string(c) + ".nwk"), {w.OriTree()->GetNewickTree()});
    }
    // Switches condensing off, since current.nwk is compared with the full supported tree and a
    // collapsed branch would give a nonzero distance.
    w.ActionCondensedExecute();
    editor.EditorPages.clear();
    w.ActionExportCurrentTreeExecute();
    ASSERT_TRUE(pages.Submit({"true", "true", "false", "false", "false", "false", "false"}));
    ASSERT_EQ(editor.EditorPages.size(), 1u);
    Write(dir / "current.nwk", editor.EditorPages[0].second);
  }
  {
    // A bootstrap result as the NJ display hands it over: the best tree and the partitions of the
    // 100 replicate trees.
    TTreeList boot;
    ASSERT_TRUE(boot.ImportFromNewickFile((dir / "boot100.nwk").string(), nullptr));
    auto info = std::make_unique<TAnalysisInfo>();
    info->InitialUsrOperation = dtdoNJTree;
    info->MyTreePack = std::make_unique<TTreePack>();
    info->MyTreePack->AddTreeType(ttNJ);
    info->MyTreePack->AddTreeType(ttBootstrap);
    info->BootReps = 100;
    auto best = std::make_unique<TTreeList>();
    // The best tree is read with the names taken from boot, the same names and order that the
    // partition list gets below.
    ASSERT_TRUE(best->ImportFromNewickFile((dir / "best.nwk").string(), &boot.OTUNames));
    info->MyOriTreeList = std::move(best);
    auto parts = new TPartitionList(boot.NoOfOTUs(), boot.NoOfTrees());
    for (int i = 0; i < boot.NoOfOTUs(); ++i) parts->SetOTUName(i, boot.OTUName(i));
    parts->AddTreeList(boot, false);
    // Ownership passes from the raw pointer to info here, with a deleter supplied alongside it, so
    // nothing else may delete parts.
    info->MyBootPartitionList.reset(parts, {[](TPartitionList* p) { delete p; }, nullptr});
    TTreeViewForm w;
    // info is moved into the form and must not be used after this call.
    w.ShowAnalysisResult(std::move(info));
    ASSERT_TRUE(w.BootTreeInUse);
    w.TreeTabBar()->setCurrentIndex(1);
    ASSERT_EQ(w.CurrentTree(), w.BootTree());
    // Line i of this file names the taxon of character i in every partition row; the R script
    // relies on that to turn a row of 0s and 1s into taxa.
    Write(dir / "taxa.txt", boot.OTUNames);
    for (int c : {0, 50, 95}) {
      // The cut-off is set on the bootstrap tree before each export. The R side expects splits at
      // or above it, so 95 keeps those found in at least 95 of the 100 trees and 0 keeps all.
      w.BootTree()->SetConsensusValue(c);
      editor.EditorPages.clear();
      w.ActionExportPartitionListExecute();
      ASSERT_EQ(editor.EditorPages.size(), 1u) << c;
      EXPECT_EQ(editor.EditorPages[0].first, "Partions List");
      Write(dir / ("partitions" + std::to_string(c) + ".txt"), editor.EditorPages[0].second);
    }
  }
  // EXPECT rather than ASSERT, so a mismatch in R still lets the DendroPy check and the clean-up
  // run.
  EXPECT_TRUE(RunR(dir, kCompare, "compare.R", output)) << output;
  EXPECT_TRUE(RunPython(dir, output)) << output;
  std::error_code ec;
  // Setting the variable to any value, even an empty one, keeps the files for inspection. The
  // error code overload stops a failed removal from throwing.
  if (!std::getenv("ORVA_KEEP_PEER_FILES")) fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace orva
