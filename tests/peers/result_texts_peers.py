#!/usr/bin/python3
"""The result texts through the runner, read back by independent programs.

- NEXUS timetrees of `timetree ls` and `timetree ml` on woodmouse (15 taxa, an NJ tree rooted on
  No0906S), `timetree blens` on a random 60-taxon tree and on a tip-dated run: DendroPy
  (extract_comment_metadata) and ape's read.nexus read every file; the Taxa and Translate lists
  hold the data's taxa in the same order; each branch is as long as the difference of the NEXUS
  heights of its ends (relative runs) or of the node table's divergence times (dated runs); the
  relative times and data coverages equal the node table's.
- Parsimony ancestral states of woodmouse on the same tree (`ancstates`) as text, CSV, XLS, XLSX
  and ODS, read back by python csv, xlrd, openpyxl and odfpy (and LibreOffice converting the XLSX
  to CSV): the same states everywhere, blocks of 60 sites, numeric cells; every state set equals
  the Fitch set `parsimstats --site` prints (a sample of sites), and wherever phangorn's
  ancestral.pars(type = "MPR") gives one state the export shows that state.
- Captions of the template set: xmllint --html accepts them; --text gives the visible lines.
"""
import csv
import math
import os
import shutil
import subprocess
import sys

from orva_peer_helpers import RSCRIPT, call, finish, report, run, work_folder


def check(ok, what, detail=""):
    report(ok, what, detail)


R_PREP = r'''
suppressMessages({library(ape); library(phangorn)})
file.copy(system.file("extdata/trees/woodmouse.fasta", package = "phangorn"), "wm.fasta")
x <- read.dna("wm.fasta", format = "fasta")
t <- root(nj(dist.dna(x, "K80")), "No0906S", resolve.root = TRUE)
t$edge.length[t$edge.length < 1e-6] <- 1e-6
write.tree(t, "wm.nwk")
set.seed(60)
t60 <- rtree(60, rooted = TRUE)
write.tree(t60, "t60.nwk")
kids <- t60$edge[t60$edge[, 1] == 61, 2]
small <- kids[which.min(sapply(kids, function(k) if (k <= 60) 1 else length(extract.clade(t60, k)$tip.label)))]
og <- if (small <= 60) t60$tip.label[small] else extract.clade(t60, small)$tip.label
writeLines(og, "t60_outgroup.txt")
# tip dates: years that rise with each ingroup tip's distance from the root
d <- node.depth.edgelength(t60)[1:60]
ing <- setdiff(t60$tip.label, og)
di <- d[match(ing, t60$tip.label)]
writeLines(sprintf("!Taxon='%s' Time=%.2f", ing, 1980 + 35 * (di - min(di)) / (max(di) - min(di))), "t60.cal")
# phangorn's most parsimonious reconstructions: clade<TAB>site<TAB>the states it allows
dat <- phyDat(x)
anc <- ancestral.pars(t, dat, "MPR")
con <- attr(anc, "contrast"); lev <- toupper(attr(anc, "levels")); idx <- attr(anc, "index")
n <- Ntip(t)
out <- character(0)
for (k in (n + 1):(n + t$Nnode)) {
  clade <- paste(sort(extract.clade(t, k)$tip.label), collapse = ",")
  codes <- anc[[k]][idx]
  for (s in seq_along(codes)) {
    st <- lev[con[codes[s], ] > 0]
    if (length(st) == 1) out <- c(out, paste(clade, s, st, sep = "\t"))
  }
}
writeLines(out, "mpr.txt")
'''

R_READ_NEXUS = r'''
suppressMessages(library(ape))
args <- commandArgs(TRUE)
for (f in args[args != "--args"]) {
  t <- read.nexus(f)
  cat(f, Ntip(t), t$Nnode, is.rooted(t), sprintf("%.12g", sum(t$edge.length)), paste(sort(t$tip.label), collapse = ","), "\n")
}
'''


def nexus_block(out):
    lines = out.splitlines()
    first = lines.index("#NEXUS")
    last = next(i for i in range(first, len(lines)) if lines[i] == "End;" and i > first + 5 and
                lines[i - 1].startswith("tree "))
    return lines[first:last + 1]


def node_table(out):
    """Clade (frozenset of taxa) -> the row of the runner's node table."""
    lines = out.splitlines()
    start = lines.index("NodeTable") + 1
    header = [c.strip() for c in lines[start].split("\t")]
    rows = []
    for line in lines[start + 1:]:
        cells = [c.strip() for c in line.split("\t")]
        if len(cells) < len(header) - 1 or not cells[1].isdigit():
            break
        rows.append(dict(zip(header, cells)))
    by_id = {r["NodeId"]: r for r in rows}
    below = {}

    def clade(i):
        if i not in below:
            r = by_id[i]
            below[i] = frozenset([r["NodeLabel"]]) if r["Des1"] == "-" else clade(r["Des1"]) | clade(r["Des2"])
        return below[i]

    return {clade(r["NodeId"]): r for r in rows}


def check_nexus(folder, out, label, names, dated):
    import dendropy
    block = nexus_block(out)
    path = os.path.join(folder, label.replace(" ", "_") + ".nex")
    with open(path, "w") as f:
        f.write("\n".join(block) + "\n")
    labels = [l.strip() for l in block[block.index("\tTaxLabels") + 1:block.index("End;") - 1]]
    tr = block.index("\tTranslate")
    translate = [l.strip().rstrip(",") for l in block[tr + 1:block.index("\t\t;", tr)]]
    check(labels == [n.replace(" ", "_") for n in names] and
          translate == [f"{i + 1} {n}" for i, n in enumerate(labels)] and not block[tr + len(names)].endswith(","),
          f"{label}: TaxLabels and Translate list the data's taxa in order", f"{len(labels)} taxa")
    tree = dendropy.Tree.get(path=path, schema="nexus", extract_comment_metadata=True, preserve_underscores=True,
                             rooting="force-rooted")
    table = node_table(out)
    read_taxa = sorted(t.label for t in tree.taxon_namespace)
    check(read_taxa == sorted(labels), f"{label}: DendroPy reads the taxa")
    height = {}
    for nd in tree.postorder_node_iter():
        a = {x.name: x.value for x in nd.annotations}
        height[nd] = 0.0 if nd.is_leaf() else float(a["reltime"]) if "reltime" in a else None
    # leaves are as high as the table says (their sample's age in a tip-dated run, else 0)
    for nd in tree.leaf_node_iter():
        row = table.get(frozenset([nd.taxon.label]))
        height[nd] = float(row["RelTime"]) if row and row.get("RelTime", "-") != "-" else 0.0
    root_h = max(h for h in height.values() if h is not None)
    # the time factor: relative runs 1, dated runs what the lengths say
    factor = 1.0
    if dated:
        ratios = [nd.edge.length / (height[nd.parent_node] - height[nd]) for nd in tree.postorder_node_iter()
                  if nd.parent_node is not None and height.get(nd.parent_node) is not None and not nd.is_leaf() and
                  abs(height[nd.parent_node] - height[nd]) > 1e-6 * root_h]
        factor = abs(ratios[0]) if ratios else 1.0
    worst, seen, cov_off, time_off = 0.0, 0, 0, 0.0
    for nd in tree.postorder_node_iter():
        if nd.parent_node is None:
            continue
        key = frozenset(l.taxon.label for l in nd.leaf_iter())
        row = table.get(key)
        p = nd.parent_node
        if height.get(p) is not None:
            # the table's leaf heights have 7 decimals
            err = abs(factor * (height[p] - height[nd]) - nd.edge.length) / (factor * root_h)
            worst = max(worst, err if not nd.is_leaf() or not dated else max(0.0, err - 1e-7 / root_h))
        if not nd.is_leaf() and row is not None:
            a = {x.name: x.value for x in nd.annotations}
            if row.get("RelTime", "-") != "-":  # the table has 6 or 7 decimals
                time_off = max(time_off, abs(float(a["reltime"]) - float(row["RelTime"])))
            if dated and row.get("DivTime", "-") != "-":
                time_off = max(time_off, abs(float(a["divtime"]) - float(row["DivTime"])) / max(1.0, abs(float(a["divtime"]))))
            cov = row.get("Data Coverage", "-")
            if "data_coverage" in a and cov not in ("-", ""):
                c = float(cov.rstrip("%"))
                if abs(abs(c - math.floor(c)) - 0.5) > 0.006:
                    cov_off += int(float(str(a["data_coverage"]).rstrip("%")) != round(c))
            seen += 1
    check(worst <= 1e-12, f"{label}: branch lengths are the height differences", f"{worst:.1e} of the root height")
    check(time_off <= 1e-6, f"{label}: times as the node table's", f"{time_off:.1e}")
    check(seen == len(names) - 2 and cov_off == 0, f"{label}: every internal node in the node table, coverages equal",
          f"{seen} nodes, {cov_off} coverages off")
    return path


def main():
    if not RSCRIPT:
        print("Rscript missing")
        return 1
    folder = work_folder("orva_result_texts_")
    call([RSCRIPT, "--vanilla", "-e", R_PREP], folder)
    os.chdir(folder)
    names = [l[1:].strip() for l in open("wm.fasta") if l.startswith(">")]
    jc = "Model/Method=Jukes-Cantor model"
    files = []
    for method in ("ls", "ml"):
        out = run("timetree", method, "wm.nwk", "wm.fasta", "--outgroup", "No0906S", jc, timeout=300)
        if out:
            files.append(check_nexus(folder, out, f"woodmouse {method}", out_names(out, names), False))
    og = open("t60_outgroup.txt").read().split()
    t60 = [f"t{i}" for i in range(1, 61)]
    out = run("timetree", "blens", "t60.nwk", "--outgroup", *og)
    if out:
        files.append(check_nexus(folder, out, "60 taxa blens", out_names(out, t60), False))
    out = run("timetree", "blens", "t60.nwk", "--outgroup", *og, "--calibrations", "t60.cal")
    if out:
        files.append(check_nexus(folder, out, "60 taxa tip-dated", out_names(out, t60), True))
    read = call([RSCRIPT, "--vanilla", "-e", R_READ_NEXUS, "--args"] + files, folder).splitlines()
    check(len(read) == len(files) and all(line.split()[3] == "TRUE" for line in read),
          "ape read.nexus reads every file, rooted", f"{len(read)} of {len(files)}")

    ancestral(folder, names)
    captions(folder)
    finish("result texts peers: all checks passed", "{count} check(s) failed: {list}", "; ")


def out_names(out, fallback):
    """The taxa in the order of the NEXUS TaxLabels (the run's taxon order)."""
    block = nexus_block(out)
    return [l.strip() for l in block[block.index("\tTaxLabels") + 1:block.index("End;") - 1]] or fallback


def ancestral(folder, names):
    import odf.opendocument
    import odf.table
    import odf.text
    import openpyxl
    import xlrd
    text = run("ancstates", "wm.fasta", "wm.nwk", "text")
    lines = text.splitlines()
    head = lines.index(next(l for l in lines if l.startswith("Index")))
    rows = [l.split() for l in lines[head + 1:] if l.strip()]
    sites = int(next(l for l in lines if l.startswith("No of Sites: ")).split(": ")[1])
    check(sites == 965 and len(rows) == 29, "text export: 965 sites, one row per node", f"{len(rows)} rows")
    # rows: index, then a taxon's name or an internal node's two children, then the states
    below = {r[0]: frozenset([r[1]]) for r in rows if r[1] in names}
    while len(below) < len(rows):
        for r in rows:
            if r[0] not in below and r[1] in below and r[2] in below:
                below[r[0]] = below[r[1]] | below[r[2]]
    states = {below[r[0]]: r[-sites:] for r in rows}
    # workbooks and CSV
    kinds = {}
    for kind in ("csv", "xls", "xlsx", "ods"):
        out = run("ancstates", "wm.fasta", "wm.nwk", kind, "anc." + kind, timeout=300)
        kinds[kind] = bool(out)
    grids = {}
    if kinds["csv"]:
        grids["csv"] = [r for r in csv.reader(open("anc.csv", newline=""))]
    if kinds["xlsx"]:
        ws = openpyxl.load_workbook("anc.xlsx").worksheets[0]
        grids["xlsx"] = [[("" if c is None else c) for c in r] for r in ws.iter_rows(values_only=True)]
        merged = sorted(str(m) for m in ws.merged_cells.ranges)
        check(merged == ["A1:BH1", "E2:BL2"], "xlsx: title and heading merged over the first block", str(merged))
    if kinds["xls"]:
        sh = xlrd.open_workbook("anc.xls").sheet_by_index(0)
        grids["xls"] = [sh.row_values(i) for i in range(sh.nrows)]
    if kinds["ods"]:
        doc = odf.opendocument.load("anc.ods")
        grid = []
        for tr in doc.spreadsheet.getElementsByType(odf.table.TableRow):
            row = []
            for tc in tr.getElementsByType(odf.table.TableCell):
                rep = int(tc.getAttribute("numbercolumnsrepeated") or 1)
                v = tc.getAttribute("value")
                t = "".join(str(p) for p in tc.getElementsByType(odf.text.P))
                row += [float(v) if v not in (None, "") else t] * min(rep, 100)
            grid.append(row)
        grids["ods"] = grid
    soffice = shutil.which("soffice")
    if soffice and kinds["xlsx"]:
        os.makedirs("lo", exist_ok=True)
        subprocess.run([soffice, "--headless", "-env:UserInstallation=file://" + os.path.join(folder, "lo_profile"),
                        "--convert-to", "csv", "--outdir", "lo", "anc.xlsx"], capture_output=True, timeout=240)
        if os.path.exists("lo/anc.csv"):
            grids["LibreOffice"] = [r for r in csv.reader(open("lo/anc.csv", newline=""))]
        else:
            check(False, "LibreOffice converts the XLSX to CSV")
    by_index = {int(r[0]): below[r[0]] for r in rows}
    for name, grid in grids.items():
        got, numeric, blocks = {}, True, 0
        i = 2
        while i < len(grid):
            hdr = grid[i]
            if not hdr or str(hdr[0]).strip() != "Index":
                i += 1
                continue
            blocks += 1
            first = int(float(hdr[4]))
            count = len([c for c in hdr[4:] if str(c).strip() != ""])
            for r in grid[i + 1:i + 1 + len(rows)]:
                if name in ("xls", "xlsx", "ods") and not isinstance(r[0], (int, float)):
                    numeric = False
                key = by_index[int(float(r[0]))]
                got.setdefault(key, {})
                for k in range(count):
                    got[key][first + k] = str(r[4 + k]).strip()
            i += 1 + len(rows)
        same = all(got.get(k, {}).get(s + 1) == v[s] for k, v in states.items() for s in range(sites))
        check(blocks == math.ceil(sites / 60) and same and numeric,
              f"{name}: {blocks} blocks of 60 sites hold the text export's states", f"numeric index cells {numeric}")
    # Fitch sets as parsimstats prints them, on a sample of sites
    mismatch = 0
    for site in (1, 61, 137, 300, 455, 600, 777, 965):
        for line in run("parsimstats", "wm.fasta", "wm.nwk", "--site", str(site)).splitlines():
            if line.startswith("State "):
                clade, letters = line[6:].rsplit("=", 1)
                key = frozenset(clade.split(","))
                want = "?" if letters == "ATCG" else letters
                if key in states and states[key][site - 1] != want:
                    mismatch += 1
    check(mismatch == 0, "every sampled state set is the Fitch set of parsimstats --site", f"{mismatch} differ")
    agree, total = 0, 0
    for line in open("mpr.txt"):
        clade, site, state = line.rstrip("\n").split("\t")
        key = frozenset(clade.split(","))
        if key in states:
            total += 1
            agree += states[key][int(site) - 1] == state
    check(total > 0 and agree == total, "phangorn MPR's single states are the exported ones", f"{agree} of {total}")


def captions(folder):
    xmllint = shutil.which("xmllint")
    for template, values in (("test_tree_caption.htm", ["DisplayingDivTimes=True"]), ("test_distance_caption.htm", [])):
        html = run("caption", template, *values)
        path = os.path.join(folder, template)
        with open(path, "w") as f:
            f.write(html)
        if xmllint:
            r = subprocess.run([xmllint, "--html", "--noout", path], capture_output=True, text=True)
            check(html != "" and r.returncode == 0 and r.stderr.strip() == "", f"xmllint --html accepts {template}",
                  r.stderr.strip()[:200])
        text = run("caption", template, "--text", *values).splitlines()
        check(any(l.startswith("1. The ORVA Development Team") for l in text) and not any("<" in l for l in text),
              f"{template} as text: visible lines with the numbered reference", f"{len(text)} lines")


if __name__ == "__main__":
    sys.exit(main())
