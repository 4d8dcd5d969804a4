# Distances of consecutive sequence pairs (a query aligned against each reference in turn)
# through orva_run pairdist, against ape's dist.dna on each pair's common sites (sites where both
# hold A, C, G or T; K80, JC69, TN93, K80 with gamma) and, for protein pairs, against ape's
# dist.aa (p-distance) and ORVA's own amino-acid distance matrix (JTT, Poisson) on the same data.
# Data: ape's woodmouse (with missing data) as 14 query/reference pairs, in FASTA, NEXUS and the
# own format; a divergent simulated alignment with gap runs; phangorn's chloroplast (19 sequences:
# the odd last one has no partner).
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))

pairdist <- function(f, ...) {
  out <- orva("pairdist", shQuote(f), shQuote(c(...)))
  r <- strsplit(out, "\t")
  data.frame(a = sapply(r, `[`, 1), b = sapply(r, `[`, 2), d = as.numeric(sapply(r, `[`, 3)))
}
relClose <- function(a, b, tol) length(a) == length(b) && all(abs(a - b) <= tol * pmax(1, abs(b)))

data(woodmouse)
wm <- as.character(as.matrix(woodmouse))
# Query (the first sequence) against each of the others, as the placement aligns them.
rows <- as.vector(rbind(1, 2:nrow(wm)))
placed <- wm[rows, ]
rownames(placed) <- paste0(rownames(wm)[rows], c("_q", "_r"), rep(seq_len(nrow(wm) - 1), each = 2))
set.seed(5)
sim <- local({
  n <- 10; L <- 800
  anc <- sample(c("a", "c", "g", "t"), L, replace = TRUE, prob = c(0.3, 0.2, 0.2, 0.3))
  m <- t(sapply(seq_len(n), function(i) {
    s <- anc
    hit <- runif(L) < 0.05 + 0.03 * i
    ts <- c(a = "g", g = "a", c = "t", t = "c")
    s[hit] <- ifelse(runif(sum(hit)) < 0.6, ts[s[hit]], sample(c("a", "c", "g", "t"), sum(hit), TRUE))
    for (k in sample(1:(L - 20), 3)) s[k:(k + sample(3:15, 1))] <- "-"
    s[sample(L, 10)] <- "n"
    s
  }))
  rownames(m) <- paste0("s", seq_len(n))
  m
})

models <- list(K80 = "Kimura 2-parameter model", JC69 = "Jukes-Cantor model", TN93 = "Ruruva-Nei model")
sets <- list(woodmouse = placed, simulated = sim)
for (name in names(sets)) {
  x <- sets[[name]]
  f <- write_copies(x, file.path(dir, name))[1]
  for (model in names(models)) for (gamma in c(NA, 0.5)) {
    if (model == "TN93" && !is.na(gamma)) next
    extra <- if (is.na(gamma)) character() else c("Rates among Sites=Gamma Distributed (G)", paste0("Gamma Parameter=", gamma))
    ours <- pairdist(f, paste0("Model/Method=", models[[model]]), "Gaps/Missing Data Treatment=Pairwise deletion", extra)
    ref <- sapply(seq(1, nrow(x) - 1, by = 2), function(i) {
      pair <- x[c(i, i + 1), ]
      pair <- pair[, apply(pair, 2, function(col) all(col %in% c("a", "c", "g", "t"))), drop = FALSE]
      dist.dna(as.DNAbin(pair), model = model, gamma = if (is.na(gamma)) FALSE else gamma)[1]
    })
    what <- paste(name, model, if (is.na(gamma)) "" else "gamma")
    check(identical(ours$a, gsub("_", " ", rownames(x)[seq(1, nrow(x) - 1, by = 2)])), paste(what, "pair names"))  # the reader shows "_" as a blank
    check(relClose(ours$d, ref, 1e-12), what)
  }
}
# The same pairs from the NEXUS and own-format copies as from FASTA, with and without deletion.
files <- write_copies(placed, file.path(dir, "placed"))
same_on_copies("pairdist", files, "Model/Method=Kimura 2-parameter model", "Gaps/Missing Data Treatment=Pairwise deletion")
same_on_copies("pairdist", files, "Model/Method=p-distance", "Gaps/Missing Data Treatment=Complete deletion")

# Protein pairs: coded for the amino-acid engine (a nucleotide coding would count most residues as
# one "other" state and give distances near 0).
aa <- strsplit("ACDEFGHIKLMNPQRSTVWY", "")[[1]]
data(chloroplast)
chloro <- toupper(as.character(chloroplast)); chloro[!chloro %in% aa] <- "-"
f <- file.path(dir, "chloro.fas")
writeLines(paste0(">", rownames(chloro), "\n", apply(chloro, 1, paste, collapse = "")), f)
firsts <- seq(1, nrow(chloro) - 1, by = 2)
pd <- pairdist(f, "Substitutions Type=Amino acid", "Model/Method=p-distance", "Gaps/Missing Data Treatment=Pairwise deletion")
check(nrow(pd) == 9, "chloroplast: 9 pairs, the odd last sequence ignored")
ref <- sapply(firsts, function(i) as.matrix(dist.aa(as.AAbin(chloro[c(i, i + 1), ]), scaled = TRUE))[2, 1])
check(relClose(pd$d, ref, 1e-12), "chloroplast p-distance against dist.aa")
for (model in c("Jones-Taylor-Thornton (JTT) model", "Poisson model")) {
  rowsAA <- c("Substitutions Type=Amino acid", paste0("Model/Method=", model), "Gaps/Missing Data Treatment=Pairwise deletion")
  ours <- pairdist(f, rowsAA)
  out <- orva("distance", shQuote(f), shQuote(rowsAA))
  n <- as.integer(out[1])
  m <- t(sapply(strsplit(out[2:(n + 1)], "\t"), function(r) suppressWarnings(as.numeric(r[-1]))))
  check(relClose(ours$d, m[cbind(firsts + 1, firsts)], 1e-12), paste("chloroplast", model, "against the distance matrix"))
}

if (fails > 0) quit(status = 1)
cat("seqpair_ape: all checks passed\n")
