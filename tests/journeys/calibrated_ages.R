# The ages of a calibrated timetree in a Newick file (lengths in time units, the tips at 0):
# human-bonobo within 6-8 and human-sumatran within 12-16, the calibrations of the journey.
# Usage: Rscript calibrated_ages.R TIMETREE.nwk
suppressPackageStartupMessages(library(ape))
tr <- read.tree(commandArgs(trailingOnly = TRUE)[1])
tr$tip.label <- gsub("'", "", tr$tip.label)  # the names come quoted
bt <- branching.times(tr)
age <- function(a, b) unname(bt[as.character(getMRCA(tr, c(a, b)))])
hc <- age("human", "bonobo")
ape <- age("human", "sumatran")
cat(sprintf("human-bonobo %.4f (6-8), human-sumatran %.4f (12-16)\n", hc, ape))
if (!(hc >= 6 - 1e-6 && hc <= 8 + 1e-6 && ape >= 12 - 1e-6 && ape <= 16 + 1e-6)) quit(status = 1)
