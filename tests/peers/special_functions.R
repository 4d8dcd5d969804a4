# The special functions against R: log-gamma, ln n!, both tails of the incomplete gamma
# function, the incomplete beta function, Student's t with 120 degrees of freedom, the
# one-tailed Fisher exact test and the four-decimal normal table.
run <- Sys.getenv("ORVA_RUN")
calls <- character(0); ref <- numeric(0); rtol <- numeric(0); atol <- numeric(0)
add <- function(call, value, rel, abs = 0) {
  calls <<- c(calls, call); ref <<- c(ref, value); rtol <<- c(rtol, rel); atol <<- c(atol, abs)
}
num <- function(x) formatC(x, digits = 17, format = "g")

for (x in exp(seq(log(0.01), log(1e5), length.out = 40)))
  add(paste("GammaLn", num(x)), lgamma(x), 1e-10, 1e-10)
for (n in c(0:20, 25, 30, 40, 50, 60, 70, 80, 90, 98, 99, 100, 101, 150, 170, 500, 1000, 5000, 1e4, 1e5))
  add(paste("Factln", n), lfactorial(n), 1e-10, 1e-10)

shapes <- c(0.1, 0.5, 1, 2.5, 7, 20, 60, 150)
ratios <- c(0.02, 0.3, 0.8, 1.2, 3)
for (a in shapes) for (r in ratios) {
  x <- a * r + if (r > 1) 1 else 0
  add(paste("GammaQ", num(a), num(x)), pgamma(x, a, lower.tail = FALSE), 1e-6)
  if (x < a + 1) add(paste("GammaSer", num(a), num(x)), pgamma(x, a), 1e-6)
  else add(paste("GammaCfn", num(a), num(x)), pgamma(x, a, lower.tail = FALSE), 1e-6)
}
# tiny x with a small shape: the lower tail is far from zero
for (a in c(0.05, 0.1, 0.5)) for (x in c(1e-9, 1e-7))
  add(paste("GammaQ", num(a), num(x)), pgamma(x, a, lower.tail = FALSE), 1e-6)

set.seed(7)
for (k in 1:40) {
  a <- signif(exp(runif(1, log(0.3), log(80))), 6)
  b <- signif(exp(runif(1, log(0.3), log(80))), 6)
  x <- signif(runif(1), 6)
  add(paste("Betai", num(a), num(b), num(x)), pbeta(x, a, b), 1e-6, 1e-12)
}
for (t in seq(-8, 8, length.out = 40))
  add(paste("StudentTPValue", num(t)), 2 * pt(-abs(t), 120), 1e-6)

for (k in 1:40) {
  t1 <- sample(1:60, 1); t2 <- sample(1:60, 1)
  h1 <- sample(0:t1, 1); h2 <- sample(0:t2, 1)
  A <- h1; B <- t1 - h1; C <- h2; D <- t2 - h2
  alt <- if (A * D - B * C < 0) "less" else "greater"
  p <- fisher.test(matrix(c(A, C, B, D), 2), alternative = alt)$p.value
  add(paste("FisherExactTest", h1, t1, h2, t2), p, 1e-6)
}
for (i in c(0, 1, 5, 29, 57, 100, 150, 196, 250, 300, 361, 362))
  for (off in c(0, 0.003, 0.0075)) {
    z <- i / 100 + off
    add(paste("NormalUpperTailPValue", num(z)), 1 - round(pnorm(i / 100), 4), 0, 1e-12)
  }
add("NormalUpperTailPValue 5", 1 - 0.9999, 0, 1e-12)

input <- tempfile(fileext = ".txt")
writeLines(calls, input)
out <- system2(run, c("special", input), stdout = TRUE)
unlink(input)
if (!is.null(attr(out, "status")) || length(out) != length(calls)) stop("orva_run special failed")
got <- as.numeric(out)
bad <- abs(got - ref) > pmax(rtol * abs(ref), atol)
for (i in which(bad)) cat(sprintf("%s: orva %.17g, R %.17g\n", calls[i], got[i], ref[i]))
cat(sprintf("%d of %d values agree with R\n", sum(!bad), length(bad)))
quit(status = if (any(bad)) 1 else 0)
