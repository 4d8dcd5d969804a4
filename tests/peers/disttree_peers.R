# Distance trees against ape and phangorn on noisy tree-like matrices: neighbour-joining equals
# ape's nj (same unrooted topology, path lengths within 1e-9), UPGMA equals phangorn's upgma
# (cophenetic matrices within 1e-12), OLS branch lengths on a given tree equal a least-squares
# solve with phangorn's designTree (fitted path lengths within 1e-9), and minimum-evolution trees
# are no longer (by OLS length) than ape's fastme.ols on most matrices and recover the
# generating tree from additive ones.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))
set.seed(2024)
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "disttree_helpers.R"))

# The trees of several matrices from one run (one Newick line per file).
orva_trees <- function(ms, ...) {
  files <- file.path(dir, paste0("d", seq_along(ms), ".orv"))
  for (i in seq_along(ms)) write_orva(ms[[i]], files[i])
  out <- system2(run, c("tree", shQuote(files), shQuote(c(...))), stdout = TRUE)
  stopifnot(length(out) == length(ms))
  lapply(out, function(line) read.tree(text = line))
}

sets <- lapply(1:20, function(k) noisy(sample(6:30, 1)))
ms <- lapply(sets, `[[`, "m")
njs <- orva_trees(ms, "Statistical Method=Neighbor-joining")
upgmas <- orva_trees(ms, "Statistical Method=UPGMA")
for (k in seq_along(sets)) {
  ref <- nj(ms[[k]])
  check(RF.dist(unroot(njs[[k]]), ref) == 0, paste("nj topology", k))
  check(same_paths(njs[[k]], ref) < 1e-9, paste("nj lengths", k))
  check(same_paths(upgmas[[k]], upgma(ms[[k]])) < 1e-12, paste("upgma cophenetic", k))
}
# One user-tree file for all: its trees share their taxa, so the matrices have one size.
ms <- lapply(1:8, function(k) noisy(25)$m)
user <- file.path(dir, "user.nwk")
refs <- lapply(ms, nj)
write.tree(do.call(c, refs), user)
olss <- orva_trees(ms, "Statistical Method=Ordinary Least Squares", paste0("User Tree File=", user))
for (k in seq_along(ms)) {
  check(RF.dist(unroot(olss[[k]]), refs[[k]]) == 0, paste("ols topology kept", k))
  fit <- ols(refs[[k]], ms[[k]])
  pm <- cophenetic(olss[[k]])[fit$tips, fit$tips]
  check(max(abs(as.vector(as.dist(pm)) - fit$fitted)) < 1e-9, paste("ols lengths", k))
}

sets <- lapply(1:50, function(k) noisy(sample(8:20, 1), sd = 0.15))
mes <- orva_trees(lapply(sets, `[[`, "m"), "Statistical Method=Minimum Evolution method")
no_longer <- 0
for (k in seq_along(sets)) {
  m <- sets[[k]]$m
  if (ols(mes[[k]], m)$length <= ols(fastme.ols(m), m)$length + 1e-9) no_longer <- no_longer + 1
}
cat("ME no longer than fastme.ols on", no_longer, "of 50 matrices\n")
check(no_longer >= 45, "ME against fastme.ols")
sets <- lapply(1:10, function(k) noisy(sample(8:20, 1), sd = 0))
mes <- orva_trees(lapply(sets, `[[`, "m"), "Statistical Method=Minimum Evolution method")
for (k in seq_along(sets)) {
  check(RF.dist(unroot(mes[[k]]), sets[[k]]$tree) == 0, paste("ME recovers the additive tree", k))
  check(same_paths(mes[[k]], sets[[k]]$tree) < 1e-9, paste("ME additive lengths", k))
}

# Trees from sequences: the same from the NEXUS and own-format copies of woodmouse as from FASTA.
data(woodmouse)
files <- write_copies(as.character(as.matrix(woodmouse)), file.path(dir, "woodmouse"))
same_on_copies("tree", files, "Model/Method=Kimura 2-parameter model")
same_on_copies("tree", files, "Statistical Method=UPGMA", "Model/Method=p-distance")

unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("distance trees agree with ape and phangorn\n")
