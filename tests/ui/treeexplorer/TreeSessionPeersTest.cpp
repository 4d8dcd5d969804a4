// The explorer's consensus, condensed trees and Newick exports beside R's ape and phangorn, driven
// through the cut-off and Newick pages' replies: on 100 of RAxML's woodmouse bootstrap trees the
// consensus at 50 and 70 has the topology of ape's consensus(trees, p =); on ape's NJ tree of
// woodmouse with those trees' clade supports the condensed tree at 50 and 80 has the topology of
// phangorn's pruneTree at the same supports; the current-tree and all-trees Newick exports are read
// by ape with the same taxa, Robinson-Foulds distance 0 and the box's branch lengths.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/core/FakeHtmlOptionsDialog.h"
#include "tests/core/FakeResultWindows.h"
#include "tests/core/FakeUserDialogs.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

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
)";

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
cat(if (fails == 0) "ok\n" else paste(fails, "failures\n"))
quit(status = if (fails == 0) 0 else 1)
)";

bool RunR(const fs::path& dir, const char* script, const char* name, std::string& output) {
  std::ofstream(dir / name) << script;
  QProcess r;
  r.start("Rscript", {"--vanilla", QString::fromStdString((dir / name).string()), QString::fromStdString(dir.string())});
  if (!r.waitForFinished(300000)) return false;
  output = r.readAllStandardOutput().toStdString() + r.readAllStandardError().toStdString();
  return r.exitCode() == 0;
}

void Write(const fs::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file);
  for (const std::string& l : lines) out << l << "\n";
}

TEST(TreeSessionApePeer, ConsensusCondensedAndNewickExportsMatchApe) {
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
    for (int p : {50, 70}) {
      if (!w.ActionNamed("ActionConsensus")->isChecked()) w.ActionConsensusExecute();
      else w.FormatCuttoffItemClick();
      ASSERT_TRUE(pages.Submit({"50", std::to_string(p)}));
      ASSERT_EQ(w.OriTree()->TreeIndex(), 0);
      TNewickExportOptions topology;
      topology.BranchLengths = false;
      Write(dir / ("cons" + std::to_string(p) + ".nwk"), {w.OriTree()->GetNewickTree(topology)});
    }
    w.ActionConsensusExecute();
    ASSERT_EQ(w.OriTree()->TreeIndex(), 1);
    w.OnAskAllTreesOptions = [](TNewickExportOptions& o) {
      o.BranchLengths = true;
      return true;
    };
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
      if (w.OriTree()->GetIsCondensed()) w.ActionCondensedExecute();
      w.ActionCondensedExecute();
      ASSERT_TRUE(pages.Submit({std::to_string(c), "50"}));
      ASSERT_TRUE(w.OriTree()->GetIsCondensed());
      Write(dir / ("condensed" + std::to_string(c) + ".nwk"), {w.OriTree()->GetNewickTree()});
    }
    w.ActionCondensedExecute();
    editor.EditorPages.clear();
    w.ActionExportCurrentTreeExecute();
    ASSERT_TRUE(pages.Submit({"true", "true", "false", "false", "false", "false", "false"}));
    ASSERT_EQ(editor.EditorPages.size(), 1u);
    Write(dir / "current.nwk", editor.EditorPages[0].second);
  }
  EXPECT_TRUE(RunR(dir, kCompare, "compare.R", output)) << output;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace orva
