# Writes a corpus of Newick trees made with ape into the folder given as the
# first argument: random rooted and unrooted trees, coalescent (ultrametric) trees, trees with
# supports as node labels (integers and fractions), polytomies, names that need quoting, and the
# real trees that ape ships. Lengths are rounded to 8 decimals, the precision ORVA writes.
suppressMessages(library(ape))
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
set.seed(20241215)
k <- 0
put <- function(lines) {
  k <<- k + 1
  writeLines(lines, file.path(dir, sprintf("tree%03d.nwk", k)))
}
round8 <- function(tr) {
  if (!is.null(tr$edge.length)) tr$edge.length <- round(tr$edge.length, 8)
  tr
}
nwk <- function(tr) write.tree(round8(tr), digits = 10)
# Several trees over the same taxa share a file, as the reader expects of one file.
many <- function(count, make) put(vapply(seq_len(count), function(i) make(), ""))
many(6, function() nwk(rtree(21)))
many(4, function() nwk(rtree(89)))
many(6, function() nwk(rtree(16, rooted = FALSE)))
many(4, function() nwk(rtree(60, rooted = FALSE)))
many(6, function() nwk(rcoal(30)))
many(3, function() nwk(rcoal(150)))
many(4, function() {
  tr <- rtree(36, rooted = FALSE)
  tr$node.label <- c("", sample(0:100, tr$Nnode - 1, replace = TRUE))
  nwk(tr)
})
many(4, function() {
  tr <- rtree(30)
  tr$node.label <- c("", sprintf("%.2f", runif(tr$Nnode - 1)))
  nwk(tr)
})
many(3, function() {
  # supports without branch lengths
  tr <- rtree(40, br = NULL)
  tr$node.label <- c("", sample(50:100, tr$Nnode - 1, replace = TRUE))
  write.tree(tr)
})
many(3, function() {
  tr <- round8(rtree(64))
  short <- tr$edge[, 2] > 64 & runif(nrow(tr$edge)) < 0.4
  tr$edge.length[short] <- 0
  write.tree(di2multi(tr, tol = 1e-12), digits = 10)
})
many(3, function() {
  tr <- rtree(11)
  tr$tip.label <- paste0("'", paste("Species", LETTERS[1:11], "x"), "'")
  nwk(tr)
})
data(bird.orders, bird.families, chiroptera)
put(nwk(bird.orders))
put(nwk(bird.families))
put(nwk(chiroptera))
data(hivtree.newick)
put(nwk(read.tree(text = hivtree.newick)))
put("((A:0.1,B:0.1):0.2,(C:0.1,D:0.1):0.2);")
