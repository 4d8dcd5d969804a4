# The tree layout (orva_run treelayout) against ape: rectangular positions as node.depth.edgelength
# and plot.phylo's vertical positions, topology-only levels as edge counts (dist.nodes on unit
# lengths), the circle's tip angles and radii in ape's fan order, and the unrooted radiation's
# branch lengths and non-overlapping cones. Trees: bird.orders, a rooted NJ tree of woodmouse and
# random trees of 300 taxa (rtree, fixed seeds), each read with its own root kept. Nodes are
# matched by their tip sets (the treebox verb gives the links and names of the same nodes).
suppressPackageStartupMessages({ library(ape) })
run <- Sys.getenv("ORVA_RUN")
dir <- tempfile("orva_treedraw"); dir.create(dir)
fails <- 0
check <- function(ok, what) if (!isTRUE(ok)) { cat("FAIL:", what, "\n"); fails <<- fails + 1 }

runner <- function(verb, file, ...) {
  out <- system2(run, c(verb, file, "--keep-root", ...), stdout = TRUE, stderr = TRUE)
  if (!is.null(attr(out, "status"))) stop(paste(c("orva_run", verb, "failed:", out), collapse = "\n"))
  out
}
table_of <- function(lines) read.table(text = lines, sep = "\t", header = TRUE, quote = "", comment.char = "",
                                       stringsAsFactors = FALSE, na.strings = character())
layout <- function(file, ...) {
  out <- runner("treelayout", file, ...)
  scale <- strsplit(out[3], "\t")[[1]]
  list(scale = as.numeric(scale[2]), maxdepth = as.numeric(scale[3]), levels = as.integer(scale[4]),
       rows = table_of(out[-(1:3)]))
}
# Tip-set keys of the box's nodes, from the treebox verb's links.
box_keys <- function(file) {
  rows <- table_of(runner("treebox", file)[-1])
  tips <- vector("list", nrow(rows))
  for (i in seq_len(nrow(rows))) if (rows$Des1[i] == 0) tips[[i]] <- rows$Name[i]
  repeat {
    todo <- which(vapply(tips, is.null, TRUE))
    if (!length(todo)) break
    for (i in todo) {
      a <- tips[[rows$Des1[i]]]; b <- tips[[rows$Des2[i]]]
      if (!is.null(a) && !is.null(b)) tips[[i]] <- sort(c(a, b))
    }
  }
  list(rows = rows, keys = vapply(tips, paste, "", collapse = ","))
}
clade_keys <- function(tr) {
  n <- Ntip(tr)
  desc <- vector("list", n + tr$Nnode)
  for (i in seq_len(n)) desc[[i]] <- tr$tip.label[i]
  po <- rev(postorder(tr))
  for (e in rev(po)) {
    p <- tr$edge[e, 1]; c <- tr$edge[e, 2]
    desc[[p]] <- c(desc[[p]], desc[[c]])
  }
  vapply(desc, function(d) paste(sort(d), collapse = ","), "")
}

check_tree <- function(tr, what) {
  n <- Ntip(tr)
  f <- file.path(dir, paste0(what, ".nwk"))
  write.tree(tr, f, digits = 15)
  tr <- read.tree(f)
  box <- box_keys(f)
  keys <- clade_keys(tr)
  at <- match(keys, box$keys)  # ape node -> box row
  check(!anyNA(at), paste(what, ": nodes of ape without a box node"))
  if (anyNA(at)) return()
  depth <- node.depth.edgelength(tr)
  unit <- tr; unit$edge.length <- rep(1, nrow(tr$edge))
  dn <- dist.nodes(unit)
  below <- vapply(seq_len(n + tr$Nnode), function(v) {
    tips <- which(keys[seq_len(n)] %in% strsplit(keys[v], ",")[[1]])
    max(dn[v, tips])
  }, 0)
  root_path <- dn[n + 1, ]  # edges from the root

  # rectangular with lengths
  lay <- layout(f)
  r <- lay$rows[at, ]
  check(all(abs(r$X - lay$scale * depth) <= 0.5 * pmax(root_path, 1) + 1e-9),
        paste(what, ": rectangular X off by", max(abs(r$X - lay$scale * depth))))
  pdf(NULL); plot(tr, plot = FALSE); yy <- get("last_plot.phylo", envir = .PlotPhyloEnv)$yy; dev.off()
  # y grows downwards here and upwards in plot.phylo: the same order is the picture turned over
  check(identical(order(r$Y[1:n]), order(yy[1:n])), paste(what, ": tip order is not plot.phylo's, reversed"))
  p <- diff(sort(r$Y[1:n]))[1]
  expect_y <- p / 2 + (yy - 1) * p
  # A branch shorter than half a unit hides its lower node, and the layout then steps past it:
  # the check keeps to subtrees without hidden nodes.
  hidden_below <- r$IsHidden == "True"
  for (e in postorder(tr)) hidden_below[tr$edge[e, 1]] <- hidden_below[tr$edge[e, 1]] || hidden_below[tr$edge[e, 2]]
  ok <- !hidden_below
  check(sum(ok) > n, paste(what, ": too few nodes without hidden ones below"))
  check(all(abs(r$Y - expect_y)[ok] <= below[ok] + 1),
        paste(what, ": Y off plot.phylo's by", max(abs(r$Y - expect_y)[ok])))

  # topology only
  lay <- layout(f, "ShowTopologyOnly=True")
  r <- lay$rows[at, ]
  check(lay$levels == max(below), paste(what, ": levels", lay$levels, "against", max(below)))
  check(all(r$X == round(lay$scale * (lay$levels - below))), paste(what, ": topology-only X"))

  # circle
  lay <- layout(f, "TreeStyle=tsCircle")
  r <- lay$rows[at, ]
  step <- if (n < 19) 2 * pi / n else 17 * pi / 9 / (n - 1)
  tip_order <- order(yy[1:n])
  # a tip on a branch of length 0 joins its ancestor (its angle too)
  joined <- r$Radius[1:n] == r$Radius[tr$edge[match(1:n, tr$edge[, 2]), 1]]
  gaps <- diff(r$Angle[tip_order])[!joined[tip_order][-1] & !joined[tip_order][-n]]
  check(length(gaps) > n / 2 && all(abs(gaps + step) < 1e-9), paste(what, ": circle tip angles"))
  root_r <- r$Radius[n + 1]
  check(all(abs(r$Radius - root_r - lay$scale * depth) < 1e-6 * pmax(1, lay$scale * depth)),
        paste(what, ": circle radii off by", max(abs(r$Radius - root_r - lay$scale * depth))))

  # unrooted radiation
  lay <- layout(f, "TreeStyle=tsRadiation", "ShowRoot=False")
  rows <- lay$rows
  par <- tr$edge[, 1]; kid <- tr$edge[, 2]
  a <- rows[at[par], ]; b <- rows[at[kid], ]
  drawn <- sqrt((a$X - b$X)^2 + (a$Y - b$Y)^2)
  # each end is rounded to whole units: within 1 of the exact length
  check(all(abs(drawn - lay$scale * pmax(tr$edge.length, 0)) <= 1),
        paste(what, ": radiation branches off by", max(abs(drawn - lay$scale * tr$edge.length))))
  norm <- function(x) x %% (2 * pi)
  overlap <- 0
  for (v in (n + 1):(n + tr$Nnode)) {
    kids <- kid[par == v]
    if (length(kids) != 2) next
    c1 <- rows[at[kids[1]], ]; c2 <- rows[at[kids[2]], ]
    lo1 <- c1$Angle - c1$Sector; hi1 <- c1$Angle + c1$Sector
    lo2 <- c2$Angle - c2$Sector; hi2 <- c2$Angle + c2$Sector
    # the distance between the centres, around the circle, against the half-widths
    gap <- abs(norm(c1$Angle - c2$Angle + pi) - pi)
    overlap <- max(overlap, c1$Sector + c2$Sector - gap)
  }
  check(overlap < 1e-9, paste(what, ": sibling cones overlap by", overlap))
}

data(bird.orders)
check_tree(bird.orders, "bird.orders")
data(woodmouse)
wm <- nj(dist.dna(woodmouse))
wm <- root(wm, outgroup = 1, resolve.root = TRUE)
wm$edge.length <- pmax(wm$edge.length, 0)
check_tree(wm, "woodmouse")
for (seed in c(7, 71)) {
  set.seed(seed)
  check_tree(rtree(300), paste0("rtree300_", seed))
}
if (fails > 0) quit(status = 1)
cat("treedraw_ape: all checks passed\n")
