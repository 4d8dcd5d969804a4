# Heights of a relative timetree made elsewhere (the tree explorer) against the method written in
# R. Usage: Rscript reltime_explorer.R TREEFILE HEIGHTS [RATIO]
# TREEFILE: the branch-length tree (the ingroup first at the root, the outgroup second);
# HEIGHTS: lines "clade<TAB>height" with the clade's taxa joined by commas. Prints the number of
# internal nodes compared and the largest relative difference; exits 1 above 1e-9 or on a missing
# clade.
suppressPackageStartupMessages(library(ape))
args <- commandArgs(TRUE)
me <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
source(file.path(dirname(me), "reltime_method.R"))
ratio <- if (length(args) >= 3) as.numeric(args[3]) else 20
tr <- read.tree(args[1])
ref <- reltime_r(tr, numeric(nrow(tr$edge)), ratio)
ref <- ref[!ref$leaf, ]
lines <- strsplit(readLines(args[2]), "\t")
key <- sapply(lines, function(l) paste(sort(Filter(nzchar, strsplit(l[1], ",")[[1]])), collapse = ","))
mine <- setNames(as.numeric(sapply(lines, `[`, 2)), key)
# the method's nodes are the ingroup's (the root joining the outgroup has none of its own)
got <- mine[ref$key]
if (anyNA(got)) {
  cat("missing clades:", head(ref$key[is.na(got)], 3), "\n")
  quit(status = 1)
}
worst <- max(abs(got - ref$height) / pmax(abs(ref$height), 1))
cat(sprintf("%d\t%.3e\n", nrow(ref), worst))
if (worst > 1e-9) quit(status = 1)
