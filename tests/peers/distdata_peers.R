# Distance data against R: within, between and net group means of a distance matrix with missing
# pairs and two identical taxa equal a direct computation (1e-12), and the own-format exports in
# both triangles, read back through the distance reader, give the same matrix.
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))
set.seed(5)

# E holds two identical taxa (a within mean of 0, so its net distances exist), F one taxon (no
# within mean, so no net distances), t11 no group (in no mean at all).
k <- 16
taxa <- paste0("t", 1:k)
groups <- sample(c("A", "B", "C", "D"), k, replace = TRUE)
groups[1:12] <- c("A", "A", "B", "B", "C", "C", "D", "D", "E", "E", "", "F")
D <- matrix(runif(k * k, 0.05, 1.5), k)
D[upper.tri(D)] <- t(D)[upper.tri(D)]
diag(D) <- 0
D[4, 3] <- D[3, 4] <- 0
D[10, 9] <- D[9, 10] <- 0
D[6, 1] <- D[1, 6] <- NA
D[12, 2] <- D[2, 12] <- NA
lower <- sapply(2:k, function(i) paste(ifelse(is.na(D[i, 1:(i - 1)]), "?", sprintf("%.17g", D[i, 1:(i - 1)])),
                                       collapse = " "))
distfile <- file.path(dir, "groups.orv")
writeLines(c("#orva", "!Title groups;", paste0("!Format DataType=Distance DataFormat=LowerLeft NTaxa=", k, ";"),
             paste0("#", taxa, ifelse(groups == "", "", paste0("{", groups, "}"))), "", lower), distfile)

g <- unique(groups[groups != ""])  # numbered in order of first appearance
pairmean <- function(a, b) {
  ia <- which(groups == a); ib <- which(groups == b)
  v <- if (a == b) D[ia, ia, drop = FALSE][lower.tri(D[ia, ia, drop = FALSE])] else as.vector(D[ia, ib])
  v <- v[!is.na(v)]
  if (length(v)) mean(v) else NA
}
W <- sapply(g, function(a) pairmean(a, a))
B <- outer(seq_along(g), seq_along(g), Vectorize(function(a, b) pairmean(g[a], g[b])))
blocks <- orva("distgroups", distfile, "TUV")
values <- function(kind) {
  at <- grep(paste0("^", kind, "\t"), blocks)
  rows <- strsplit(blocks[at + seq_len(as.integer(sub(".*\t", "", blocks[at])))], "\t")
  check(identical(sapply(rows, `[`, 1), g), paste(kind, "group names"))
  lapply(rows, function(r) suppressWarnings(as.numeric(r[-1])))
}
close <- function(a, b) isTRUE(all.equal(is.na(a), is.na(b))) && max(c(0, abs(a - b)), na.rm = TRUE) < 1e-12
check(close(unlist(values("T")), unname(W)), "within-group means")
between <- values("U")
net <- values("V")
check(!is.na(net[[which(g == "E")]][1]), "a group of identical taxa has net distances")
for (a in seq_along(g)[-1]) {
  check(close(between[[a]], B[a, 1:(a - 1)]), paste("between-group means of", g[a]))
  check(close(net[[a]], unname(B[a, 1:(a - 1)] - (W[a] + W[1:(a - 1)]) / 2)), paste("net means of", g[a]))
}

readback <- function(lines) {
  m <- do.call(rbind, lapply(strsplit(lines[-1], "\t"), function(r) suppressWarnings(as.numeric(r[-1]))))
  list(names = sapply(strsplit(lines[-1], "\t"), `[`, 1), m = m)
}
for (layout in c("own", "own+upper")) {
  exported <- file.path(dir, "exported.orv")
  writeLines(orva("distexport", distfile, layout, 12), exported)
  again <- readback(orva("read", exported))
  check(identical(is.na(again$m), is.na(D)), paste(layout, "missing pairs"))
  check(max(abs(again$m - D), na.rm = TRUE) < 1e-11, paste(layout, "distances read back"))
}

if (fails > 0) quit(status = 1)
cat("distance data peers: all checks passed\n")
