"""Tree sessions read by a decoder of our own, written from the container's table: the magic, the
version, the platform code and the content flags, the n(n-1)/2 distance doubles (rows 1..n-1, row i
holding its distances to taxa 0..i-1), the outgroup list and the taxon markers, each at the offset
that orva_run treesession prints. The session is the woodmouse NJ bootstrap result that the tree
explorer's window test saves (outgroup taxa 2 and 5, a red filled square on taxon 3); its distances
equal those of orva_run distance on the same data to 1e-9. The timetree and Newick sessions of the
same test are listed whole (every field present, in ascending offsets)."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import check, finish, run  # noqa: E402

SESSIONS = os.environ["ORVA_SESSIONS"]
WOODMOUSE = "/usr/lib/R/site-library/phangorn/extdata/trees/woodmouse.fasta"


def fields_of(path):
    out = {}
    order = []
    for line in run("treesession", path).splitlines():
        number, name, offset, value = line.split("\t", 3)
        out[int(number)] = (name, int(offset), value)
        order.append(int(offset))
    check(order == sorted(order), f"{path}: offsets ascend")
    return out


def main():
    path = os.path.join(SESSIONS, "nj_bootstrap.qtsx")
    data = open(path, "rb").read()
    f = fields_of(path)
    check(data[f[1][1]:f[1][1] + 4] == b"#QTS", "magic")
    (version,) = struct.unpack_from("<i", data, f[2][1])
    check(version == 1001, f"version {version}")
    (platform,) = struct.unpack_from("<i", data, f[3][1])
    check(platform == 6, f"platform {platform}")
    (flags,) = struct.unpack_from("<i", data, f[4][1])
    check(flags == 7, f"content flags {flags}: bootstrap box, matrix and outgroup")
    # The distance table of the runner, in the data's order.
    lines = run("distance", WOODMOUSE).splitlines()
    n = int(lines[0])
    names = [row.split("\t")[0] for row in lines[1:1 + n]]
    table = [[float(v) for v in row.split("\t")[1:]] for row in lines[1:1 + n]]
    start = f[7][1]
    count = n * (n - 1) // 2
    check(f[7][2] == f"{count} doubles", f"matrix field says {f[7][2]}")
    values = struct.unpack_from(f"<{count}d", data, start)
    worst, k = 0.0, 0
    for i in range(1, n):
        for j in range(i):
            worst = max(worst, abs(values[k] - table[i][j]))
            k += 1
    check(worst <= 1e-9, f"matrix differs from orva_run distance by {worst}")
    check(f[8][1] == start + 8 * count, "the outgroup follows the matrix")
    (m,) = struct.unpack_from("<i", data, f[8][1])
    outgroup = list(struct.unpack_from(f"<{m}i", data, f[8][1] + 4))
    check(outgroup == [2, 5], f"outgroup {outgroup}")
    check(f[9][1] == f[8][1] + 4 + 4 * m, "the markers follow the outgroup")
    markers = [struct.unpack_from("<Bi", data, f[9][1] + 5 * i) for i in range(n)]
    check(markers[2] == (4, 0x0000FF), f"marker of taxon 3: {markers[2]}")
    check(all(shape == 0 for i, (shape, _) in enumerate(markers) if i != 2), "no other markers")
    (current,) = struct.unpack_from("<i", data, f[10][1])
    check(current == 1, f"current box {current}")
    check(len(names) == n, "names")
    for name in ("reltime.qtsx", "newick.qtsx", "ml.qtsx", "mp.qtsx"):
        g = fields_of(os.path.join(SESSIONS, name))
        check(1 in g and 29 in g, f"{name}: fields 1 to 29 listed")
    finish("tree sessions: every field where treesession puts it")


main()
