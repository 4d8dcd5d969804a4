# The tree edit box (orva_run treeedit) on ape's NJ tree of woodmouse: after each edit the texts
# under the tree's names and under the mapped names are read by ape's read.tree and compared with
# the tree the edit must give, built here by hand from ape's own reading of the input (moves as
# child swaps on an ordered node table, removals by ape's drop.tip, swaps and flips by ape's
# rotate): all.equal.phylo with lengths where the edit keeps them, without where it drops them,
# and the order of the taxa in the text. Undo must give back the text before the edit exactly.
suppressPackageStartupMessages(library(ape))
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))

data(woodmouse)
nj_tree <- nj(dist.dna(woodmouse))

# The runner's blocks: "# edit", the plain text, the mapped text.
run_edits <- function(file, ...) {
  out <- orva("treeedit", file, shQuote(c(...)))
  heads <- which(startsWith(out, "# "))
  lapply(heads, function(h) list(what = substring(out[h], 3), plain = out[h + 1], mapped = out[h + 2]))
}
read_text <- function(text) read.tree(text = text)

# An ordered node table of a rooted tree read by ape: children in text order, lengths by child.
as_table <- function(phy) {
  n <- Ntip(phy)
  kids <- lapply(seq_len(n + phy$Nnode), function(v) phy$edge[phy$edge[, 1] == v, 2])
  len <- numeric(n + phy$Nnode)
  len[phy$edge[, 2]] <- if (is.null(phy$edge.length)) 0 else phy$edge.length
  list(n = n, kids = kids, len = len, label = phy$tip.label, root = n + 1, lengths = !is.null(phy$edge.length))
}
parent_of <- function(tb, v) which(vapply(tb$kids, function(k) v %in% k, TRUE))
tips_below <- function(tb, v) if (v <= tb$n) v else unlist(lapply(tb$kids[[v]], function(k) tips_below(tb, k)))
clade_of <- function(tb, taxa) {
  want <- match(taxa, tb$label)
  v <- want[1]
  while (!all(want %in% tips_below(tb, v))) v <- parent_of(tb, v)
  v
}
# Newick of the table; Beside = c(node, name) writes a new taxon as the node's second sibling,
# as adding one does (then without lengths).
to_newick <- function(tb, v = tb$root, beside = NULL) {
  body <- if (v <= tb$n) tb$label[v] else
    paste0("(", paste(vapply(tb$kids[[v]], function(k) to_newick(tb, k, beside), ""), collapse = ","), ")")
  if (!is.null(beside) && v == as.integer(beside[1])) body <- paste0("(", body, ",", beside[2], ")")
  if (v == tb$root) return(paste0(body, ";"))
  if (tb$lengths && is.null(beside)) paste0(body, ":", format(tb$len[v], digits = 15)) else body
}
replace_kid <- function(tb, parent, old, new) { k <- tb$kids[[parent]]; k[k == old] <- new; tb$kids[[parent]] <- k; tb }

# The move: P gives up S for T in S's slot; S takes P's place; P takes T's place. Lengths stay
# with their nodes; the old root's P carries no length.
move <- function(tb, f_taxa, t_taxa) {
  f <- clade_of(tb, f_taxa); t <- clade_of(tb, t_taxa)
  p <- parent_of(tb, f); s <- setdiff(tb$kids[[p]], f); a <- parent_of(tb, t)
  tb <- replace_kid(tb, p, s, t)
  if (p == tb$root) {
    tb$root <- s
  } else {
    tb <- replace_kid(tb, parent_of(tb, p), p, s)
  }
  tb <- replace_kid(tb, a, t, p)
  tb
}
# A whole subtree mirrored.
flip <- function(tb, v) {
  if (v > tb$n) {
    tb$kids[[v]] <- rev(tb$kids[[v]])
    for (k in tb$kids[[v]]) tb <- flip(tb, k)
  }
  tb
}
as_phylo <- function(tb) read_text(to_newick(tb))

same_unrooted <- function(expected, got, what)
  check(isTRUE(all.equal.phylo(unroot(expected), unroot(got), tolerance = 1e-7, scale = 1)), paste(what, ": the tree"))
same_tree <- function(expected, got, lengths, what) {
  expected <- read_text(write.tree(expected, digits = 15))  # the taxa in the order of its text
  check(isTRUE(all.equal.phylo(expected, got, use.edge.length = lengths, tolerance = 1e-7, scale = 1)),
        paste(what, ": the tree"))
  check(identical(expected$tip.label, got$tip.label), paste(what, ": the order of the taxa"))
}
mapped_of <- function(phy, map) { phy$tip.label <- unname(gsub(" ", "_", map[phy$tip.label])); phy }

# ---- a rooted tree: its root fixed, every topology edit and its undo ----
rooted <- root(nj_tree, "No305", resolve.root = TRUE)
rooted_file <- file.path(dir, "woodmouse_rooted.nwk")
write.tree(rooted, rooted_file, digits = 12)
start <- as_table(read.tree(rooted_file))
map <- setNames(paste("Apodemus sylvaticus", start$label), start$label)
map["No305"] <- "<unmapped>"
map_args <- unlist(lapply(names(map), function(t) c("map", t, map[[t]])))

# Clades picked from the tree as read: a cherry away from the root, a taxon outside the cherry's
# parent, a clade of four or more, a taxon whose parent is not the root.
internal <- (start$n + 1):length(start$kids)
cherry <- Filter(function(v) all(start$kids[[v]] <= start$n) && parent_of(start, v) != start$root, internal)[1]
cherry_taxa <- start$label[start$kids[[cherry]]]
far <- setdiff(start$label, c(start$label[tips_below(start, parent_of(start, cherry))], "No305"))[1]
deep <- Filter(function(v) v != start$root && length(tips_below(start, v)) >= 4, internal)[1]
deep_taxa <- start$label[tips_below(start, deep)]
lone <- start$label[Filter(function(v) parent_of(start, v) != start$root, seq_len(start$n))[1]]
mapped_table <- function(tb, m) { tb$label <- unname(gsub(" ", "_", m[tb$label])); tb }

steps <- list(
  list(args = c("move", paste(cherry_taxa, collapse = ","), far), model = function(tb) move(tb, cherry_taxa, far)),
  list(args = "undo"),
  # the same move by the mouse: press, move, release
  list(args = c("drag", paste(cherry_taxa, collapse = ","), far), model = function(tb) move(tb, cherry_taxa, far)),
  list(args = "undo"),
  list(args = c("move", "No305", far), model = function(tb) move(tb, "No305", far)),
  list(args = "undo"),
  list(args = c("move", far, paste(cherry_taxa, collapse = ",")), model = function(tb) move(tb, far, cherry_taxa)),
  list(args = "undo"),
  list(args = c("add", paste(cherry_taxa, collapse = ","), "Apodemus flavicollis"), added = "Apodemus flavicollis"),
  list(args = "undo"),
  list(args = c("remove", lone), phylo = function(phy) drop.tip(phy, lone), removed = lone),
  list(args = "undo"),
  list(args = c("remove", "No305"), phylo = function(phy) drop.tip(phy, "No305"), removed = "No305"),
  list(args = "undo"),
  list(args = c("swap", paste(deep_taxa, collapse = ",")), phylo = function(phy) rotate(phy, getMRCA(phy, deep_taxa))),
  list(args = "undo"),
  list(args = c("flip", paste(deep_taxa, collapse = ",")), model = function(tb) flip(tb, clade_of(tb, deep_taxa))),
  list(args = "undo"),
  # a fixed root refuses every re-rooting
  list(args = "root-midpoint", same = TRUE),
  list(args = c("root-outgroup", far), same = TRUE),
  list(args = c("root-branch", far), same = TRUE),
  list(args = "undo", same = TRUE)
)
args <- c(map_args, unlist(lapply(steps, `[[`, "args")))
blocks <- run_edits(rooted_file, args)
check(length(blocks) == 1 + length(map) + length(steps), paste("rooted: blocks", length(blocks)))
loaded <- blocks[[1]]
same_tree(read.tree(rooted_file), read_text(loaded$plain), TRUE, "rooted: as loaded")
mapped_start <- blocks[[1 + length(map)]]
check(identical(mapped_start$plain, loaded$plain), "rooted: mapping changes no tree")
same_tree(mapped_of(read.tree(rooted_file), map), read_text(mapped_start$mapped), TRUE, "rooted: mapped names")
check(grepl("<unmapped>:", mapped_start$mapped, fixed = TRUE), "rooted: \"<unmapped>\" as the name")
before <- mapped_start
for (k in seq_along(steps)) {
  st <- steps[[k]]; b <- blocks[[1 + length(map) + k]]
  what <- paste("rooted:", b$what)
  if (isTRUE(st$same) || identical(st$args, "undo")) {
    check(identical(b$plain, before$plain) && identical(b$mapped, before$mapped), paste(what, ": the text before the edit"))
    next
  }
  got <- read_text(b$plain)
  if (!is.null(st$added)) {
    # No lengths after an addition: the texts themselves, the new taxon unmapped (an empty name).
    beside <- c(clade_of(start, cherry_taxa), gsub(" ", "_", st$added))
    check(identical(b$plain, to_newick(start, beside = beside)), paste(what, ": the text", b$plain))
    check(identical(b$mapped, to_newick(mapped_table(start, c(map, setNames("", st$added))), beside = c(beside[1], ""))),
          paste(what, ": the mapped text", b$mapped))
    next
  }
  m <- if (is.null(st$removed)) map else map[names(map) != st$removed]
  expected <- if (!is.null(st$model)) as_phylo(st$model(start)) else st$phylo(read.tree(rooted_file))
  same_tree(expected, got, TRUE, what)
  same_tree(mapped_of(expected, m), read_text(b$mapped), TRUE, paste(what, "(mapped)"))
}

# ---- the unrooted tree: a free root, the three re-rootings and their undo ----
free_file <- file.path(dir, "woodmouse_nj.nwk")
write.tree(nj_tree, free_file, digits = 12)
free <- as_table(read.tree(free_file))
pair <- free$label[free$kids[[Filter(function(v) all(free$kids[[v]] <= free$n), (free$n + 1):length(free$kids))[1]]]]
blocks <- run_edits(free_file, "--edit", "root-branch", paste(pair, collapse = ","), "root-midpoint", "undo",
                    "root-outgroup", "No305", "undo", "undo", "root-branch", lone, "undo")
check(length(blocks) == 9, paste("free: blocks", length(blocks)))
texts <- vapply(blocks, `[[`, "", "plain")
for (b in blocks) same_unrooted(read.tree(free_file), read_text(b$plain), paste("free:", b$what))
check(setequal(tail(read_text(texts[2])$tip.label, 2), pair), "free: the focused pair is the root's second child")
check(!identical(texts[3], texts[2]), "free: the midpoint moved the root")
check(identical(texts[4], texts[2]), "free: undo of the midpoint gives every length back")
check(!identical(texts[5], texts[4]), "free: the outgroup moved the root")
check(identical(texts[6], texts[4]), "free: undo of the outgroup gives every length back")
check(identical(texts[7], texts[6]), "free: a second undo does nothing")
check(identical(tail(read_text(texts[8])$tip.label, 1), lone), "free: a focused taxon is the root's second child")
check(identical(texts[9], texts[7]), "free: undo of the edit-mode root gives every length back")

if (fails > 0) quit(status = 1)
cat("treeedit: every edit and undo as ape builds it\n")
