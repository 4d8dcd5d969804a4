"""The explorer's timetree exports read by independent readers: the NEXUS timetree by DendroPy
(comment metadata extracted), the tabular XLSX export by openpyxl. Every internal node's reltime in
the NEXUS text equals the RelTime of the node with the same taxa in the workbook's node table (12
significant digits), and each node's height in DendroPy's tree (its distance to the tips, which the
NEXUS lengths give) equals that reltime. The files are those the tree explorer's window test exports
from its RelTime result on the branch lengths of six taxa."""
import os
import sys

import dendropy
import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import check, close, finish  # noqa: E402

SESSIONS = os.environ["ORVA_SESSIONS"]


def table_clades():
    ws = openpyxl.load_workbook(os.path.join(SESSIONS, "timetree.xlsx"))["Timetree"]
    rows = [r for r in ws.iter_rows(min_row=2, values_only=True) if r[1] is not None]
    tips = {r[1]: {r[0]} for r in rows if r[2] is None}
    clades, reltime = dict(tips), {}
    for label, node, d1, d2, rt, *_ in rows:
        if d1 is None:
            continue
        clades[node] = clades[d1] | clades[d2]
        reltime[frozenset(clades[node])] = rt
    return reltime


def main():
    ours = table_clades()
    check(len(ours) == 5, f"node table holds {len(ours)} internal nodes")
    tree = dendropy.Tree.get(path=os.path.join(SESSIONS, "timetree.nexus"), schema="nexus",
                             extract_comment_metadata=True, preserve_underscores=True)
    tree.calc_node_ages(is_force_max_age=True)
    seen = 0
    for node in tree.internal_nodes():
        taxa = frozenset(leaf.taxon.label for leaf in node.leaf_iter())
        value = node.annotations.get_value("reltime")
        if value is None or taxa not in ours:
            continue
        seen += 1
        check(close(float(value), ours[taxa], rel=1e-12, abs_=1e-15),
              f"{sorted(taxa)}: NEXUS reltime {value}, table {ours[taxa]}")
        check(close(node.age, ours[taxa], rel=1e-9, abs_=1e-12), f"{sorted(taxa)}: height {node.age}, table {ours[taxa]}")
    check(seen >= 4, f"{seen} nodes compared")
    finish("timetree exports: DendroPy's NEXUS ages equal the workbook's node table")


main()
