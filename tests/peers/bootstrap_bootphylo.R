# NJ bootstrap supports of a real alignment (ape's woodmouse cytochrome b sequences, K2P with
# pairwise deletion, 2,000 replicates) against ape's boot.phylo with as many replicates: each
# interior branch's support lies within 2 percentage points (the two programs draw different
# replicates; with 2,000 of them a support's standard error is at most 1.1 points). Also:
# `orva_run distance --seed N` gives the same bootstrap variances on every run and thread count,
# and their mean over pairs matches p(1 - p)/L of the multinomial resampling.
suppressPackageStartupMessages(library(ape))
run <- Sys.getenv("ORVA_RUN")
dir <- tempfile("orva_bootphylo"); dir.create(dir)
fails <- 0
check <- function(ok, what) if (!isTRUE(ok)) { cat("FAIL:", what, "\n"); fails <<- fails + 1 }
data(woodmouse)
fas <- file.path(dir, "woodmouse.fas")
write.dna(woodmouse, fas, format = "fasta", colsep = "", nbcol = -1)
reps <- 2000

tr <- read.tree(text = system2(run, c("tree", shQuote(fas), "--seed", "11",
                                      shQuote(c("Model/Method=Kimura 2-parameter model",
                                                "Test of Phylogeny=Bootstrap method",
                                                paste0("No. of Bootstrap Replications=", reps),
                                                "Number of Threads=2"))), stdout = TRUE))
set.seed(20261215)
fun <- function(x) nj(dist.dna(x, model = "K80", pairwise.deletion = TRUE))
ref <- fun(woodmouse)
check(RF.dist(unroot(tr), ref) == 0, "the bootstrap tree is ape's NJ tree")
bs <- boot.phylo(tr, woodmouse, fun, B = reps, quiet = TRUE, rooted = FALSE, trees = TRUE)
apeTrees <- bs$trees
apePct <- 100 * prop.clades(tr, apeTrees, rooted = FALSE) / reps
orvaPct <- 100 * suppressWarnings(as.numeric(tr$node.label)) / reps
both <- !is.na(orvaPct) & !is.na(apePct)
check(sum(both) >= 5, "supports to compare")
diff <- abs(orvaPct[both] - apePct[both])
cat(sprintf("supports of %d branches: largest difference %.2f points, mean %.2f\n", sum(both), max(diff), mean(diff)))
check(all(diff <= 2), "supports within 2 points of boot.phylo")

# distance bootstrap variances with a seed
dist <- function(seed, threads)
  system2(run, c("distance", shQuote(fas), "--seed", seed,
                 shQuote(c("Model/Method=p-distance", "Variance Estimation Method=Bootstrap method",
                           "No. of Bootstrap Replications=500", "Gaps/Missing Data Treatment=Complete deletion",
                           paste0("Number of Threads=", threads)))), stdout = TRUE)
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
