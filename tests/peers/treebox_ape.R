# The tree box (orva_run treebox) against ape and phangorn: midpoint rooting as phangorn's
# midpoint, outgroup rooting as ape's root(resolve.root = TRUE), path lengths kept by every
# re-rooting and ordering command, node heights from root-to-tip depths and branching times, and
# the consensus of bootstrap trees with split frequencies as prop.clades counts them.
# Every call starts the runner anew, so the default run keeps to a few calls per tree; with
# ORVA_PEERS_FULL every outgroup on both sides, 50 random trees of 200 taxa, the Laurasiatherian
# bootstrap and 1,000 bootstrap trees are added.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
run <- Sys.getenv("ORVA_RUN")
full <- nzchar(Sys.getenv("ORVA_PEERS_FULL"))
set.seed(70)
dir <- tempfile("orva_treebox"); dir.create(dir)
fails <- 0
check <- function(ok, what) if (!isTRUE(ok)) { cat("FAIL:", what, "\n"); fails <<- fails + 1 }
close_rel <- function(a, b, tol) all(abs(a - b) <= tol * pmax(abs(b), 1e-300) + 1e-300)

box_file <- function(file, ...) {
  out <- system2(run, c("treebox", file, ...), stdout = TRUE, stderr = TRUE)
  if (!is.null(attr(out, "status"))) stop(paste(c("orva_run treebox failed:", out), collapse = "\n"))
  rows <- read.table(text = out[-1], sep = "\t", header = TRUE, quote = "", comment.char = "",
                     stringsAsFactors = FALSE, na.strings = character())
  list(tree = read.tree(text = out[1]), rows = rows)
}
box <- function(tree, ...) {
  f <- file.path(dir, "in.nwk")
  write.tree(tree, f, digits = 15)
  r <- box_file(f, ...)
  r$input <- read.tree(f)
  r
}
root_sides <- function(tr) {
  n <- Ntip(tr)
  kids <- tr$edge[tr$edge[, 1] == n + 1, 2]
  lapply(kids, function(k) sort(tr$tip.label[unlist(Descendants(tr, k, "tips"))]))
}
root_lengths <- function(tr) sort(tr$edge.length[tr$edge[, 1] == Ntip(tr) + 1])
same_paths <- function(a, b, what) {
  x <- cophenetic(a); y <- cophenetic(b)[rownames(x), colnames(x)]
  check(close_rel(x, y, 1e-10), paste(what, ": path lengths changed by", max(abs(x - y))))
}
# Taxa below each row of the box's node table.
row_tips <- function(rows) {
  tips <- vector("list", nrow(rows))
  for (i in seq_len(nrow(rows))) if (rows$Des1[i] == 0) tips[[i]] <- rows$Name[i]
  repeat {
    todo <- which(vapply(tips, is.null, TRUE))
    if (!length(todo)) break
    for (i in todo) {
      a <- tips[[rows$Des1[i]]]; b <- tips[[rows$Des2[i]]]
      if (!is.null(a) && !is.null(b)) tips[[i]] <- sort(c(a, b))
    }
  }
  tips
}

check_tree <- function(tr, what) {
  n <- Ntip(tr)
  # midpoint rooting by set-up and by the command
  mp <- midpoint(tr)
  for (args in if (full) list(character(), c("--keep-root", "--midpoint")) else list(character())) {
    r <- box(tr, args)
    sides <- root_sides(r$tree)
    ref <- root_sides(mp)
    check(identical(sides[[1]], ref[[1]]) || identical(sides[[1]], ref[[2]]),
          paste(what, paste(args, collapse = " "), ": midpoint root split"))
    check(close_rel(root_lengths(r$tree), root_lengths(mp), 1e-9),
          paste(what, paste(args, collapse = " "), ": midpoint root branches", paste(root_lengths(r$tree), collapse = " "),
                "vs", paste(root_lengths(mp), collapse = " ")))
    same_paths(r$tree, r$input, paste(what, "midpoint"))
  }
  # monophyletic outgroups of one, two and several taxa, on either side of the midpoint root
  clades <- prop.part(mp)
  sizes <- vapply(clades, length, 1L)
  picks <- if (full) list(tr$tip.label[1], tr$tip.label[n]) else list(tr$tip.label[n])
  for (s in list(2L, 3:max(3L, n %/% 3))) {
    cand <- which(sizes %in% s & sizes < n - 1)
    if (full) cand <- cand[unique(c(1, length(cand)))] else cand <- cand[1]
    if (length(cand) && !is.na(cand[1])) for (k in cand) picks[[length(picks) + 1]] <- attr(clades, "labels")[clades[[k]]]
  }
  for (og in picks) {
    for (keep in if (full) c(TRUE, FALSE) else TRUE) {
      r <- box(tr, if (keep) "--keep-root", paste0("--outgroup=", paste(og, collapse = ",")))
      ref <- root(tr, outgroup = og, resolve.root = TRUE)
      sides <- root_sides(r$tree)
      check(any(vapply(sides, function(x) identical(x, sort(og)), TRUE)),
            paste(what, "outgroup", paste(og, collapse = ","), ": root split"))
      check(RF.dist(r$tree, ref, rooted = TRUE) == 0, paste(what, "outgroup", paste(og, collapse = ","), ": rooted topology"))
      same_paths(r$tree, r$input, paste(what, "outgroup"))
    }
  }
  # every internal branch as focused branch, swaps, flips and both orders keep every path
  inner <- (n + 1):(2 * n - 1)
  if (full) {
    r <- box(tr, "--keep-root", paste0("--root-on=", inner))
    same_paths(r$tree, r$input, paste(what, "each branch as root"))
    r <- box(tr, paste0("--swap=", inner), paste0("--flip=", rev(inner)), "--balanced")
    same_paths(r$tree, r$input, paste(what, "swaps, flips, balanced"))
  }
  r <- box(tr, "--keep-root", paste0("--root-on=", inner), paste0("--swap=", inner), paste0("--flip=", rev(inner)),
           "--balanced", "--input-order")
  same_paths(r$tree, r$input, paste(what, "each branch as root, swaps, flips, both orders"))
  # longest-path heights: the deepest root-to-tip path minus the node's depth
  rows <- r$rows; tips <- row_tips(rows)
  d <- node.depth.edgelength(r$tree)
  node_of <- function(t) if (length(t) == 1) match(t, r$tree$tip.label) else getMRCA(r$tree, t)
  want <- max(d) - d[vapply(tips, node_of, 1)]
  check(close_rel(rows$Height, want, 1e-9) || max(abs(rows$Height - want)) < 1e-12,
        paste(what, ": heights by the longest path"))
}

check_consensus <- function(trees, what) {
  B <- length(trees)
  f <- file.path(dir, "boot.nwk")
  write.tree(trees, f, digits = 10)
  first <- trees[[1]]$tip.label[1]
  rooted <- lapply(trees, root, outgroup = first, resolve.root = TRUE)
  class(rooted) <- "multiPhylo"
  pp <- prop.part(rooted)
  key <- function(t) paste(sort(t), collapse = " ")
  side <- function(t, all) if (first %in% t) setdiff(all, t) else t
  labels <- attr(pp, "labels")
  counts <- setNames(attr(pp, "number"), vapply(pp, function(k) key(side(labels[k], labels)), ""))
  majority <- setdiff(vapply(prop.part(consensus(rooted, p = 0.5)), function(k) key(side(labels[k], labels)), ""), "")
  for (args in list(c("--index", "0"), c("--splits", "--index", "0"))) {
    r <- box_file(f, args)
    rows <- r$rows; tips <- row_tips(rows); n <- length(labels)
    keys <- character(); ok <- TRUE
    for (i in which(rows$Des1 != 0 & rows$Anc != 0)) {
      t <- side(tips[[i]], labels)
      if (length(t) < 2 || length(t) > n - 2) next
      k <- key(t)
      c0 <- if (k %in% names(counts)) counts[[k]] else 0
      if (rows$StatsPercent[i] != trunc(100 * c0 / B + 1e-9)) ok <- FALSE
      if (100 * c0 >= 50 * B) keys <- c(keys, k)
    }
    check(ok, paste(what, paste(args, collapse = " "), ": StatsPercent of the split frequencies"))
    check(setequal(unique(keys), majority), paste(what, paste(args, collapse = " "), ": majority-rule splits"))
  }
}

# A tree read with its root (two children at the root, as ape writes it) keeps that root as the
# explorer reads it (--keep-root), and the re-rooting commands still move it; the exported Newick
# is rooted where the user put the root: at phangorn's midpoint, or as ape's root() on a branch.
exported <- function(file, ...) {
  out <- file.path(dir, "out.nwk")
  res <- system2(run, c("treeexport", file, "newick", out, ...), stdout = TRUE, stderr = TRUE)
  if (!is.null(attr(res, "status"))) stop(paste(c("orva_run treeexport failed:", res), collapse = "\n"))
  read.tree(out)
}
same_root <- function(a, b) {
  sa <- root_sides(a); sb <- root_sides(b)
  identical(sa[[1]], sb[[1]]) || identical(sa[[1]], sb[[2]])
}
same_written_paths <- function(a, b, what) {
  x <- cophenetic(a); y <- cophenetic(b)[rownames(x), colnames(x)]
  check(max(abs(x - y)) <= 5e-9 * Nedge(b), paste(what, ": path lengths changed by", max(abs(x - y))))
}
check_rooted_file <- function(tr, what) {
  f <- file.path(dir, "rooted.nwk")
  write.tree(tr, f, digits = 15)
  kept <- exported(f, "--keep-root")
  check(is.rooted(kept) && RF.dist(kept, tr, rooted = TRUE) == 0, paste(what, ": the file's root is kept"))
  mid <- exported(f, "--keep-root", "--midpoint")
  mp <- midpoint(tr)
  check(is.rooted(mid) && same_root(mid, mp) && RF.dist(mid, mp, rooted = TRUE) == 0,
        paste(what, ": rooted at phangorn's midpoint"))
  # The Newick text has 8 decimals: each length within 5e-9, each path within that per branch.
  check(all(abs(root_lengths(mid) - root_lengths(mp)) <= 1e-8), paste(what, ": midpoint root branches"))
  same_written_paths(mid, tr, paste(what, "midpoint"))
  rows <- box_file(f, "--keep-root")$rows
  tips <- row_tips(rows)
  n <- Ntip(tr)
  # branches above a taxon, a small clade and a large one, none a child of the kept root
  inner <- which(rows$Des1 != 0 & rows$Anc != 0 & rows$Anc != rows$Index[rows$Anc == 0])
  sizes <- lengths(tips)
  picks <- c(1, inner[which.min(sizes[inner])], inner[which.max(ifelse(sizes[inner] < n - 1, sizes[inner], 0))])
  for (i in unique(picks)) {
    got <- exported(f, "--keep-root", paste0("--root-on=", i))
    ref <- root(tr, outgroup = tips[[i]], resolve.root = TRUE)
    check(is.rooted(got) && same_root(got, ref) && RF.dist(got, ref, rooted = TRUE) == 0,
          paste(what, ": rooted on the branch above", paste(head(tips[[i]], 3), collapse = ","), "as ape's root()"))
    same_written_paths(got, tr, paste(what, "root on branch", i))
  }
}

data(Laurasiatherian); data(woodmouse)
laura <- nj(dist.ml(Laurasiatherian))
wood <- nj(dist.dna(woodmouse))
check_tree(wood, "woodmouse NJ")
check_tree(laura, "Laurasiatherian NJ")
for (k in seq_len(if (full) 50 else 1)) check_tree(unroot(rtree(200)), paste("random tree", k))
# ultrametric trees: heights are the branching times
for (k in seq_len(if (full) 3 else 1)) {
  tr <- rcoal(40)
  r <- box(tr)
  tips <- row_tips(r$rows)
  r$tree$node.label <- NULL
  bt <- branching.times(r$tree)
  inner <- which(r$rows$Des1 != 0)
  got <- r$rows$Height[inner]
  want <- bt[as.character(vapply(tips[inner], function(t) getMRCA(r$tree, t), 1))]
  check(close_rel(got, unname(want), 1e-9), paste("coalescent tree", k, ": heights are the branching times"))
}
for (B in if (full) c(100, 1000) else 100) {
  bw <- boot.phylo(wood, woodmouse, function(x) nj(dist.dna(x)), B = B, trees = TRUE, quiet = TRUE)$trees
  check_consensus(bw, paste("woodmouse", B, "bootstrap trees"))
  if (!full) next
  lb <- boot.phylo(laura, as.character(Laurasiatherian), function(x) nj(dist.ml(phyDat(x))), B = B, trees = TRUE,
                   quiet = TRUE)$trees
  check_consensus(lb, paste("Laurasiatherian", B, "bootstrap trees"))
}
# After the others, so that their random trees and replicates stay as they were.
check_rooted_file(rtree(60), "ape's rooted random tree")
check_rooted_file(root(nj(dist.dna(woodmouse)), "No305", resolve.root = TRUE), "rooted woodmouse NJ")
unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("tree box agrees with ape and phangorn\n")
