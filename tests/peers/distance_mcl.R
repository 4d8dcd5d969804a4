# Maximum Composite Likelihood distances through orva_run distance, against
#  (1) an independent R implementation of the composite-likelihood estimation (all pairs together,
#      two shared ratios, Newton steps for every pair length and for the ratios, the same stopping
#      rule), written from the method's formulas and vectorised over pairs, on ape's woodmouse,
#      phangorn's primates and IQ-TREE's example.phy, for all four estimators (shared or pair's own
#      composition, equal or gamma rates) and the components d, s, v and R;
#  (2) ape's dist.dna TN93 (with and without gamma) on data simulated with phangorn's simSeq under
#      TN93 with ratios 4 and 8, where the composite estimates must lie within 2 % on average and
#      within 3 of ape's standard errors for every pair, and the ratios within 10 % of the truth;
#  (3) the program's own invariants: a permutation of the sequences permutes the matrix; bootstrap
#      ratio means and variances do not depend on the threads; bootstrap NJ runs with the default.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))

write_fasta <- function(x, f) { write.dna(x, f, format = "fasta", colsep = ""); f }
parse_out <- function(out, names) {
  n <- as.integer(out[1])
  m <- t(sapply(strsplit(out[2:(n + 1)], "\t"), function(r) suppressWarnings(as.numeric(r[-1]))))
  dimnames(m) <- list(names, names)
  stats <- out[grepl("^(Kappa|Iterations|Boot)", out)]
  kv <- lapply(strsplit(stats, "\t"), function(r) as.numeric(r[-1]))
  names(kv) <- sapply(strsplit(stats, "\t"), `[`, 1)
  list(d = m, stats = kv)
}
mcl <- function(f, names, ...) {
  out <- orva("distance", f, "--mcl-stats", shQuote(c(...)))
  parse_out(out[!grepl("does not apply", out)], names)
}

# --- (1) the independent estimator --------------------------------------------------------
# Codes: 1 A, 2 T, 3 C, 4 G; anything else is missing. Pairwise deletion.
pair_data <- function(x) {
  m <- toupper(as.character(as.matrix(x)))
  dim(m) <- dim(as.matrix(x))
  code <- matrix(match(m, c("A", "T", "C", "G")), nrow(m))
  n <- nrow(code)
  sf <- t(apply(code, 1, function(r) { r <- r[!is.na(r)]; tabulate(r, 4) / length(r) }))
  ij <- do.call(rbind, lapply(2:n, function(i) cbind(i, seq_len(i - 1))))
  props <- t(apply(ij, 1, function(p) {
    a <- code[p[1], ]; b <- code[p[2], ]; ok <- !is.na(a) & !is.na(b); a <- a[ok]; b <- b[ok]
    pur <- function(z) z == 1 | z == 4
    c(mean((a == 1 & b == 4) | (a == 4 & b == 1)), mean((a == 2 & b == 3) | (a == 3 & b == 2)),
      mean(pur(a) != pur(b)))
  }))
  # Pairs without compared sites take no part.
  valid <- !is.nan(props[, 1])
  list(n = n, all = ij, ij = ij[valid, , drop = FALSE], O = cbind(props, 1 - rowSums(props))[valid, , drop = FALSE],
       sf = sf, L = ncol(code))
}

composite_ref <- function(pd, hetero = FALSE, a = NA, comp = "d") {
  sf <- pd$sf; g <- colMeans(sf); gA <- g[1]; gT <- g[2]; gC <- g[3]; gG <- g[4]
  gR <- gA + gG; gY <- gC + gT
  i <- pd$ij[, 1]; j <- pd$ij[, 2]; O <- pd$O; np <- nrow(O)
  if (hetero) {
    Ai <- sf[i, 1]; Ti <- sf[i, 2]; Ci <- sf[i, 3]; Gi <- sf[i, 4]
    Aj <- sf[j, 1]; Tj <- sf[j, 2]; Cj <- sf[j, 3]; Gj <- sf[j, 4]
    Ri <- Ai + Gi; Rj <- Aj + Gj; Yi <- Ci + Ti; Yj <- Cj + Tj
    HAG <- Ai * Gj + Aj * Gi; HTC <- Ti * Cj + Tj * Ci; HRY <- Ri * Yj + Rj * Yi
    R <- (Ri + Rj) / 2; Y <- (Yi + Yj) / 2
    U1 <- HRY / R * 0.5; U2 <- HRY / Y * 0.5
    E1f <- function(e, e1) (HAG / R) * (e * U1 + (1 - U1) - e1)
    E2f <- function(e, e2) (HTC / Y) * (e * U2 + (1 - U2) - e2)
    V1 <- U1; V2 <- U2; dc1 <- Ri + Rj; dc2 <- Yi + Yj
    c1f <- function(k1) k1 * (Ri + Rj) + (Yi + Yj); c2f <- function(k2) k2 * (Yi + Yj) + (Ri + Rj)
    Fv <- function(k1, k2) k1 * (Ai + Aj) * (Gi + Gj) + k2 * (Ti + Tj) * (Ci + Cj)
    Vv <- (Ai + Aj + Gi + Gj) * (Ti + Tj + Ci + Cj)
  } else {
    HAG <- rep(2 * gA * gG, np); HTC <- rep(2 * gT * gC, np); HRY <- rep(2 * gR * gY, np)
    R <- rep(gR, np); Y <- rep(gY, np)
    E1f <- function(e, e1) (HAG / R) * (gR + gY * e - e1)
    E2f <- function(e, e2) (HTC / Y) * (gY + gR * e - e2)
    V1 <- gY; V2 <- gR; dc1 <- 2 * gR; dc2 <- 2 * gY
    c1f <- function(k1) 2 * (k1 * gR + gY); c2f <- function(k2) 2 * (k2 * gY + gR)
  }
  decay <- function(cc, dc, b) {
    if (is.na(a)) return(list(v = exp(-cc * b), lam = -cc, mu = 0, nu = -b * dc, rho = 0))
    q <- cc * b + a
    list(v = exp(a * log(a / q)), lam = -a * cc / q, mu = a * cc * cc / q / q, nu = -a * dc * b / q,
         rho = a * dc * dc * b * b / q / q)
  }
  terms <- function(b, k1, k2) {
    e <- decay(2, 0, b); e1 <- decay(c1f(k1), dc1, b); e2 <- decay(c2f(k2), dc2, b)
    E <- cbind(ifelse(R > 0, E1f(e$v, e1$v), 0), ifelse(Y > 0, E2f(e$v, e2$v), 0), (1 - e$v) * HRY)
    Ed <- cbind((HAG / R) * (V1 * e$v * e$lam - e1$v * e1$lam), (HTC / Y) * (V2 * e$v * e$lam - e2$v * e2$lam),
                -HRY * e$v * e$lam)
    Edd <- cbind((HAG / R) * (V1 * e$v * (e$mu + e$lam^2) - e1$v * (e1$mu + e1$lam^2)),
                 (HTC / Y) * (V2 * e$v * (e$mu + e$lam^2) - e2$v * (e2$mu + e2$lam^2)),
                 -HRY * e$v * (e$mu + e$lam^2))
    inc <- E > 0
    dk1 <- ifelse(inc[, 1], -(HAG / R) * e1$v * e1$nu, 0); ddk1 <- ifelse(inc[, 1], -(HAG / R) * e1$v * (e1$rho + e1$nu^2), 0)
    dk2 <- ifelse(inc[, 2], -(HTC / Y) * e2$v * e2$nu, 0); ddk2 <- ifelse(inc[, 2], -(HTC / Y) * e2$v * (e2$rho + e2$nu^2), 0)
    z <- function(M) ifelse(inc, M, 0)
    list(E = E, Ed = Ed, Edd = Edd, inc = inc, s = 1 - rowSums(z(E)), s1 = -rowSums(z(Ed)), s2 = -rowSums(z(Edd)),
         dk1 = dk1, ddk1 = ddk1, dk2 = dk2, ddk2 = ddk2)
  }
  lnl <- function(b, k1, k2) {
    t <- terms(b, k1, k2)
    sum(ifelse(t$inc, O[, 1:3] * log(t$E), 0)) + sum(ifelse(t$s > 0, O[, 4] * log(pmax(t$s, 1e-300)), O[, 4]))
  }
  derivs <- function(t) {
    use <- t$inc & O[, 1:3] > 0
    sp <- t$s > 0
    d1 <- rowSums(ifelse(use, O[, 1:3] * t$Ed / t$E, 0)) + ifelse(sp, O[, 4] * t$s1 / t$s, 0)
    d2 <- rowSums(ifelse(use, O[, 1:3] * (t$Edd - t$Ed^2 / t$E) / t$E, 0)) + ifelse(sp, O[, 4] * (t$s2 - t$s1^2 / t$s) / t$s, 0)
    list(d1 = d1, d2 = d2)
  }
  p <- rowSums(O[, 1:3])
  use <- p > 0
  if (hetero) use <- use & HAG > 0 & HTC > 0 & HRY > 0
  S1 <- sum(O[use, 1] / p[use]^2); S2 <- sum(O[use, 2] / p[use]^2); S3 <- sum(O[use, 3] / p[use]^2)
  k1 <- 1; k2 <- 1
  if (S3 > 0 && gR > 0 && gY > 0) {
    k1 <- if (gA > 0 && gG > 0) (S1 / gA / gG) / (S3 / gR / gY) else 1
    k2 <- if (gT > 0 && gC > 0) (S2 / gT / gC) / (S3 / gR / gY) else 1
  }
  b <- if (hetero) p / (Fv(k1, k2) + Vv) else p * 0.25 / (gG * gA * k1 + gC * gT * k2 + gY * gR)
  L0 <- lnl(b, k1, k2); it <- 0
  if (L0 < 0) {
    tol <- 10^(floor(log10(-L0)) - 8)
    repeat {
      it <- it + 1
      t <- terms(b, k1, k2); d <- derivs(t)
      go <- b > 1e-12 & abs(d$d2) > 1e-12
      nb <- ifelse(d$d1 / d$d2 <= b, b - d$d1 / d$d2, 0)
      if (!hetero) {
        long <- go & 4 * (gG * gA * k1 + gC * gT * k2 + gY * gR) * nb > 1
        if (any(long)) {
          dn <- derivs(terms(nb, k1, k2))
          se0 <- sqrt(abs(1 / (d$d2 * pd$L))); se1 <- sqrt(abs(1 / (dn$d2 * pd$L)))
          go <- go & !(long & (abs(dn$d2) <= 1e-12 | se1 - se0 > abs(nb - b)))
        }
      }
      b <- ifelse(go, nb, b)
      t <- terms(b, k1, k2)
      sp <- t$s > 0
      G1 <- sum(ifelse(t$inc[, 1] & O[, 1] > 0, O[, 1] * t$dk1 / t$E[, 1], 0)) - sum(ifelse(sp, O[, 4] * t$dk1 / t$s, 0))
      H1 <- sum(ifelse(t$inc[, 1] & O[, 1] > 0, O[, 1] * (t$ddk1 - t$dk1^2 / t$E[, 1]) / t$E[, 1], 0)) -
        sum(ifelse(sp, O[, 4] * (t$ddk1 + t$dk1^2 / t$s) / t$s, 0))
      G2 <- sum(ifelse(t$inc[, 2] & O[, 2] > 0, O[, 2] * t$dk2 / t$E[, 2], 0)) - sum(ifelse(sp, O[, 4] * t$dk2 / t$s, 0))
      H2 <- sum(ifelse(t$inc[, 2] & O[, 2] > 0, O[, 2] * (t$ddk2 - t$dk2^2 / t$E[, 2]) / t$E[, 2], 0)) -
        sum(ifelse(sp, O[, 4] * (t$ddk2 + t$dk2^2 / t$s) / t$s, 0))
      if (H1 != 0 && abs(G1 / H1) < k1) k1 <- k1 - G1 / H1
      if (H2 != 0 && abs(G2 / H2) < k2) k2 <- k2 - G2 / H2
      k1 <- min(k1, 1000); k2 <- min(k2, 1000)
      L1 <- lnl(b, k1, k2); gain <- L1 - L0; L0 <- L1
      if (gain < tol || it >= 1000) break
    }
  }
  if (hetero) { Fp <- Fv(k1, k2); Vp <- Vv; sc <- 1 } else { Fp <- gG * gA * k1 + gC * gT * k2; Vp <- gY * gR; sc <- 4 }
  v <- switch(comp, d = sc * (Fp + Vp) * b, s = sc * Fp * b, v = sc * Vp * b,
              R = if (hetero) ifelse(Vp >= 1e-12, Fp / Vp, -1) else rep(if (gY * gR >= 1e-12) Fp / gR / gY else -1, np))
  D <- matrix(NA, pd$n, pd$n); D[pd$ij] <- v; diag(D) <- 0
  D[upper.tri(D)] <- t(D)[upper.tri(D)]
  list(d = D, k1 = k1, k2 = k2, it = it)
}

close_rel <- function(a, b, tol) all(is.na(a) == is.na(b)) && all(abs(a - b) <= tol * pmax(abs(b), 1e-3), na.rm = TRUE)
components <- c(d = "d: Transitions + Transversions", s = "s: Transitions only", v = "v: Transversions only",
                R = "R = s/v")

data(woodmouse)
# woodmouse with two sequences that share no site: their pair is "n/c", the others are estimated.
apart <- as.character(woodmouse)
apart[3, 1:480] <- "-"; apart[7, 481:965] <- "-"
primates <- read.phyDat(system.file("extdata/trees/primates.dna", package = "phangorn"), format = "interleaved")
real <- list(woodmouse = woodmouse, apart = as.DNAbin(apart), primates = as.DNAbin(primates),
             example = read.dna(Sys.glob("/usr/share/doc/iqtree*/examples/example.phy")[1]))
for (nm in names(real)) {
  x <- real[[nm]]
  f <- write_fasta(x, file.path(dir, paste0(nm, ".fas")))
  pd <- pair_data(x)
  for (het in c(FALSE, TRUE)) for (a in c(NA, 0.7)) {
    rows <- c(if (het) "Pattern among Lineages=Different (Heterogeneous)",
              if (!is.na(a)) c("Rates among Sites=Gamma Distributed (G)", paste0("Gamma Parameter=", a)))
    for (cp in names(components)) {
      # Components on two estimators of one file; the ratio has no heterogeneous form in the options.
      if (cp != "d" && (nm != "example" || het != is.na(a) || (cp == "R" && het))) next
      ref <- composite_ref(pd, het, a, cp)
      ours <- mcl(f, labels(x), c(rows, paste0("Substitutions to Include=", components[[cp]])))
      what <- paste(nm, if (het) "hetero" else "", if (is.na(a)) "" else "gamma", cp)
      check(close_rel(ours$d, ref$d, 1e-9), paste(what, "distances as the independent estimator"))
      check(abs(ours$stats$Kappa1 - ref$k1) <= 1e-9 * ref$k1 && abs(ours$stats$Kappa2 - ref$k2) <= 1e-9 * ref$k2,
            paste(what, "ratios"))
      check(ours$stats$Iterations == ref$it, paste(what, "iterations"))
    }
  }
  # The default model of the request is the composite likelihood.
  check(identical(orva("distance", f), orva("distance", f, shQuote("Model/Method=Maximum Composite Likelihood"))),
        paste(nm, "default model"))
}

# Permuting the sequences permutes the matrix (pairwise deletion, each composition its own).
ex <- real$example
perm <- rev(seq_len(nrow(ex)))[c(3:nrow(ex), 1:2)]
for (rows in list(character(0), "Pattern among Lineages=Different (Heterogeneous)")) {
  a <- mcl(write_fasta(ex, file.path(dir, "ex1.fas")), labels(ex), rows)$d
  b <- mcl(write_fasta(ex[perm, ], file.path(dir, "ex2.fas")), labels(ex)[perm], rows)$d
  check(max(abs(a[labels(ex)[perm], labels(ex)[perm]] - b)) <= 1e-12, paste("permuted example.phy", rows))
}

# --- (2) simulated TN93 data beside ape ------------------------------------------------------
set.seed(37)
tree <- rtree(20, br = function(n) runif(n, 0.01, 0.12))
bf <- c(0.35, 0.15, 0.20, 0.30)  # a c g t
Q <- c(1, 4, 1, 1, 8, 1)         # ac ag at cg ct gt: A-G 4, C-T 8 times the transversions
sim_plain <- as.DNAbin(simSeq(tree, l = 5000, Q = Q, bf = bf))
rates <- discrete.gamma(0.5, 20)
sim_gamma <- as.DNAbin(do.call(cbind, lapply(rates, function(r) as.character(simSeq(tree, l = 250, Q = Q, bf = bf,
                                                                                      rate = r)))))
for (case in list(list(sim_plain, NA, "plain"), list(sim_gamma, 0.5, "gamma"))) {
  x <- case[[1]]; a <- case[[2]]
  f <- write_fasta(x, file.path(dir, "sim.fas"))
  rows <- if (is.na(a)) character(0) else c("Rates among Sites=Gamma Distributed (G)", paste0("Gamma Parameter=", a))
  ours <- mcl(f, labels(x), rows)
  ref <- dist.dna(x, model = "TN93", variance = TRUE, gamma = if (is.na(a)) FALSE else a)
  vm <- matrix(0, 20, 20); vm[lower.tri(vm)] <- attr(ref, "variance"); vm <- vm + t(vm)
  dimnames(vm) <- list(labels(ref), labels(ref))
  lo <- lower.tri(ours$d)
  d <- as.matrix(ref)[labels(x), labels(x)][lo]
  sem <- sqrt(vm[labels(x), labels(x)][lo])
  mine <- ours$d[lo]
  check(mean(abs(mine - d) / d) < 0.02, paste(case[[3]], "mean relative difference from ape's TN93"))
  check(all(abs(mine - d) < 3 * sem), paste(case[[3]], "every pair within 3 standard errors of ape's TN93"))
  check(abs(ours$stats$Kappa1 / 4 - 1) < 0.1 && abs(ours$stats$Kappa2 / 8 - 1) < 0.1,
        paste(case[[3]], "ratios near 4 and 8:", ours$stats$Kappa1, ours$stats$Kappa2))
}

# --- (3) bootstrap statistics on 1, 2 and 4 threads; bootstrap NJ with the default model -------
f <- write_fasta(ex, file.path(dir, "ex1.fas"))
boot <- lapply(c(1, 2, 4), function(t) mcl(f, labels(ex), "--seed", "5", "Variance Estimation Method=Bootstrap method",
                                            "No. of Bootstrap Replications=50", paste0("Number of Threads=", t))$stats)
check(identical(boot[[1]], boot[[2]]) && identical(boot[[1]], boot[[3]]), "bootstrap ratio statistics on 1, 2, 4 threads")
check(boot[[1]]$BootVar[1] > 0 && abs(boot[[1]]$BootMean[1] / boot[[1]]$Kappa1 - 1) < 0.2, "bootstrap ratio mean and variance")
trees <- lapply(c(1, 2, 4), function(t) orva("tree", f, "--seed", "7", shQuote(c("Test of Phylogeny=Bootstrap method",
                 "No. of Bootstrap Replications=50", paste0("Number of Threads=", t)))))
check(identical(trees[[1]], trees[[2]]) && identical(trees[[1]], trees[[3]]), "bootstrap NJ supports on 1, 2, 4 threads")

if (fails > 0) quit(status = 1)
cat("distance_mcl: all checks passed\n")
