# The tree table of orva_run treetable against ape's edge matrix on three trees (ape's NJ tree of
# woodmouse, RAxML's tree of phangorn's mtG data, a 300-taxon coalescent tree): one line per internal
# node after the header, children before parents, and for every line the two child clades with the
# lengths of their branches equal ape's edges to those clades (10 printed decimals).
suppressPackageStartupMessages({ library(ape); library(phangorn) })
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))
set.seed(80)
data(woodmouse)
extdata <- "/usr/lib/R/site-library/phangorn/extdata/trees"
trees <- list(woodmouse = nj(dist.dna(woodmouse)), mtG = read.tree(file.path(extdata, "RAxML_bestTree.mtG")),
              coal300 = rcoal(300))
for (name in names(trees)) {
  tr <- trees[[name]]
  file <- file.path(dir, paste0(name, ".nwk"))
  write.tree(tr, file, digits = 12)
  tr <- read.tree(file)
  lines <- orva("treetable", file)
  check(lines[1] == "AncId, Desc1, Desc2, Branch Length 1, Branch Length 2", paste(name, "header"))
  rows <- strsplit(lines[-1], ", ", fixed = TRUE)
  n <- length(tr$tip.label)
  check(length(rows) == n - 1, paste(name, "one line per internal node of a binary tree of", n))
  # ape: the clade below each edge and its length.
  desc <- prop.part(tr)  # not used for lengths; clades come from the edge walk below
  clade_of <- function(node) sort(tr$tip.label[intersect(phangorn::Descendants(tr, node, "tips")[[1]], seq_len(n))])
  ape_len <- list()
  for (e in seq_len(nrow(tr$edge))) ape_len[[paste(clade_of(tr$edge[e, 2]), collapse = " ")]] <- tr$edge.length[e]
  # ours: clades bottom-up, children before parents.
  ours <- list()
  bad_order <- 0
  for (r in rows) {
    kids <- trimws(r[2:3])
    clades <- lapply(kids, function(k) if (!is.null(ours[[k]])) ours[[k]] else if (grepl("^[0-9]+$", k) && !(k %in% tr$tip.label)) { bad_order <<- bad_order + 1; character(0) } else k)
    ours[[trimws(r[1])]] <- sort(unlist(clades))
    for (i in 1:2) {
      key <- paste(sort(clades[[i]]), collapse = " ")
      got <- as.numeric(r[3 + i])
      want <- ape_len[[key]]
      # The root's two sides may be one edge of ape's unrooted tree split in two.
      if (is.null(want)) {
        other <- paste(sort(setdiff(tr$tip.label, clades[[i]])), collapse = " ")
        want <- ape_len[[other]]
        if (!is.null(want) && trimws(r[1]) == rows[[length(rows)]][1]) next
      }
      check(!is.null(want) && abs(got - want) <= 1e-9, paste(name, "node", r[1], "child", kids[i], got, want))
    }
  }
  check(bad_order == 0, paste(name, "children before parents"))
  check(length(ours[[trimws(rows[[length(rows)]][1])]]) == n, paste(name, "the last line is the root"))
}
cat(if (fails == 0) "treetable: ape's edges on three trees\n" else paste(fails, "failures\n"))
quit(status = if (fails == 0) 0 else 1)
