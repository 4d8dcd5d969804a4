# Newick exports of the tree box (orva_run treeexport) read back by ape: the bootstrap trees of
# woodmouse and Laurasiatherian (NJ, ape's boot.phylo) and a 1,000-taxon tree, each with support
# values. Every tree of an all-trees export keeps the input's splits and path lengths (to the
# writer's printed digits); a condensed export at cut-off C equals, as splits, ape's tree with every
# edge of support below C collapsed (di2multi after zeroing those edges).
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))
set.seed(74)

splits_of <- function(tr, labels) {
  tr <- unroot(tr)
  pp <- prop.part(tr)
  lab <- attr(pp, "labels")
  keys <- vapply(pp, function(k) {
    side <- sort(lab[k])
    if (labels[1] %in% side) side <- sort(setdiff(labels, side))
    paste(side, collapse = " ")
  }, "")
  sort(unique(keys[vapply(pp, length, 1L) > 1 & vapply(pp, length, 1L) < length(labels) - 1]))
}

# Supports as ape's boot.phylo counts them, in percent, on the NJ tree.
with_supports <- function(tree, data, fun, B) {
  bp <- boot.phylo(tree, data, fun, B = B, quiet = TRUE, trees = TRUE)
  tree$node.label <- round(100 * bp$BP / B)
  list(tree = tree, boot = bp$trees)
}
data(woodmouse); data(Laurasiatherian)
wood <- with_supports(nj(dist.dna(woodmouse)), woodmouse, function(x) nj(dist.dna(x)), 20)
laura_nj <- nj(dist.ml(Laurasiatherian))
laura <- with_supports(laura_nj, as.character(Laurasiatherian), function(x) nj(dist.ml(phyDat(x))), 10)
big <- rtree(1000)
big$node.label <- sample(0:100, big$Nnode, replace = TRUE)
big$node.label[1] <- ""
sets <- list(woodmouse = wood, Laurasiatherian = laura, random1000 = list(tree = big, boot = c(big)))

for (name in names(sets)) {
  s <- sets[[name]]
  labels <- s$tree$tip.label
  # all bootstrap trees: every split and every path length kept
  fin <- file.path(dir, paste0(name, "_boot.nwk"))
  write.tree(s$boot, fin, digits = 10)
  fout <- file.path(dir, paste0(name, "_all.nwk"))
  orva("treeexport", fin, "newick-all", fout, "--keep-root")
  back <- read.tree(fout)
  if (inherits(back, "phylo")) back <- c(back)
  check(length(back) == length(s$boot), paste(name, ": trees in the all-trees export"))
  for (j in seq_along(s$boot)) {
    a <- s$boot[[j]]; b <- back[[j]]
    check(identical(splits_of(a, labels), splits_of(b, labels)), paste(name, "tree", j, ": splits"))
    x <- cophenetic(a); y <- cophenetic(b)[rownames(x), colnames(x)]
    check(max(abs(x - y)) < 1e-5 * max(1, max(abs(x))), paste(name, "tree", j, ": path lengths", max(abs(x - y))))
  }
  # the tree with supports, uncondensed and condensed at 70
  fin <- file.path(dir, paste0(name, "_sup.nwk"))
  write.tree(s$tree, fin, digits = 10)
  fout <- file.path(dir, paste0(name, "_one.nwk"))
  orva("treeexport", fin, "newick", fout)
  one <- read.tree(fout)
  check(identical(splits_of(one, labels), splits_of(s$tree, labels)), paste(name, ": uncondensed splits"))
  x <- cophenetic(s$tree); y <- cophenetic(one)[rownames(x), colnames(x)]
  check(max(abs(x - y)) < 1e-5 * max(1, max(abs(x))), paste(name, ": uncondensed path lengths"))
  for (cut in c(50, 70)) {
    fout <- file.path(dir, paste0(name, "_c", cut, ".nwk"))
    orva("treeexport", fin, "newick", fout, "--condensed", paste0("CondenseValue=", cut))
    got <- read.tree(fout)
    ref <- s$tree
    sup <- suppressWarnings(as.numeric(ref$node.label))
    inner <- ref$edge[, 2] > Ntip(ref)
    below <- sup[pmax(ref$edge[, 2] - Ntip(ref), 1)]
    low <- inner & !is.na(below) & below < cut
    ref$edge.length[low] <- 0
    ref <- di2multi(ref)
    check(identical(splits_of(got, labels), splits_of(ref, labels)),
          paste(name, ": condensed at", cut, "splits", length(splits_of(got, labels)), "vs", length(splits_of(ref, labels))))
  }
}
if (fails > 0) quit(status = 1)
cat("treetext exports: ape reads every tree as written\n")
