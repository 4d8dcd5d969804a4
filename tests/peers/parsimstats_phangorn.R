# Parsimony statistics of given trees beside phangorn on real data: the tree length equals
# parsimony() on Laurasiatherian, chloroplast and yeast; CI, RI (and RC = CI x RI) equal CI() and
# RI() on Laurasiatherian and chloroplast, the informative-site values equal them on the informative
# columns; the state set of every node at a site equals the states of non-zero probability of
# ancestral.pars(type = "MPR"); averaged branch lengths sum to the tree length.
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/orva_peer_helpers.R"))
data(Laurasiatherian); data(yeast); data(chloroplast)
set.seed(31)

fasta <- function(x, name) {
  f <- file.path(dir, paste0(name, ".fas"))
  write.phyDat(x, f, format = "fasta")
  f
}
value <- function(out, key) {
  line <- out[startsWith(out, paste0(key, "="))]
  as.numeric(substring(line, nchar(key) + 2))
}
# Columns where at least two states occur in two or more taxa each.
informative <- function(x) {
  m <- as.character(x)
  which(apply(m, 2, function(col) sum(table(col) >= 2) >= 2))
}

sets <- list(
  list(name = "laurasiatherian", data = Laurasiatherian, rows = character(), indices = TRUE),
  list(name = "chloroplast", data = chloroplast, rows = "Data Type=Protein", indices = TRUE),
  list(name = "yeast", data = yeast, rows = character(), indices = FALSE))
for (s in sets) {
  f <- fasta(s$data, s$name)
  info <- informative(s$data)
  fi <- fasta(subset(s$data, select = info, site.pattern = FALSE), paste0(s$name, "_info"))
  for (k in 1:2) {
    tr <- rtree(length(s$data), tip.label = names(s$data), br = NULL)
    tf <- file.path(dir, paste0(s$name, k, ".nwk"))
    write.tree(tr, tf)
    out <- orva("parsimstats", shQuote(f), shQuote(tf), shQuote(s$rows))
    check(value(out, "Tree Length") == parsimony(tr, s$data), paste(s$name, k, ": tree length"))
    if (!s$indices) next
    ci <- CI(tr, s$data); ri <- RI(tr, s$data)
    ok <- abs(value(out, "CI") - ci) < 1e-12 && abs(value(out, "RI") - ri) < 1e-12 && abs(value(out, "RC") - ci * ri) < 1e-12
    check(ok, paste(s$name, k, ": CI", value(out, "CI"), "RI", value(out, "RI"), "beside", ci, ri))
    sub <- subset(s$data, select = info, site.pattern = FALSE)
    cii <- CI(tr, sub); rii <- RI(tr, sub)
    ok <- abs(value(out, "CI (informative sites)") - cii) < 1e-12 && abs(value(out, "RI (informative sites)") - rii) < 1e-12
    check(ok, paste(s$name, k, ": informative-site CI", value(out, "CI (informative sites)"), "RI",
                    value(out, "RI (informative sites)"), "beside", cii, rii))
    if (k == 1) {
      both <- orva("parsimstats", shQuote(fi), shQuote(tf), shQuote(s$rows))
      check(abs(value(both, "CI") - cii) < 1e-12, paste(s$name, ": CI over the informative columns"))
    }
  }
}

# State sets at sites of Laurasiatherian, nodes matched by the taxa below them.
x <- Laurasiatherian
f <- fasta(x, "laura_states")
tr <- rtree(length(x), tip.label = names(x), br = NULL)
tf <- file.path(dir, "laura_states.nwk")
write.tree(tr, tf)
anc <- ancestral.pars(tr, x, type = "MPR")
levels <- attr(anc, "levels")
clade <- function(node) paste(sort(tr$tip.label[Descendants(tr, node, "tips")[[1]]]), collapse = ",")
bad <- 0
sites <- sample(informative(x), 6)
for (site in sites) {
  out <- orva("parsimstats", shQuote(f), shQuote(tf), "--site", site)
  lines <- sub("^State ", "", out[startsWith(out, "State ")])
  ours <- setNames(sub(".*=", "", lines), sub("=.*", "", lines))
  pattern <- attr(anc, "index")[site]
  for (node in (length(x) + 1):(length(x) + tr$Nnode)) {
    theirs <- paste(sort(levels[anc[[node]][pattern, ] > 0]), collapse = "")
    mine <- paste(sort(strsplit(tolower(ours[[clade(node)]]), "")[[1]]), collapse = "")
    if (!identical(mine, theirs)) bad <- bad + 1
  }
}
check(bad == 0, paste("state sets of every internal node at 6 sites equal ancestral.pars MPR (", bad, "differ )"))

# Averaged branch lengths over a 12-taxon part: their sum is the tree length.
y <- subset(x, names(x)[1:12])
fy <- fasta(y, "laura12_avg")
ty <- rtree(12, tip.label = names(y), br = NULL)
tyf <- file.path(dir, "laura12_avg.nwk")
write.tree(ty, tyf)
out <- orva("parsimstats", shQuote(fy), shQuote(tyf), "--avgblens")
avg <- read.tree(text = out[length(out)])
check(abs(sum(avg$edge.length) - value(out, "Tree Length")) < 1e-6,
      paste("averaged branch lengths sum to the tree length", sum(avg$edge.length), value(out, "Tree Length")))

if (fails > 0) quit(status = 1)
cat("parsimony statistics peers: all checks passed\n")
