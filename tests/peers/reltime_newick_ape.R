# The timetree text read back by ape (DendroPy covers names with an apostrophe, which ape's
# read.tree does not read: it gives NA for a label holding a doubled quote):
# - relative and calibrated runs on ape rtree trees with an outgroup: branching.times of every
#   ingroup node equal the node table's RelTime or DivTime (1e-6);
# - tip-dated runs: each ingroup tip's node.depth.edgelength below the ingroup root equals its
#   sample year minus the ingroup root's date (1e-6).
suppressPackageStartupMessages(library(ape))
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/orva_peer_helpers.R"))
set.seed(104)

# The node table after the Newick line: clade key -> row (named cells).
read_table <- function(lines) {
  cells <- lapply(strsplit(sub("\t$", "", lines), "\t"), trimws)
  header <- cells[[1]]
  rows <- cells[-1]
  id <- as.integer(sapply(rows, `[`, 2))
  tips <- vector("list", max(id))
  for (r in rows) if (r[3] == "-") tips[[as.integer(r[2])]] <- r[1]
  collect <- function(k) {
    if (is.null(tips[[k]])) { r <- rows[[match(k, id)]]; tips[[k]] <<- c(collect(as.integer(r[3])), collect(as.integer(r[4]))) }
    tips[[k]]
  }
  keys <- sapply(id, function(k) paste(sort(collect(k)), collapse = ","))
  table <- lapply(rows, function(r) setNames(r, header))
  names(table) <- keys
  table
}
clade_key <- function(tr, v) paste(sort(extract.clade(tr, v)$tip.label), collapse = ",")
# ape keeps the quotes of quoted labels.
read_written <- function(text) {
  tr <- read.tree(text = text)
  tr$tip.label <- gsub("^'|'$", "", tr$tip.label)
  tr
}
value <- function(table, key, col) as.numeric(table[[key]][[col]])

for (k in 1:8) {
  n <- sample(c(10, 40, 120), 1)
  ing <- rtree(n - 1)
  tr <- read.tree(text = paste0("(", sub(";$", "", write.tree(ing, digits = 12)), ":0.1,OUT:0.6);"))
  f <- file.path(dir, "t.nwk"); write.tree(tr, f, digits = 12)
  args <- c("reltime", f, "--outgroup", "OUT", "--newick", "--table")
  calibrated <- k %% 2 == 0
  if (calibrated) {
    cal <- file.path(dir, "t.cal")
    writeLines(sprintf("!MRCA='top' TaxonA='%s' TaxonB='%s' MinTime=40 MaxTime=60;", ing$tip.label[1],
                       ing$tip.label[n - 1]), cal)
    args <- c(args, "--calibrations", cal)
  }
  out <- orva(args)
  written <- read_written(out[1])
  table <- read_table(out[-1])
  bt <- branching.times(written)
  col <- if (calibrated) "DivTime" else "RelTime"
  nodes <- as.integer(names(bt))
  compared <- 0
  for (v in nodes) {
    key <- clade_key(written, v)
    if (grepl("OUT", key)) next
    check(abs(bt[as.character(v)] - value(table, key, col)) <= 1e-6 * max(1, bt[as.character(v)]),
          paste("run", k, col, key))
    compared <- compared + 1
  }
  check(compared == n - 2, paste("run", k, "compared", compared))  # the ingroup of n - 1 taxa
}

this_year <- as.integer(format(Sys.Date(), "%Y"))
for (k in 1:4) {
  n <- sample(c(20, 60), 1)
  ing <- rtree(n - 1)
  depth <- node.depth.edgelength(ing)[1:(n - 1)]
  years <- round(1980 + 30 * (depth - min(depth)) / (max(depth) - min(depth)) + runif(n - 1, -1, 1), 2)
  years <- pmin(pmax(years, 1901), this_year)
  tr <- read.tree(text = paste0("(", sub(";$", "", write.tree(ing, digits = 12)), ":0.2,OUT:0.5);"))
  f <- file.path(dir, "d.nwk"); write.tree(tr, f, digits = 12)
  cal <- file.path(dir, "d.cal")
  writeLines(sprintf("!Taxon='%s' Time=%.2f", ing$tip.label, years), cal)
  out <- orva("reltime", f, "--outgroup", "OUT", "--calibrations", cal, "--newick", "--table")
  written <- read_written(out[1])
  table <- read_table(out[-1])
  top <- getMRCA(written, ing$tip.label)
  root_date <- value(table, clade_key(written, top), "DivTime")
  d <- node.depth.edgelength(written)
  for (i in seq_along(ing$tip.label)) {
    tip <- match(ing$tip.label[i], written$tip.label)
    check(abs(d[tip] - d[top] - (years[i] - root_date)) <= 1e-6 * n, paste("tip-dated run", k, ing$tip.label[i]))
  }
}

unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("timetree Newick text read back by ape\n")
