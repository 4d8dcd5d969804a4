# The exact and interchange parsimony searches beside phangorn and PHYLIP on real data: the
# branch-and-bound set of most parsimonious trees equals phangorn's bab (count, RF 0, length) and
# PHYLIP dnapenny's count and length; its bound is admissible (the exact length equals the minimum
# over all trees on small random alignments with missing and ambiguous cells); interchange and
# min-mini trees have their printed length under phangorn and come near pratchet's; bootstraps do
# not depend on the number of threads.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/orva_peer_helpers.R"))
data(Laurasiatherian); data(yeast); data(chloroplast)
set.seed(23)

fasta <- function(x, name) {
  f <- file.path(dir, paste0(name, ".fas"))
  write.phyDat(x, f, format = "fasta")
  f
}
# The runner's trees and length, without the counts it writes to standard error.
parsim <- function(...) {
  out <- orva("parsimony", ...)
  out[!grepl("^(Partial trees visited|Supports out of)", out)]
}
lengthOf <- function(out) as.numeric(sub("^Tree Length=", "", out[1]))
treesOf <- function(out) {
  trees <- read.tree(text = out[-1])
  if (inherits(trees, "phylo")) trees <- list(trees)
  trees
}
bb <- "MP Search Method=Max-mini Branch-&-bound"

# dnapenny's length and number of trees (PHYLIP keeps names of 10 characters).
penny <- function(x, name) {
  d <- file.path(dir, paste0("penny_", name))
  dir.create(d, showWarnings = FALSE)
  m <- as.character(x)
  writeLines(c(paste(nrow(m), ncol(m)), sprintf("%-10s%s", sprintf("t%d", seq_len(nrow(m))),
                                                   apply(m, 1, paste, collapse = ""))), file.path(d, "infile"))
  writeLines("Y", file.path(d, "menu"))
  system(paste("cd", shQuote(d), "&& phylip dnapenny < menu > /dev/null 2>&1"))
  o <- readLines(file.path(d, "outfile"))
  len <- as.numeric(sub(".*requires a total of *", "", grep("requires a total of", o, value = TRUE)[1]))
  one <- any(grepl("One most parsimonious tree found", o))
  count <- if (one) 1 else as.numeric(sub("^ *([0-9]+) trees in all found.*", "\\1", grep("trees in all found", o, value = TRUE)[1]))
  list(length = len, count = count)
}

# bab's own lower bound can prune every optimum (phangorn 2.11 returns no tree on some subsets, and
# then fails in is.binary when the empty list is scored): subsets are drawn until bab returns trees.
babSubset <- function(x, k) {
  for (try in 1:10) {
    sub <- subset(x, sample(names(x), k))
    b <- bab(sub, trace = 0)
    if (length(b) > 0) return(list(data = sub, bab = b))
  }
  stop("bab found no tree on 10 subsets")
}
laura10 <- babSubset(Laurasiatherian, 10)
# The 12-taxon set takes minutes in bab and over five minutes in dnapenny (whose bound is much
# weaker than ours): it runs, with both, when ORVA_PEERS_FULL=1; CI runs the rest, where dnapenny
# checks yeast.
full <- Sys.getenv("ORVA_PEERS_FULL") == "1"
if (full) laura12 <- babSubset(Laurasiatherian, 12)
chloro10 <- babSubset(chloroplast, 10)
sets <- list(
  list(name = "yeast", data = yeast, bab = bab(yeast, trace = 0), rows = character(), penny = TRUE),
  # dnapenny takes over a minute on 10 taxa: compared here in the full run only.
  list(name = "laura10", data = laura10$data, bab = laura10$bab, rows = character(), penny = full),
  list(name = "chloroplast10", data = chloro10$data, bab = chloro10$bab, rows = "Data Type=Protein", penny = FALSE))
if (full) sets[[length(sets) + 1]] <- list(name = "laura12", data = laura12$data, bab = laura12$bab, rows = character(), penny = TRUE)
for (s in sets) {
  f <- fasta(s$data, s$name)
  out <- parsim(shQuote(f), shQuote(c(s$rows, bb)))
  ours <- treesOf(out)
  theirs <- s$bab
  if (inherits(theirs, "phylo")) theirs <- list(theirs)
  len <- lengthOf(out)
  # Both sides unrooted, as the distance between unrooted trees needs.
  rf <- sapply(ours, function(t) min(sapply(theirs, function(u) RF.dist(unroot(t), unroot(u)))))
  check(length(ours) == length(theirs) && all(rf == 0) && len == parsimony(theirs[[1]], s$data),
        paste(s$name, ": branch-and-bound", length(ours), "trees of length", len, "beside bab's", length(theirs),
              "of", parsimony(theirs[[1]], s$data)))
  if (s$penny) {
    p <- penny(s$data, s$name)
    check(p$count == length(ours) && p$length == len,
          paste(s$name, ": beside dnapenny's", p$count, "trees of length", p$length))
  }
}

# The bound never prunes an optimum: random alignments of 6 to 8 taxa with missing and ambiguous
# cells (20, and 60 when ORVA_PEERS_FULL=1), the exact length against the minimum over every tree.
letters6 <- c("a", "a", "c", "c", "g", "g", "t", "t", "r", "y", "n", "-")
worst <- 0
randoms <- if (full) 60 else 20
for (i in seq_len(randoms)) {
  n <- 6 + i %% 3
  m <- matrix(sample(letters6, n * 25, replace = TRUE), n, 25, dimnames = list(paste0("s", 1:n), NULL))
  x <- phyDat(m, type = "DNA")
  f <- fasta(x, paste0("random", i))
  len <- lengthOf(parsim(shQuote(f), shQuote(bb)))
  best <- min(parsimony(allTrees(n, tip.label = names(x)), x))
  worst <- max(worst, abs(len - best))
}
check(worst == 0, paste("exact length equals the minimum over all trees on", randoms, "random alignments (largest gap", worst, ")"))

# Interchanges from 10 random-addition trees (level 2) and min-mini (factor 1) on Laurasiatherian.
f <- fasta(Laurasiatherian, "laurasiatherian")
ratchet <- parsimony(pratchet(Laurasiatherian, trace = 0, minit = 50, k = 10), Laurasiatherian)
heuristics <- list(
  rba = c("MP Search Method=Close-Neighbor-Interchange (CNI) on Random Trees", "MP Search level=2",
          "No. of Initial Trees (random addition)=10", "Max No. of Trees to Retain=20"),
  minimini = c("MP Search Method=Min-Mini Heuristic", "MP Search level=1", "Max No. of Trees to Retain=20"))
for (h in names(heuristics)) {
  out <- parsim(shQuote(f), "--seed", 3, shQuote(heuristics[[h]]))
  len <- lengthOf(out)
  scores <- sapply(treesOf(out), parsimony, data = Laurasiatherian)
  check(all(scores == len) && len <= ratchet * 1.01,
        paste("Laurasiatherian", h, ": trees of the printed length", len, "within 1 % of pratchet's", ratchet))
}

# Bootstraps of branch-and-bound and min-mini: one seed, the same supports on 1, 2 and 4 threads.
f <- fasta(laura10$data, "laura10boot")
for (method in c(bb, "MP Search Method=Min-Mini Heuristic")) {
  boot <- function(threads)
    parsim(shQuote(f), "--seed", 5, shQuote(c(method, "MP Search level=1", "Test of Phylogeny=Bootstrap method",
         "No. of Bootstrap Replications=10", paste0("Number of Threads=", threads))))
  one <- boot(1)
  check(identical(boot(2), one) && identical(boot(4), one) && !is.null(read.tree(text = one[2])$node.label),
        paste(method, ": bootstrap the same on 1, 2 and 4 threads"))
}

if (fails > 0) quit(status = 1)
cat("exact parsimony peers: all checks passed\n")
