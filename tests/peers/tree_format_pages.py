#!/usr/bin/env python3
"""The tree formatting pages of the built option-page archive, read with Python's html.parser:
every element id the program presets or reads is there once, with the kind of element it must be,
the value sets of the selects and the ranges of the spinners; the page loads the script libraries
it calls and has the place for the preset script."""
import sys
import zipfile
from html.parser import HTMLParser

CHECK, SELECT, SPIN, TEXT, FONT, COLOUR, HIDDEN, LIST, IMG, FILE = (
    "check", "select", "spin", "text", "font", "colour", "hidden", "list", "img", "file")
WIDTHS = ["1", "2", "3", "4", "5"]
PLACES = ["0", "1", "2"]
SHAPES = ["msNone", "msOpenCircle", "msFilledCircle", "msOpenSquare", "msFilledSquare", "msOpenUpTriangle",
          "msFilledUpTriangle", "msOpenDownTriangle", "msFilledDownTriangle", "msOpenDiamond", "msFilledDiamond"]

# page: [(id, kind, value set or (min, max))]
PAGES = {
    "tree_options_tree.html": [
        ("tree_options_rect_taxon_separation", SPIN, (1, 144)),
        ("tree_options_rect_branch_length", SPIN, (0, 8190)),
        ("tree_options_rect_width", SPIN, (0, 8129)),
        ("tree_options_tree_taxon_name_circle", CHECK, None),
        ("tree_options_circle_start_angle", SPIN, (0, 11)),
        ("tree_options_circle_radius", SPIN, (0, 8129)),
        ("tree_options_circle_center_hole", SPIN, (20, 80)),
        ("tree_options_tree_taxon_name_rad", CHECK, None),
        ("tree_options_rad_branch_length", SPIN, (0, 8190)),
        ("tree_options_rad_start_angle", SPIN, (0, 11)),
        ("accordion", "div", None),
    ],
    "tree_options_branch.html": [
        ("tree_options_branch_lines", SELECT, WIDTHS),
        ("tree_options_branch_display_stats", CHECK, None),
        ("tree_options_branch_stat_placement", SELECT, PLACES),
        ("tree_options_branch_horizontal", SPIN, (0, 8190)),
        ("tree_options_branch_vertical", SPIN, (0, 8190)),
        ("tree_options_branch_hide_lower", CHECK, None),
        ("tree_options_branch_hide_values", SPIN, (0, 100)),
        ("tree_options_branch_display_branch", CHECK, None),
        ("tree_options_branch_branch_placement", SELECT, PLACES),
        ("tree_options_branch_precision", SPIN, (0, 8)),
        ("tree_options_branch_hide_shorter", CHECK, None),
        ("tree_options_hide_shorter", SPIN, (0, 100)),
        ("tree_options_branch_display_divergence", CHECK, None),
        ("tree_options_branch_time_placement", SELECT, PLACES),
        ("tree_options_branch_divergence_precision", SPIN, (0, 100)),
        ("tree_options_branch_distance_horizontal", SPIN, (0, 8190)),
        ("tree_options_branch_distance_vertical", SPIN, (0, 8190)),
        ("tree_options_branch_statistics_font", FONT, None),
        ("tree_options_branch_length_font", FONT, None),
        ("tree_options_branch_divergence_font", FONT, None),
    ],
    "tree_options_labels.html": [
        ("tree_options_labels_display_taxon_names", CHECK, None),
        ("tree_options_labels_display_taxon_markers", CHECK, None),
        ("tree_options_branch_labels_font", FONT, None),
        ("taxon_markers_list", LIST, None),
        ("tree_options_branch_labels_color", COLOUR, None),
        ("marker_editor_shape", SELECT, SHAPES),
    ],
    "tree_options_scale.html": [
        ("tree_options_scale_lines", SELECT, WIDTHS),
        ("tree_options_scale_distance_scale", CHECK, None),
        ("tree_options_scale_name_caption_distance_scale", TEXT, None),
        ("tree_options_distance_scale_length", SPIN, (0, 8190)),
        ("tree_options_distance_tick_interval", SPIN, (0, 8190)),
        ("tree_options_scale_time_scale", CHECK, None),
        ("tree_options_scale_name_caption_time_scale", TEXT, None),
        ("tree_options_scale_major_tick", SPIN, (0, 8190)),
        ("tree_options_scale_minor_tick", SPIN, (0, 8190)),
        ("tree_options_scale_node_height_err", CHECK, None),
        ("tree_options_scale_font", FONT, None),
    ],
    "tree_options_cutoff.html": [
        ("tree_options_cutoff_condensed", SPIN, (0, 100)),
        ("tree_options_cutoff_consensus", SPIN, (0, 100)),
    ],
    "subtree_drawing_options.html": [
        ("subtree_options_display_font", FONT, None),
        ("subtree_options_caption_font", FONT, None),
        ("subtree_options_name_caption", TEXT, None),
        ("subtree_options_node_shape", SELECT, SHAPES),
        ("subtree_color", COLOUR, None),
        ("subtree_options_apply_to_taxon_markers", CHECK, None),
        ("subtree_options_branch_lines", SELECT, ["boFullBranch", "boHalfBranch", "boNoBranch", "boBranchOnly"]),
        ("subtree_color2", COLOUR, None),
        ("subtree_options_branch_width", SELECT, [str(i) for i in range(1, 11)]),
        ("subtree_options_branch_style", SELECT, ["psSolid", "psDash", "psDot"]),
        ("subtree_options_display_caption", CHECK, None),
        ("subtree_options_align_vertically", CHECK, None),
        ("subtree_options_display_bracket", CHECK, None),
        ("subtree_options_bracket_style", SELECT, ["brsSquare", "brsLine", "brsNone"]),
        ("subtree_color3", COLOUR, None),
        ("subtree_options_display_line_width", SPIN, (1, 10)),
        ("subtree_options_display_taxon_name", CHECK, None),
        ("subtree_options_display_node", CHECK, None),
        ("subtree_options_display_taxon_marker", CHECK, None),
        ("subtree_options_compress", CHECK, None),
        ("subtree_drawing_options_vertical_unit", SPIN, (0, 10)),
        ("subtree_options_fill_pattern", SELECT,
         ["bsSolid", "bsClear", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross", "bsHorizontal", "bsVertical"]),
        ("subtree_options_display_image", CHECK, None),
        ("subtree_options_image_options", SELECT, ["gaRight", "gaLeft", "gaTop", "gaBottom"]),
        ("subtree_options_overwrite", CHECK, None),
        ("subtree_options_image_path", HIDDEN, None),
        ("subtree_options_clear_image_button", CHECK, None),
        ("subtree_options_export_image_button", CHECK, None),
        ("subtree_color4", COLOUR, None),
        ("subtree_options_image", IMG, None),
        ("subtree_options_image_file", FILE, None),
    ],
}
SCRIPTS = ["js/jquery.min.js", "js/jquery-ui.min.js", "js/orva_forms.js", "js/orva_tree_pages.js"]


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.elements = {}  # id -> (tag, attrs, [option values])
        self.duplicates = []
        self.scripts = []
        self.inline = ""
        self._select = None
        self._in_script = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "script":
            self._in_script = True
            if "src" in a:
                self.scripts.append(a["src"])
        if "id" in a:
            if a["id"] in self.elements:
                self.duplicates.append(a["id"])
            self.elements[a["id"]] = (tag, a, [])
        if tag == "select":
            self._select = a.get("id")
        if tag == "option" and self._select:
            self.elements[self._select][2].append(a.get("value"))

    def handle_endtag(self, tag):
        if tag == "select":
            self._select = None
        if tag == "script":
            self._in_script = False

    def handle_data(self, data):
        if self._in_script:
            self.inline += data


def kind_of(tag, a):
    t = a.get("type", "text")
    classes = a.get("class", "").split()
    if tag == "input" and t == "checkbox":
        return CHECK
    if tag == "input" and "orva-spinner" in classes:
        return SPIN
    if tag == "input" and t == "hidden" and "orva-font" in classes:
        return FONT
    if tag == "input" and t == "hidden":
        return HIDDEN
    if tag == "input" and t == "color":
        return COLOUR
    if tag == "input" and t == "file":
        return FILE
    if tag == "input":
        return TEXT
    if tag == "select":
        return SELECT
    if tag == "tbody":
        return LIST
    return tag


def main():
    failures = 0
    with zipfile.ZipFile(sys.argv[1]) as archive:
        names = set(archive.namelist())
        for s in SCRIPTS + ["css/orva_dialogs.css"]:
            if s not in names:
                print("FAIL the archive has no", s)
                failures += 1
        for page, fields in PAGES.items():
            if page not in names:
                print("FAIL the archive has no", page)
                failures += 1
                continue
            p = Page()
            p.feed(archive.read(page).decode("utf-8"))
            if p.scripts != SCRIPTS:
                print("FAIL", page, "loads", p.scripts)
                failures += 1
            if "//ORVA_JS_TEMPLATE_PLACEHOLDER" not in p.inline or "is_validated" not in p.elements:
                print("FAIL", page, "has no preset place or no validation field")
                failures += 1
            for d in p.duplicates:
                print("FAIL", page, "has", d, "twice")
                failures += 1
            for fid, kind, values in fields:
                if fid not in p.elements:
                    print("FAIL", page, "has no", fid)
                    failures += 1
                    continue
                tag, a, options = p.elements[fid]
                got = kind_of(tag, a)
                if got != kind:
                    print("FAIL", page, fid, "is", got, "not", kind)
                    failures += 1
                if kind == SELECT and options != values:
                    print("FAIL", page, fid, "offers", options, "not", values)
                    failures += 1
                if kind == SPIN and (float(a.get("data-min")), float(a.get("data-max"))) != values:
                    print("FAIL", page, fid, "spins", a.get("data-min"), a.get("data-max"), "not", values)
                    failures += 1
            print(page, len(fields), "fields")
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
