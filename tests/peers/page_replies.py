#!/usr/bin/env python3
"""The page-request protocol against a static reading of the same page.

For every request of the protocol a page is generated with random values in its fields (inputs,
selects, text areas, the "value", "ischecked", "isselected" and "result" attributes, the taxon
marker rows). `orva_run pagereply` reads the page in the browser; Python's html.parser reads the
same file without one. The replies must agree, argument by argument, including the arguments that
stay unset. Then a preset script sets every field of some requests to new values, and the reply
must give the preset values.
"""
import concurrent.futures
import html
import html.parser
import os
import random
import re
import subprocess
import sys
import tempfile

RUN = os.environ.get("ORVA_RUN", "orva_run")

# The form requests: name, argument count, fields (index, element id, read kind). Kinds: v the
# control's value, i an integer value, a/c/s/r the attributes "value", "ischecked", "isselected",
# "result", m the marker rows of the list's children.
FORMS = [
    ('visitdomproc-newick-export-options', 7, [(0, 'newick_branch_lengths', 'c'), (1, 'newick_bootstrap_values', 'c'), (2, 'newick_node_labels', 'c'), (3, 'newick_gene_duplications', 'c'), (4, 'newick_speciations', 'c'), (5, 'newick_relative_times', 'c'), (6, 'newick_divergence_times', 'c')]),
    ('visitdomproc-input-data-options', 12, [(0, 'dna_missing_data', 'v'), (1, 'dna_alignment_gap', 'v'), (2, 'dna_identical_symbol', 'v'), (3, 'protein_missing_data', 'v'), (4, 'protein_alignment_gap', 'v'), (5, 'protein_identical_symbol', 'v'), (6, 'pairwise_missing_data', 'v'), (7, 'lower_left_matrix', 'c'), (8, 'upper_right_matrix', 'c'), (9, 'nucleotide_sequence_li', 's'), (10, 'protein_sequence_li', 's'), (11, 'pairwise_distance_li', 's')]),
    ('visitdomproc-treelabeloptions', 6, [(0, 'tree_options_labels_display_taxon_names', 'c'), (1, 'tree_options_labels_display_taxon_markers', 'c'), (3, 'tree_options_branch_labels_font', 'a'), (4, 'taxon_markers_list', 'm'), (5, 'tree_options_branch_labels_color', 'a')]),
    ('visitdomproc-treescaleoptions', 11, [(0, 'tree_options_scale_lines', 'v'), (1, 'tree_options_scale_distance_scale', 'c'), (2, 'tree_options_scale_name_caption_distance_scale', 'v'), (3, 'tree_options_distance_scale_length', 'v'), (4, 'tree_options_distance_tick_interval', 'v'), (5, 'tree_options_scale_time_scale', 'c'), (6, 'tree_options_scale_name_caption_time_scale', 'v'), (7, 'tree_options_scale_major_tick', 'v'), (8, 'tree_options_scale_minor_tick', 'v'), (9, 'tree_options_scale_node_height_err', 'c'), (10, 'tree_options_scale_font', 'a')]),
    ('visitdomproc-treecutoffoptions', 2, [(0, 'tree_options_cutoff_condensed', 'v'), (1, 'tree_options_cutoff_consensus', 'v')]),
    ('visitdomproc-treebranchoptions', 20, [(0, 'tree_options_branch_lines', 'v'), (1, 'tree_options_branch_display_stats', 'c'), (2, 'tree_options_branch_stat_placement', 'v'), (3, 'tree_options_branch_horizontal', 'v'), (4, 'tree_options_branch_vertical', 'v'), (5, 'tree_options_branch_hide_lower', 'c'), (6, 'tree_options_branch_hide_values', 'v'), (7, 'tree_options_branch_display_branch', 'c'), (8, 'tree_options_branch_branch_placement', 'v'), (9, 'tree_options_branch_precision', 'v'), (10, 'tree_options_branch_hide_shorter', 'c'), (11, 'tree_options_hide_shorter', 'v'), (12, 'tree_options_branch_display_divergence', 'c'), (13, 'tree_options_branch_time_placement', 'v'), (14, 'tree_options_branch_divergence_precision', 'v'), (15, 'tree_options_branch_distance_horizontal', 'v'), (16, 'tree_options_branch_distance_vertical', 'v'), (17, 'tree_options_branch_statistics_font', 'a'), (18, 'tree_options_branch_length_font', 'a'), (19, 'tree_options_branch_divergence_font', 'a')]),
    ('visitdomproc-treeoptions', 10, [(0, 'tree_options_rect_taxon_separation', 'v'), (1, 'tree_options_rect_branch_length', 'v'), (2, 'tree_options_rect_width', 'v'), (3, 'tree_options_tree_taxon_name_circle', 'c'), (4, 'tree_options_circle_start_angle', 'v'), (5, 'tree_options_circle_radius', 'v'), (6, 'tree_options_circle_center_hole', 'v'), (7, 'tree_options_tree_taxon_name_rad', 'c'), (8, 'tree_options_rad_branch_length', 'v'), (9, 'tree_options_rad_start_angle', 'v')]),
    ('visitdomproc-subtreedrawingoptions', 30, [(0, 'subtree_options_display_font', 'a'), (1, 'subtree_options_caption_font', 'a'), (2, 'subtree_options_name_caption', 'v'), (3, 'subtree_options_node_shape', 'v'), (4, 'subtree_color', 'a'), (5, 'subtree_options_apply_to_taxon_markers', 'c'), (6, 'subtree_options_branch_lines', 'v'), (7, 'subtree_color2', 'a'), (8, 'subtree_options_branch_width', 'v'), (9, 'subtree_options_branch_style', 'v'), (10, 'subtree_options_display_caption', 'c'), (11, 'subtree_options_align_vertically', 'c'), (12, 'subtree_options_display_bracket', 'c'), (13, 'subtree_options_bracket_style', 'v'), (14, 'subtree_color3', 'a'), (15, 'subtree_options_display_line_width', 'v'), (16, 'subtree_options_display_taxon_name', 'c'), (17, 'subtree_options_display_node', 'c'), (18, 'subtree_options_display_taxon_marker', 'c'), (19, 'subtree_options_compress', 'c'), (20, 'subtree_drawing_options_vertical_unit', 'v'), (21, 'subtree_options_fill_pattern', 'v'), (22, 'subtree_options_display_image', 'c'), (23, 'subtree_options_image_options', 'v'), (24, 'subtree_options_overwrite', 'c'), (26, 'subtree_options_image_path', 'a'), (27, 'subtree_options_clear_image_button', 'c'), (28, 'subtree_options_export_image_button', 'c'), (29, 'subtree_color4', 'a')]),
    ('visitdomproc-clustalcodingoptions', 14, [(0, 'clustalw_codons_pairwise_gap_opening_penalty', 'v'), (1, 'clustalw_codons_pairwise_gap_extension_penalty', 'v'), (2, 'clustalw_codons_multiple_gap_opening_penalty', 'v'), (3, 'clustalw_codons_multiple_gap_extension_penalty', 'v'), (4, 'clustalw_codons_protein_weight_matrix', 'v'), (5, 'clustalw_codons_residue_specific_pentalties', 'v'), (6, 'clustalw_codons_hydrophilic_penalties', 'v'), (7, 'clustalw_codons_gap_separation', 'v'), (8, 'clustalw_codons_end_gap_separation', 'v'), (9, 'select_genetic_code', 'r'), (10, 'clustalw_codons_use_negative_matrix', 'v'), (11, 'clustalw_codons_divergent_cutoff', 'v'), (12, 'clustalw_codons_predefined_gap', 'c'), (13, 'clustalw_codons_upload_guide_tree_file', 'c')]),
    ('visitdomproc-clustalproteinoptions', 13, [(0, 'clustalw_protein_pairwise_gap_opening_penalty', 'v'), (1, 'clustalw_protein_pairwise_gap_extension_penalty', 'v'), (2, 'clustalw_protein_multiple_gap_opening_penalty', 'v'), (3, 'clustalw_protein_multiple_gap_extension_penalty', 'v'), (4, 'clustalw_protein_protein_weight_matrix', 'v'), (5, 'clustalw_protein_residue_specific_pentalties', 'v'), (6, 'clustalw_protein_hydrophilic_penalties', 'v'), (7, 'clustalw_protein_gap_separation', 'v'), (8, 'clustalw_protein_use_negative_matrix', 'v'), (9, 'clustalw_protein_divergent_cutoff', 'v'), (10, 'clustalw_protein_predefined_gap', 'c'), (11, 'clustalw_protein_upload_guide_tree_file', 'c'), (12, 'clustalw_protein_end_gap_separation', 'v')]),
    ('visitdomproc-clustaldnaoptions', 10, [(0, 'clustalw_dna_pairwise_gap_opening_penalty', 'v'), (1, 'clustalw_dna_pairwise_gap_extension_penalty', 'v'), (2, 'clustalw_dna_multiple_gap_opening_penalty', 'v'), (3, 'clustalw_dna_multiple_gap_extension_penalty', 'v'), (4, 'select_dna_weight_matrix', 'v'), (5, 'clustalw_dna_transition_weight', 'v'), (6, 'clustalw_dna_use_negative_matrix', 'v'), (7, 'clustalw_dna_divergent_cutoff', 'v'), (8, 'clustalw_dna_predefined_gap', 'c'), (9, 'clustalw_dna_upload_guide_tree_file', 'c')]),
    ('visitdomproc-seqdataexportoptions', 12, [(0, 'seqdata_export_title', 'v'), (1, 'seqdata_export_description', 'v'), (2, 'seqdata_export_format', 'v'), (3, 'sites_per_line', 'v'), (4, 'is_interleaved', 'c'), (5, 'seqdata_export_site_numbers', 'v'), (6, 'first_position', 'c'), (7, 'second_position', 'c'), (8, 'third_position', 'c'), (9, 'noncoding_positions', 'c'), (10, 'seqdata_export_gap_treatment', 'v'), (11, 'seqdata_export_included_sites', 'v')]),
    ('visitdomproc-fetchdistmatrixexportoptions', 7, [(0, 'dist_export_file_format', 'v'), (1, 'dist_export_type', 'v'), (2, 'dist_matrix_layout1', 'v'), (3, 'dist_matrix_layout2', 'v'), (4, 'distances', 'c'), (5, 'std_errors', 'c'), (6, 'dist_matrix_precision', 'i')]),
    ('visitdomproc-seqname-options', 7, [(0, 'seqname_first', 'v'), (1, 'seqname_second', 'v'), (2, 'seqname_third', 'v'), (3, 'seqname_fourth', 'v'), (4, 'seqname_use_initial', 'c'), (5, 'seqname_full_info', 'v'), (6, 'seqname_seq_label', 'v')]),
    ('visitdomproc-align-edit-welcome-options', 3, [(0, 'create_new_alignment', 'c'), (1, 'open_saved_alignment', 'c'), (2, 'retrieve_sequence_from_file', 'c')]),
]
PAGE_TEXT = ["visitdomproc-fetchseqsfromhtml", "visitdomproc-copyalltoclipboard", "visitdomproc-savecaptiontotext",
             "visitdomproc-printcaption", "visitdomproc-domvisitorcallback"]
ATTRS = {"a": "value", "c": "ischecked", "s": "isselected", "r": "result"}

rng = random.Random(20261216)


def word():
    alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789 _-#.;:/&<>\"'"
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 14))).strip() or "x"


def field_html(fid, kind):
    q = html.escape
    if kind == "m":
        rows = "".join('\n  <li value="%s" marker_shape="%s" color="%s"></li><!-- not a row -->' % (q(word()), q(word()), q(word()))
                       for _ in range(rng.randint(0, 4)))
        return '<ul id="%s">%s\n</ul>' % (fid, rows)
    if kind == "i":
        return '<input type="text" id="%s" value="%d">' % (fid, rng.randint(-50, 500))
    if kind == "v":
        form = rng.choice(["input", "select", "textarea"])
        if form == "input":
            return '<input type="text" id="%s" value="%s">' % (fid, q(word()))
        if form == "textarea":
            return '<textarea id="%s">%s</textarea>' % (fid, q(word()))
        opts = [word() for _ in range(3)]
        pick = rng.randrange(3)
        return '<select id="%s">%s</select>' % (fid, "".join(
            '<option value="%s"%s>%s</option>' % (q(o), " selected" if i == pick else "", q(o)) for i, o in enumerate(opts)))
    return '<div id="%s" %s="%s" value2="decoy"></div>' % (fid, ATTRS[kind], q(rng.choice(["true", "false", word()])))


def page(body):
    return '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>t</title></head><body>\n%s\n</body></html>\n' % body


class StaticReader(html.parser.HTMLParser):
    """Elements by id: tag, attributes, text of a textarea, options of a select, child rows."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.elements, self.stack, self.body = {}, [], []
        self.in_body = False

    def handle_starttag(self, tag, attrs):
        a = {k: (v if v is not None else "") for k, v in attrs}
        el = {"tag": tag, "attrs": a, "text": "", "options": [], "rows": []}
        if tag == "body":
            self.in_body = True
        if self.stack and tag == "option":
            for s in reversed(self.stack):
                if s["tag"] == "select":
                    s["options"].append(a)
                    break
        if self.stack and self.stack[-1]["tag"] == "ul":
            self.stack[-1]["rows"].append(a)
        if "id" in a and a["id"] not in self.elements:
            self.elements[a["id"]] = el
        if tag not in ("input", "br", "meta", "link", "img"):
            self.stack.append(el)

    def handle_endtag(self, tag):
        while self.stack:
            if self.stack.pop()["tag"] == tag:
                break

    def handle_data(self, data):
        if self.stack and self.stack[-1]["tag"] == "textarea":
            self.stack[-1]["text"] += data
        if self.in_body and not (self.stack and self.stack[-1]["tag"] in ("script", "style")):
            self.body.append(data)


def static_value(el, kind):
    a = el["attrs"]
    if kind in ATTRS:
        return a.get(ATTRS[kind], "")
    if kind == "m":
        lines = []
        for n, r in enumerate(el["rows"]):
            sep = "," if n == 0 else ", "
            lines.append("name=%s%sshape=%s%scolor=%s\r\n" % (r.get("value", ""), sep, r.get("marker_shape", ""), sep, r.get("color", "")))
        return "".join(lines)
    if el["tag"] == "textarea":
        return el["text"]
    if el["tag"] == "select":
        opts = el["options"]
        chosen = [o for o in opts if "selected" in o] or opts[:1]
        return chosen[0].get("value", "") if chosen else ""
    return a.get("value", "")


def run_reply(page_file, request, preset=None):
    args = [RUN, "pagereply", page_file, request]
    if preset:
        args += ["--preset", preset]
    p = subprocess.run(args, capture_output=True, timeout=180)
    if p.returncode != 0:
        raise AssertionError("%s %s: exit %d: %s" % (page_file, request, p.returncode, p.stderr.decode(errors="replace")[-400:]))
    text = p.stdout.decode("utf-8")
    lines = text.split("\n")
    name, args_out = lines[0], []
    for line in lines[1:]:
        m = re.match(r"^(\d+)\t(.*)$", line)
        if m and int(m.group(1)) == len(args_out):
            args_out.append(m.group(2))
        elif args_out:
            args_out[-1] += "\n" + line
    # The last argument took the final newline of the output.
    if args_out and args_out[-1].endswith("\n"):
        args_out[-1] = args_out[-1][:-1]
    return name, args_out


def expected_args(count, fields, values):
    out = ["(unset)"] * count
    for (index, fid, kind) in fields:
        v = values[fid]
        out[index] = v + ("\t(integer)" if kind == "i" else "")
    return out


def js(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\r", "\\r").replace("<", "\\u003c") + '"'


def preset_for(fields):
    """A script setting every field to new values, and the values it sets."""
    lines, values = [], {}
    for (_, fid, kind) in fields:
        if kind == "m":
            rows = [(word(), word(), word()) for _ in range(3)]
            lines.append("var l = document.getElementById(%s); l.innerHTML = '';" % js(fid))
            for r in rows:
                lines.append("var c = document.createElement('li'); c.setAttribute('value', %s); c.setAttribute('marker_shape', %s);"
                             " c.setAttribute('color', %s); l.appendChild(c); l.appendChild(document.createTextNode(' '));"
                             % (js(r[0]), js(r[1]), js(r[2])))
            values[fid] = "".join("name=%s%sshape=%s%scolor=%s\r\n" % (r[0], "," if n == 0 else ", ", r[1], "," if n == 0 else ", ", r[2])
                                  for n, r in enumerate(rows))
        elif kind == "i":
            v = str(rng.randint(0, 99))
            lines.append("document.getElementById(%s).value = %s;" % (js(fid), js(v)))
            values[fid] = v
        elif kind == "v":
            v = word()
            lines.append("(function(e, v) { if (e.tagName === 'SELECT') { var o = document.createElement('option'); o.value = v;"
                         " e.appendChild(o); } e.value = v; })(document.getElementById(%s), %s);" % (js(fid), js(v)))
            values[fid] = v
        else:
            v = word()
            lines.append("document.getElementById(%s).setAttribute(%s, %s);" % (js(fid), js(ATTRS[kind]), js(v)))
            values[fid] = v
    return "\r\n".join(lines), values


def main():
    with tempfile.TemporaryDirectory(prefix="orva-pages-") as work:
        return compare(work)


def compare(work):
    jobs = []
    # Rows 1-6: the validation answer (with and without the element) and the page text.
    for n, v in enumerate(["true", "false", None]):
        f = os.path.join(work, "validated%d.html" % n)
        field = '<input type="hidden" id="is_validated" value="%s">' % v if v else ""
        open(f, "w").write(page('<form>%s</form>' % field))
        jobs.append((f, "visitdomproc-check-form-validated", None, "visitdomproc-check-form-validated-complete", [v or "false"]))
    f = os.path.join(work, "text.html")
    open(f, "w").write(page("<p>Alpha beta</p>"))
    for r in PAGE_TEXT:
        reply = r + ("-export" if r == "visitdomproc-fetchseqsfromhtml" else "-complete")
        jobs.append((f, r, None, reply, ["Alpha beta"]))
    # Rows 7-21: generated fields, read statically.
    for name, count, fields in FORMS:
        body = "\n".join(field_html(fid, kind) for (_, fid, kind) in fields)
        f = os.path.join(work, name + ".html")
        open(f, "w").write(page(body))
        reader = StaticReader()
        reader.feed(open(f).read())
        values = {fid: static_value(reader.elements[fid], kind) for (_, fid, kind) in fields}
        jobs.append((f, name, None, name + "-complete", expected_args(count, fields, values)))
    # Preset round trips on the pages with the most kinds of fields.
    for name, count, fields in FORMS:
        if name not in ("visitdomproc-fetchdistmatrixexportoptions", "visitdomproc-treelabeloptions",
                        "visitdomproc-subtreedrawingoptions", "visitdomproc-input-data-options"):
            continue
        script, values = preset_for(fields)
        s = os.path.join(work, name + ".js")
        open(s, "w").write(script)
        jobs.append((os.path.join(work, name + ".html"), name, s, name + "-complete", expected_args(count, fields, values)))

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        futures = {pool.submit(run_reply, f, r, s): (f, r, s, reply, exp) for (f, r, s, reply, exp) in jobs}
        for fut in concurrent.futures.as_completed(futures):
            f, r, s, reply, exp = futures[fut]
            try:
                name, got = fut.result()
            except AssertionError as e:
                print("FAIL", e)
                failures += 1
                continue
            if name != reply or got != exp:
                failures += 1
                print("FAIL %s %s%s:\n  reply %r\n  got      %r\n  expected %r" % (os.path.basename(f), r, " (preset)" if s else "", name, got, exp))
    print("%d page replies compared, %d failed" % (len(jobs), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
