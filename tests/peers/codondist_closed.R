# Closed forms of the synonymous and nonsynonymous distances, computed here from each pair's
# counts as orva_run prints them (--codon-counts): S, N, Sd, Nd and the transitional and
# transversional split for Nei-Gojobori and the modified (Ina) method, the degeneracy-class sizes
# and differences for Li-Wu-Luo, Pamilo-Bianchi-Li and Comeron-Razar. Checked to 1e-12: every
# distance and analytical variance of the components s, n and n - s (and the 4-fold and 0-fold
# ones), the Z-test's difference and variance; Fisher's one-tailed probability against R's
# fisher.test on the rounded table (S' = ceil S, N' = floor(S + N - S'), Sd' = ceil Sd,
# Nd' = floor Nd; the tail in the direction of the table's association) to 1e-10, 1.0 where the
# method's rule skips the test.
# Arguments: pairs of FASTA file and genetic code name (written by codondist_peers.py).
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))
args <- commandArgs(trailingOnly = TRUE)
stopifnot(length(args) >= 2, length(args) %% 2 == 0)

parse_out <- function(out) {
  n <- as.integer(out[1])
  mat <- function(lines) do.call(rbind, lapply(strsplit(lines, "\t"), function(f) suppressWarnings(as.numeric(f[-1]))))
  d <- mat(out[2:(n + 1)])
  rest <- out[-(1:(n + 1))]
  v <- NULL
  if (length(rest) > 0 && rest[1] == as.character(n)) {
    v <- mat(rest[2:(n + 1)])
    rest <- rest[-(1:(n + 1))]
  }
  k <- which(startsWith(rest, "Counts\t"))
  counts <- if (length(k)) read.table(text = sub("^Counts\t", "", rest[k:length(rest)]), header = TRUE, sep = "\t") else NULL
  list(d = d, v = v, counts = counts)
}
codon_run <- function(verb, file, code, ...) {
  rows <- c(..., "Substitutions Type=Syn-Nonsynonymous", paste0("Genetic Code Table=", code),
            "Fixed Transition/Transversion Ratio=2")
  # Rows that do not apply to a method are named on standard error, kept apart from the values.
  err <- file.path(dir, "stderr.txt")
  out <- suppressWarnings(system2(run, c(verb, shQuote(file), shQuote(rows), "--digits", "17", "--codon-counts"),
                                  stdout = TRUE, stderr = err))
  if (!is.null(attr(out, "status"))) stop(paste(c("orva_run failed:", readLines(err)), collapse = "\n"))
  parse_out(out)
}
close <- function(got, want, tol = 1e-12) {
  if (is.na(want)) return(is.na(got))
  !is.na(got) && abs(got - want) <= tol * max(1, abs(want))
}
# A count that is a whole number in exact arithmetic, rounding error left out.
whole <- function(x) if (abs(x - round(x)) <= 1e-9 * max(1, abs(x))) round(x) else x

# One corrected component of the counting methods: sites x, differences d (proportion d / x).
counting <- function(x, d, corr) {
  p <- d / x
  switch(corr,
         "No. of Differences" = c(x * p, x * p * (1 - p)),
         "Proportion" = c(p, p * (1 - p) / x),
         "Jukes-Cantor" = if (p > 0.74) c(NA, NA) else {
           w <- 1 - 4 * p / 3
           c(-0.75 * log(w), p * (1 - p) / (w * w * x))
         })
}
# Distance and variance of a component; Ina checks only the sites in the two-component rows.
counting_result <- function(k, corr, comp, ina) {
  S <- k$S; N <- k$N
  Sd <- if (ina) k$Sts + k$Stv else k$Sd
  Nd <- if (ina) k$Nts + k$Ntv else k$Nd
  okS <- S >= 1 && Sd / S <= 1; okN <- N >= 1 && Nd / N <= 1
  if (comp == "s") return(if (okS) counting(S, Sd, corr) else c(NA, NA))
  if (comp == "n") return(if (okN) counting(N, Nd, corr) else c(NA, NA))
  if (!(S >= 1 && N >= 1) || (!ina && !(okS && okN))) return(c(NA, NA))
  s <- counting(S, Sd, corr); n <- counting(N, Nd, corr)
  c(n[1] - s[1], n[2] + s[2])
}

# One Kimura group of the degeneracy methods: transitional and transversional proportions, its
# size for the variances (a group without sites of its own has none).
kimura <- function(P, Q, n) {
  u <- 1 - 2 * P - Q; v <- 1 - 2 * Q
  if (u <= 0.01 || v <= 0.01) return(NULL)
  a <- 1 / u; b <- 1 / v; c3 <- (a - b) / 2; c4 <- c3 + b
  delta <- function(c1, c2) (c1^2 * P + c2^2 * Q - (c1 * P + c2 * Q)^2) / n
  A <- log(a) / 2 - log(b) / 4; B <- log(b) / 2
  list(P = P, Q = Q, a = a, b = b, c3 = c3, A = A, B = B, K = A + B,
       VA = if (n > 0) delta(a, c3) else NA, VB = if (n > 0) b^2 * Q * (1 - Q) / n else NA,
       VK = if (n > 0) delta(a, c4) else NA)
}
zero_group <- list(P = 0, Q = 0, a = 0, b = 0, c3 = 0, A = 0, B = 0, K = 0, VA = 0, VB = 0, VK = 0)
degeneracy <- function(k, model) {
  Ts <- unlist(k[paste0("Ts", 0:4)]); Tv <- unlist(k[paste0("Tv", 0:4)])
  L0 <- k$L0; L2 <- k$L2; L13 <- k$L13; L4 <- k$L4
  g0 <- g2 <- g4 <- zero_group
  fail <- FALSE
  step <- function(P, Q, n) { g <- kimura(P, Q, n); if (is.null(g)) { fail <<- TRUE; zero_group } else g }
  if (model != "Razar") {
    if (L0 > 0) g0 <- step(Ts[1] / 2 / L0, Tv[1] / 2 / L0, L0)
    if (!fail && L4 > 0) g4 <- step(Ts[5] / 2 / L4, Tv[5] / 2 / L4, L4)
    l2 <- L2 + L13; l13 <- 0
    if (!fail && l2 > 0) g2 <- step((Ts[3] + Ts[4] + Tv[4]) / 2 / l2, (Tv[3] + Tv[2] + Ts[2]) / 2 / l2, l2)
  } else {
    l2 <- L2; l13 <- L13
    if (l13 + L0 > 0) g0 <- step((Ts[1] + Ts[2]) / 2 / (l13 + L0), if (L0 > 0) Tv[1] / 2 / L0 else 0, L0)
    if (!fail && l13 + L4 > 0) g4 <- step(if (L4 > 0) Ts[5] / 2 / L4 else 0, (Tv[5] + Tv[4]) / 2 / (l13 + L4), L4)
    if (!fail && l13 + l2 > 0) g2 <- step((Ts[3] + Ts[4]) / 2 / (l13 + l2), (Tv[3] + Tv[2]) / 2 / (l13 + l2), l13 + l2)
  }
  if (fail) return(NULL)
  if (model == "Li-Wu-Luo") {
    ks <- 3 * (l2 * g2$A + L4 * g4$K) / (l2 + 3 * L4)
    ka <- 3 * (l2 * g2$B + L0 * g0$K) / (2 * l2 + 3 * L0)
    vks <- 9 * (l2^2 * g2$VA + L4^2 * g4$VK) / (l2 + 3 * L4)^2
    vka <- 9 * (l2^2 * g2$VB + L0^2 * g0$VK) / (2 * l2 + 3 * L0)^2
  } else {
    ns <- l13 + l2 + L4; na <- l13 + l2 + L0
    ks <- ((l13 + l2) * g2$A + L4 * g4$A) / ns + g4$B
    ka <- ((l13 + l2) * g2$B + L0 * g0$B) / na + g0$A
    vks <- ((l13 + l2)^2 * g2$VA + L4^2 * g4$VA) / ns^2 + g4$VB - (2 * g4$a * g4$P - (1 - g4$Q) * g4$c3) * g4$Q * g4$b / ns
    vka <- ((l13 + l2)^2 * g2$VB + L0^2 * g0$VB) / na^2 + g0$VA - (2 * g0$a * g0$P - (1 - g0$Q) * g0$c3) * g0$Q * g0$b / na
  }
  if (ks < 0 || ka < 0) return(NULL)
  if (is.na(g0$VA) || is.na(g2$VA) || is.na(g4$VA)) vks <- vka <- NA
  list(s = c(ks, vks), n = c(ka, vka), "n - s" = c(ka - ks, vks + vka), "s - n" = c(ks - ka, vks + vka),
       "4-fold" = c(g4$K, g4$VK), "0-fold" = c(g0$K, g0$VK))
}

# Fisher's test of a pair: the rounded table, the method's rule for skipping it, R's one tail.
fisher_of <- function(k, ina) {
  S <- k$S; N <- k$N; Sd <- k$Sd; Nd <- k$Nd
  if (ina) { Sd <- k$Sts + k$Stv; Nd <- k$Nts + k$Ntv }
  if (!(S >= 1 && N >= 1 && Sd / S <= 1 && Nd / N <= 1)) return(NA)
  if (!ina && Sd / S > Nd / N) return(1.0)
  s1 <- ceiling(whole(S)); n1 <- whole(S + N - s1); sd1 <- ceiling(whole(Sd)); nd1 <- floor(whole(Nd))
  if (ina && !(nd1 / n1 >= sd1 / s1)) return(1.0)
  n1 <- floor(n1)
  A <- sd1; B <- s1 - sd1; C <- nd1; D <- n1 - nd1
  fisher.test(matrix(c(A, C, B, D), 2), alternative = if (A * D - B * C < 0) "less" else "greater")$p.value
}

var_row <- "Variance Estimation Method=Analytical method"
inc <- function(c) paste0("Substitutions to Include=", c)
comp_text <- c(s = "s: Synonymous only", n = "n: Nonsynonymous only", "n - s" = "Difference (n - s)",
               "s - n" = "Difference (s - n)", "4-fold" = "At 4-fold degenerate sites only",
               "0-fold" = "At 0-fold degenerate sites only")
# The runs: method family, model, correction, component ("Z" and "Fisher" for the tests), the
# files they run on (1: the first, 2: the first two, 3: all). Each pair's value and variance come
# from one run of the runner, so the list covers every formula once on the first file, the
# two-component and test rows on the second and Fisher's test on the others (the runner starts
# slowly in the sanitizer build).
runs <- list(
  list("count", "Nei-Gojobori", "No. of Differences", "s", 1), list("count", "Nei-Gojobori", "Proportion", "s", 1),
  list("count", "Nei-Gojobori", "Proportion", "n", 1), list("count", "Nei-Gojobori", "Jukes-Cantor", "s", 1),
  list("count", "Nei-Gojobori", "Jukes-Cantor", "n", 1), list("count", "Nei-Gojobori", "Jukes-Cantor", "n - s", 2),
  list("count", "Nei-Gojobori", "Jukes-Cantor", "Z", 1), list("count", "Nei-Gojobori", "Proportion", "Fisher", 3),
  list("count", "Modified Nei-Gojobori", "Proportion", "n - s", 1),
  list("count", "Modified Nei-Gojobori", "Jukes-Cantor", "s", 1),
  list("count", "Modified Nei-Gojobori", "Jukes-Cantor", "n", 1),
  list("count", "Modified Nei-Gojobori", "Jukes-Cantor", "n - s", 2),
  list("count", "Modified Nei-Gojobori", "Jukes-Cantor", "Z", 1),
  list("count", "Modified Nei-Gojobori", "Proportion", "Fisher", 3),
  list("deg", "Li-Wu-Luo", "", "s", 1), list("deg", "Li-Wu-Luo", "", "n", 1),
  list("deg", "Li-Wu-Luo", "", "s - n", 2), list("deg", "Li-Wu-Luo", "", "4-fold", 1),
  list("deg", "Li-Wu-Luo", "", "0-fold", 1), list("deg", "Pamilo-Bianchi-Li", "", "s", 1),
  list("deg", "Pamilo-Bianchi-Li", "", "n", 1), list("deg", "Pamilo-Bianchi-Li", "", "n - s", 2),
  list("deg", "Razar", "", "s", 1), list("deg", "Razar", "", "n", 1), list("deg", "Razar", "", "4-fold", 2),
  list("deg", "Razar", "", "0-fold", 2), list("deg", "Razar", "", "Z", 2))
tested <- 0; fisher_tested <- 0
for (a in seq(1, length(args), by = 2)) {
  file <- args[a]; code <- args[a + 1]; tag0 <- basename(file)
  each_pair <- function(r, what, fn, tol = 1e-12) {
    for (p in seq_len(nrow(r$counts))) {
      k <- r$counts[p, ]
      want <- fn(k)
      i <- k$i; j <- k$j
      ok <- close(r$d[i, j], want[1], tol) && (length(want) < 2 || is.null(r$v) || close(r$v[i, j], want[2]))
      check(ok, sprintf("%s pair (%d,%d) %s: %s, %s vs %s", tag0, i, j, what, r$d[i, j],
                        if (is.null(r$v)) "" else r$v[i, j], paste(want, collapse = ", ")))
      tested <<- tested + 1
    }
  }
  for (run_ in runs) {
    family <- run_[[1]]; m <- run_[[2]]; corr <- run_[[3]]; comp <- run_[[4]]
    if ((a + 1) / 2 > run_[[5]]) next
    what <- paste(m, corr, comp)
    model <- if (family == "count") sprintf("Model/Method=%s method (%s)", m, corr) else
      sprintf("Model/Method=%s method (Kimura 2-para)", m)
    ina <- m == "Modified Nei-Gojobori"
    if (comp == "Fisher") {
      r <- codon_run("selection", file, code, "exact", model)
      each_pair(r, what, function(k) {
        p <- fisher_of(k, ina)
        if (!is.na(p) && p != 1) fisher_tested <<- fisher_tested + 1
        p
      }, 1e-10)
      next
    }
    r <- if (comp == "Z") codon_run("selection", file, code, "z", model, var_row) else
      codon_run("distance", file, code, model, inc(comp_text[[comp]]), var_row)
    key <- if (comp == "Z") "n - s" else comp
    if (family == "count") {
      each_pair(r, what, function(k) counting_result(k, corr, key, ina))
    } else {
      each_pair(r, what, function(k) { g <- degeneracy(k, m); if (is.null(g)) c(NA, NA) else g[[key]] })
    }
  }
}
cat(sprintf("codondist_closed: %d values of %d files against closed forms; Fisher's test run by R on %d pairs\n",
            tested, length(args) / 2, fisher_tested))
check(fisher_tested > 0, "no pair reached Fisher's test")
if (fails > 0) quit(status = 1)
cat("codondist_closed: all checks passed\n")
