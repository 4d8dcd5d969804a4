# User trees loaded for the data's taxa, against ape:
# - a tree made with rtree over the taxa of IQ-TREE's example.phy plus two tips that are not in the
#   data, loaded by `orva_run usertree`, equals drop.tip of the two extra tips: Robinson-Foulds 0 and
#   every patristic distance (so every branch length) within 1e-9; rooted trees stay rooted;
# - a tree without one of the data's taxa, and a file that is no Newick, give the question the
#   program asks (exit status 2);
# - the built-in 46-species timetree read by read.tree: 46 tips, rooted, binary, ultrametric with
#   every tip at 608.
suppressPackageStartupMessages(library(ape))
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/orva_peer_helpers.R"))
set.seed(105)

data_file <- Sys.glob("/usr/share/doc/iqtree*/examples/example.phy")[1]
taxa <- rownames(read.dna(data_file))
patristic <- function(tr) { d <- cophenetic(tr); d[sort(rownames(d)), sort(colnames(d))] }
# Status and output of the runner, for the verbs that answer with a question.
asked <- function(...) {
  out <- suppressWarnings(system2(run, c(...), stdout = TRUE, stderr = TRUE))
  list(status = attr(out, "status"), out = out)
}

for (k in 1:6) {
  extras <- c("Extra_1", "Not_in_data")
  tr <- rtree(length(taxa) + 2, rooted = k %% 3 != 0, tip.label = sample(c(taxa, extras)))
  f <- file.path(dir, "t.nwk"); write.tree(tr, f, digits = 15)
  got <- read.tree(text = orva("usertree", data_file, f)[1])
  want <- drop.tip(tr, extras)
  check(setequal(got$tip.label, taxa), paste("tree", k, "has the data's taxa"))
  check(dist.topo(unroot(got), unroot(want)) == 0, paste("tree", k, "Robinson-Foulds 0"))
  check(max(abs(patristic(got) - patristic(want))) <= 1e-9, paste("tree", k, "patristic distances"))
  if (is.rooted(want)) check(is.rooted(got), paste("tree", k, "stays rooted"))
}

# Names may spell blanks as underscores; a missing data taxon asks.
tr <- rtree(length(taxa) - 1, tip.label = taxa[-3])
f <- file.path(dir, "short.nwk"); write.tree(tr, f)
r <- asked("usertree", data_file, f)
check(identical(r$status, 2L), "a missing taxon answers with the question")
q <- match("Taxa Name Mismatch", r$out)
check(!is.na(q), "mismatch caption")
check(identical(r$out[q + 2:3], c("1001\tUse Topology Editor", "1002\tCancel Analysis")), "mismatch buttons")
writeLines("((LngfishAu,LngfishSA),(Frog;", f)
r <- asked("usertree", data_file, f)
check(identical(r$status, 2L) && identical(r$out[1], "Non standard newick file"), "a file that is no Newick asks")

text <- orva("usertree", "--species46")
check(nchar(text) == 922, "the built-in tree has 922 characters")
sp <- read.tree(text = text)
check(Ntip(sp) == 46, "46 tips")
check(is.rooted(sp) && is.binary(sp), "rooted and binary")
check(is.ultrametric(sp, tol = 1e-9), "ultrametric")
depth <- node.depth.edgelength(sp)[seq_len(Ntip(sp))]
check(max(abs(depth - 608)) <= 1e-9, "every tip at 608")
check(identical(sp$node.label[sp$node.label != ""], c("Mammals", "Primates")) ||
        setequal(sp$node.label[sp$node.label != ""], c("Mammals", "Primates")), "the two internal labels")

unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("user trees fitted to example.phy equal ape's drop.tip; the built-in tree read by ape\n")
