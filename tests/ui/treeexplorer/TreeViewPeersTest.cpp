// The explorer's opening of Newick files beside R's ape: real trees (RAxML's tree of phangorn's
// mtG data, ape's NJ tree of woodmouse, a 1,000-taxon coalescent tree) opened with
// ImportNewickFile show "SBL = " equal to ape's sum(edge.length) to 8 decimals, and 100 of
// RAxML's woodmouse bootstrap trees give the spinner 1..100, as ape counts them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/MNumberFormat.h"
#include "tests/core/FakeUserDialogs.h"
#include "ui/treeexplorer/MTreeViewForm.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// Writes four Newick files into the directory passed as the argument, then prints a tab-separated
// row for each: name, length sum and tip count for the three single trees, name and tree count for
// the bootstrap file. The sums come from the files read back, so they include the rounding of
// write.tree, which the window sees too. The fixed seed makes rcoal draw the same tree in each
// run.
const char* const kScript = R"(
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
extdata <- "/usr/lib/R/site-library/phangorn/extdata/trees"
invisible(file.copy(file.path(extdata, "RAxML_bestTree.mtG"), file.path(out, "mtG.nwk"), overwrite = TRUE))
data(woodmouse)
write.tree(nj(dist.dna(woodmouse)), file.path(out, "woodmouse_nj.nwk"))
set.seed(11)
write.tree(rcoal(1000), file.path(out, "coal1000.nwk"))
boot <- read.tree(file.path(extdata, "RAxML_bootstrap.woodmouse"))
write.tree(boot[1:100], file.path(out, "boot100.nwk"))
for (f in c("mtG.nwk", "woodmouse_nj.nwk", "coal1000.nwk")) {
  t <- read.tree(file.path(out, f))
  cat(f, "\t", sprintf("%.10f", sum(t$edge.length)), "\t", length(t$tip.label), "\n", sep = "")
}
cat("boot100.nwk\t", length(read.tree(file.path(out, "boot100.nwk"))), "\n", sep = "")
)";

TEST(TreeViewApePeer, NewickFilesShowApesTreeLengthAndTreeCount) {
  const fs::path dir = fs::temp_directory_path() / ("orva_treeview_peer_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Rscript opens it.
  std::ofstream(dir / "peer.R") << kScript;
  QProcess r;
  r.start("Rscript", {"--vanilla", QString::fromStdString((dir / "peer.R").string()), QString::fromStdString(dir.string())});
  // The limit is in milliseconds, so two minutes; the result is also false when Rscript could not
  // be started.
  ASSERT_TRUE(r.waitForFinished(120000));
  ASSERT_EQ(r.exitCode(), 0) << r.readAllStandardError().toStdString();
  std::map<std::string, std::pair<double, int>> ape;
  int bootCount = 0;
  std::istringstream lines(r.readAllStandardOutput().toStdString());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream row(line);
    std::string file, first, second;
    std::getline(row, file, '\t');
    std::getline(row, first, '\t');
    std::getline(row, second, '\t');
    if (first.empty()) continue;  // not a result line
    if (file == "boot100.nwk") bootCount = std::stoi(first);
    else ape[file] = {std::stod(first), std::stoi(second)};
  }
  // Without this check, missing rows would shorten the loop below and the test could pass with
  // fewer trees compared.
  ASSERT_EQ(ape.size(), 3u);
  testing::FakeUserDialogs dialogs;
  for (const auto& [file, expected] : ape) {
    TTreeViewForm w;
    w.show();
    ASSERT_TRUE(w.ImportNewickFile((dir / file).string())) << file;
    EXPECT_EQ(w.OriTree()->NoOfOTUs(), expected.second) << file;
    const std::string status = w.StatusText(0);
    const auto at = status.find("SBL = ");
    ASSERT_NE(at, std::string::npos) << file << ": " << status;
    // Skips the six characters of "SBL = " and compares up to the end of the text, so the length
    // must be the last thing in it. The script prints ten decimals, and the rounding to eight
    // happens here.
    EXPECT_EQ(status.substr(at + 6), FormatFixed(expected.first, 8)) << file;
  }
  EXPECT_EQ(bootCount, 100);
  TTreeViewForm w;
  w.show();
  ASSERT_TRUE(w.ImportNewickFile((dir / "boot100.nwk").string()));
  EXPECT_EQ(w.OriTree()->NoOfTrees(), bootCount);
  EXPECT_EQ(w.TreeNumSEdit()->minimum(), 1);
  EXPECT_EQ(w.TreeNumSEdit()->maximum(), 100);
  EXPECT_EQ(w.NumTreesLabel()->text().toStdString(), "of 100   ");
  // A message recorded during any of the imports fails the test and shows its text.
  for (const auto& m : dialogs.Shown) ADD_FAILURE() << m.Text;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace orva
