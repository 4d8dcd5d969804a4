# Starting trees of the likelihood engine against ape and phangorn: neighbour-joining equals ape's
# nj (dist.topo 0, cophenetic within 1e-10) on noisy matrices and on K2P distances of phangorn's
# Laurasiatherian and ape's woodmouse; the weighted variant and minimum evolution recover the
# generating tree of additive matrices as bionj and fastme.ols do; least-squares lengths of a given
# tree equal a qr.solve on phangorn's designTree; minimum evolution is never longer (by OLS length)
# than the NJ tree it starts from and at most fastme.ols(nni = TRUE) on most noisy matrices;
# matrices with missing distances are filled and built.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "disttree_helpers.R"))
set.seed(4305)

counter <- 0
disttree <- function(m, ...) {
  counter <<- counter + 1
  f <- file.path(dir, paste0("d", counter, ".orv"))
  write_orva(m, f)
  read.tree(text = orva("disttree", f, ...))
}
# Neighbour-joining: 18 noisy matrices and two from real alignments.
data(Laurasiatherian); data(woodmouse)
ms <- c(lapply(1:18, function(k) noisy(sample(6:60, 1))$m),
        list(as.matrix(dist.dna(as.DNAbin(Laurasiatherian), model = "K80")),
             as.matrix(dist.dna(woodmouse, model = "K80"))))
for (k in seq_along(ms)) {
  ours <- disttree(ms[[k]], "nj"); ref <- nj(ms[[k]])
  check(dist.topo(unroot(ours), ref) == 0, paste("nj topology", k))
  check(same_paths(ours, ref) < 1e-10, paste("nj cophenetic", k))
}

# Additive matrices: the generating topology from the weighted variant and minimum evolution.
for (k in 1:20) {
  tr <- rtree(sample(5:40, 1), rooted = FALSE)
  m <- cophenetic(tr)
  check(dist.topo(unroot(disttree(m, "wnj")), tr) == 0, paste("wnj additive", k))
  check(dist.topo(unroot(bionj(m)), tr) == 0, paste("bionj additive", k))
  me <- disttree(m, "me")
  check(dist.topo(unroot(me), tr) == 0, paste("me additive", k))
  check(same_paths(me, tr) < 1e-9, paste("me additive lengths", k))
  check(dist.topo(unroot(fastme.ols(m)), tr) == 0, paste("fastme.ols additive", k))
}

# Least-squares lengths of given trees (rooted as ape writes them, mostly away from the last taxon).
for (k in 1:8) {
  s <- noisy(sample(8:40, 1), sd = 0.15)
  user <- file.path(dir, paste0("user", k, ".nwk"))
  write.tree(root(nj(s$m), 1, resolve.root = TRUE), user)
  ours <- disttree(s$m, "ols", user)
  fit <- ols(read.tree(user), s$m)
  pm <- cophenetic(ours)[fit$tips, fit$tips]
  check(max(abs(as.vector(as.dist(pm)) - fit$fitted)) < 1e-9, paste("ols lengths", k))
  check(abs(sum(ours$edge.length) - fit$length) < 1e-9, paste("ols total", k))
}

# Minimum evolution on noisy matrices.
no_longer <- 0
for (k in 1:50) {
  m <- noisy(sample(8:25, 1), sd = 0.2)$m
  me <- ols(disttree(m, "me"), m)$length
  # ape's nj is our NJ tree (checked above)
  check(me <= ols(nj(m), m)$length + 1e-9, paste("me no longer than nj", k))
  if (me <= ols(fastme.ols(m, nni = TRUE), m)$length + 1e-9) no_longer <- no_longer + 1
}
cat("ME no longer than fastme.ols(nni = TRUE) on", no_longer, "of 50 matrices\n")
check(no_longer >= 40, "me against fastme.ols")

# Missing distances: filled, then every method builds a tree over all taxa; one seed, one tree.
m <- noisy(20)$m
m[3, 7] <- m[7, 3] <- NA; m[12, 1] <- m[1, 12] <- NA
for (method in c("nj", "wnj", "me")) check(Ntip(disttree(m, method)) == 20, paste("missing", method))
a <- write.tree(disttree(m, "nj", "--random-order", "7")); b <- write.tree(disttree(m, "nj", "--random-order", "7"))
check(identical(a, b), "random order reproducible")
# A refused request ends with status 1.
f <- file.path(dir, "bad.orv"); write_orva(m, f)
st <- suppressWarnings(system2(run, c("disttree", f, "upgma"), stdout = FALSE, stderr = FALSE))
check(st == 1, "unknown method refused with status 1")

unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("likelihood starting trees agree with ape and phangorn\n")
