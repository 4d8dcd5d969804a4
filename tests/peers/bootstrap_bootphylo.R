# NJ bootstrap supports of a real alignment (ape's woodmouse cytochrome b sequences, K2P with
# pairwise deletion, 2,000 replicates) against ape's boot.phylo with as many replicates: each
# interior branch's support lies within 2 percentage points (the two programs draw different
# replicates; with 2,000 of them a support's standard error is at most 1.1 points), but for a
# cherry whose taxa tie at distance 0 in many replicates (see below). Also:
# `orva_run distance --seed N` gives the same bootstrap variances on every run and thread count,
# and their mean over pairs matches p(1 - p)/L of the multinomial resampling.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))
data(woodmouse)
fas <- file.path(dir, "woodmouse.fas")
write.dna(woodmouse, fas, format = "fasta", colsep = "", nbcol = -1)
reps <- 2000

tr <- read.tree(text = orva("tree", shQuote(fas), "--seed", "11",
                            shQuote(c("Model/Method=Kimura 2-parameter model", "Test of Phylogeny=Bootstrap method",
                                      paste0("No. of Bootstrap Replications=", reps), "Number of Threads=2"))))
set.seed(20261215)
fun <- function(x) nj(dist.dna(x, model = "K80", pairwise.deletion = TRUE))
ref <- fun(woodmouse)
check(RF.dist(unroot(tr), ref) == 0, "the bootstrap tree is ape's NJ tree")
utr <- unroot(tr)
bs <- boot.phylo(utr, woodmouse, fun, B = reps, quiet = TRUE, rooted = FALSE, trees = TRUE)
apePct <- 100 * prop.clades(utr, bs$trees, rooted = FALSE) / reps
orvaPct <- 100 * suppressWarnings(as.numeric(utr$node.label)) / reps
# The first node of the unrooted tree is its root, which stands for no branch.
both <- !is.na(orvaPct) & !is.na(apePct) & seq_along(orvaPct) > 1
check(sum(both) >= 5, "supports to compare")
# Near-identical sequences (No0909S, No1208S) are at distance 0 in many replicates; NJ
# then breaks the tie by the order of the taxa, which differs between the programs. A cherry of
# such taxa is judged within 6 points, every other branch within 2.
n <- Ntip(utr)
zeroShare <- function(a, b) mean(replicate(200, {
  d <- as.matrix(dist.dna(woodmouse[, sample(ncol(woodmouse), replace = TRUE)], "K80", pairwise.deletion = TRUE))
  d[a, b] == 0
}))
tied <- sapply(seq_len(utr$Nnode), function(k) {
  tips <- extract.clade(utr, n + k)$tip.label
  length(tips) == 2 && zeroShare(tips[1], tips[2]) > 0.05
})
diff <- abs(orvaPct - apePct)
for (k in which(both))
  cat(sprintf("%6.2f %6.2f%s %s\n", orvaPct[k], apePct[k], if (tied[k]) " (ties)" else "",
              paste(extract.clade(utr, n + k)$tip.label, collapse = ",")))
cat(sprintf("supports of %d branches: largest difference %.2f points (%.2f without ties), mean %.2f\n", sum(both),
            max(diff[both]), max(diff[both & !tied]), mean(diff[both])))
check(all(diff[both & !tied] <= 2), "supports within 2 points of boot.phylo")
check(all(diff[both & tied] <= 6), "supports of cherries with tied distances within 6 points")

# distance bootstrap variances with a seed
dist <- function(seed, threads)
  orva("distance", shQuote(fas), "--seed", seed,
       shQuote(c("Model/Method=p-distance", "Variance Estimation Method=Bootstrap method",
                 "No. of Bootstrap Replications=500", "Gaps/Missing Data Treatment=Complete deletion",
                 paste0("Number of Threads=", threads))))
a <- dist(5, 1)
check(length(a) > 2, "distance verb with --seed")
check(identical(dist(5, 1), a), "same variances on every run")
check(identical(dist(5, 4), a), "same variances on 4 threads")
check(!identical(dist(6, 1), a), "another seed, other variances")
n <- as.integer(a[1])
read_block <- function(lines) t(sapply(strsplit(lines, "\t"), function(r) as.numeric(r[-1])))
d <- read_block(a[2:(n + 1)]); v <- read_block(a[(n + 3):(2 * n + 2)])
sites <- sum(apply(as.character(woodmouse), 2, function(col) all(col %in% c("a", "c", "g", "t"))))
lower <- lower.tri(d)
ratio <- mean(v[lower] / (d[lower] * (1 - d[lower]) / sites))
cat(sprintf("bootstrap variance / p(1-p)/L over the pairs: %.3f (%d sites)\n", ratio, sites))
check(abs(ratio - 1) < 0.06, "bootstrap variances match the multinomial")

unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("NJ bootstrap supports agree with boot.phylo; seeded variances are reproducible\n")
