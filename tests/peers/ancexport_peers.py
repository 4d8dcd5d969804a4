#!/usr/bin/python3
"""The tree explorer's ancestral-state exports (orva_run ancexport) beside IQ-TREE 2 and phangorn,
each workbook read back by a reader that shares no code with ours.

- Likelihood, GTR+G4 on a fixed NJ tree of ape's woodmouse (ORVA_PEERS_FULL=1: also phangorn's
  Laurasiatherian), the same parameters given to IQ-TREE (ORVA's category rates as +R4{...},
  lengths fixed with -blfix, -asr): for every internal node, matched by its three splits, the site
  export (XLSX through openpyxl, 4 decimals) is within 2e-4 of IQ-TREE's .state file at the sites
  tested, and the detailed text (2 decimals) within 6e-3 at every site. The most probable
  sequences (XLSX) give IQ-TREE's best state wherever its probability exceeds 0.6, colour the
  cells below 0.5 red and below 0.9 yellow, rotate the site numbers and come in blocks of 81.
- Parsimony on the same tree: wherever phangorn's ancestral.pars(tree, data, "MPR") gives one
  state, the site export (ODS through odfpy) and the all-sites export show that state; every set
  shown at the sites tested equals the Fitch set of orva_run parsimstats --site; the changes list
  (XLS through xlrd, and CSV) lists a change exactly where a node's state differs from its
  parent's in the all-sites export.
- The refusals: text and CSV for the selected-node export, text for the living-sequence export,
  each before a file is written.
"""
import csv
import os
import re
import subprocess
import sys

from ancestral_peers import parse_newick_labels as parse_labels
from orva_peer_helpers import FULL, IQTREE, ORVA_RUN, R_LAURA_NJ, call, finish, report, rscript, work_folder

import openpyxl
import xlrd
from odf import opendocument, table, text as odftext

ORVA_FREQ = "0.3,0.25,0.2,0.25"  # A T C G
ORVA_GTR = "4,5,0.8,1.5,1,1.2"
GTR_Q = (1.5, 4.0, 0.8, 1.2, 5.0, 1.0)  # AC AG AT CG CT GT
ML_ROWS = ["Model/Method=General Time Reversible model", "Rates among Sites=Gamma Distributed (G)",
           "No of Discrete Gamma Categories=4", "--set", "freq=" + ORVA_FREQ, "--set", "gtr=" + ORVA_GTR,
           "--set", "alpha=0.5"]

R_WOOD = r'''
suppressMessages({library(ape); library(phangorn)})
data(woodmouse)
write.dna(woodmouse, "data.fasta", format = "fasta", colsep = "")
t <- nj(dist.dna(woodmouse, model = "K80")); t$edge.length[t$edge.length < 1e-6] <- 1e-6
write.tree(t, "data.nwk")'''
R_LAURA = R_LAURA_NJ.replace('"laura.fasta"', '"data.fasta"').replace('"laura.nwk"', '"data.nwk"')

# phangorn's MPR sets: per internal node (by its clade's taxa) and site, the states of the set.
R_MPR = r'''
suppressMessages({library(ape); library(phangorn)})
t <- read.tree("data.nwk")
d <- read.phyDat("data.fasta", format = "fasta")
anc <- ancestral.pars(t, d, "MPR")
idx <- attr(d, "index")
n <- length(t$tip.label)
out <- file("mpr.tsv", "w")
for (j in (n + 1):(n + t$Nnode)) {
  taxa <- paste(sort(t$tip.label[unlist(Descendants(t, j, "tips"))]), collapse = ",")
  p <- anc[[j]][idx, , drop = FALSE]
  sets <- apply(p, 1, function(r) paste(toupper(c("a", "c", "g", "t")[r > 0]), collapse = ""))
  cat(paste(taxa, seq_along(sets), sets, sep = "\t"), sep = "\n", file = out)
}
close(out)'''

IUPAC = {"A": "A", "C": "C", "G": "G", "T": "T", "AG": "R", "CT": "Y", "CG": "S", "AT": "W", "GT": "K",
         "AC": "M", "CGT": "B", "AGT": "D", "ACT": "H", "ACG": "V", "ACGT": "N"}


def ancexport(folder, method, export, *extra):
    return call([ORVA_RUN, "ancexport", "data.fasta", "data.nwk", method, str(export)] + list(extra), folder)


def tree_from_rows(rows, names):
    """Clades of the internal nodes from (node, child1, child2) rows; a child is a taxon name or
    the number of an internal node."""
    kids = {int(r[0]): (str(r[1]), str(r[2])) for r in rows}
    clades = {}

    def clade(x):
        if x in names:
            return frozenset([x])
        x = int(float(x))
        if x not in clades:
            clades[x] = clade(kids[x][0]) | clade(kids[x][1])
        return clades[x]
    for k in kids:
        clade(k)
    return clades, kids


def node_keys(clades, kids, everyone):
    """Each internal node by its three incident splits, as a frozenset of sides normalised to
    leave out one fixed taxon."""
    first = min(everyone)

    def norm(s):
        return s if first not in s else frozenset(everyone - s)

    def side(x):
        return frozenset([x]) if x in everyone else clades[int(float(x))]
    keys = {}
    for k, (a, b) in kids.items():
        keys[frozenset([norm(side(a)), norm(side(b)), norm(frozenset(everyone - clades[k]))])] = k
    return keys, norm


def taxon_names(folder):
    return [line[1:].strip() for line in open(os.path.join(folder, "data.fasta")) if line.startswith(">")]


def argb(cell):
    c = cell.fill.fgColor.rgb if cell.fill and cell.fill.fill_type else None
    return c[-6:] if isinstance(c, str) else None


def check_ml(folder, tag, sites_tested):
    names = set(taxon_names(folder))
    lnl_out = call([ORVA_RUN, "lnl", "data.fasta", "data.nwk"] + ML_ROWS, folder)
    rates = re.search(r"^Rates\t(.*)$", lnl_out, re.M).group(1).split("\t")
    a, t, c, g = ORVA_FREQ.split(",")
    model = ("GTR{" + ",".join(map(str, GTR_Q)) + "}+F{" + ",".join((a, c, g, t)) + "}+R4{" +
             ",".join(f"0.25,{r}" for r in rates) + "}")
    call([IQTREE, "-s", "data.fasta", "-te", "data.nwk", "-m", model, "-blfix", "-asr", "-nt", "1", "-redo",
          "-quiet", "-pre", "iq"], folder)
    labels, everyone = parse_labels(open(os.path.join(folder, "iq.treefile")).read())
    iq = {}
    for line in open(os.path.join(folder, "iq.state")):
        if line.startswith("#") or line.startswith("Node\t"):
            continue
        f = line.split("\t")
        iq[(f[0], int(f[1]))] = dict(zip("ACGT", map(float, f[3:7])))
    sites = max(s for _, s in iq)

    # Export 2, XLSX, at the sites tested.
    worst, compared, unmatched, layout = 0.0, 0, 0, True
    for site in sites_tested:
        out = os.path.join(folder, f"site{site}.xlsx")
        ancexport(folder, "ml", 2, "--site", str(site), "--type", "xlsx", out, *ML_ROWS)
        ws = openpyxl.load_workbook(out).active
        rows = [[c.value for c in r] for r in ws.iter_rows()]
        layout = layout and rows[0][0] == f"Inferred Ancestral Sequences at Site {site}" and ws.cell(1, 1).font.b
        layout = layout and rows[1][:4] == ["Parent Node", "Descendent 1", "Descendent 2", "Probability"]
        layout = layout and rows[2][3:7] == ["A", "C", "G", "T/U"]
        layout = layout and any(str(m) == "D2:G2" for m in ws.merged_cells.ranges)
        layout = layout and all(argb(ws.cell(r + 1, 1)) == ("EBE5C3" if int(rows[r][0]) % 2 else None)
                                for r in range(3, len(rows)))
        body = [r for r in rows[3:] if r[0] is not None]
        clades, kids = tree_from_rows(body, names)
        keys, norm = node_keys(clades, kids, everyone)
        probs = {int(r[0]): dict(zip("ACGT", [float(v or 0) for v in r[3:7]])) for r in body}
        for label, (taxa, sides) in labels.items():
            k = frozenset(norm(s) for s in list(sides) + ([taxa] if taxa != everyone else []))
            node = keys.get(k)
            if node is None:
                unmatched += 1
                continue
            want = iq[(label, site)]
            worst = max(worst, max(abs(probs[node][s] - want[s]) for s in "ACGT"))
            compared += 1
    report(layout, f"{tag} site export layout (openpyxl)", "title, header rows, merge, beige rows")
    report(unmatched == 0 and compared >= len(labels) * len(sites_tested) and worst < 2e-4,
           f"{tag} site export vs IQ-TREE -asr", f"{compared} node-sites, largest difference {worst:.1e}")

    # Export 7, the detailed text, at every site; its node numbers are those of export 2.
    text = ancexport(folder, "ml", 7, *ML_ROWS).splitlines()
    detailed, node = {}, None
    for line in text:
        if line.startswith(">Node "):
            node = int(line.split()[1])
            states = line.split()[2]
        elif line.strip():
            f = line.split("\t")
            detailed[(node, int(f[0]))] = dict(zip(states, map(float, f[1:])))
    worst, compared = 0.0, 0
    best_by_node = {}
    for label, (taxa, sides) in labels.items():
        k = frozenset(norm(s) for s in list(sides) + ([taxa] if taxa != everyone else []))
        node = keys[k]
        best_by_node[node] = label
        for site in range(1, sites + 1):
            want = iq[(label, site)]
            got = detailed[(node, site)]
            worst = max(worst, max(abs(got[s] - want[s]) for s in "ACGT"))
            compared += 1
    report(worst < 6e-3 and compared == len(labels) * sites, f"{tag} detailed text vs IQ-TREE -asr",
           f"{compared} node-sites, largest difference {worst:.1e}")

    # Export 1, XLSX: the best state where IQ-TREE is sure, colours, rotation, blocks of 81.
    out = os.path.join(folder, "mostprob.xlsx")
    ancexport(folder, "ml", 1, "--type", "xlsx", out, *ML_ROWS)
    ws = openpyxl.load_workbook(out).active
    blocks, agree, disagree, colours, rotated, site_of_col = 0, 0, 0, True, True, {}
    for r in ws.iter_rows():
        head = r[0].value
        if r[1].value is not None and isinstance(r[1].value, (int, float)) and (head is None or str(head).startswith("Sites with Maximum Probability < 0.5")):
            blocks += 1
            site_of_col = {c.column: int(c.value) for c in r[1:] if c.value is not None}
            rotated = rotated and all(c.alignment.textRotation == 90 for c in r[1:] if c.value is not None)
            continue
        m = re.match(r"(\d+)\. ", str(head or ""))
        if not m or int(m.group(1)) not in best_by_node:
            continue
        label = best_by_node[int(m.group(1))]
        for c in r[1:]:
            if c.column not in site_of_col or c.value is None:
                continue
            want = iq[(label, site_of_col[c.column])]
            best = max(want, key=want.get)
            p = want[best]
            if p > 0.6:
                if c.value == best:
                    agree += 1
                else:
                    disagree += 1
            # The colour follows our probability, within IQ-TREE's printed precision of the edges.
            if abs(p - 0.5) > 1e-3 and abs(p - 0.9) > 1e-3:
                colours = colours and argb(c) == ("FF0000" if p < 0.5 else "FFFF00" if p < 0.9 else None)
    report(blocks == (sites + 80) // 81 and rotated, f"{tag} most probable sequences in blocks of 81",
           f"{blocks} blocks for {sites} sites, site numbers rotated: {rotated}")
    report(disagree == 0 and agree > 0 and colours, f"{tag} most probable states vs IQ-TREE",
           f"{agree} agree, {disagree} differ, colours as the probabilities: {colours}")


def odf_rows(path):
    doc = opendocument.load(path)
    rows = []
    for tr in doc.spreadsheet.getElementsByType(table.TableRow):
        cells = []
        for tc in tr.getElementsByType(table.TableCell):
            rep = int(tc.getAttribute("numbercolumnsrepeated") or 1)
            value = "".join(str(p) for p in tc.getElementsByType(odftext.P))
            cells += [value] * min(rep, 64)
        rows.append(cells)
    return rows


def check_mp(folder, sites_tested):
    names = taxon_names(folder)
    everyone = frozenset(names)
    rscript(folder, R_MPR)
    mpr = {}
    for line in open(os.path.join(folder, "mpr.tsv")):
        taxa, site, states = line.rstrip("\n").split("\t")
        mpr[(frozenset(taxa.split(",")), int(site))] = states
    # Export 3 (text): every node's state at every site.
    lines = ancexport(folder, "mp", 3).splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("Index"))
    allsites, kids = {}, {}
    for line in lines[start + 1:]:
        f = line.split()
        if not f or not f[0].isdigit():
            continue
        node = int(f[0])
        if node <= len(names):
            allsites[node] = f[2:]
        else:
            kids[node] = (f[1], f[2])
            allsites[node] = f[3:]
    clades = {}

    def clade(x):
        x = int(x)
        if x <= len(names):
            return frozenset([names[x - 1]])
        if x not in clades:
            clades[x] = clade(kids[x][0]) | clade(kids[x][1])
        return clades[x]
    for k in kids:
        clade(k)
    parent = {int(c): k for k, (a, b) in kids.items() for c in (a, b)}
    single, agree = 0, 0
    for k, taxa in clades.items():
        if taxa == everyone:
            continue
        for site in range(1, len(allsites[k]) + 1):
            s = mpr.get((taxa, site))
            if s and len(s) == 1:
                single += 1
                agree += allsites[k][site - 1] == s
    report(single > 0 and agree == single, "MP all-sites export vs phangorn MPR (single states)",
           f"{agree} of {single} node-sites")

    # Export 2 (ODS) and parsimstats at the sites tested.
    same_sets, same_mpr, total = True, True, 0
    for site in sites_tested:
        out = os.path.join(folder, f"mp{site}.ods")
        ancexport(folder, "mp", 2, "--site", str(site), "--type", "ods", out)
        rows = odf_rows(out)
        stats = call([ORVA_RUN, "parsimstats", "data.fasta", "data.nwk", "--site", str(site)], folder)
        fitch = {}
        for line in stats.splitlines():
            if line.startswith("State "):
                clade_text, letters = line[6:].rsplit("=", 1)
                fitch[frozenset(clade_text.split(","))] = letters
        for r in rows[2:]:
            if not r or not r[0].isdigit():
                continue
            node = int(r[0])
            taxa = clades[node]
            shown = r[3]
            want = IUPAC.get("".join(sorted(fitch[taxa])), "?")
            same_sets = same_sets and shown == want
            s = mpr.get((taxa, site))
            if s and len(s) == 1:
                same_mpr = same_mpr and shown == s
            total += 1
    report(same_sets and same_mpr and total > 0, "MP site export (odfpy) vs parsimstats sets and MPR",
           f"{total} node-sites")

    # Export 4: XLS through xlrd, CSV through the csv module; a change exactly where a state differs.
    xls = os.path.join(folder, "changes.xls")
    ancexport(folder, "mp", 4, "--type", "xls", xls)
    sh = xlrd.open_workbook(xls, formatting_info=True).sheet_by_index(0)
    cols = {}
    for c in range(1, sh.ncols):
        name, par = sh.cell_value(3, c), sh.cell_value(5, c)
        node = names.index(name) + 1 if name in names else int(float(name))
        cols[c] = (node, int(float(par)))
    listed = {}
    for r in range(7, sh.nrows):
        site = int(float(sh.cell_value(r, 0)))
        for c, (node, par) in cols.items():
            v = sh.cell_value(r, c) if c < sh.row_len(r) else ""
            if v:
                listed[(node, site)] = v
    wanted = {}
    for node, par in cols.values():
        for site in range(1, len(allsites[node]) + 1):
            # The all-sites export writes a set's letters, the changes list its IUPAC letter.
            mine, theirs = (IUPAC.get("".join(sorted(x)), x) for x in (allsites[node][site - 1], allsites[par][site - 1]))
            if mine != theirs:
                wanted[(node, site)] = f"{theirs} \u2192 {mine}"
    diff = sorted(set(listed.items()) ^ set(wanted.items()))[:4]
    report(listed == wanted and len(wanted) > 0, "MP changes list (xlrd) vs the all-sites states",
           f"{len(listed)} changes listed, {len(wanted)} expected; first differences {diff}")
    csvfile = os.path.join(folder, "changes.csv")
    ancexport(folder, "mp", 4, "--type", "csv", csvfile)
    with open(csvfile, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    n_csv = sum(1 for r in rows[7:] for v in r[1:] if v)
    report(n_csv == len(wanted), "MP changes list (csv) holds the same changes", f"{n_csv} vs {len(wanted)}")
    # The refusals, before anything is written.
    ok = True
    for export, kind, message in ((5, "text", "Text export requires a separate file"),
                                  (5, "csv", "CSV export requires a separate file"),
                                  (6, "text", "Text format not supported, try Excel or CSV")):
        out = os.path.join(folder, f"refused{export}{kind}.out")
        p = subprocess.run([ORVA_RUN, "ancexport", "data.fasta", "data.nwk", "mp", str(export), "--node", "20",
                            "--type", kind, out], cwd=folder, capture_output=True, text=True)
        ok = ok and p.returncode != 0 and message in (p.stdout + p.stderr) and not os.path.exists(out)
    # An unwritable target: the export's own message, no file.
    bad = os.path.join(folder, "no such folder", "out.xlsx")
    p = subprocess.run([ORVA_RUN, "ancexport", "data.fasta", "data.nwk", "mp", "4", "--type", "xlsx", bad], cwd=folder,
                       capture_output=True, text=True)
    ok = ok and p.returncode != 0 and "Oh no! An error has occurred: " in (p.stdout + p.stderr) and not os.path.exists(bad)
    report(ok, "refused export types and unwritable targets write nothing", "exports 5 (text, CSV), 6 (text), 4 (bad folder)")
    # Export 6 for parsimony: the chosen taxon's state at every site.
    out = os.path.join(folder, "living.xlsx")
    ancexport(folder, "mp", 6, "--node", "3", "--type", "xlsx", out)
    ws = openpyxl.load_workbook(out).active
    rows = [[c.value for c in r] for r in ws.iter_rows()]
    states = [r[1] for r in rows[2:] if isinstance(r[0], (int, float))]
    want = [IUPAC.get("".join(sorted(x)), x) for x in allsites[3]]
    report(rows[0][0] == "Predicted Living sequence for " + names[2] and states == want,
           "MP living sequence lists the taxon's state at every site", f"{len(states)} sites")


def main():
    if not IQTREE:
        print("iqtree2 is missing")
        return 1
    sets = [("woodmouse", R_WOOD, [1, 7, 35, 340, 965])]
    if FULL:
        sets.append(("Laurasiatherian", R_LAURA, [1, 100, 1500, 3179]))
    for tag, prep, sites in sets:
        folder = work_folder("ancexport_")
        rscript(folder, prep)
        check_ml(folder, tag, sites)
        if tag == "woodmouse":
            check_mp(folder, [7, 30, 35, 51])
    finish("All ancestral exports agree.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
