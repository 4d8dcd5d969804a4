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
  # as bytes, so names outside ASCII stay UTF-8 whatever the locale
  writeLines(enc2utf8(lines), file.path(dir, sprintf("tree%03d.nwk", k)), useBytes = TRUE)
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
# Names outside ASCII: accented Latin, Greek, Cyrillic, CJK and a 4-byte emoji, some leading.
stems <- c("Caf\u00e9", "\u00c5ngstr\u00f6m", "\u03a3\u03ba\u03cd\u03bb\u03bf\u03c2",
           "\u0421\u043e\u0431\u0430\u043a\u0430", "\u5927\u718a\u732b", "\U0001F43C_panda",
           "\u00d1and\u00fa", "\u0141\u00f3d\u017a", "na\u00efve_\u0153uvre", "Sch\u00fctz")
intl <- paste(rep(stems, length.out = 320), rep(1:32, each = length(stems)), sep = "_")
many(3, function() {
  tr <- rtree(length(intl))
  tr$tip.label <- sample(intl)
  tr$node.label <- c("", sample(0:100, tr$Nnode - 1, replace = TRUE))
  nwk(tr)
})
