# The distance data viewer against R: a 200-taxon matrix from ape's dist.dna of a simulated
# alignment, with missing pairs and exact binary halves, written in both triangle layouts. The
# grid orva_run distviewer prints equals formatC(x, "f", digits = p) and a blank at precisions 0,
# 4 and 10 (round(x), halves to even, at 0), "n/c" for missing pairs and nothing above the
# diagonal; the used-taxa subset, the sort by name and the overall mean equal R's; and the exports
# through the page's reply values (text, own format, CSV, XLSX, XLS, ODS; matrix and column,
# lower and upper) are read back by R, by orva_run read and by openpyxl, xlrd and odfpy.
source(file.path(Sys.getenv("ORVA_SOURCE_DIR"), "tests", "peers", "orva_peer_helpers.R"))
suppressMessages({
  library(ape)
  library(phangorn)
})
set.seed(112)

n <- 200
tree <- rtree(n, tip.label = sprintf("t%03d", 1:n))
tree$edge.length <- tree$edge.length * 0.05
aln <- as.DNAbin(simSeq(tree, l = 600, type = "DNA"))
D <- as.matrix(dist.dna(aln, model = "K80", pairwise.deletion = TRUE))
D[!is.finite(D)] <- NA  # saturated pairs have no K80 distance
taxa <- rownames(D)
# Mixed case, so the sort by name shows it ignores case; a few groups.
taxa[c(3, 50, 120)] <- c("Zeta", "alpha", "Beta")
rownames(D) <- colnames(D) <- taxa
groups <- ifelse(seq_len(n) %% 7 == 0, "G7", ifelse(seq_len(n) %% 11 == 0, "G11", ""))
D[2, 1] <- D[1, 2] <- 0.125
D[3, 1] <- D[1, 3] <- 2.5
D[4, 1] <- D[1, 4] <- 3.5
D[5, 2] <- D[2, 5] <- 0.5
missing <- rbind(c(10, 3), c(40, 17), c(199, 198), c(77, 76))
for (k in seq_len(nrow(missing))) D[missing[k, 1], missing[k, 2]] <- D[missing[k, 2], missing[k, 1]] <- NA

cell <- function(x) ifelse(is.na(x), "?", sprintf("%.17g", x))
names_lines <- paste0("#", taxa, ifelse(groups == "", "", paste0("{", groups, "}")))
header <- function(layout) c("#orva", "!Title viewer;",
                             paste0("!Format DataType=Distance DataFormat=", layout, " NTaxa=", n, ";"), names_lines, "")
lower_file <- file.path(dir, "lower.orv")
writeLines(c(header("LowerLeft"), sapply(2:n, function(i) paste(cell(D[i, 1:(i - 1)]), collapse = " "))), lower_file)
upper_file <- file.path(dir, "upper.orv")
writeLines(c(header("UpperRight"), sapply(1:(n - 1), function(i) paste(cell(D[i, (i + 1):n]), collapse = " "))),
           upper_file)

# The printed grid: names and the cells of each row, as a list.
grid <- function(...) {
  rows <- strsplit(orva("distviewer", ...), "\t", fixed = TRUE)
  list(names = sapply(rows, `[`, 1), cells = lapply(rows, `[`, -1))
}
expected_cells <- function(M, p) {
  lapply(seq_len(nrow(M)), function(r) {
    if (r == 1) return(character(0))
    x <- M[r, 1:(r - 1)]
    unname(ifelse(is.na(x), "n/c", paste0(formatC(x, format = "f", digits = p), " ")))
  })
}

for (file in c(lower_file, upper_file)) {
  for (p in c(0, 4, 10)) {
    g <- grid(file, "--precision", p)
    what <- paste(basename(file), "precision", p)
    check(identical(g$names, taxa), paste(what, "names"))
    check(identical(lengths(g$cells), 0:(n - 1)), paste(what, "lower triangle only"))
    check(identical(g$cells, expected_cells(D, p)), paste(what, "cells"))
    if (p == 0) {
      rounded <- lapply(seq_len(n), function(r) if (r == 1) character(0) else {
        x <- D[r, 1:(r - 1)]
        unname(ifelse(is.na(x), "n/c", paste0(sprintf("%d", as.integer(round(x))), " ")))
      })
      check(identical(g$cells, rounded), paste(what, "round() with halves to even"))
      check(g$cells[[3]][1] == "2 " && g$cells[[4]][1] == "4 " && g$cells[[2]][1] == "0 ", "exact halves")
    }
  }
}
check(identical(grid(lower_file, "--groups")$names[c(1, 7, 11)],
                paste0(c(1, 7, 11), ". ", taxa[c(1, 7, 11)], c("", " {G7}", " {G11}"))),
      "group names after the row number")

# The used taxa only.
drop <- c("t005", "alpha", "t199")
g <- grid(lower_file, "--only-used", "--precision", 4, unlist(lapply(drop, function(d) c("--unuse", d))))
keep <- !(taxa %in% drop)
check(identical(g$names, taxa[keep]), "only used taxa shown")
check(identical(g$cells, expected_cells(D[keep, keep], 4)), "the cells of the used taxa")

# Sorted by name, without regard to case.
o <- order(tolower(taxa), method = "radix")
g <- grid(lower_file, "--sort", "name", "--precision", 4)
check(identical(g$names, taxa[o]), "sort by name")
check(identical(g$cells, expected_cells(D[o, o], 4)), "cells follow the sort")

# The overall mean of the valid pairs of used taxa.
for (p in c(0, 6)) {
  lt <- D[keep, keep][lower.tri(D[keep, keep])]
  m <- mean(lt, na.rm = TRUE)
  want <- paste0("The overall average is ", formatC(signif(m, p + 4), format = "f", digits = p))
  got <- orva("distviewer", lower_file, "--overall", "--precision", p, unlist(lapply(drop, function(d) c("--unuse", d))))
  check(identical(got, want), paste("overall mean at precision", p, ":", got, "against", want))
}

# ---- exports through the page's reply values ----
export <- function(format, layout, side, p, out = NULL) {
  orva("distviewer", lower_file, "--export", shQuote(format), layout, side, "same_side", "false", p, out)
}
R4 <- round(D, 4)
close <- function(a, b, tol) {
  a <- as.vector(unname(a))
  b <- as.vector(unname(b))
  length(a) == length(b) && identical(is.na(a), is.na(b)) && max(c(0, abs(a - b)), na.rm = TRUE) <= tol
}

# The own format read back by the program's reader equals the matrix at the precision.
for (side in c("lower_left", "upper_right")) {
  own <- file.path(dir, paste0("own_", side, ".orv"))
  writeLines(export("ORVA", "matrix", side, 4), own)
  back <- strsplit(orva("read", own)[-1], "\t", fixed = TRUE)
  M <- do.call(rbind, lapply(back, function(r) suppressWarnings(as.numeric(r[-1]))))
  diag(M) <- NA
  Dn <- R4
  diag(Dn) <- NA
  check(identical(sapply(back, `[`, 1), taxa), paste("own format", side, "names"))
  check(close(M, Dn, 1e-12), paste("own format", side, "read back at the precision"))
}

# Text matrix: rows "[r]  values", "?" for missing.
text <- export("Text", "matrix", "lower_left", 4)
rows <- grep("^\\[ *[0-9]+\\]  ", text, value = TRUE)
vals <- lapply(rows, function(l) {
  t <- strsplit(trimws(sub("^\\[ *[0-9]+\\]", "", l)), " +")[[1]]
  if (length(t) == 1 && t == "") numeric(0) else suppressWarnings(as.numeric(t))
})
check(length(vals) == n, "text matrix rows")
check(all(sapply(2:n, function(r) close(vals[[r]], R4[r, 1:(r - 1)], 1e-12))), "text matrix values")
check(length(vals[[1]]) == 0, "text matrix: nothing on the first row")

# Text pairs: read.table of the columns after the header.
pairs <- export("Text", "column", "lower_left", 5)
at <- grep("^Species 1 +Species 2 +Distance", pairs)
check(length(at) == 1, "text pair header apart")
tab <- read.table(text = pairs[(at + 1):length(pairs)], col.names = c("a", "b", "d"), na.strings = "n/c",
                  stringsAsFactors = FALSE)
ia <- match(sub("_\\{.*\\}$", "", tab$a), taxa)
ib <- match(sub("_\\{.*\\}$", "", tab$b), taxa)
check(nrow(tab) == n * (n - 1) / 2, "every pair listed")
check(close(tab$d, round(D[cbind(ib, ia)], 5), 1e-12), "text pairs")

# CSV, both layouts and sides.
csv <- read.csv(text = export("CSV (Comma Separated Values)", "matrix", "upper_right", 4), check.names = FALSE,
                na.strings = c("?", ""), stringsAsFactors = FALSE)
U <- as.matrix(csv[, -1])
check(all(sapply(1:(n - 1), function(r) close(unname(U[r, (r + 1):n]), R4[r, (r + 1):n], 1e-12))), "CSV upper matrix")
csvp <- read.csv(text = export("CSV (Comma Separated Values)", "column", "lower_left", 4), na.strings = "n/c",
                 stringsAsFactors = FALSE)
check(close(csvp$Dist, R4[cbind(match(sub("_\\{.*\\}$", "", csvp[[2]]), taxa),
                              match(sub("_\\{.*\\}$", "", csvp[[1]]), taxa))], 1e-12), "CSV pairs")

# Workbooks, read by the Python readers into lines of TSV.
reader <- '
import sys
path, kind = sys.argv[1], sys.argv[2]
rows = []
if kind == "xlsx":
    import openpyxl
    ws = openpyxl.load_workbook(path, read_only=True).worksheets[0]
    rows = [[("" if v is None else v) for v in r] for r in ws.iter_rows(values_only=True)]
elif kind == "xls":
    import xlrd
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    rows = [sh.row_values(i) for i in range(sh.nrows)]
else:
    from odf.opendocument import load
    from odf.table import Table, TableRow, TableCell
    from odf.namespaces import OFFICENS
    doc = load(path)
    t = doc.spreadsheet.getElementsByType(Table)[0]
    for tr in t.getElementsByType(TableRow):
        r = []
        for tc in tr.getElementsByType(TableCell):
            rep = int(tc.getAttribute("numbercolumnsrepeated") or 1)
            v = tc.getAttrNS(OFFICENS, "value")
            if v is None:
                v = "".join(str(p) for p in tc.childNodes)
            r.extend([v] * min(rep, 1000))
        rows.append(r)
for r in rows:
    print("\\t".join(str(v) for v in r))
'
script <- file.path(dir, "read_workbook.py")
writeLines(reader, script)
for (kind in c("xlsx", "xls", "ods")) {
  format <- c(xlsx = "Excel Workbook (.xlsx 2007+)", xls = "Excel Workbook (.xls all versions)",
              ods = "Open/Libre Office Workbook (.ods)")[[kind]]
  for (side in if (kind == "xlsx") c("lower_left", "upper_right") else if (kind == "xls") "upper_right" else "lower_left") {
    book <- file.path(dir, paste0("export_", side, ".", kind))
    export(format, "matrix", side, 4, book)
    lines <- system2("/usr/bin/python3", c(script, book, kind), stdout = TRUE)
    cells <- strsplit(lines, "\t", fixed = TRUE)
    # Names carry their group as "_{group}"; the cells hold the values whole, shown at the precision.
    body <- cells[sapply(cells, function(r) length(r) > 0 && sub("_\\{.*\\}$", "", r[1]) %in% taxa)]
    check(length(body) == n, paste(kind, side, "one row per taxon"))
    ok <- all(sapply(seq_len(n), function(r) {
      v <- suppressWarnings(as.numeric(body[[r]][-1]))
      idx <- if (side == "lower_left") seq_len(r - 1) else if (r < n) (r + 1):n else integer(0)
      close(v[idx], D[r, idx], 1e-9)
    }))
    check(ok, paste(kind, side, "values"))
  }
}

if (fails > 0) quit(status = 1)
cat("distance data viewer peers: all checks passed\n")
