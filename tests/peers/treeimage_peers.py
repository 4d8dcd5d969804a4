"""Tree images of the tree box (orva_run treeimage) read by independent programs, on random trees of
50 and 1,000 taxa in every tree and branch style, with names holding "&", "<", a double quote and
non-ASCII letters:

- SVG: xmllint accepts every document; rsvg-convert renders it, and with names, labels and scales
  hidden its dark pixels match our PNG of the same tree within one pixel for at least 99 %;
- PDF: pdfinfo finds one page of (picture width + 20) x (picture height + 20) points, the title and
  the creator, and in the metadata the producer and the author; pdffonts finds every font embedded;
  pdftotext -bbox finds every taxon name exactly once, top to bottom in tip order; pdftoppm -r 72
  matches our PNG by the same rule;
- Pillow decodes the PNG, BMP and TIFF of one tree to identical pixels of the picture's size, and
  tiffinfo reads the TIFF;
- printing to a PDF printer: pdfinfo counts the pages the page plan gives for pictures of 1 x 1,
  2 x 1 and 2 x 3 pages; printing on one page gives one page with the picture centred, never
  enlarged.
ORVA_PEERS_FULL=1 adds the 1,000-taxon trees in the curved and straight branch styles."""
import html
import os
import random
import re
import subprocess
import sys

from PIL import Image, ImageChops, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orva_peer_helpers import FULL, check, counted, finish, run, work_folder  # noqa: E402

HIDDEN = ["ShowOTUName=False", "ShowScale=False", "ShowStats=False", "ShowBLen=False", "ShowTimeScale=False"]
STYLES = {
    "rectangular": ["TreeStyle=tsTraditional", "BranchStyle=bsRectangular"],
    "curved": ["TreeStyle=tsTraditional", "BranchStyle=bsCurved"],
    "straight": ["TreeStyle=tsTraditional", "BranchStyle=bsStraight"],
    "radiation": ["TreeStyle=tsRadiation"],
    "circle": ["TreeStyle=tsCircle"],
}


def taxon_name(i):
    kinds = ['A&B<{}', 'Q"uote{}', "Caf\u00e9{}", "\u00c5ngstr\u00f6m{}", "t{}"]
    return kinds[i % len(kinds)].format(i)


def newick_label(name):
    return "'" + name.replace("'", "''") + "'" if re.search(r"[^A-Za-z0-9]", name) else name


def random_tree(n, seed):
    rng = random.Random(seed)
    nodes = [newick_label(taxon_name(i)) for i in range(1, n + 1)]
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        nodes.append(f"({a}:{rng.uniform(0.01, 0.2):.4f},{b}:{rng.uniform(0.01, 0.2):.4f})")
    return nodes[0] + ";"


def call(*cmd):
    r = subprocess.run(list(cmd), capture_output=True)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def picture_size(output):
    m = re.search(r"^Picture\t(\d+)\t(\d+)$", output, re.M)
    return (int(m.group(1)), int(m.group(2))) if m else (0, 0)


def dark(image):
    """A mask (mode L, 255 = dark) of the pixels darker than mid-grey."""
    gray = image.convert("L")
    return gray.point(lambda v: 255 if v < 128 else 0)


def matched_share(a, b):
    """The share of A's dark pixels with a dark pixel of B within one pixel (1 when A has none)."""
    near_b = b.filter(ImageFilter.MaxFilter(3))
    both = ImageChops.multiply(a, near_b)
    count_a = a.histogram()[255]
    return 1.0 if count_a == 0 else both.histogram()[255] / count_a


def pixels_agree(label, ours, theirs):
    ours, theirs = dark(ours), dark(theirs)
    if ours.size != theirs.size:
        check(False, f"{label}: sizes {ours.size} and {theirs.size}")
        return
    there, back = matched_share(ours, theirs), matched_share(theirs, ours)
    check(there >= 0.99 and back >= 0.99, f"{label}: dark pixels within one pixel {there:.4f} / {back:.4f}")


_tip_orders = {}
_hidden_pngs = {}


def hidden_png(folder, tree, style):
    """Our PNG of the tree with names, labels and scales hidden (made once per tree and style)."""
    key = (tree, tuple(style))
    if key not in _hidden_pngs:
        path = os.path.join(folder, f"hidden{len(_hidden_pngs)}.png")
        _hidden_pngs[key] = path if run("treeimage", tree, path, *style, *HIDDEN) else None
    return _hidden_pngs[key]


def tip_order(folder, tree):
    """Taxon names from top to bottom as the box lays them out (traditional style)."""
    if tree in _tip_orders:
        return _tip_orders[tree]
    names = {}
    for line in run("treebox", tree).splitlines()[2:]:
        f = line.split("\t")
        if len(f) >= 11 and f[2] == "0":
            names[int(f[0])] = f[10]
    ys = {}
    for line in run("treelayout", tree).splitlines():
        f = line.split("\t")
        if f[0].isdigit() and int(f[0]) in names:
            ys[int(f[0])] = int(f[2])
    _tip_orders[tree] = [names[i] for i in sorted(ys, key=lambda i: ys[i])]
    return _tip_orders[tree]


def check_svg(folder, tree, label, style):
    svg = os.path.join(folder, "tree.svg")
    out = run("treeimage", tree, svg, *style)
    if not out:
        return
    rc, _, err = call("xmllint", "--noout", svg)
    check(rc == 0, f"{label}: xmllint refuses the SVG: {err[:300]}")
    hidden_svg, png = os.path.join(folder, "hidden.svg"), hidden_png(folder, tree, style)
    if not png or not run("treeimage", tree, hidden_svg, *style, *HIDDEN):
        return
    rendered = os.path.join(folder, "rsvg.png")
    rc, _, err = call("rsvg-convert", "-b", "white", "-o", rendered, hidden_svg)
    check(rc == 0, f"{label}: rsvg-convert fails: {err[:300]}")
    if rc == 0:
        pixels_agree(f"{label} SVG", Image.open(png), Image.open(rendered))


def check_pdf(folder, tree, label, style, traditional):
    pdf = os.path.join(folder, "tree.pdf")
    out = run("treeimage", tree, pdf, *style)
    if not out:
        return
    w, h = picture_size(out)
    _, info, _ = call("pdfinfo", pdf)
    m = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
    check(m and abs(float(m.group(1)) - (w + 20)) < 0.01 and abs(float(m.group(2)) - (h + 20)) < 0.01,
          f"{label}: page size {m and m.groups()} for a picture of {w} x {h}")
    check(re.search(r"^Pages:\s+1$", info, re.M), f"{label}: not one page")
    check(re.search(r"^Title:\s+\S", info, re.M) and re.search(r"^Creator:\s+orva_run$", info, re.M),
          f"{label}: title and creator: {info}")
    _, meta, _ = call("pdfinfo", "-meta", pdf)
    check("<pdf:Producer>ORVA</pdf:Producer>" in meta and "<rdf:li>ORVA</rdf:li>" in meta,
          f"{label}: producer and author in the metadata: {meta[:400]}")
    _, fonts, _ = call("pdffonts", pdf)
    rows = [r.split() for r in fonts.splitlines()[2:] if r.strip()]
    check(rows and all("yes" == r[-5] for r in rows), f"{label}: fonts not all embedded:\n{fonts}")
    if traditional:
        bbox = os.path.join(folder, "bbox.html")
        call("pdftotext", "-bbox", pdf, bbox)
        with open(bbox, encoding="utf-8") as f:
            words = [(float(m.group(1)), html.unescape(m.group(2)))
                     for m in re.finditer(r'<word xMin="[\d.]+" yMin="([\d.]+)"[^>]*>([^<]*)</word>', f.read())]
        order = tip_order(folder, tree)
        found = [t for _, t in sorted(words) if t in set(order)]
        check(found == order, f"{label}: names in the PDF text "
              f"{len(found)} of {len(order)}, first difference at "
              f"{next((i for i, (a, b) in enumerate(zip(found, order)) if a != b), min(len(found), len(order)))}")
    hidden_pdf, png = os.path.join(folder, "hidden.pdf"), hidden_png(folder, tree, style)
    if not png or not run("treeimage", tree, hidden_pdf, *style, *HIDDEN):
        return
    call("pdftoppm", "-r", "72", "-png", "-singlefile", hidden_pdf, os.path.join(folder, "poppler"))
    ours = Image.open(png)
    theirs = Image.open(os.path.join(folder, "poppler.png")).crop((0, 0, ours.width, ours.height))
    pixels_agree(f"{label} PDF", ours, theirs)


def check_rasters(folder, tree, label):
    images = {}
    for ext in ("png", "bmp", "tif"):
        path = os.path.join(folder, "tree." + ext)
        out = run("treeimage", tree, path, *STYLES["rectangular"])
        if not out:
            return
        size = picture_size(out)
        with Image.open(path) as image:
            images[ext] = image.convert("RGB")
        check(images[ext].size == size, f"{label}: {ext} of {images[ext].size}, the picture is {size}")
    check(images["png"].tobytes() == images["bmp"].tobytes() == images["tif"].tobytes(),
          f"{label}: PNG, BMP and TIFF pixels differ")
    rc, _, err = call("tiffinfo", os.path.join(folder, "tree.tif"))
    check(rc == 0, f"{label}: tiffinfo: {err[:200]}")


def plan(output):
    page = re.search(r"^Page\t(\d+)\t(\d+)\t(\d+)$", output, re.M)
    printed = re.search(r"^Printed\t(\d+)\t(\d+)$", output, re.M)
    return (int(page.group(1)), int(page.group(2)), int(page.group(3))), (int(printed.group(1)), int(printed.group(2)))


def check_printing(folder):
    # (taxa, settings, dpi, expected columns x rows)
    cases = [(20, ["TreeWidth=300", "PixelsPerOTU=20"], 300, (1, 1)),
             (20, ["TreeWidth=900", "PixelsPerOTU=20"], 300, (2, 1)),
             (80, ["TreeWidth=900", "PixelsPerOTU=30"], 150, (2, 3))]
    for taxa, settings, dpi, shape in cases:
        tree = os.path.join(folder, f"print{taxa}.nwk")
        with open(tree, "w", encoding="utf-8") as f:
            f.write(random_tree(taxa, taxa))
        pdf = os.path.join(folder, "pages.pdf")
        out = run("treeimage", tree, pdf, *settings, f"--dpi={dpi}", "--print-pages")
        if not out:
            continue
        (pw, ph, _), (w, h) = plan(out)
        columns, rows = w // (pw - 125) + 1, h // (ph - 125) + 1
        _, info, _ = call("pdfinfo", pdf)
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        check((columns, rows) == shape and pages == columns * rows and f"Pages\t{pages}" in out,
              f"printing {taxa} taxa {settings} at {dpi} dpi: {columns} x {rows} pages planned, {pages} printed")
        one = os.path.join(folder, "one.pdf")
        out = run("treeimage", tree, one, *settings, f"--dpi={dpi}", "--print-one")
        if not out:
            continue
        _, info, _ = call("pdfinfo", one)
        check(re.search(r"^Pages:\s+1$", info, re.M), f"printing {taxa} taxa on one page: {info}")
        call("pdftoppm", "-r", str(dpi), "-png", "-singlefile", one, os.path.join(folder, "one"))
        page = Image.open(os.path.join(folder, "one.png"))
        box = dark(page).getbbox()
        if not box:
            check(False, f"printing {taxa} taxa on one page: an empty page")
            continue
        cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
        m = re.search(r"^OnePage\t(\d+)\t(\d+)\t(\d+)\t(\d+)$", out, re.M)
        width, height = int(m.group(3)), int(m.group(4))
        check(width <= w and height <= h and box[2] - box[0] <= width + 2 and box[3] - box[1] <= height + 2,
              f"printing {taxa} taxa on one page: enlarged ({width} x {height} of {w} x {h}, dark box {box})")
        # The printed tree's own drawing is not centred in its picture; its picture is, within the page.
        left, top = (page.width - pw) / 2 + int(m.group(1)), (page.height - ph) / 2 + int(m.group(2))
        check(box[0] >= left - 2 and box[1] >= top - 2 and box[2] <= left + width + 2 and box[3] <= top + height + 2
              and abs(left + width / 2 - page.width / 2) <= 2 and abs(top + height / 2 - page.height / 2) <= 2,
              f"printing {taxa} taxa on one page: picture at {left},{top} {width}x{height} on {page.size}, dark box {box}")


def main():
    folder = work_folder("orva_treeimage")
    for taxa in (50, 1000):
        tree = os.path.join(folder, f"random{taxa}.nwk")
        with open(tree, "w", encoding="utf-8") as f:
            f.write(random_tree(taxa, 73 + taxa))
        for name, style in STYLES.items():
            if taxa == 1000 and name in ("curved", "straight") and not FULL:
                continue
            label = f"{taxa} taxa, {name}"
            check_svg(folder, tree, label, style)
            check_pdf(folder, tree, label, style, name != "radiation" and name != "circle")
        check_rasters(folder, tree, f"{taxa} taxa")
    check_printing(folder)
    finish("tree images read by xmllint, rsvg-convert, poppler, Pillow and tiffinfo as drawn",
           "{count} tree image checks failed:\n{list}")


if __name__ == "__main__":
    main()
