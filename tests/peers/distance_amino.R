# Amino-acid distances through orva_run distance and tree, against independent programs on real
# protein alignments (EMBOSS's globins.msf, PAML's stewart.aa, phangorn's chloroplast) and a
# seeded alignment simulated under JTT with gaps:
# - number of differences and p-distance: ape's dist.aa (pairwise deletion, scaled FALSE/TRUE);
# - JTT and Dayhoff: phangorn's dist.ml (same exchangeabilities and frequencies, per-pair Newton
#   on the likelihood; gaps left out pairwise). phangorn gives identical sequences 0, we the
#   lower bound 0.000001, so those pairs are compared with an absolute tolerance of 2e-6.
#   phangorn's Newton stops on a looser criterion (its values move by up to 1e-4 relative from
#   the maximum), so the exact check is the independent maximisation below (1e-6), and phangorn
#   is held to 2e-4;
# - PHYLIP's protdist (JTT, PAM) within 1.5 % for d < 3: it builds its matrices from the same
#   published data but in its own eigen tables, so its values differ by up to about 1 %;
# - with gamma rates: an independent maximisation in R of sum N_ab ln f_ab(t), f built from the
#   same .dat files with the continuous-gamma factor (1 - lambda t / a)^(-a);
# - Poisson and equal input (plain, gamma, heterogeneous) and the analytical variances: the
#   closed forms computed here from each pair's counts;
# - bootstrap NJ trees: the same supports for one seed on 1, 2 and 4 threads.
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))
suppressPackageStartupMessages({ library(ape); library(phangorn) })

aa <- strsplit("ACDEFGHIKLMNPQRSTVWY", "")[[1]]
modelOrder <- strsplit("ARNDCQEGHILKMFPSTWYV", "")[[1]]

writeFasta <- function(m, f) {
  con <- file(f, "w")
  for (i in seq_len(nrow(m))) writeLines(c(paste0(">", rownames(m)[i]), paste(m[i, ], collapse = "")), con)
  close(con)
}

readMsf <- function(f) {
  l <- readLines(f); l <- l[(grep("^//", l)[1] + 1):length(l)]
  l <- trimws(l[nzchar(trimws(l))]); l <- l[!grepl("^[0-9 ]+$", l)]
  parts <- strsplit(l, " +")
  nm <- sapply(parts, `[`, 1); sq <- sapply(parts, function(p) paste(p[-1], collapse = ""))
  s <- tapply(sq, factor(nm, levels = unique(nm)), paste, collapse = "")
  m <- do.call(rbind, strsplit(toupper(gsub("[~.]", "-", s)), ""))
  rownames(m) <- names(s); m
}

# PAML's sequential or interleaved file: '.' is the residue of the first sequence; text after
# the alignment is a note.
readPaml <- function(f) {
  l <- sub("\r$", "", readLines(f)); hdr <- scan(text = l[1], quiet = TRUE); n <- hdr[1]; L <- hdr[2]
  l <- l[-1]; l <- l[nzchar(trimws(l))]
  nm <- character(0); sq <- character(0)
  for (i in seq_len(n)) {
    p <- strsplit(trimws(l[i]), " +")[[1]]
    nm[i] <- p[1]; sq[i] <- paste(p[-1], collapse = "")
  }
  k <- n
  while (any(nchar(sq) < L)) for (i in seq_len(n)) { k <- k + 1; sq[i] <- paste0(sq[i], gsub(" ", "", l[k])) }
  m <- do.call(rbind, strsplit(sq, ""))[, 1:L]
  for (j in 2:n) m[j, m[j, ] == "."] <- m[1, m[j, ] == "."]
  rownames(m) <- nm; m
}

globins <- readMsf("/usr/share/EMBOSS/test/data/globins.msf")
stewart <- readPaml("/usr/lib/paml/data/stewart.aa")
data(chloroplast)
chloro <- toupper(as.character(chloroplast)); chloro[!chloro %in% aa] <- "-"
set.seed(35)
simTree <- rtree(100, br = function(n) rexp(n, 8))
sim <- toupper(as.character(simSeq(simTree, l = 1000, type = "AA", model = "JTT")))
for (i in seq_len(nrow(sim))) { s <- sample(1:980, 1); sim[i, s:(s + sample(0:20, 1))] <- "-" }
sets <- list(globins = globins, stewart = stewart, chloroplast = chloro, simulated = sim)

distance <- function(m, ...) {
  f <- file.path(dir, "in.fas"); writeFasta(m, f)
  out <- orva("distance", shQuote(f), shQuote("Substitutions Type=Amino acid"), shQuote(c(...)))
  n <- as.integer(out[1])
  parse <- function(lines) {
    x <- t(sapply(strsplit(lines, "\t"), function(r) suppressWarnings(as.numeric(r[-1]))))
    dimnames(x) <- list(rownames(m), rownames(m)); x
  }
  list(d = parse(out[2:(n + 1)]), v = if (length(out) > n + 1) parse(out[(n + 3):(2 * n + 2)]) else NULL)
}
lower <- function(x) x[lower.tri(x)]
toX <- function(m) { m[!m %in% aa] <- "X"; m }
relClose <- function(a, b, rel, abs = 0) all(abs(a - b) <= pmax(rel * abs(b), abs))

# The pair counts: L, d, the 20 x 20 table in model order, the residue counts.
pairCounts <- function(x, y) {
  ok <- x %in% aa & y %in% aa
  tab <- table(factor(x[ok], modelOrder), factor(y[ok], modelOrder))
  list(L = sum(ok), d = sum(x[ok] != y[ok]), N = unclass(tab), nA = rowSums(tab), nB = colSums(tab))
}
# f_ab(t) of a .dat file (t in substitutions per site) with continuous-gamma rates of shape a.
datModel <- function(file) {
  v <- scan(file, quiet = TRUE, n = 210)
  S <- matrix(0, 20, 20); S[upper.tri(S)] <- 0; S[lower.tri(S)] <- 0
  k <- 1; for (i in 2:20) for (j in 1:(i - 1)) { S[i, j] <- S[j, i] <- v[k]; k <- k + 1 }
  pi <- v[191:210] / sum(v[191:210])
  Q <- S %*% diag(pi); diag(Q) <- -rowSums(Q); Q <- Q / sum(-diag(Q) * pi)
  B <- diag(sqrt(pi)) %*% Q %*% diag(1 / sqrt(pi)); e <- eigen((B + t(B)) / 2, symmetric = TRUE)
  U <- diag(sqrt(pi)) %*% e$vectors
  function(t, a = Inf) {
    g <- if (is.finite(a)) (1 - e$values * t / a)^(-a) else exp(e$values * t)
    U %*% diag(g) %*% t(U)
  }
}
jtt <- datModel("/usr/lib/paml/data/dat/jones.dat")
dayhoff <- datModel("/usr/lib/paml/data/dat/dayhoff.dat")
llOf <- function(N, model, a, t) { f <- model(t, a); sum(N[N > 0] * log(f[N > 0])) }
mlDist <- function(N, model, a) {
  optimize(function(t) llOf(N, model, a, t), c(1e-6, 100), maximum = TRUE, tol = 1e-10)$maximum
}
# Our estimate against another one of the same pair: equal, or ours has the higher likelihood (a
# golden-section search or a Newton run can stop on a flat stretch short of the maximum). An
# estimate at the search's upper end is a likelihood still rising: ours is then not computable.
agrees <- function(ours, other, N, model, a, rel) {
  if (is.na(ours)) return(other > 99)
  abs(ours - other) <= rel * max(1, other) || llOf(N, model, a, ours) > llOf(N, model, a, other)
}

t0 <- Sys.time()
for (name in names(sets)) {
  m <- sets[[name]]
  # ape leaves out only "X" pairwise; our gaps are missing data too.
  ab <- as.AAbin(toX(m))
  # number of differences and p-distance
  nd <- as.matrix(dist.aa(ab, pairwise.deletion = TRUE, scaled = FALSE))
  pd <- as.matrix(dist.aa(ab, pairwise.deletion = TRUE, scaled = TRUE))
  check(relClose(lower(distance(m, "Model/Method=No. of differences")$d), lower(nd), 1e-12, 1e-12), paste(name, "differences"))
  check(relClose(lower(distance(m, "Model/Method=p-distance")$d), lower(pd), 1e-12, 1e-12), paste(name, "p-distance"))
  # JTT and Dayhoff against phangorn
  pdat <- phyDat(m, type = "AA")
  for (mod in list(list("JTT", "Jones-Taylor-Thornton (JTT) model", jtt), list("Dayhoff", "Dayhoff model", dayhoff))) {
    ours <- distance(m, paste0("Model/Method=", mod[[2]]))$d
    theirs <- as.matrix(dist.ml(pdat, model = mod[[1]], exclude = "pairwise"))
    ok <- TRUE; better <- 0
    for (i in 2:nrow(m)) for (j in 1:(i - 1)) {
      if (abs(ours[i, j] - theirs[i, j]) <= max(2e-4 * theirs[i, j], 2e-6)) next
      better <- better + 1
      ok <- ok && agrees(ours[i, j], theirs[i, j], pairCounts(m[i, ], m[j, ])$N, mod[[3]], Inf, 0)
    }
    check(ok, paste(name, mod[[1]], "vs phangorn"))
    if (better > 0) cat(name, mod[[1]], ":", better, "pairs where our estimate has the higher likelihood than phangorn's\n")
  }
}

cat("dist.aa and dist.ml comparisons:", format(Sys.time() - t0), "\n")
# PHYLIP protdist on globins and stewart (JTT default; "P" twice gives PAM).
protdist <- Sys.which("protdist"); if (!nzchar(protdist)) protdist <- "/usr/lib/phylip/bin/protdist"
for (name in c("globins", "stewart")) {
  m <- sets[[name]]
  pdir <- tempfile("protdist", tmpdir = dir); dir.create(pdir)
  nm <- sprintf("s%02d", seq_len(nrow(m)))
  writeLines(c(paste(nrow(m), ncol(m)), paste0(formatC(nm, width = -10), apply(m, 1, paste, collapse = ""))),
             file.path(pdir, "infile"))
  for (mod in list(list("Jones-Taylor-Thornton (JTT) model", "Y\n"), list("Dayhoff model", "P\nP\nY\n"))) {
    unlink(file.path(pdir, "outfile"))
    owd <- setwd(pdir)
    system2(protdist, input = strsplit(mod[[2]], "\n")[[1]], stdout = FALSE, stderr = FALSE)
    setwd(owd)
    o <- scan(file.path(pdir, "outfile"), what = "", quiet = TRUE)[-1]
    theirs <- matrix(as.numeric(o[-seq(1, length(o), nrow(m) + 1)]), nrow(m), byrow = TRUE)
    ours <- distance(m, paste0("Model/Method=", mod[[1]]))$d
    keep <- lower.tri(theirs) & theirs < 3 & theirs > 0
    check(relClose(ours[keep], theirs[keep], 0.015), paste(name, mod[[1]], "vs protdist"))
  }
}

# Gamma forms of JTT and Dayhoff against the independent maximisation; shape 5000 near the plain.
for (name in c("globins", "stewart")) {
  m <- sets[[name]]
  for (a in c(Inf, 0.5, 1, 2)) for (mod in list(list("Jones-Taylor-Thornton (JTT) model", jtt), list("Dayhoff model", dayhoff))) {
    ours <- distance(m, paste0("Model/Method=", mod[[1]]),
                     if (is.finite(a)) c("Rates among Sites=Gamma Distributed (G)", paste0("Gamma Parameter=", a)))$d
    ok <- TRUE
    for (i in 2:nrow(m)) for (j in 1:(i - 1)) {
      pc <- pairCounts(m[i, ], m[j, ])
      if (pc$d == 0) next
      ok <- ok && agrees(ours[i, j], mlDist(pc$N, mod[[2]], a), pc$N, mod[[2]], a, 1e-6)
    }
    check(ok, paste(name, mod[[1]], "gamma", a))
  }
  plain <- distance(m, "Model/Method=Jones-Taylor-Thornton (JTT) model")$d
  big <- distance(m, "Model/Method=Jones-Taylor-Thornton (JTT) model", "Rates among Sites=Gamma Distributed (G)",
                  "Gamma Parameter=5000")$d
  # The gamma form tends to the plain one as d / a goes to 0: pairs with d < 1 within 1e-4.
  near <- lower(plain) < 1
  check(relClose(lower(big)[near], lower(plain)[near], 0, 1e-4), paste(name, "JTT shape 5000"))
}

# Poisson and equal input with their analytical variances from the pair counts.
# (the first 30 simulated sequences: the loop over pairs in R is slow)
for (name in c("globins", "stewart", "simulated")) {
  m <- sets[[name]]
  if (nrow(m) > 30) m <- m[1:30, ]
  n <- nrow(m)
  for (a in c(NA, 0.7)) for (hetero in c(FALSE, TRUE)) {
    rows <- c(if (!is.na(a)) c("Rates among Sites=Gamma Distributed (G)", paste0("Gamma Parameter=", a)),
              if (hetero) "Pattern among Lineages=Different (Heterogeneous)")
    pois <- if (!hetero) distance(m, "Model/Method=Poisson model", "Variance Estimation Method=Analytical method", rows)
    ei <- distance(m, "Model/Method=Equal input model", rows)
    ok <- TRUE
    for (i in 2:n) for (j in 1:(i - 1)) {
      pc <- pairCounts(m[i, ], m[j, ]); p <- pc$d / pc$L
      b <- 1 - sum(((pc$nA + pc$nB) / (2 * pc$L))^2)
      bp <- if (hetero) 1 - sum(pc$nA * pc$nB) / pc$L^2 else b
      # Undefined forms are not computable ("n/c").
      eiWant <- if (bp <= 0 || p / bp >= 0.99) NA else if (is.na(a)) -b * log(1 - p / bp) else a * b * ((1 - p / bp)^(-1 / a) - 1)
      ok <- ok && if (is.na(eiWant)) is.na(ei$d[i, j]) else abs(ei$d[i, j] - eiWant) <= 1e-11 * max(1, eiWant)
      if (!hetero) {
        dWant <- if (is.na(a)) -log(1 - p) else a * ((1 - p)^(-1 / a) - 1)
        vWant <- if (is.na(a)) p / ((1 - p) * pc$L) else p * (1 - p)^(-(2 / a + 1)) / pc$L
        ok <- ok && abs(pois$d[i, j] - dWant) <= 1e-11 * max(1, dWant) && abs(pois$v[i, j] - vWant) <= 1e-11 * max(1, vWant)
      }
    }
    check(ok, paste(name, "Poisson/equal input, gamma", a, "hetero", hetero))
  }
  pv <- distance(m, "Model/Method=p-distance", "Variance Estimation Method=Analytical method")
  pd <- lower(as.matrix(dist.aa(as.AAbin(toX(m)), pairwise.deletion = TRUE, scaled = TRUE)))
  L <- sapply(which(lower.tri(pv$d)), function(k) { i <- row(pv$d)[k]; j <- col(pv$d)[k]; pairCounts(m[i, ], m[j, ])$L })
  check(relClose(lower(pv$v), pd * (1 - pd) / L, 1e-11, 1e-15), paste(name, "p-distance variance"))
}

# Bootstrap NJ on globins: the same supports on 1, 2 and 4 threads.
f <- file.path(dir, "globins.fas"); writeFasta(globins, f)
trees <- sapply(c(1, 2, 4), function(k) paste(collapse = "\n", orva("tree", shQuote(f), "--seed", "7", shQuote("Substitutions Type=Amino acid"),
                                             shQuote("Model/Method=Jones-Taylor-Thornton (JTT) model"),
                                             shQuote("Test of Phylogeny=Bootstrap method"),
                                             shQuote("No. of Bootstrap Replications=100"), shQuote(paste0("Number of Threads=", k)))))
check(length(unique(trees)) == 1, "bootstrap NJ supports independent of the threads")
check(grepl("\\)[0-9]+:", trees[1]), "bootstrap NJ tree carries supports")

if (fails > 0) quit(status = 1)
cat("distance_amino: all checks passed\n")
