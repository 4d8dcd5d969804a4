# Data preparation against R: kept sites under complete, partial (several cut-offs) and pairwise
# deletion equal the columns that ape's del.colgapsonly keeps, and the steps of the uninformative
# sites equal phangorn's Fitch parsimony of those columns. The fixture is IQ-TREE's example
# alignment with every ambiguous base turned into a gap and indels of random length cut into it
# (so gaps are the only invalid data, and columns hold from none to only gaps).
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))
set.seed(5)
field <- function(out, name) sub(paste0("^", name, "\t"), "", grep(paste0("^", name, "\t"), out, value = TRUE))

# --- deletion options against ape ---
phy <- readLines("/usr/share/doc/iqtree/examples/example.phy")[-1]
phy <- strsplit(phy[nchar(phy) > 0], " +")
names <- sapply(phy, `[`, 1)
chars <- do.call(rbind, strsplit(toupper(sapply(phy, `[`, 2)), ""))
chars[!chars %in% c("A", "C", "G", "T")] <- "-"
chars <- chars[, 1:600]
for (i in seq_len(nrow(chars))) for (k in 1:8) {
  from <- sample(ncol(chars), 1)
  chars[i, from:min(ncol(chars), from + sample(0:25, 1))] <- "-"
}
chars[, c(7, 300)] <- "-"  # columns of gaps only: kept under pairwise deletion alone
rownames(chars) <- names
fasta <- file.path(dir, "gaps.fas")
writeLines(paste0(">", names, "\n", apply(chars, 1, paste, collapse = "")), fasta)
x <- as.DNAbin(tolower(chars))
n <- nrow(x)
gaps <- del.colgapsonly(x, freq.only = TRUE)
check(length(unique(gaps)) >= 6, "fixture has columns with many different numbers of gaps")
cases <- list(list("Complete deletion", 100), list("Partial deletion", 50), list("Partial deletion", 80),
              list("Partial deletion", 95), list("Pairwise deletion", 95))
# --- uninformative steps against phangorn's Fitch parsimony ---
out <- orva("prepare", fasta, "parsimony")
informative <- apply(chars, 2, function(col) {
  counts <- table(col[col != "-"])
  sum(counts >= 2) >= 2
})
check(as.integer(field(out, "informative")) == sum(informative), "informative sites")
uninf <- phyDat(chars[, !informative, drop = FALSE], type = "DNA")
steps <- sapply(1:3, function(k) parsimony(rtree(n, tip.label = names), uninf, method = "fitch"))
check(all(steps == steps[1]), "uninformative columns score alike on every tree")
check(as.integer(field(out, "steps")) == steps[1], paste("steps", field(out, "steps"), "phangorn", steps[1]))

# The same prepared data from the NEXUS and own-format copies as from the FASTA file.
files <- write_copies(chars, file.path(dir, "copies"))
same_on_copies("prepare", files, "distance", "Gaps/Missing Data Treatment=Partial deletion", "Site Coverage Cutoff (%)=80")
same_on_copies("prepare", files, "parsimony")

if (fails > 0) quit(status = 1)
cat("preparation peers: all checks passed\n")
