# The timetree NEXUS text the tree explorer writes, read by DendroPy with its comment metadata:
# every internal node's age from the tree's branch lengths equals its reltime (or divtime)
# comment. Usage: timetree_explorer_nexus.py FILE... ; prints one line per file, exits 1 on a
# mismatch.
import sys

import dendropy


def check(path):
    tree = dendropy.Tree.get(path=path, schema="nexus", extract_comment_metadata=True,
                             preserve_underscores=True)
    tree.calc_node_ages(is_force_max_age=True)
    checked = worst = 0
    for node in tree.postorder_internal_node_iter():
        value = None
        for key in ("divtime", "reltime"):
            found = node.annotations.get_value(key)
            if found is not None:
                value = float(found)
                break
        if value is None:
            continue
        worst = max(worst, abs(node.age - value) / max(1.0, abs(value)))
        checked += 1
    return checked, worst


status = 0
for path in sys.argv[1:]:
    checked, worst = check(path)
    print(f"{path}\t{checked}\t{worst:.3e}")
    if checked == 0 or worst > 1e-6:
        status = 1
sys.exit(status)
