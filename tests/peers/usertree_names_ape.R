# User trees whose names differ from the data's (case, blanks, underscores, punctuation), with tips
# that are not in the data and data taxa that are not in the tree, fitted by `orva_run usertree`:
# the pruned tree equals ape's drop.tip of the unmatched tips with the tips renamed to the data's
# names (phangorn's unrooted RF distance 0, every patristic distance, so every branch length,
# within 1e-9), and the runner's lists of dropped data names and pruned tips are those expected.
# Done on woodmouse's NJ tree and on a random tree of 200 taxa; a tree left with fewer than two
# data taxa is refused naming the taxa.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/orva_peer_helpers.R"))
set.seed(85)
data(woodmouse)

patristic <- function(tr) { d <- cophenetic(tr); d[sort(rownames(d)), sort(colnames(d))] }
# All lines of the runner (status 0, or 2 when the program would ask about missing data taxa).
fitted <- function(data_file, tree_file) {
  out <- suppressWarnings(system2(run, c("usertree", data_file, tree_file), stdout = TRUE, stderr = TRUE))
  status <- attr(out, "status")
  if (!is.null(status) && status != 2) stop(paste(c("orva_run failed:", out), collapse = "\n"))
  out
}
field <- function(out, key) {
  line <- out[startsWith(out, paste0(key, "\t")) | out == key][1]
  parts <- strsplit(line, "\t", fixed = TRUE)[[1]]
  parts[-1]
}
# A spelling of Name as a tree file might have it: case, blanks as underscores, punctuation.
variant <- function(name, k) {
  switch(k %% 4 + 1,
         name,
         toupper(gsub(" ", "_", name)),
         tolower(gsub("[ _]", "", name)),
         gsub(" ", "-", gsub("([0-9])", ".\\1", name)))
}
write_fasta <- function(seqs, names, file) writeLines(paste0(">", names, "\n", seqs), file)

fit_case <- function(label, data_names, seqs, tree) {
  data_file <- file.path(dir, paste0(label, ".fas"))
  write_fasta(seqs, data_names, data_file)
  # Tips named after data taxa get a variant spelling; the others are extras.
  in_data <- match(tree$tip.label, data_names)
  spelled <- tree
  spelled$tip.label <- ifelse(is.na(in_data), tree$tip.label,
                              vapply(seq_along(in_data), function(i) variant(tree$tip.label[i], i), ""))
  tree_file <- file.path(dir, paste0(label, ".nwk"))
  write.tree(spelled, tree_file, digits = 15)
  extras <- tree$tip.label[is.na(in_data)]
  want <- drop.tip(tree, extras)
  out <- fitted(data_file, tree_file)
  got <- read.tree(text = out[1])
  got$tip.label <- gsub("_", " ", got$tip.label)
  want$tip.label <- gsub("_", " ", want$tip.label)
  check(setequal(got$tip.label, want$tip.label), paste(label, "tips are the data's names"))
  check(RF.dist(unroot(got), unroot(want)) == 0, paste(label, "RF distance 0"))
  check(max(abs(patristic(got) - patristic(want))) <= 1e-9, paste(label, "branch lengths"))
  missing <- data_names[!data_names %in% tree$tip.label]
  check(identical(field(out, "AllActiveNamesMatched"), if (length(missing)) "False" else "True"),
        paste(label, "AllActiveNamesMatched"))
  check(identical(field(out, "DroppedActiveNames"), missing), paste(label, "dropped data names"))
  check(identical(sort(gsub("_", " ", field(out, "PrunedTreeNames"))), sort(gsub("_", " ", extras))),
        paste(label, "pruned tips"))
  check(identical(field(out, "Pruned"), if (length(extras)) "True" else "False"), paste(label, "Pruned"))
}

# woodmouse: its NJ tree with three tips renamed, so three extra tips and three data taxa missing.
wm <- toupper(apply(as.character(woodmouse), 1, paste, collapse = ""))
wm_names <- rownames(woodmouse)
nj_tree <- nj(dist.dna(woodmouse))
wm_tree <- nj_tree
wm_tree$tip.label[match(wm_names[c(2, 7, 11)], wm_tree$tip.label)] <- c("Extra_A", "Apodemus_outside", "ZZ")
fit_case("woodmouse", wm_names, wm, wm_tree)
fit_case("woodmouse_full", wm_names, wm, nj_tree)

# 200 taxa with blanks in their names; 10 extra tips, 12 data taxa missing from the tree.
big_names <- sprintf("Taxon %s %d", sample(c("alpha", "beta", "gamma"), 200, TRUE), 1:200)
big_seqs <- vapply(1:200, function(i) paste(sample(c("A", "C", "G", "T"), 300, TRUE), collapse = ""), "")
in_tree <- setdiff(big_names, sample(big_names, 12))
for (rooted in c(TRUE, FALSE)) {
  big_tree <- rtree(length(in_tree) + 10, rooted = rooted, tip.label = sample(c(in_tree, sprintf("Extra%d", 1:10))))
  fit_case(paste0("taxa200_", if (rooted) "rooted" else "unrooted"), big_names, big_seqs, big_tree)
}

# One data taxon in the tree: pruning stops at two tips and the runner names the tip left.
small <- rtree(3, tip.label = c(wm_names[1], "Foreign_a", "Foreign_b"))
f <- file.path(dir, "small.nwk"); write.tree(small, f)
d <- file.path(dir, "woodmouse.fas")
out <- suppressWarnings(system2(run, c("usertree", d, f), stdout = TRUE, stderr = TRUE))
check(!is.null(attr(out, "status")) && attr(out, "status") != 0, "a tree left with one data taxon is refused")
check(any(grepl("Foreign", out)), "the refusal names the unmatched tip")

unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("user trees with varied names pruned as ape's drop.tip (RF 0, lengths within 1e-9)\n")
