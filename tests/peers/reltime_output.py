"""Timetree text and workbook read back by independent readers:
- DendroPy reads the Newick timetree the runner writes (names quoted, one with an apostrophe)
  and the height of every ingroup node in it equals the node table's RelTime (relative runs) or
  DivTime (calibrated runs), 1e-6;
- tip-dated runs: each ingroup tip's distance from the ingroup root in the written tree is its
  sample year minus the ingroup root's date, and every ingroup node's date follows its depth;
- openpyxl reads the timetree workbook: one sheet "Timetree", the header of each kind with and
  without developer mode, bold centred headers, integer ids, floats with 6 decimals and the
  table's values, blanks in the time cells of the outgroup part."""
import os
import random
import sys

import dendropy
import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import check, close, finish, run, work_folder  # noqa: E402

random.seed(56)
work = work_folder("orva_timetree_out")


def quoted(name):
    return "'" + name.replace("'", "''") + "'"


def random_tree(names, clock):
    """A random rooted tree over Names joined to the outgroup OUT at the root, as Newick text;
    with Clock every ingroup tip is at the same depth."""
    nodes = [(quoted(n), 0.0) for n in names]  # (text, height)
    while len(nodes) > 1:
        a = nodes.pop(random.randrange(len(nodes)))
        b = nodes.pop(random.randrange(len(nodes)))
        h = max(a[1], b[1]) + random.uniform(0.01, 0.3)
        la = h - a[1] if clock else random.uniform(0.01, 0.5)
        lb = h - b[1] if clock else random.uniform(0.01, 0.5)
        nodes.append(("(%s:%.10f,%s:%.10f)" % (a[0], la, b[0], lb), h))
    text, h = nodes[0]
    return "(%s:0.05,'OUT':%.10f);" % (text, h + 0.1)


def depth_years(newick, names):
    """Sample years that rise with each tip's depth (the clock-like signal tip dating needs)."""
    tree = dendropy.Tree.get(data=newick, schema="newick", preserve_underscores=True, rooting="force-rooted")
    depth = {leaf.taxon.label: leaf.distance_from_root() for leaf in tree.leaf_node_iter()}
    lo, hi = min(depth[n] for n in names), max(depth[n] for n in names)
    return {n: round(1980 + 35 * (depth[n] - lo) / (hi - lo) + random.uniform(-1, 1), 2) for n in names}


def parse(out):
    """The Newick line and the node table: header cells and rows keyed by clade."""
    lines = out.splitlines()
    newick, table = lines[0], [line.rstrip("\t").split("\t") for line in lines[1:]]
    header = [c.strip() for c in table[0]]
    rows = [[c.strip() for c in r] for r in table[1:]]
    by_id = {int(r[1]): r for r in rows}
    tips = {}

    def clade(i):
        if i not in tips:
            r = by_id[i]
            tips[i] = frozenset([r[0]]) if r[2] == "-" else clade(int(r[2])) | clade(int(r[3]))
        return tips[i]

    return newick, header, {clade(int(r[1])): dict(zip(header, r)) for r in rows}


def written_tree(newick):
    tree = dendropy.Tree.get(data=newick, schema="newick", preserve_underscores=True, rooting="force-rooted")
    depth = {}
    for node in tree.preorder_node_iter():
        depth[node] = (depth[node.parent_node] + node.edge_length) if node.parent_node else 0.0
    clades = {}
    for node in tree.postorder_node_iter():
        leaves = [leaf for leaf in node.leaf_iter()]
        clades[node] = (frozenset(leaf.taxon.label for leaf in leaves), leaves)
    return tree, depth, clades


def taxa(n, apostrophe=True):
    # The calibration files of tip dates take plain names only.
    return (["Smith's"] if apostrophe else ["t0"]) + ["t%d" % i for i in range(1, n)]

# --- relative and calibrated runs
for trial in range(6):
    n = random.choice([5, 20, 60])
    names = taxa(n)
    path = os.path.join(work, "tree.nwk")
    with open(path, "w") as f:
        f.write(random_tree(names, clock=False) + "\n")
    args = [path, "--outgroup", "OUT", "--newick", "--table"]
    calibrated = trial % 2 == 1
    if calibrated:
        cal = os.path.join(work, "tree.cal")
        with open(cal, "w") as f:
            f.write("!MRCA='all' TaxonA='%s' TaxonB='%s' MinTime=20 MaxTime=80;\n" % ("t1", names[-1]))
        args += ["--calibrations", cal]
    out = run("reltime", *args)
    if not out:
        continue
    newick, header, table = parse(out)
    tree, depth, clades = written_tree(newick)
    column = "DivTime" if calibrated else "RelTime"
    check("Smith's" in {t.label for t in tree.taxon_namespace}, "the apostrophe name read back: %s" % newick[:80])
    compared = 0
    for node, (key, leaves) in clades.items():
        if node.is_leaf() or "OUT" in key:
            continue
        height = depth[leaves[0]] - depth[node]
        value = float(table[key][column])
        check(close(height, value, 1e-6 * n), "trial %d: %s %s %g vs %g" % (trial, column, sorted(key)[:3], height, value))
        compared += 1
    check(compared == n - 1, "trial %d: %d ingroup nodes compared" % (trial, compared))

# --- tip dates: offsets of the tips in the written tree
for trial in range(3):
    n = random.choice([20, 51, 100])
    names = taxa(n, apostrophe=False)
    path = os.path.join(work, "dated.nwk")
    text = random_tree(names, clock=False)
    with open(path, "w") as f:
        f.write(text + "\n")
    years = depth_years(text, names)
    cal = os.path.join(work, "dated.cal")
    with open(cal, "w") as f:
        for name in names:
            f.write("!Taxon=%s Time=%.2f\n" % (quoted(name), years[name]))
    out = run("reltime", path, "--outgroup", "OUT", "--calibrations", cal, "--newick", "--table")
    if not out:
        continue
    newick, header, table = parse(out)
    tree, depth, clades = written_tree(newick)
    ingroup = next(node for node, (key, _) in clades.items() if key == frozenset(names))
    root_date = float(table[frozenset(names)]["DivTime"])
    for leaf in ingroup.leaf_iter():
        d = depth[leaf] - depth[ingroup]
        check(close(d, years[leaf.taxon.label] - root_date, 1e-6 * n),
              "tip %s: %g vs year %g - root %g" % (leaf.taxon.label, d, years[leaf.taxon.label], root_date))
    for node, (key, _) in clades.items():
        if node.is_leaf() or "OUT" in key:
            continue
        check(close(float(table[key]["DivTime"]), root_date + depth[node] - depth[ingroup], 1e-6 * n),
              "dated node %s" % sorted(key)[:3])

# --- the workbook of each kind
base = ["NodeLabel", "NodeId", "Des1", "Des2"]
kinds = {
    "relative": ["CI_Lower", "CI_Upper"],
    "calibrated": ["DivTime", "CI_Lower", "CI_Upper", "CI_Lower_No_Constraint", "CI_Upper_No_Constraint",
                   "MinTime", "MaxTime"],
    "dated": ["DivTime", "CI_Lower", "CI_Upper", "SampleTime"],
}
names = taxa(12, apostrophe=False)
tree_path = os.path.join(work, "book.nwk")
book_text = random_tree(names, clock=False)
with open(tree_path, "w") as f:
    f.write(book_text + "\n")
book_years = depth_years(book_text, names)
cal_path = os.path.join(work, "book.cal")
with open(cal_path, "w") as f:
    f.write("!MRCA='root' TaxonA='t1' TaxonB='t11' MinTime=20 MaxTime=30;\n")
dated_path = os.path.join(work, "book_dates.cal")
with open(dated_path, "w") as f:
    for name in names:
        f.write("!Taxon=%s Time=%.2f\n" % (quoted(name), book_years[name]))
for kind, extra in kinds.items():
    for dev in (False, True):
        book = os.path.join(work, "%s%d.xlsx" % (kind, dev))
        args = [tree_path, "--outgroup", "OUT", "--table", "--xlsx", book]
        if kind != "relative":
            args += ["--calibrations", cal_path if kind == "calibrated" else dated_path]
        if dev:
            args.append("--developer")
        out = run("reltime", *args)
        if not out:
            continue
        _, _, table = parse("x\n" + out)
        wb = openpyxl.load_workbook(book)
        check(wb.sheetnames == ["Timetree"], "%s: sheets %s" % (kind, wb.sheetnames))
        ws = wb["Timetree"]
        expected = base + (["Orig_RelTime"] if dev else []) + ["RelTime", "StdErr(RelTime)"] + \
            (["BLen"] if dev else []) + ["Rate"] + extra
        head = [c.value for c in ws[1]]
        check(head == expected, "%s dev=%s: header %s" % (kind, dev, head))
        check(all(c.font.bold and c.alignment.horizontal == "center" and c.alignment.vertical == "center"
                  for c in ws[1]), "%s: bold centred header" % kind)
        rows = list(ws.iter_rows(min_row=2, values_only=False))
        check(len(rows) == 2 * (len(names) + 1) - 1, "%s: %d rows" % (kind, len(rows)))
        by_id = {}
        for r in rows:
            check(isinstance(r[1].value, int), "%s: integer id %r" % (kind, r[1].value))
            by_id[r[1].value] = r
        for key, row in table.items():
            cells = by_id[int(row["NodeId"])]
            values = dict(zip(head, cells))
            leaf = row["Des1"] == "-"
            for col in ("RelTime", "Rate", "DivTime", "CI_Lower", "CI_Upper"):
                # Taxon rows of the workbook carry no times (the tip-dated text shows the tips' heights).
                if col not in values or col not in row or (leaf and col == "RelTime"):
                    continue
                cell = values[col]
                if row[col] == "-":
                    check(cell.value is None, "%s %s: %s should be blank" % (kind, sorted(key)[:2], col))
                else:
                    check(isinstance(cell.value, (int, float)) and cell.number_format == "0.000000" and
                          close(cell.value, float(row[col]), 1e-5),
                          "%s %s: %s %r (%s) vs %s" % (kind, sorted(key)[:2], col, cell.value, cell.number_format,
                                                        row[col]))
            if "OUT" in key and not leaf:
                check(all(values[c].value is None for c in extra), "%s: outgroup row has times" % kind)

finish("timetree text and workbooks read back by DendroPy and openpyxl")
