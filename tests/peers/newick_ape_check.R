# For every tree of the folder's files (first argument) and ORVA's output beside them (.out,
# written by orva_run newick; .pat by orva_run patristic, of a file's first tree), checks with ape: the same taxa, Robinson-Foulds
# distance 0, cophenetic distances equal within 1e-8, supports kept as node labels, and ORVA's
# patristic distances equal to cophenetic.phylo within 1e-9.
suppressMessages(library(ape))
dir <- commandArgs(trailingOnly = TRUE)[1]
plain <- function(x) gsub("_", " ", gsub("^'|'$", "", x))
tidy <- function(tr) {
  tr$tip.label <- plain(tr$tip.label)
  tr
}
# Support of every split, keyed by the side that lacks the alphabetically first taxon.
splitSupports <- function(tr) {
  tips <- sort(tr$tip.label)
  out <- list()
  if (is.null(tr$node.label)) return(out)
  n <- length(tr$tip.label)
  for (i in seq_len(tr$Nnode)) {
    lab <- tr$node.label[i]
    if (is.na(lab) || lab == "") next
    side <- sort(extract.clade(tr, n + i)$tip.label)
    if (tips[1] %in% side) side <- setdiff(tips, side)
    out[[paste(side, collapse = "|")]] <- as.numeric(lab)
  }
  out
}
failures <- 0
fail <- function(...) {
  cat("FAIL", ..., "\n")
  failures <<- failures + 1
}
files <- sort(list.files(dir, pattern = "\\.nwk$", full.names = TRUE))
trees <- function(path) {
  t <- read.tree(path)
  if (inherits(t, "phylo")) list(t) else unclass(t)
}
checked <- 0
for (f in files) {
  as <- trees(f)
  bs <- trees(paste0(f, ".out"))
  if (length(as) != length(bs)) { fail(f, "tree count differs"); next }
  for (i in seq_along(as)) {
  checked <- checked + 1
  a <- tidy(as[[i]])
  b <- tidy(bs[[i]])
  if (!setequal(a$tip.label, b$tip.label)) { fail(f, "taxa differ"); next }
  if (dist.topo(unroot(a), unroot(b)) != 0) fail(f, "Robinson-Foulds distance", dist.topo(unroot(a), unroot(b)))
  if (!is.null(a$edge.length) && sum(a$edge.length) > 0) {
    ca <- cophenetic(a); cb <- cophenetic(b)[rownames(ca), colnames(ca)]
    if (max(abs(ca - cb)) > 1e-8) fail(f, "cophenetic differs by", max(abs(ca - cb)))
  }
  if (i == 1 && file.exists(paste0(f, ".pat"))) {
    p <- read.table(paste0(f, ".pat"), skip = 1, sep = "\t", quote = "", comment.char = "",
                    row.names = 1, check.names = FALSE)
    rownames(p) <- plain(rownames(p))
    colnames(p) <- rownames(p)
    p <- as.matrix(p)[rownames(ca), colnames(ca)]
    if (max(abs(p - ca)) > 1e-9) fail(f, "patristic distances differ by", max(abs(p - ca)))
  }
  sa <- splitSupports(a); sb <- splitSupports(b)
  for (key in names(sa)) {
    if (is.null(sb[[key]]) || abs(sb[[key]] - sa[[key]]) > 1e-9)
      fail(f, "support of", key, "was", sa[[key]], "now", if (is.null(sb[[key]])) "missing" else sb[[key]])
  }
  }
}
cat(checked, "trees checked with ape,", failures, "failures\n")
quit(status = if (failures == 0 && checked >= 50) 0 else 1)
