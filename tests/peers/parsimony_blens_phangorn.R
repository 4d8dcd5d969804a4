# Parsimony branch lengths of given trees (orva_run parsimony --tree --blens) beside phangorn.
# The program counts, per searched site, the branches whose two final Fitch sets share no state
# (the final set of a node: the Fitch combination of its children's and its parent's sets), the
# root's two branches as one; each taxon then adds its singletons of the sites not searched.
# - An independent script of that rule gives every branch's count exactly (Laurasiatherian,
#   woodmouse with its missing cells; random and searched trees).
# - On the informative columns of Laurasiatherian no branch counts more than phangorn's acctran
#   reconstruction puts on it (a disjoint pair of final sets is a change in every reconstruction).
# - On simulated informative columns whose reconstruction is unique (one state at every node in
#   ancestral.pars MPR) every branch's count equals acctran's.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/orva_peer_helpers.R"))
data(Laurasiatherian); data(woodmouse)
set.seed(23)

bits <- c(a = 1L, t = 2L, c = 4L, g = 8L)
codeOf <- function(ch) { v <- bits[tolower(ch)]; v[is.na(v)] <- 15L; matrix(v, nrow(ch), dimnames = dimnames(ch)) }
writeFasta <- function(ch, name) {
  f <- file.path(dir, paste0(name, ".fas"))
  writeLines(paste0(">", rownames(ch), "\n", apply(toupper(ch), 1, paste, collapse = "")), f)
  f
}
fitch <- function(a, b) { x <- bitwAnd(a, b); ifelse(x != 0L, x, bitwOr(a, b)) }

# Sites of one taxon's singletons outside the searched sites, and which columns are searched: the
# program's classifier on single states and missing cells (15).
classify <- function(codes) {
  single <- codes != 15L
  searched <- logical(ncol(codes)); singles <- integer(nrow(codes))
  for (j in seq_len(ncol(codes))) {
    v <- codes[single[, j], j]
    if (length(unique(v)) < 2) next
    tab <- table(v)
    if (sum(tab >= 2) >= 2) { searched[j] <- TRUE; next }
    for (s in names(tab)[tab == 1]) { i <- which(single[, j] & codes[, j] == as.integer(s)); singles[i] <- singles[i] + 1L }
  }
  list(searched = searched, singles = singles)
}

# The split (tip names on the side away from the first taxon) below each edge of a phylo.
splitKeys <- function(tr, first) {
  n <- length(tr$tip.label)
  desc <- prop.part(tr)  # clades of internal nodes n+1.. in order
  keyOf <- function(tips) {
    lab <- tr$tip.label[tips]
    if (first %in% lab) lab <- setdiff(tr$tip.label, lab)
    paste(sort(lab), collapse = ",")
  }
  sapply(tr$edge[, 2], function(ch) keyOf(if (ch <= n) ch else desc[[ch - n]]))
}
# Per split, the summed edge lengths (a root's two edges share one split).
bySplit <- function(tr, first) { s <- tapply(tr$edge.length, splitKeys(tr, first), sum); s[order(names(s))] }

# The rule written out: the unrooted tree hung from the first taxon's neighbour.
ruleCounts <- function(tr, codes) {
  taxa <- rownames(codes); first <- taxa[1]
  tr <- unroot(tr)
  n <- length(tr$tip.label)
  adj <- split(c(tr$edge[, 2], tr$edge[, 1]), c(tr$edge[, 1], tr$edge[, 2]))
  tip1 <- match(first, tr$tip.label)
  top <- adj[[as.character(tip1)]][1]
  parent <- integer(max(tr$edge)); parent[top] <- tip1
  order <- top; i <- 1
  while (i <= length(order)) {
    x <- order[i]; i <- i + 1
    for (y in adj[[as.character(x)]]) if (y != parent[x]) { parent[y] <- x; order <- c(order, y) }
  }
  kids <- function(x) setdiff(adj[[as.character(x)]], parent[x])
  down <- vector("list", max(tr$edge)); up <- down; fin <- down
  for (x in rev(order)) {
    if (x <= n) down[[x]] <- codes[tr$tip.label[x], ]
    else { k <- kids(x); down[[x]] <- fitch(down[[k[1]]], down[[k[2]]]) }
  }
  up[[top]] <- codes[first, ]
  for (x in order) if (x > n) { k <- kids(x); up[[k[1]]] <- fitch(up[[x]], down[[k[2]]]); up[[k[2]]] <- fitch(up[[x]], down[[k[1]]]) }
  fin[[tip1]] <- codes[first, ]
  for (x in order) {
    if (x <= n) { fin[[x]] <- down[[x]]; next }
    k <- kids(x)
    fin[[x]] <- fitch(fitch(fitch(up[[x]], down[[k[1]]]), fitch(up[[x]], down[[k[2]]])), down[[x]])
  }
  len <- sapply(seq_len(nrow(tr$edge)), function(e) {
    a <- tr$edge[e, 1]; b <- tr$edge[e, 2]
    sum(bitwAnd(fin[[a]], fin[[b]]) == 0L)
  })
  tr$edge.length <- len
  tr
}

# Our counts per split of each tree in the file (lengths are changes per site).
oursBySplit <- function(f, trees, first, nsites) {
  tf <- file.path(dir, "given.nwk")
  write.tree(trees, tf)
  out <- orva("parsimony", shQuote(f), "--tree", shQuote(tf), "--blens")
  got <- read.tree(text = out[seq(2, length(out), 2)])
  if (inherits(got, "phylo")) got <- list(got)
  lapply(unclass(got), function(t) {
    t$edge.length <- round(t$edge.length * nsites, 6)
    bySplit(t, first)
  })
}

treesFor <- function(dat) {
  rt <- c(lapply(1:3, function(i) rtree(length(dat), tip.label = names(dat), br = NULL)),
          list(optim.parsimony(random.addition(dat), dat, trace = 0)))
  lapply(rt, function(t) { t$edge.length <- NULL; t })
}
asMulti <- function(l) { class(l) <- "multiPhylo"; l }

# 1. The rule exactly, with singletons of the sites not searched, on whole alignments.
for (s in list(list(name = "laurasiatherian", ch = as.character(Laurasiatherian)),
               list(name = "woodmouse", ch = as.character(woodmouse)))) {
  codes <- codeOf(s$ch)
  cl <- classify(codes)
  f <- writeFasta(s$ch, s$name)
  dat <- phyDat(s$ch, type = "DNA")
  trees <- treesFor(dat)
  ours <- oursBySplit(f, asMulti(trees), rownames(codes)[1], ncol(codes))
  for (i in seq_along(trees)) {
    r <- ruleCounts(trees[[i]], codes[, cl$searched, drop = FALSE])
    n <- length(r$tip.label)
    tipEdge <- r$edge[, 2] <= n
    r$edge.length[tipEdge] <- r$edge.length[tipEdge] + cl$singles[match(r$tip.label[r$edge[tipEdge, 2]], rownames(codes))]
    want <- bySplit(r, rownames(codes)[1])
    check(identical(names(ours[[i]]), names(want)) && all(ours[[i]] == want),
          paste(s$name, "tree", i, ": every branch as the rule counts it; largest difference",
                max(abs(ours[[i]] - want[names(ours[[i]])]), na.rm = TRUE)))
  }
}

# 2. Informative columns of Laurasiatherian: at most acctran's on every branch.
ch <- as.character(Laurasiatherian)
info <- classify(codeOf(ch))$searched
ich <- ch[, info]
f <- writeFasta(ich, "laura_informative")
dat <- phyDat(ich, type = "DNA")
trees <- treesFor(dat)
ours <- oursBySplit(f, asMulti(trees), rownames(ich)[1], ncol(ich))
for (i in seq_along(trees)) {
  acc <- bySplit(acctran(root(trees[[i]], 1, resolve.root = TRUE), dat), rownames(ich)[1])
  check(identical(names(acc), names(ours[[i]])) && all(ours[[i]] <= acc) && sum(ours[[i]]) <= parsimony(trees[[i]], dat),
        paste("Laurasiatherian informative columns, tree", i, ": no branch above acctran's; totals", sum(ours[[i]]), sum(acc)))
}

# 3. Simulated informative columns with a unique reconstruction: acctran's counts exactly.
truth <- rtree(30, rooted = FALSE)
truth$edge.length <- truth$edge.length * 0.15
sim <- simSeq(truth, l = 6000)
sch <- as.character(sim)
sch <- sch[, classify(codeOf(sch))$searched]
sdat <- phyDat(sch, type = "DNA")
anc <- ancestral.pars(truth, sdat, type = "MPR")
# Patterns whose every node has exactly one state of non-zero probability.
unique <- Reduce(`&`, lapply(anc, function(m) rowSums(m > 0) == 1))
keep <- unique[attr(sdat, "index")]
uch <- sch[, keep]
check(ncol(uch) >= 500, paste("simulated columns with a unique reconstruction:", ncol(uch)))
udat <- phyDat(uch, type = "DNA")
f <- writeFasta(uch, "simulated_unique")
t0 <- truth; t0$edge.length <- NULL
ours <- oursBySplit(f, asMulti(list(t0)), rownames(uch)[1], ncol(uch))[[1]]
# acctran spreads the changes around a three-way root: root the tree on a taxon's branch for it.
acc <- bySplit(acctran(root(t0, 1, resolve.root = TRUE), udat), rownames(uch)[1])
check(identical(names(acc), names(ours)) && all(ours == acc) && sum(ours) == parsimony(t0, udat),
      paste("unique reconstructions: every branch equals acctran's; totals", sum(ours), sum(acc), parsimony(t0, udat)))

if (fails > 0) quit(status = 1)
cat("parsimony branch-length peers: all checks passed\n")
