# Nucleotide distances against ape's dist.dna, through orva_run distance: raw, N, TS, TV, JC69,
# K80, T92, TN93 and logdet, with and without gamma, with variance = TRUE, under pairwise and
# complete deletion, on ape's woodmouse alignment (with missing data) and a simulated divergent
# one with gaps. ape takes the base composition of the whole input where the pair's own is used
# here, so T92, TN93 and LogDet are compared on pairs of sequences of compared sites only.
# LogDet: ape's "paralin" is -(ln det F - (ln det Pi_x + ln det Pi_y) / 2) / 4; ours multiplies
# the same bracket by (1 - sum pi^2) / 3 instead of 1/4 (pi: the pair's mean composition), so
# ours equals ape's paralin times 4 (1 - sum pi^2) / 3. (ape's "logdet" is -ln(det F) / 4 - ln 4,
# the form for equal compositions.) ape's variance of "raw" is not usable (it returns values
# near 1e169), so p-distance variances are checked against p (1 - p) / L; its variance of gamma
# Jukes-Cantor is p (1 - p) / L * w^(2 / (a + 1)) (w = 1 - 4p/3), not the delta-method
# p (1 - p) / L * w^(-2 (1 + 1/a)) of the derivative of the distance, so it is not compared.
suppressPackageStartupMessages(library(ape))
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))

distances <- function(x, rows) {
  f <- file.path(dir, "in.fas")
  write.dna(x, f, format = "fasta", colsep = "")
  out <- system2(run, c("distance", f, shQuote(rows)), stdout = TRUE)
  n <- as.integer(out[1])
  parse <- function(lines) {
    m <- t(sapply(strsplit(lines, "\t"), function(r) suppressWarnings(as.numeric(r[-1]))))
    dimnames(m) <- list(labels(x), labels(x)); m
  }
  list(d = parse(out[2:(n + 1)]), v = if (length(out) > n + 1) parse(out[(n + 3):(2 * n + 2)]) else NULL)
}

close <- function(a, b, tol = 1e-10) {
  ok <- is.finite(a) & is.finite(b)
  all(is.finite(a) == is.finite(b)) && all(abs(a[ok] - b[ok]) <= tol * pmax(1, abs(b[ok])))
}

data(woodmouse)
set.seed(21)
# A divergent alignment with gaps: a random ancestor mutated at high rates, with gap runs.
sim <- local({
  n <- 8; L <- 600
  anc <- sample(c("a", "c", "g", "t"), L, replace = TRUE, prob = c(0.3, 0.2, 0.2, 0.3))
  m <- t(sapply(seq_len(n), function(i) {
    s <- anc
    hit <- runif(L) < 0.12 + 0.03 * i
    ts <- c(a = "g", g = "a", c = "t", t = "c")
    s[hit] <- ifelse(runif(sum(hit)) < 0.6, ts[s[hit]], sample(c("a", "c", "g", "t"), sum(hit), TRUE))
    start <- sample(1:(L - 20), 2); for (k in start) s[k:(k + sample(3:15, 1))] <- "-"
    s
  }))
  rownames(m) <- paste0("s", seq_len(n))
  as.DNAbin(m)
})

models <- list(raw = "p-distance", N = "No. of differences", TS = "No. of differences",
               TV = "No. of differences", JC69 = "Jukes-Cantor model", K80 = "Kimura 2-parameter model",
               T92 = "Ruruva 3-parameter model", TN93 = "Ruruva-Nei model", logdet = "LogDet (Ruruva-Razar)")
component <- c(TS = "s: Transitions only", TV = "v: Transversions only")

logdetFactor <- function(x) {
  p <- table(factor(as.character(x), levels = c("a", "c", "g", "t"))) / length(x)
  4 * (1 - sum(p^2)) / 3
}

compare <- function(x, model, pairwise, gamma, variance, label) {
  rows <- c(paste0("Model/Method=", models[[model]]),
            paste0("Gaps/Missing Data Treatment=", if (pairwise) "Pairwise deletion" else "Complete deletion"))
  if (!is.na(component[model])) rows <- c(rows, paste0("Substitutions to Include=", component[model]))
  if (!is.na(gamma)) rows <- c(rows, "Rates among Sites=Gamma Distributed (G)", paste0("Gamma Parameter=", gamma))
  if (variance) rows <- c(rows, "Variance Estimation Method=Analytical method")
  mine <- distances(x, rows)
  what <- paste(label, model, if (pairwise) "pairwise" else "complete", if (is.na(gamma)) "" else "gamma",
                if (variance) "variance" else "")
  ref <- dist.dna(x, model = if (model == "logdet") "paralin" else model, pairwise.deletion = pairwise,
                  variance = variance && model != "raw", gamma = if (is.na(gamma)) FALSE else gamma)
  d <- as.matrix(ref)
  if (model == "logdet") d <- d * logdetFactor(x)
  check(close(mine$d, d[labels(x), labels(x)]), what)
  if (!variance) return()
  if (model == "raw") {
    # L = N / p compared sites; pairs without differences have variance 0.
    N <- dist.dna(x, model = "N", pairwise.deletion = pairwise, as.matrix = TRUE)
    v <- ifelse(d == 0, 0, d * d * (1 - d) / N)
  } else {
    v <- matrix(0, nrow(x), nrow(x)); v[lower.tri(v)] <- attr(ref, "variance"); v <- v + t(v)
  }
  diag(v) <- NA; diag(mine$v) <- NA
  check(close(mine$v, v, 1e-9), paste(what, "(variances)"))
}

# Two sequences of the set, on their compared sites only.
pairOf <- function(x) {
  pair <- x[sample(nrow(x), 2), ]
  pair[, apply(as.character(pair), 2, function(col) all(col %in% c("a", "c", "g", "t")))]
}

# model, data set, pairwise deletion, gamma, variance
cases <- list(
  list("raw", "woodmouse", TRUE, NA, TRUE), list("N", "woodmouse", FALSE, NA, FALSE),
  list("TS", "woodmouse", TRUE, NA, FALSE), list("TV", "simulated", FALSE, NA, FALSE),
  list("JC69", "woodmouse", TRUE, NA, TRUE), list("JC69", "simulated", FALSE, 0.7, FALSE),
  list("K80", "simulated", TRUE, NA, TRUE), list("K80", "woodmouse", FALSE, 0.5, TRUE),
  list("T92", "woodmouse pair", FALSE, NA, TRUE), list("T92", "simulated pair", FALSE, NA, TRUE),
  list("TN93", "woodmouse pair", FALSE, NA, TRUE), list("TN93", "simulated pair", FALSE, 0.7, TRUE),
  list("logdet", "woodmouse pair", FALSE, NA, FALSE), list("logdet", "simulated pair", FALSE, NA, FALSE))
sets <- list(woodmouse = woodmouse, simulated = sim)
for (c in cases) {
  name <- sub(" pair", "", c[[2]])
  x <- if (grepl("pair", c[[2]])) pairOf(sets[[name]]) else sets[[name]]
  compare(x, c[[1]], c[[3]], c[[4]], c[[5]], c[[2]])
}

# A saturated pair is not computable: printed as n/c.
sat <- as.DNAbin(matrix(c(rep("a", 30), rep(c("a", "c", "g", "t"), 10), rep("t", 10)), nrow = 2, byrow = TRUE,
                        dimnames = list(c("x", "y"), NULL)))
out <- system2(run, c("distance", { f <- file.path(dir, "sat.fas"); write.dna(sat, f, format = "fasta"); f },
                      shQuote("Model/Method=Jukes-Cantor model")), stdout = TRUE)
check(grepl("\tn/c$", out[2]), "saturated Jukes-Cantor pair prints n/c")

# The same distances from the NEXUS and own-format copies of woodmouse as from its FASTA file.
files <- write_copies(as.character(as.matrix(woodmouse)), file.path(dir, "woodmouse"))
same_on_copies("distance", files, "Model/Method=Kimura 2-parameter model", "Variance Estimation Method=Analytical method")
same_on_copies("distance", files, "Model/Method=Jukes-Cantor model", "Gaps/Missing Data Treatment=Complete deletion")

# A model of the other data type ends with the program's data-type message and status 1; coding
# data (the reader's question answered by --coding) give the amino-acid distances of their translation.
refused <- function(message, ...) {
  out <- suppressWarnings(system2(run, c("distance", ...), stdout = TRUE, stderr = TRUE))
  check(identical(attr(out, "status"), 1L) && any(grepl(message, out, fixed = TRUE)),
        paste("refused with", message, ":", paste(out, collapse = " ")))
}
wood <- files[1]
refused("ORVA needs Coding data to perform this analysis", wood, shQuote("Substitutions Type=Amino acid"),
        shQuote("Model/Method=Poisson model"))
prot <- file.path(dir, "protein.fas")
writeLines(c(">a", "MKVLAAGIVGLLAWSTQAHA", ">b", "MKVLTAGIVALLSWSTQAHA", ">c", "MRVLAAGLVGLLAWSSQAHS"), prot)
refused("ORVA needs Nucleotide data to perform this analysis", prot, shQuote("Model/Method=Kimura 2-parameter model"))
coded <- orva("distance", "--coding", wood, shQuote("Substitutions Type=Amino acid"), shQuote("Model/Method=Poisson model"))
check(as.integer(coded[1]) == nrow(woodmouse), "amino-acid distances of coding data")

# An alignment large enough for the pairs and the printing to be shared out over the threads:
# the text is the same to the last digit on one thread, on two and on eight, and the values are
# ape's.
wide <- local({
  n <- 160; L <- 3000
  anc <- sample(c("a", "c", "g", "t"), L, replace = TRUE)
  m <- t(sapply(seq_len(n), function(i) {
    s <- anc
    hit <- runif(L) < 0.02 + 0.3 * i / n
    s[hit] <- sample(c("a", "c", "g", "t"), sum(hit), TRUE)
    s
  }))
  rownames(m) <- paste0("w", seq_len(n))
  as.DNAbin(m)
})
widefile <- file.path(dir, "wide.fas")
write.dna(wide, widefile, format = "fasta", colsep = "")
k2p <- function(threads) orva("distance", widefile, shQuote("Model/Method=Kimura 2-parameter model"),
                              shQuote(paste0("Number of Threads=", threads)))
one <- k2p(1)
check(identical(one, k2p(2)), "K2P text on 1 and 2 threads")
check(identical(one, k2p(8)), "K2P text on 1 and 8 threads")
m <- t(sapply(strsplit(one[-1], "\t"), function(r) as.numeric(r[-1])))
check(close(m, dist.dna(wide, model = "K80", as.matrix = TRUE), 1e-9), "K2P of the wide alignment")

unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("distances agree with ape\n")
