# Removing taxa and rooting on an outgroup against ape: drop.tip gives the same tree (RF 0 and
# the same cophenetic distances), root(..., resolve.root = TRUE) the same rooted topology.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
run <- Sys.getenv("ORVA_RUN")
set.seed(11)
dir <- tempfile("orva_adapters"); dir.create(dir)
fails <- 0
check <- function(ok, what) if (!isTRUE(ok)) { cat("FAIL:", what, "\n"); fails <<- fails + 1 }
orva <- function(verb, tree, taxa) {
  f <- file.path(dir, "in.nwk")
  write.tree(tree, f, digits = 8)
  out <- system2(run, c(verb, f, taxa), stdout = TRUE)
  read.tree(text = out)
}
for (k in 1:25) {
  n <- sample(6:40, 1)
  tr <- rtree(n, rooted = TRUE)
  tr$edge.length <- round(tr$edge.length, 6)
  drop <- sample(tr$tip.label, sample(1:(n - 3), 1))
  mine <- orva("removetaxa", tr, drop)
  ref <- drop.tip(tr, drop)
  check(RF.dist(mine, ref, rooted = FALSE) == 0, paste("removetaxa topology", k))
  a <- cophenetic(mine); b <- cophenetic(ref)[rownames(a), colnames(a)]
  check(max(abs(a - b)) < 1e-9, paste("removetaxa cophenetic", k))

  # an outgroup that is a clade of the unrooted tree
  node <- sample((n + 2):(n + tr$Nnode), 1)
  out <- extract.clade(tr, node)$tip.label
  if (length(out) >= n - 1) out <- out[1]
  mine <- orva("rootoutgroup", tr, out)
  ref <- root(tr, outgroup = out, resolve.root = TRUE)
  check(RF.dist(mine, ref, rooted = TRUE) == 0, paste("rootoutgroup topology", k))
  a <- cophenetic(mine); b <- cophenetic(tr)[rownames(a), colnames(a)]
  check(max(abs(a - b)) < 1e-9, paste("rootoutgroup path lengths", k))
}
unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("tree adapters agree with ape\n")
