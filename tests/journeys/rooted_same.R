# Rooted trees the tree explorer exports against ape and phangorn.
#   write OUT               ape's rtree(40) (seed 121), rooted, to OUT
#   kept IN OUT             OUT is IN with its root kept
#   midpoint IN OUT         OUT is phangorn's midpoint(IN)
#   root IN OUT TAXON       OUT is ape's root(IN, TAXON, resolve.root = TRUE)
# Rooted trees are equal when their rooted splits are (RF distance 0), every tip-to-tip path is
# within 1e-6 and the two branches at the root have the same lengths; exits 1 when they differ.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
args <- commandArgs(trailingOnly = TRUE)
if (args[1] == "write") {
  set.seed(121)
  write.tree(rtree(40), args[2])
  quit(status = 0)
}
input <- read.tree(args[2])
out <- read.tree(args[3])
ref <- switch(args[1],
  kept = input,
  midpoint = midpoint(input),
  root = root(input, outgroup = args[4], resolve.root = TRUE),
  stop("unknown mode ", args[1]))
stopifnot(setequal(out$tip.label, ref$tip.label))
root_lengths <- function(tr) sort(tr$edge.length[tr$edge[, 1] == Ntip(tr) + 1])
rf <- RF.dist(out, ref, rooted = TRUE)
a <- cophenetic(out)
b <- cophenetic(ref)[rownames(a), colnames(a)]
gap <- max(abs(a - b))
ra <- root_lengths(out)
rb <- root_lengths(ref)
ok_root <- is.rooted(out) && length(ra) == 2 && length(rb) == 2
# ape's root() leaves where on the taxon's branch the root sits open (one side 0); only the sum is
# fixed then
root_gap <- if (!ok_root) Inf else if (args[1] == "root") abs(sum(ra) - sum(rb)) else max(abs(ra - rb))
cat(sprintf("%s: tips %d, rooted RF %g, largest path difference %.3g, root branches %s vs %s\n",
            args[1], Ntip(out), rf, gap, paste(signif(ra, 8), collapse = " "), paste(signif(rb, 8), collapse = " ")))
if (rf != 0 || gap > 1e-6 || root_gap > 1e-6) quit(status = 1)
