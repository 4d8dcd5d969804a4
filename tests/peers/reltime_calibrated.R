# Divergence times and tip dating through the runner:
# - PAML's mtCDNApri (7 primates, gibbon as outgroup, an NJ tree of the alignment) with its two
#   calibrations: both calibrated nodes inside their bounds, node ages correlated with ape's
#   chronos under the same calibrations (a loose plausibility check: another method);
# - tip dates on random trees: the root-to-tip regression equals R's lm over the ingroup leaves,
#   the distances equal ape's node.depth.edgelength up to one constant, calendar years give a
#   negative time factor.
suppressPackageStartupMessages(library(ape))
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests/peers/orva_peer_helpers.R"))
set.seed(55)

# Node lines after the header lines: clade key (sorted taxa) -> columns.
parse_block <- function(out) {
  header <- out[grepl("^[A-Za-z]", out)]
  rows <- strsplit(out[grepl("^[0-9]", out)], "\t")
  id <- as.integer(sapply(rows, `[`, 1)); d1 <- as.integer(sapply(rows, `[`, 2)); d2 <- as.integer(sapply(rows, `[`, 3))
  tips <- vector("list", max(id))
  for (i in seq_along(id)) if (d1[i] == 0) tips[[id[i]]] <- rows[[i]][length(rows[[i]])]
  collect <- function(k) {
    if (is.null(tips[[k]])) { i <- match(k, id); tips[[k]] <<- c(collect(d1[i]), collect(d2[i])) }
    tips[[k]]
  }
  for (k in id) collect(k)
  col <- function(k) as.numeric(sapply(rows, `[`, k))
  list(header = strsplit(header, "\t"),
       nodes = data.frame(key = sapply(id, function(k) paste(sort(tips[[k]]), collapse = ",")), leaf = d1 == 0,
                          div = col(9), lo = col(10), hi = col(11), rtd = col(14), stringsAsFactors = FALSE))
}
header_value <- function(b, name) as.numeric(b$header[[which(sapply(b$header, `[`, 1) == name)]][-1])
clade_key <- function(tr, v) paste(sort(extract.clade(tr, v)$tip.label), collapse = ",")

# --- mtCDNApri
aln <- read.dna("/usr/lib/paml/data/mtCDNApri123.txt", format = "sequential")
tr <- nj(dist.dna(aln, model = "K80"))
tr <- root(tr, "gibbon", resolve.root = TRUE)
tr$edge.length <- pmax(tr$edge.length, 1e-6)
f <- file.path(dir, "primates.nwk"); write.tree(tr, f, digits = 12)
cal <- file.path(dir, "primates.cal")
writeLines(c("!MRCA='hc' TaxonA='human' TaxonB='bonobo' MinTime=6 MaxTime=8;",
             "!MRCA='ape' TaxonA='human' TaxonB='sumatran' MinTime=12 MaxTime=16;"), cal)
b <- parse_block(orva("reltime", f, "--outgroup", "gibbon", "--leaves", "--calibrations", cal))
hc <- b$nodes[b$nodes$key == "bonobo,chimpanzee,human", ]
ap <- b$nodes[b$nodes$key == "bonobo,chimpanzee,gorilla,human,orangutan,sumatran", ]
check(nrow(hc) == 1 && hc$div >= 6 - 1e-9 && hc$div <= 8 + 1e-9, paste("human-chimp age", hc$div))
check(nrow(ap) == 1 && ap$div >= 12 - 1e-9 && ap$div <= 16 + 1e-9, paste("ape age", ap$div))
check(all(b$nodes$lo[!b$nodes$leaf & b$nodes$div > 0] <= b$nodes$div[!b$nodes$leaf & b$nodes$div > 0] + 1e-9), "intervals hold the times")
calib <- data.frame(node = c(getMRCA(tr, c("human", "bonobo")), getMRCA(tr, c("human", "sumatran"))),
                    age.min = c(6, 12), age.max = c(8, 16), soft.bounds = FALSE)
invisible(capture.output(ch <- suppressWarnings(chronos(tr, lambda = 1, calibration = calib, quiet = TRUE,
                                            control = chronos.control(iter.max = 1e4, eval.max = 1e4)))))
bt <- branching.times(ch)
inner <- as.integer(names(bt))
inner <- inner[sapply(inner, function(v) !("gibbon" %in% extract.clade(tr, v)$tip.label))]
keys <- sapply(inner, function(v) clade_key(tr, v))
mine <- b$nodes$div[match(keys, b$nodes$key)]
check(!anyNA(mine), "primate clades")
r <- cor(mine, bt[as.character(inner)])
check(r >= 0.95, paste("correlation with chronos", r))
cat("mtCDNApri: human-chimp", hc$div, "apes", ap$div, "r(chronos) =", r, "\n")

# --- tip dates
this_year <- as.integer(format(Sys.Date(), "%Y"))
for (k in 1:10) {
  n <- sample(c(20, 50, 51, 100, 120), 1)
  ing <- rtree(n - 1)
  depth <- node.depth.edgelength(ing)[1:(n - 1)]
  years <- round(1980 + 35 * (depth - min(depth)) / (max(depth) - min(depth)) + runif(n - 1, -2, 2), 2)
  years <- pmin(pmax(years, 1901), this_year)
  tr <- read.tree(text = paste0("(", sub(";$", "", write.tree(ing, digits = 12)), ":0.2,OUT:0.5);"))
  f <- file.path(dir, "dated.nwk"); write.tree(tr, f, digits = 12)
  cal <- file.path(dir, "dated.cal")
  writeLines(sprintf("!Taxon='%s' Time=%.2f", ing$tip.label, years), cal)
  b <- parse_block(orva("reltime", f, "--outgroup", "OUT", "--leaves", "--calibrations", cal))
  reg <- b$header[[which(sapply(b$header, `[`, 1) == "Regression")]]
  leaves <- b$nodes[b$nodes$leaf & b$nodes$key != "OUT", ]
  yr <- years[match(leaves$key, ing$tip.label)]
  fit <- coef(lm(leaves$rtd ~ yr))
  check(abs(as.numeric(reg[2]) - fit[2]) <= 1e-10 * abs(fit[2]), paste("slope", k))
  check(abs(as.numeric(reg[3]) - fit[1]) <= 1e-10 * max(1, abs(fit[1])), paste("intercept", k))
  offset <- leaves$rtd - depth[match(leaves$key, ing$tip.label)]
  check(max(offset) - min(offset) < 1e-9, paste("root-to-tip distances", k))
  check(header_value(b, "TimeFactor")[1] < 0, paste("calendar years give F < 0", k))
}

unlink(dir, recursive = TRUE)
if (fails > 0) quit(status = 1)
cat("calibrated and tip-dated times are plausible\n")
