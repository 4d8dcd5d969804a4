# The built-in discrete-gamma table and the category rates against R: every stored bin value
# recomputed by its rule with qgamma, category rates at grid shapes by the same rule, and
# phangorn's discrete.gamma (exact category means) everywhere.
suppressMessages(library(phangorn))
run <- Sys.getenv("ORVA_RUN")
failures <- 0
check <- function(what, got, ref, tol) {
  bad <- which(abs(got - ref) > tol)
  for (i in head(bad, 5)) cat(sprintf("%s [%d]: orva %.17g, R %.17g\n", what, i, got[i], ref[i]))
  failures <<- failures + length(bad)
}

rule <- function(a) {
  q <- function(p) qgamma(p, shape = a, rate = a)
  up <- q((1:99) / 100)
  v <- c(q(0.0025) / 2 + q(0.005) / 4 + up[1] / 4, (up[-99] + up[-1]) / 2)
  c(v, 100 - sum(v))
}
# K times the integral of the step function of the 100 bin values over each band.
bandRates <- function(v, k) {
  cum <- c(0, cumsum(v) / 100)
  edges <- (0:k) / k
  at <- sapply(edges, function(e) { b <- min(floor(e * 100 + 1e-9), 99); cum[b + 1] + (e - b / 100) * v[b + 1] })
  diff(at) * k
}

table <- read.table(text = system2(run, c("gamma", "table"), stdout = TRUE), sep = "\t")
stopifnot(nrow(table) == 100, ncol(table) == 101)
alphas <- 0.04 * 2^((0:99) / 8)
check("grid", table[, 1], round(log(alphas), 12), 1e-13)
for (j in 1:100) {
  held <- as.numeric(table[j, -1])
  ref <- rule(alphas[j])
  check(sprintf("bins at grid point %d", j - 1), held[1:99], ref[1:99], pmax(6e-9, 6e-6 * ref[1:99]))
  check(sprintf("top bin closes grid point %d", j - 1), held[100], 100 - sum(held[1:99]), 1e-8)
  check(sprintf("top bin at grid point %d", j - 1), held[100], ref[100], 1e-7)
}

rates <- function(k, a) {
  out <- system2(run, c("gamma", "rates", k, formatC(a, digits = 17, format = "g")), stdout = TRUE)
  as.matrix(read.table(text = out, sep = "\t"))
}
gridShapes <- alphas[c(2, 10, 25, 40, 51, 60, 75, 90, 99)]
shapes <- c(0.1, 0.25, 0.5, 1, 2, 3.3, 7, 15, 50, 120, 200)
for (k in c(2, 3, 4, 5, 8, 16)) {
  all <- rates(k, c(gridShapes, shapes))
  g <- all[seq_along(gridShapes), , drop = FALSE]
  r <- all[-seq_along(gridShapes), , drop = FALSE]
  for (s in seq_along(gridShapes))
    check(sprintf("rule rates k=%d alpha=%g", k, gridShapes[s]), g[s, ], bandRates(rule(gridShapes[s]), k), 1e-7)
  for (s in seq_along(shapes)) {
    exact <- discrete.gamma(shapes[s], k)
    # 100 bins approximate the exact category means: within 0.1% from shape 2 on; the lowest
    # categories of small shapes, which fall inside the coarse lowest bins, within 3%.
    tol <- if (shapes[s] >= 2) 1e-3 * exact else 3e-2 * exact + 1e-4
    check(sprintf("phangorn k=%d alpha=%g", k, shapes[s]), r[s, ], exact, tol)
  }
}
cat(sprintf("%d disagreements with R\n", failures))
quit(status = if (failures > 0) 1 else 0)
