"""An independent decoder of the tree box's session record (Python struct, from the record's
layout tables: the tree-box record, the tree-list, tree and node-attribute records), reading what
orva_run treesave writes and checking every field against the box that was saved:

- one list tree without consensus (consensus flags 0, no consensus record);
- a consensus-only box from the splits alone (NoOfTrees 0, TreeIndex 0, ready arrays of one byte);
- three attribute entries on tree 2 and one on tree 1 (count 5, tree 1's entries first);
- a timetree with calibrated nodes and a time factor;
- a box with groups and gene-duplication marks.

Each record must be read to its last byte, every child pair must form one binary tree over the
taxa, and orva_run treeload must give back the box treebox prints."""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import check, finish, run, work_folder  # noqa: E402

SESSION = 1001


class Reader:
    def __init__(self, data):
        self.d, self.p = data, 0

    def take(self, fmt):
        size = struct.calcsize("<" + fmt)
        if self.p + size > len(self.d):
            raise ValueError(f"record ends at {self.p} while {fmt} is read")
        v = struct.unpack_from("<" + fmt, self.d, self.p)
        self.p += size
        return v if len(v) > 1 else v[0]

    def i(self):
        return self.take("i")

    def d_(self):
        return self.take("d")

    def b(self):
        return self.take("B")

    def s(self, limit=4095):
        n = self.i()
        if n < 0 or n > limit:
            raise ValueError(f"a text of {n} bytes at {self.p}")
        t = self.d[self.p:self.p + n]
        self.p += n
        return t.decode("latin-1")

    def style(self):
        return self.i() if SESSION >= 703 else self.b()

    def pen(self):
        return {"colour": self.i() & 0xFFFFFFFF, "width": self.i(), "style": self.style()}

    def font(self):
        return {"name": self.s(), "colour": self.i() & 0xFFFFFFFF, "size": self.i(), "style": self.style()}

    def brush(self):
        return {"colour": self.i() & 0xFFFFFFFF, "style": self.style()}


def tree_record(r, n, blen, se, stats=True):
    t = {"freq": r.d_(), "value": r.d_(), "value2": r.d_()}
    t["pairs"] = [(r.i(), r.i()) for _ in range(n - 1)]
    t["blen"] = [r.d_() for _ in range(2 * n - 2)] if blen else []
    t["se"] = [r.d_() for _ in range(2 * n - 2)] if se else []
    t["stats"] = [r.d_() for _ in range(2 * n - 2)]  # always written
    c = r.i()
    t["coverage"] = [r.d_() for _ in range(c)]
    e = r.i()
    t["events"] = [(r.b(), r.b()) for _ in range(e)]
    o = r.i()
    t["outgroup"] = [r.b() for _ in range(o)]
    return t


def tree_list_record(r):
    r.i(), r.i()
    info = r.s(8191)
    for _ in range(4):
        r.i()
    captions = [r.s(8191) for _ in range(4)]
    flags = r.i()
    max_stats = r.d_()
    trees, taxa = r.i(), r.i()
    names = [r.s(8191) for _ in range(taxa)]
    items = [tree_record(r, taxa, flags & 1, flags & 2) for _ in range(trees)]
    species = [r.s(8191) for _ in range(r.i())]
    return {"info": info, "captions": captions, "flags": flags, "maxstats": max_stats, "taxa": taxa,
            "names": names, "trees": items, "species": species}


def attrib_record(r, default_version):
    a = {}
    mark = r.i()
    if mark <= -11:
        a["version"] = -mark
        a["node"] = r.i()
    else:
        a["version"] = default_version
        a["node"] = mark
    v = a["version"]
    group = r.s()
    a["group"] = group if v > 5 else ""
    a["caption"] = r.s()
    for _ in range(4):
        r.i()
    a["branch_option"], a["caption_shown"] = r.b(), r.b()
    if v > 6:
        a["fourth"] = r.b()
    if v > 4:
        a["bracket"] = r.b()
    if v > 5:
        a["bracket_style"] = r.b()
    if v > 8:
        a["compressed"] = r.b()
    a["line_pen"], a["bracket_pen"] = r.pen(), r.pen()
    a["font"] = r.font()
    if v > 0:
        a["caption_font"] = r.font()
    a["brush"] = r.brush()
    if v > 3:
        a["marker"] = (r.b(), r.i() & 0xFFFFFFFF)
        size = r.i()
        a["image"] = size
        if size > 0:
            r.p += size
            a["image_kind"] = r.i()
    if v > 4:
        a["names_shown"], a["markers_shown"] = r.b(), r.b()
    if v > 9:
        a["further"] = r.b()
    if v > 10:
        a["overwrite"] = r.b()
    return a


def box_record(data):
    r = Reader(data)
    box = {"trees": r.i(), "taxa": r.i()}
    box["list"] = tree_list_record(r)
    flags = r.i()
    box["cons_flags"] = flags
    if flags:
        box["consensus"] = tree_record(r, box["taxa"], flags & 2, flags & 4)
        box["cons_value"], box["cons_value2"] = r.b(), r.b()
    box["index"] = r.i()
    k = box["trees"] + 1
    box["nodes_ready"] = [r.b() for _ in range(k)]
    box["tree_ready"] = [r.b() for _ in range(k)]
    box["decimals"] = [r.i() for _ in range(6)]
    box["ppu"] = r.d_()
    box["layout"] = [r.i() for _ in range(8)]
    box["stats_position"] = r.b()
    box["stats_margin"] = (r.i(), r.i())
    box["reserved3"] = [r.d_() for _ in range(3)]
    box["blen_cutoff"] = r.d_()
    box["blen_position"] = r.b()
    box["scales"] = [r.d_() for _ in range(6)]
    box["captions"] = [r.s() for _ in range(4)]
    box["styles"] = (r.b(), r.b())
    box["flags21"] = [r.b() for _ in range(5)]
    box["flags22"] = [r.b() for _ in range(2)]
    box["flags23"] = [r.b() for _ in range(5)]
    box["list_condense"] = r.i()
    count = r.i()
    box["reserved5"] = [r.i() for _ in range(5)]
    v = r.i()
    box["version"] = v
    if v > 0:
        box["count_again"] = r.i()
        count = box["count_again"]
    box["attrib_count"] = count
    box["show_root"] = r.b()
    box["reserved_byte"] = r.b()
    box["pen1"], box["pen2"] = r.pen(), r.pen()
    box["otu_font"] = r.font()
    box["brush"] = r.brush()
    box["entries"] = []
    for _ in range(count - 1):
        t = r.i()
        box["entries"].append((t, attrib_record(r, v)))
    if v >= 6:
        box["groups_of_taxa"] = [r.i() for _ in range(box["taxa"])]
        box["groups"] = [attrib_record(r, v) for _ in range(r.i())]
    if v >= 8:
        box["use_attribs"] = (r.b(), r.b())
    box["scale_pen"] = r.pen()
    box["fonts40"] = [r.font() for _ in range(3)]
    if v >= 2:
        box["linearized"] = r.b()
    if v >= 13:
        box["is_times"] = r.b()
        box["focused_time"] = r.d_()
        box["calibrated"] = [r.i() for _ in range(r.i())]
        box["factor_present"] = r.b()
        box["factor"] = r.d_() if box["factor_present"] else None
        box["session_flag"], box["show_times"], box["times_position"] = r.b(), r.b(), r.b()
        box["times_margin"] = (r.i(), r.i())
        box["times_decimals"] = r.i()
        box["times_fonts"] = [r.font(), r.font()]
        box["err_bars"] = r.b()
    if v >= 15:
        box["gene_dups"] = [r.b() for _ in range(5)]
    box["left"] = len(data) - r.p
    return box


def one_binary_tree(pairs, n):
    parent = {}
    for i, (a, b) in enumerate(pairs):
        for c in (a, b):
            if c in parent or not 0 <= c < 2 * n - 1 or c == n + i:
                return False
            parent[c] = n + i
    roots = [v for v in range(2 * n - 1) if v not in parent]
    if len(roots) != 1 or roots[0] < n:
        return False
    seen, work = 0, [roots[0]]
    while work:
        v = work.pop()
        seen += 1
        if v >= n:
            work.extend(pairs[v - n])
    return seen == 2 * n - 1


def random_newick(rng, taxa, ultrametric=False):
    """A random rooted binary tree with lengths and supports (heights for an ultrametric one)."""
    nodes = [(f"T{k + 1}", 0.0) for k in range(taxa)]
    height = 0.0
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        if ultrametric:
            height = max(a[1], b[1], height) + rng.uniform(0.05, 0.5)
            la, lb = height - a[1], height - b[1]
        else:
            la, lb = rng.uniform(0.01, 0.5), rng.uniform(0.01, 0.5)
        sup = rng.randrange(30, 101)
        nodes.append((f"({a[0]}:{la:.6f},{b[0]}:{lb:.6f}){sup}", height))
    return nodes[0][0] + ";"


def main():
    folder = work_folder("orva_treebox_record")
    rng = random.Random(74)
    n = 40
    one = os.path.join(folder, "one.nwk")
    many = os.path.join(folder, "many.nwk")
    timed = os.path.join(folder, "timed.nwk")
    with open(one, "w") as f:
        f.write(random_newick(rng, n) + "\n")
    with open(many, "w") as f:
        f.write("\n".join(random_newick(rng, n) for _ in range(20)) + "\n")
    with open(timed, "w") as f:
        f.write(random_newick(rng, n, ultrametric=True) + "\n")
    cases = {
        "one list tree": [one],
        "consensus only": [many, "--splits-only"],
        "attributes on trees 2 and 1": [many, "--index", "2", "--attrib=3,a", "--attrib=45,b", "--attrib=50,c",
                                        "--index", "1", "--attrib=44,d"],
        "timetree": [timed, "--keep-root", "--timetree", "--calibrate=45,60", "--latest-time=0", "--timefactor=10"],
        "groups and gene duplications": [one, "--groups=T1=Alpha,T2=Alpha,T3=Beta", "--genedup=45,50",
                                         "--speciation=60"],
    }
    for label, args in cases.items():
        record = os.path.join(folder, "record.bin")
        if not run("treesave", args[0], record, *args[1:]) and not os.path.exists(record):
            check(False, f"{label}: treesave failed")
            continue
        with open(record, "rb") as f:
            data = f.read()
        try:
            box = box_record(data)
        except (ValueError, struct.error, IndexError) as e:
            check(False, f"{label}: the record does not decode: {e}")
            continue
        what = lambda t: f"{label}: {t}"  # noqa: E731
        check(box["left"] == 0, what(f"{box['left']} bytes after the record"))
        check(box["taxa"] == n and box["list"]["taxa"] == n, what("taxon counts"))
        check(sorted(box["list"]["names"]) == sorted(f"T{k + 1}" for k in range(n)), what("taxon names"))
        check(box["trees"] == len(box["list"]["trees"]), what("NoOfTrees and the list's tree count"))
        for t in box["list"]["trees"] + ([box["consensus"]] if box["cons_flags"] else []):
            check(one_binary_tree(t["pairs"], n), what("child pairs that are not one binary tree"))
            check(len(t["coverage"]) <= n - 1, what("coverage count"))
        check(len(box["nodes_ready"]) == box["trees"] + 1 == len(box["tree_ready"]), what("ready arrays"))
        check(0 <= box["index"] <= box["trees"], what("TreeIndex"))
        check(box["tree_ready"][box["index"]] == 1, what("the tree shown is ready"))
        check(box["reserved3"] == [0.0, 0.0, 0.0] and box["reserved5"] == [0] * 5 and box["reserved_byte"] == 0,
              what("reserved fields"))
        check(box["version"] == 16 and box["count_again"] == box["attrib_count"], what("record version and count"))
        check(box["pen1"] == box["pen2"], what("BranchPen written twice"))
        check(box["attrib_count"] == 1 + len(box["entries"]), what("attribute count"))
        indexes = [t for t, _ in box["entries"]]
        check(indexes == sorted(indexes), what("entries grouped by ascending tree index"))
        check(all(0 <= t <= box["trees"] for t in indexes), what("entry tree indexes"))
        check(all(1 <= a["node"] <= 2 * n - 1 and a["version"] == 11 for _, a in box["entries"]),
              what("entry node indexes and versions"))
        check(box["factor_present"] == (box["factor"] is not None and box["factor"] > 0), what("field 45"))
        check(all(1 <= c <= 2 * n - 1 for c in box["calibrated"]), what("calibrated node indexes"))
        check(box["styles"][0] <= 2 and box["styles"][1] <= 2, what("tree and branch styles"))
        check(box["otu_font"]["name"] != "", what("OTU font name"))
        if label == "one list tree":
            check(box["cons_flags"] == 0 and "consensus" not in box, what("consensus flags 0, no consensus record"))
            check(box["trees"] == 1 and box["index"] == 1, what("one tree shown"))
            check(box["list"]["flags"] & 1 and box["list"]["flags"] & 4, what("lengths and supports of the list"))
            check(not box["factor_present"] and box["factor"] is None, what("no time factor stored"))
        elif label == "consensus only":
            check(box["trees"] == 0 and box["index"] == 0, what("NoOfTrees 0 and TreeIndex 0"))
            check(len(box["nodes_ready"]) == 1 and len(box["tree_ready"]) == 1, what("ready arrays of one byte"))
            check(box["cons_flags"] & 1 == 1, what("consensus flag"))
            check(box["flags21"][0] == 1, what("the consensus is shown condensed"))
        elif label == "attributes on trees 2 and 1":
            check(box["attrib_count"] == 5, what(f"attribute count {box['attrib_count']}"))
            check(indexes == [1, 2, 2, 2], what(f"entry tree indexes {indexes}"))
            check([a["caption"] for _, a in box["entries"]] == ["d", "a", "b", "c"], what("entry captions"))
            check(box["index"] == 1, what("tree 1 shown"))
        elif label == "timetree":
            check(box["flags21"][1] == 1 and box["is_times"] == 1, what("timetree flags"))
            check(box["calibrated"] == [45, 60], what(f"calibrated nodes {box['calibrated']}"))
            check(box["factor_present"] == 1 and box["factor"] == 10.0, what(f"time factor {box['factor']}"))
            check(box["scales"][4] == 10.0, what("FTimeFactor in field 18"))
        elif label == "groups and gene duplications":
            g = dict(zip(box["list"]["names"], box["groups_of_taxa"]))
            check(g.pop("T1") == g.pop("T2") == 0 and g.pop("T3") == 1 and all(x == -1 for x in g.values()),
                  what("group indexes"))
            check([a["group"] for a in box["groups"]] == ["Alpha", "Beta"], what("group attributes"))
            check(box["gene_dups"][0] == 1 and box["gene_dups"][3] == 1 and box["gene_dups"][4] == 1,
                  what(f"gene duplication flags {box['gene_dups']}"))
            events = box["list"]["trees"][0]["events"]
            dups = [k + 1 for k, (d, _) in enumerate(events) if d]
            spec = [k + 1 for k, (_, s) in enumerate(events) if s]
            check(dups == [45, 50] and spec == [60], what(f"event flags {dups} {spec}"))
        # the record read back prints the box as treebox printed it (for boxes treebox can set up)
        if label in ("one list tree", "consensus only"):
            shown = run("treeload", record).splitlines()
            before = run("treebox", *args).splitlines()
            check(before and shown[:len(before)] == before, what("treeload does not print what treebox printed"))
    finish("treebox records: all fields as saved")


main()
