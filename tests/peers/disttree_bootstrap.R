# Bootstrap NJ on a real alignment (ape's woodmouse cytochrome b sequences): the observed tree
# equals ape's nj on dist.dna(K80, pairwise deletion), the supports are counts between 0 and the
# replicates, the same for a seed on 1, 2 and 4 threads, and the interior-branch test gives
# confidences in percent on the same tree.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
run <- Sys.getenv("ORVA_RUN")
dir <- tempfile("orva_boot"); dir.create(dir)
fails <- 0
check <- function(ok, what) if (!isTRUE(ok)) { cat("FAIL:", what, "\n"); fails <<- fails + 1 }
data(woodmouse)
fas <- file.path(dir, "woodmouse.fas")
write.dna(woodmouse, fas, format = "fasta", colsep = "", nbcol = -1)
orva <- function(...) system2(run, c("tree", shQuote(fas), shQuote(c(...))), stdout = TRUE)
model <- "Model/Method=Kimura 2-parameter model"
boot <- function(threads, seed = 7)
  orva("--seed", seed, model, "Test of Phylogeny=Bootstrap method", "No. of Bootstrap Replications=100",
       paste0("Number of Threads=", threads))

ref <- nj(dist.dna(woodmouse, model = "K80", pairwise.deletion = TRUE))
one <- boot(1)
tr <- read.tree(text = one)
check(RF.dist(unroot(tr), ref) == 0, "bootstrap tree is the observed NJ tree")
pa <- cophenetic(tr); pb <- cophenetic(ref)[rownames(pa), colnames(pa)]
check(max(abs(pa - pb)) < 1e-9, "observed NJ lengths")
supports <- as.numeric(tr$node.label[tr$node.label != ""])
check(length(supports) > 0 && all(supports >= 0 & supports <= 100 & supports == round(supports)), "supports are counts")
check(identical(boot(1), one), "reproducible for a seed")
check(identical(boot(2), one), "same on 2 threads")
check(identical(boot(4), one), "same on 4 threads")
check(!identical(boot(1, seed = 8), one), "another seed draws other replicates")

ib <- read.tree(text = orva("--seed", 3, model, "Test of Phylogeny=Interior-branch test",
                             "No. of Bootstrap Replications=50"))
check(RF.dist(unroot(ib), ref) == 0, "interior-branch test on the NJ tree")
conf <- as.numeric(ib$node.label[ib$node.label != ""])
check(length(conf) > 0 && all(conf >= 0 & conf <= 99.99), "confidences in percent")

unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("bootstrap NJ is reproducible and independent of the thread count\n")
