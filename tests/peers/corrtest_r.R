# The rate correlation test against R: on neighbour-joining trees of Laurasiatherian (rooted on
# the marsupials with the platypus) and of IQ-TREE's example.phy (rooted on the lungfishes), and on
# random trees of 500 tips, the four correlations of orva_run corrtest equal R's Spearman
# correlation (cor.test) of the four pair lists the runner prints, and the score and its class
# equal the logistic formula evaluated in R on R's own correlations; the branch-length CorrTest
# thread (orva_run timetree corrtest-blens) gives the same correlations and summary score.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/orva_peer_helpers.R"))
set.seed(57)

score_r <- function(r) {
  d3 <- if (abs(r[2]) > 1e-5) (r[3] - r[2]) / r[2] else 0
  d4 <- if (abs(r[2]) > 1e-5) (r[4] - r[2]) / r[2] else 0
  1 / (1 + exp(-(-0.07500227 + 6.02875922 * (r[1] - 0.436462708) / 0.268015804 -
                   0.29265746 * (r[2] - 0.828259994) / 0.087506404 + 2.30731322 * (d3 + 0.169515205) / 0.103192689 -
                   3.2276037 * (d4 + 0.292940377) / 0.163616884)))
}
class_r <- function(s) if (is.nan(s)) 4 else if (s >= 0.92) 0 else if (s >= 0.83) 1 else if (s >= 0.5) 2 else 3

compare <- function(tree, outgroup, what) {
  file <- file.path(dir, paste0(what, ".nwk"))
  write.tree(tree, file)
  out <- orva("corrtest", file, "--pairs", "--outgroup", outgroup)
  value <- function(name) sub("^[^\t]*\t", "", out[startsWith(out, paste0(name, "\t"))])
  r_orva <- as.numeric(sapply(paste0("R", 1:4), value))
  r_r <- numeric(4)
  for (k in 1:4) {
    at <- which(startsWith(out, paste0("L", k, "\t")))
    n <- as.integer(sub("^L[0-9]\t", "", out[at]))
    check(n >= 3, paste(what, "list", k, "has", n, "pairs"))
    xy <- do.call(rbind, lapply(strsplit(out[at + seq_len(n)], "\t"), as.numeric))
    r_r[k] <- suppressWarnings(cor.test(xy[, 1], xy[, 2], method = "spearman")$estimate)
  }
  check(max(abs(r_orva - r_r)) <= 1e-12, paste(what, "R1..R4", paste(r_orva - r_r, collapse = " ")))
  s <- score_r(r_r)
  check(abs(as.numeric(value("ScoreValue")) - s) <= 1e-12, paste(what, "score", value("ScoreValue"), s))
  check(as.integer(value("Class")) == class_r(s), paste(what, "class", value("Class"), class_r(s)))
  check(value("Score") == toupper(sprintf("%.2e", s)) ||
          value("Score") == sub("E([+-])", "E\\10", toupper(sprintf("%.2e", s))), paste(what, "score text", value("Score")))
  # The branch-length CorrTest thread as the program runs it gives the same test and summary.
  th <- orva("timetree", "corrtest-blens", file, "--outgroup", outgroup)
  tvalue <- function(name) sub("^[^\t]*\t", "", th[startsWith(th, paste0(name, "\t"))])
  check(max(abs(as.numeric(sapply(paste0("R", 1:4), tvalue)) - r_r)) <= 1e-12, paste(what, "thread R1..R4"))
  check(any(th == paste0("Statistic\tCorrTest Score\t", value("Score"))), paste(what, "thread summary score"))
  cat(what, ": R =", format(r_r, digits = 6), " score", s, "\n")
}

data(Laurasiatherian)
laura <- nj(dist.ml(Laurasiatherian))
compare(laura, c("Platypus", "Wallaroo", "Possum", "Bandicoot", "Opposum"), "Laurasiatherian")

example <- read.dna(Sys.glob("/usr/share/doc/iqtree*/examples/example.phy")[1])
compare(nj(dist.dna(example, model = "K80")), c("LngfishAu", "LngfishSA", "LngfishAf"), "example.phy")

for (i in 1:2) {
  tr <- rtree(500)
  tr$tip.label[1] <- "OUT"
  compare(tr, "OUT", paste0("rtree500-", i))
}

if (fails > 0) stop(fails, " check(s) failed")
cat("corrtest against R: all checks passed\n")
