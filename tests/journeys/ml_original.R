# The "Original Tree" of a RelTime-ML result against phangorn: the user's tree (rooted as in the
# file) with its branch lengths fitted by maximum likelihood under Ruruva-Nei (phangorn's "TrN") with uniform rates
# and the alignment's base frequencies, the program's defaults.
# Usage: Rscript ml_original.R INPUT.nwk ALIGNMENT.fas EXPORTED.nwk
# Exits 1 when the rooted topology differs or a tip-to-tip path differs by more than 2 % (+1e-4).
suppressPackageStartupMessages({ library(ape); library(phangorn) })
args <- commandArgs(trailingOnly = TRUE)
input <- read.tree(args[1])
aln <- phyDat(read.dna(args[2], format = "fasta"), type = "DNA")
out <- read.tree(args[3])
fit <- optim.pml(pml(unroot(input), aln, model = "TrN"), model = "TrN", optBf = FALSE, optQ = TRUE,
                 optEdge = TRUE, control = pml.control(trace = 0, epsilon = 1e-10))
rf <- RF.dist(out, input, rooted = TRUE)
a <- cophenetic(out)
b <- cophenetic(fit$tree)[rownames(a), colnames(a)]
gap <- max(abs(a - b) / (b + 1e-4))
cat(sprintf("tips %d, rooted RF %g, largest relative path difference %.3g (phangorn logL %.4f)\n",
            Ntip(out), rf, gap, fit$logLik))
if (rf != 0 || gap > 0.02) quit(status = 1)
