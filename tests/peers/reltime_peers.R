# Relative times against an independent computation in R written from the method's formulas
# (heights from the geometric mean of the two paths with the rate-ratio bound and the direct
# subtree stretch, lineage rates, the analytical height variances with the estimated rate
# variance), and the strict-clock invariant on coalescent trees against ape's branching.times.
suppressPackageStartupMessages(library(ape))
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/orva_peer_helpers.R"))
set.seed(54)
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/reltime_method.R"))

# The runner's blocks for several files (one start-up), each a table of its node lines keyed by
# clade (sorted taxon names).
orva_blocks <- function(files, ...) {
  out <- orva("reltime", files, "--outgroup", "OUT", "--leaves", ...)
  starts <- grep("^\\(", out)
  ends <- c(starts[-1] - 1, length(out))
  lapply(seq_along(starts), function(b) node_table(out[(starts[b] + 1):ends[b]]))
}
node_table <- function(lines) {
  rows <- strsplit(lines, "\t")
  id <- as.integer(sapply(rows, `[`, 1)); d1 <- as.integer(sapply(rows, `[`, 2)); d2 <- as.integer(sapply(rows, `[`, 3))
  num <- function(k) as.numeric(sapply(rows, `[`, k))
  name <- sapply(rows, function(r) r[length(r)])
  clade <- character(length(id))
  tips <- vector("list", max(id))
  for (i in seq_along(id)) if (d1[i] == 0) tips[[id[i]]] <- name[i]
  name[d1 != 0] <- ""
  collect <- function(k) {
    if (is.null(tips[[k]])) {
      i <- match(k, id)
      tips[[k]] <<- c(collect(d1[i]), collect(d2[i]))
    }
    tips[[k]]
  }
  for (k in id) collect(k)
  key <- sapply(id, function(k) paste(sort(tips[[k]]), collapse = ","))
  data.frame(key = key, leaf = d1 == 0, height = num(4), sdh = num(5), rate = num(8), stringsAsFactors = FALSE)
}

rel <- function(a, b) abs(a - b) / pmax(abs(b), 1e-300)
with_outgroup <- function(ing, outlen) {
  txt <- sub(";$", "", write.tree(ing, digits = 12))
  read.tree(text = paste0("(", txt, ":", format(outlen, digits = 12), ",OUT:", format(outlen * 1.3, digits = 12), ");"))
}

# 50 random non-clock trees with standard errors.
trees <- list(); files <- character()
for (k in 1:50) {
  n <- sample(5:60, 1)
  ing <- rtree(n)
  ing$edge.length <- signif(ing$edge.length, 10)
  if (k %% 5 == 0) ing$edge.length[sample(length(ing$edge.length), 2)] <- 0
  tr <- with_outgroup(ing, 0.3)
  se <- signif(tr$edge.length * runif(length(tr$edge.length), 0.05, 0.3), 10)
  f <- file.path(dir, paste0("rt", k, ".nwk"))
  trse <- tr; trse$edge.length <- se
  writeLines(c(write.tree(tr, digits = 12), write.tree(trse, digits = 12)), f)
  trees[[k]] <- list(tr = tr, se = se); files[k] <- f
}
blocks <- orva_blocks(files, "--se")
for (k in 1:50) {
  mine <- blocks[[k]]
  ref <- reltime_r(trees[[k]]$tr, trees[[k]]$se)
  got <- mine[match(ref$key, mine$key), ]
  check(!anyNA(got$key), paste("clades", k))
  inner <- !ref$leaf
  check(max(rel(got$height[inner], ref$height[inner])) < 1e-10, paste("heights", k))
  check(max(rel(got$rate, ref$rate)) < 1e-10, paste("rates", k))
  check(max(rel(got$sdh[inner], ref$sdh[inner])) < 1e-10, paste("sqrt Vh", k))
}

# Strict clock: heights proportional to the ingroup's branching times, every rate 1.
sizes <- c(10, 100, 1000)
clock <- lapply(sizes, rcoal)
files <- sapply(seq_along(sizes), function(i) {
  f <- file.path(dir, paste0("clock", i, ".nwk"))
  write.tree(with_outgroup(clock[[i]], 0.5), f, digits = 15)
  f
})
blocks <- orva_blocks(files)
for (i in seq_along(sizes)) {
  n <- sizes[i]; ing <- clock[[i]]
  mine <- blocks[[i]]
  bt <- branching.times(ing)
  keys <- clade_keys(ing)[as.integer(names(bt))]
  got <- mine$height[match(keys, mine$key)]
  check(!anyNA(got), paste("clock clades", n))
  ratio <- got / bt
  check(max(abs(ratio / ratio[1] - 1)) < 1e-9, paste("clock heights", n))
  ingroup <- mine$key != "OUT" & mine$key != paste(sort(c(ing$tip.label, "OUT")), collapse = ",")
  check(max(abs(mine$rate[ingroup] - 1)) < 1e-9, paste("clock rates", n))
}

unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("relative times agree with the independent computation\n")
