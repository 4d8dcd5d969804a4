# Split counts, mean branch lengths and consensus trees of orva_run against ape (prop.part,
# consensus) and IQ-TREE's greedy consensus (-con), on trees generated here: a random tree and
# perturbations of it by nearest-neighbour interchanges with fresh branch lengths.
suppressMessages(library(phangorn))
run <- Sys.getenv("ORVA_RUN")
dir <- tempfile("consensus")
dir.create(dir)
failures <- 0
fail <- function(...) { cat(sprintf(...), "\n"); failures <<- failures + 1 }

set.seed(20261215)
ntax <- 14
base <- rtree(ntax, rooted = TRUE)
perturb <- function() {
  tr <- rNNI(base, moves = sample(0:4, 1))
  tr$edge.length <- rexp(nrow(tr$edge))
  root(tr, "t1", resolve.root = TRUE)
}
trees <- lapply(1:200, function(i) perturb())
class(trees) <- "multiPhylo"
treeFile <- file.path(dir, "boot.nwk")
write.tree(trees, treeFile)
labels <- trees[[1]]$tip.label

# A split as the names on its side without t1, sorted and joined.
key <- function(names) paste(sort(setdiff(names, "t1")), collapse = " ")

# --- split counts and mean branch lengths ---
out <- system2(run, c("splits", treeFile), stdout = TRUE)
rows <- strsplit(out, "\t")
splitRows <- Filter(function(r) grepl("^[01]+$", r[1]), rows)
termRows <- Filter(function(r) !grepl("^[01]+$", r[1]), rows)
# The runner's taxon order is the file's first tree's order (its terminal lines).
runLabels <- sapply(termRows, `[`, 1)
orva <- list()
for (r in splitRows) {
  bits <- strsplit(r[1], "")[[1]] == "1"
  side <- if ("t1" %in% runLabels[bits]) runLabels[!bits] else runLabels[bits]
  orva[[key(side)]] <- c(as.numeric(r[2]), as.numeric(r[3]))
}
pp <- prop.part(trees)
apeCount <- list()
sumLen <- list()
for (i in seq_along(pp)) {
  names <- attr(pp, "labels")[pp[[i]]]
  if (length(names) >= ntax - 1) next  # the whole set and the side without t1 are trivial
  apeCount[[key(names)]] <- attr(pp, "number")[i]
}
for (tr in trees) {
  clades <- prop.part(tr)
  nodes <- ntax + seq_along(clades)
  for (j in seq_along(clades)) {
    names <- tr$tip.label[clades[[j]]]
    if (length(names) >= ntax - 1) next
    k <- key(names)
    len <- tr$edge.length[tr$edge[, 2] == nodes[j]]
    sumLen[[k]] <- c(sumLen[[k]], len)
  }
}
if (!setequal(names(orva), names(apeCount))) fail("split sets differ: %d orva, %d ape", length(orva), length(apeCount))
for (k in intersect(names(orva), names(apeCount))) {
  if (orva[[k]][1] != apeCount[[k]]) fail("count of {%s}: orva %g, ape %g", k, orva[[k]][1], apeCount[[k]])
  if (abs(orva[[k]][2] - mean(sumLen[[k]])) > 1e-9) fail("mean length of {%s}: orva %.15g, R %.15g", k, orva[[k]][2], mean(sumLen[[k]]))
}
for (r in termRows) {
  ref <- mean(sapply(trees, function(tr) tr$edge.length[tr$edge[, 2] == match(r[1], tr$tip.label)]))
  if (abs(as.numeric(r[2]) - ref) > 1e-9) fail("terminal length of %s: orva %s, R %.15g", r[1], r[2], ref)
}

# --- majority-rule part against ape's consensus(p = 0.5) ---
stopifnot(!any(attr(pp, "number") == 100))  # no split at exactly half: the rule is unambiguous
mine <- read.tree(text = system2(run, c("consensus", treeFile, "0.5"), stdout = TRUE))
ref <- consensus(trees, p = 0.5)
d <- RF.dist(unroot(mine), unroot(ref))
if (d != 0) fail("majority-rule consensus: RF %g from ape's", d)

# --- greedy consensus against IQ-TREE on trees whose split counts cannot tie ---
# Seven topologies repeated 1, 2, 4, ..., 64 times: every split's count names the exact set of
# topologies that hold it, so two splits of equal count occur together and are compatible.
topo <- lapply(1:7, function(i) { tr <- rNNI(base, moves = i); tr$edge.length <- NULL; tr })
greedyTrees <- do.call(c, lapply(1:7, function(i) rep(list(topo[[i]]), 2^(i - 1))))
class(greedyTrees) <- "multiPhylo"
greedyFile <- file.path(dir, "greedy.nwk")
write.tree(greedyTrees, greedyFile)
status <- system2("iqtree2", c("-t", greedyFile, "-con", "-minsup", "0", "-pre", file.path(dir, "iq"), "-quiet"),
                  stdout = FALSE, stderr = FALSE)
if (status != 0) fail("iqtree2 -con failed with status %d", status)
iq <- read.tree(file.path(dir, "iq.contree"))
mineGreedy <- read.tree(text = system2(run, c("consensus", greedyFile, "0.001"), stdout = TRUE))
d <- RF.dist(unroot(mineGreedy), unroot(iq))
if (d != 0) fail("greedy consensus: RF %g from IQ-TREE's", d)

unlink(dir, recursive = TRUE)
if (failures > 0) quit(status = 1)
cat("consensus peers: all equal\n")
