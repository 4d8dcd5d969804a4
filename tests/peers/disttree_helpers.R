# What the distance-tree peer scripts share: own-format matrices ("?" for NA), noisy tree-like
# matrices, path-length differences and the OLS fit of a topology with phangorn's designTree.
write_orva <- function(m, f) {
  n <- nrow(m)
  lines <- c("#orva", "!Title peers;", "!Format datatype=distance;", paste0("#", rownames(m)))
  for (i in 2:n) {
    v <- formatC(m[i, 1:(i - 1)], digits = 17, format = "g")
    v[is.na(m[i, 1:(i - 1)])] <- "?"
    lines <- c(lines, paste(v, collapse = " "))
  }
  writeLines(lines, f)
}
noisy <- function(n, sd = 0.08) {
  tr <- rtree(n, rooted = FALSE)
  tr$edge.length <- runif(nrow(tr$edge), 0.02, 0.4)
  m <- cophenetic(tr)
  e <- matrix(exp(rnorm(n * n, 0, sd)), n)
  e[upper.tri(e)] <- t(e)[upper.tri(e)]
  m <- m * e
  diag(m) <- 0
  list(tree = tr, m = m)
}
same_paths <- function(a, b) {
  pa <- cophenetic(a); pb <- cophenetic(b)[rownames(pa), colnames(pa)]
  max(abs(pa - pb))
}
ols <- function(tree, m) {
  tree <- unroot(tree)
  X <- as.matrix(designTree(tree, method = "unrooted"))
  y <- as.vector(as.dist(m[tree$tip.label, tree$tip.label]))
  b <- qr.solve(X, y)
  list(fitted = as.vector(X %*% b), length = sum(b), tips = tree$tip.label)
}

