# Maximum-parsimony searches beside phangorn on real data (phangorn's Laurasiatherian, yeast and
# chloroplast, ape's woodmouse): every printed tree has the printed length when phangorn scores
# it; lengths of given trees equal phangorn's; the search reaches bab's optimum on small sets and
# comes within 0.5 % of pratchet on every set, and the default search (the preferences' rows, which
# end with the ratchet) reaches pratchet's length; bootstrap supports agree with
# phangorn's bootstrap of optim.parsimony and do not depend on the number of threads.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/orva_peer_helpers.R"))
data(Laurasiatherian); data(yeast); data(chloroplast); data(woodmouse)
set.seed(11)

fasta <- function(x, name) {
  f <- file.path(dir, paste0(name, ".fas"))
  write.phyDat(x, f, format = "fasta")
  f
}
sets <- list(
  list(name = "laurasiatherian", data = Laurasiatherian, rows = character()),
  list(name = "yeast", data = yeast, rows = character()),
  list(name = "chloroplast", data = chloroplast, rows = "Data Type=Protein"),
  list(name = "woodmouse", data = phyDat(woodmouse), rows = character()))
search <- c("MP Search Method=Subtree-Pruning-Regrafting (SPR)", "MP Search level=3",
            "No. of Initial Trees (random addition)=10", "Max No. of Trees to Retain=20")
lengthOf <- function(out) as.numeric(sub("^Tree Length=", "", out[1]))

for (s in sets) {
  f <- fasta(s$data, s$name)
  out <- orva("parsimony", shQuote(f), shQuote(c(s$rows, search)))
  len <- lengthOf(out)
  trees <- read.tree(text = out[-1])
  if (inherits(trees, "phylo")) trees <- list(trees)
  scores <- sapply(trees, parsimony, data = s$data)
  check(length(trees) >= 1 && all(scores == len), paste(s$name, ": printed trees have the printed length", len))
  # Lengths of given trees.
  rt <- lapply(1:20, function(i) rtree(length(s$data), tip.label = names(s$data), br = NULL))
  class(rt) <- "multiPhylo"
  tf <- file.path(dir, paste0(s$name, ".nwk"))
  write.tree(rt, tf)
  given <- as.numeric(sub("^Tree Length=", "", orva("parsimony", shQuote(f), "--tree", shQuote(tf), shQuote(s$rows))))
  check(identical(given, as.numeric(sapply(rt, parsimony, data = s$data))), paste(s$name, ": lengths of 20 random trees"))
  # The search users get (the preferences' rows) reaches pratchet's length.
  plain <- lengthOf(orva("parsimony", shQuote(f), shQuote(s$rows)))
  ratchet <- parsimony(pratchet(s$data, trace = 0, minit = 50, k = 10), s$data)
  check(len <= ratchet * 1.005, paste(s$name, ": length", len, "within 0.5 % of pratchet's", ratchet))
  check(plain <= ratchet, paste(s$name, ": the default search's length", plain, "at most pratchet's", ratchet))
  if (s$name == "yeast") check(len == parsimony(bab(s$data, trace = 0), s$data)[1], "yeast: bab's optimum")
}

# bab's optimum on subsets of Laurasiatherian.
for (k in c(10, 12)) {
  sub <- subset(Laurasiatherian, sample(names(Laurasiatherian), k))
  f <- fasta(sub, paste0("laura", k))
  len <- lengthOf(orva("parsimony", shQuote(f), shQuote(search)))
  opt <- parsimony(bab(sub, trace = 0), sub)[1]
  check(len == opt, paste(k, "taxa of Laurasiatherian: length", len, "equals bab's", opt))
}

# Bootstrap on 20 taxa: supports beside phangorn's, and one seed on 1, 2 and 4 threads.
sub <- subset(Laurasiatherian, names(Laurasiatherian)[seq(1, 40, 2)])
f <- fasta(sub, "laura20")
# Level 5 brings the replicates' rearrangements near phangorn's unlimited SPR.
boot <- function(threads, reps = 200)
  orva("parsimony", shQuote(f), "--seed", 5, shQuote(c(sub("level=3", "level=5", search), "Test of Phylogeny=Bootstrap method",
       paste0("No. of Bootstrap Replications=", reps), paste0("Number of Threads=", threads))))
b4 <- boot(4)
tr <- read.tree(text = b4[2])
ours <- as.numeric(tr$node.label)
bs <- bootstrap.phyDat(sub, function(x) optim.parsimony(random.addition(x), x, rearrangements = "SPR", trace = 0),
                       bs = 400)
# phangorn's side takes twice the replicates so that the comparison is not mostly its own noise.
theirs <- 100 * prop.clades(tr, bs, rooted = FALSE) / 400
keep <- !is.na(ours) & !is.na(theirs)
d <- abs(ours[keep] - theirs[keep])
# Each support is a binomial proportion on both sides: a difference is held to four standard errors
# of the difference of two such proportions (200 and 400 replicates), plus 3 points for the searches.
p <- (ours[keep] + theirs[keep]) / 200
se <- 100 * sqrt(p * (1 - p) * (1 / 200 + 1 / 400))
check(sum(keep) >= 10 && mean(d) <= 3 && all(d <= 4 * se + 3),
      paste("supports beside phangorn's: mean difference", round(mean(d), 2), "largest", max(d),
            "largest beyond four standard errors", round(max(d - 4 * se), 2)))
small <- boot(1, 40)
check(identical(boot(2, 40), small) && identical(boot(4, 40), small), "bootstrap the same on 1, 2 and 4 threads")

if (fails > 0) quit(status = 1)
cat("parsimony peers: all checks passed\n")
