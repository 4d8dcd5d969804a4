/*
 * Holds a table of named requests for reading a web page and builds the JavaScript that carries
 * one out. MakeRequests lists for each request which elements to read, how to read them and which
 * result slot each value goes to. PageRequests keeps that table for the life of the program,
 * FindPageRequest looks a request up by its first name, and BuildVisitorScript turns it into one
 * self-contained expression. The script yields an array of fixed length, in which slots are known
 * by position alone, and it reports a failure as text in slot 0.
 */
#include "subprocess/MPageRequests.h"

#include "core/MStringUtils.h"

namespace orva {

namespace {

// Numbers the fields from 0 in the order they are written, so the position in the list is the
// result slot. Inserting an id in the middle shifts every later slot, and whatever reads the
// results by position must change with it.
std::vector<TRequestField> InOrder(std::initializer_list<std::pair<const char*, TReadKind>> fields) {
  std::vector<TRequestField> r;
  int i = 0;
  for (const auto& [id, kind] : fields) r.push_back({i++, id, kind});
  return r;
}

// Fields listed by index, read in the given index order.
std::vector<TRequestField> Reordered(std::vector<TRequestField> byIndex, std::initializer_list<int> order) {
  std::vector<TRequestField> r;
  // Each field keeps its Index, so only the order of the reads changes, not where the values end
  // up. That order shows when elements are absent, because the first one not found ends the script
  // and is the one named in the error. An index left out of the order drops its field.
  for (int i : order)
    for (const TRequestField& f : byIndex)
      if (f.Index == i) r.push_back(f);
  return r;
}

// The number after the two names is the length of the result array and has to exceed the highest
// field index: a value stored beyond it is read but not returned. A slot below it without a field
// comes back as null.
std::vector<TPageRequest> MakeRequests() {
  std::vector<TPageRequest> t;
  // The script for rqValidated has the id "is_validated" written into it and does not look at this
  // field list, so a change of id has to be made in BuildVisitorScript as well.
  t.push_back({"visitdomproc-check-form-validated", "visitdomproc-check-form-validated-complete", 1, rqValidated,
               {{0, "is_validated", rkAttrValue}}});
  // Requests of kind rqPageText name no fields; slot 0 receives the text of the whole page. The
  // second name ends in "-export" here, while the rest of the table uses "-complete", so it cannot
  // be derived from the first name.
  t.push_back({"visitdomproc-fetchseqsfromhtml", "visitdomproc-fetchseqsfromhtml-export", 1, rqPageText, {}});
  t.push_back({"visitdomproc-copyalltoclipboard", "visitdomproc-copyalltoclipboard-complete", 1, rqPageText, {}});
  t.push_back({"visitdomproc-savecaptiontotext", "visitdomproc-savecaptiontotext-complete", 1, rqPageText, {}});
  t.push_back({"visitdomproc-printcaption", "visitdomproc-printcaption-complete", 1, rqPageText, {}});
  t.push_back({"visitdomproc-domvisitorcallback", "visitdomproc-domvisitorcallback-complete", 1, rqPageText, {}});
  // The precision in slot 6 is the one field in the table read as an integer. Text that is not a
  // whole number there fails the whole request, not just its own slot.
  t.push_back({"visitdomproc-fetchdistmatrixexportoptions", "visitdomproc-fetchdistmatrixexportoptions-complete", 7,
               rqFields,
               InOrder({{"dist_export_file_format", rkValue},
                        {"dist_export_type", rkValue},
                        {"dist_matrix_layout1", rkValue},
                        {"dist_matrix_layout2", rkValue},
                        {"distances", rkCheckAttr},
                        {"std_errors", rkCheckAttr},
                        {"dist_matrix_precision", rkIntValue}})});
  // Title and description are read last but still land in slots 0 and 1. If both the title and the
  // format element are absent, the error therefore names seqdata_export_format, the first one
  // read.
  t.push_back({"visitdomproc-seqdataexportoptions", "visitdomproc-seqdataexportoptions-complete", 12, rqFields,
               Reordered(InOrder({{"seqdata_export_title", rkValue},
                                  {"seqdata_export_description", rkValue},
                                  {"seqdata_export_format", rkValue},
                                  {"sites_per_line", rkValue},
                                  {"is_interleaved", rkCheckAttr},
                                  {"seqdata_export_site_numbers", rkValue},
                                  {"first_position", rkCheckAttr},
                                  {"second_position", rkCheckAttr},
                                  {"third_position", rkCheckAttr},
                                  {"noncoding_positions", rkCheckAttr},
                                  {"seqdata_export_gap_treatment", rkValue},
                                  {"seqdata_export_included_sites", rkValue}}),
                         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1})});
  // Built as a named object rather than in place so that TestPresence can be switched on before it
  // is copied into the table.
  TPageRequest dna{"visitdomproc-clustaldnaoptions", "visitdomproc-clustaldnaoptions-complete", 10, rqFields,
                   InOrder({{"clustalw_dna_pairwise_gap_opening_penalty", rkValue},
                            {"clustalw_dna_pairwise_gap_extension_penalty", rkValue},
                            {"clustalw_dna_multiple_gap_opening_penalty", rkValue},
                            {"clustalw_dna_multiple_gap_extension_penalty", rkValue},
                            {"select_dna_weight_matrix", rkValue},
                            {"clustalw_dna_transition_weight", rkValue},
                            {"clustalw_dna_use_negative_matrix", rkValue},
                            {"clustalw_dna_divergent_cutoff", rkValue},
                            {"clustalw_dna_predefined_gap", rkCheckAttr},
                            {"clustalw_dna_upload_guide_tree_file", rkCheckAttr}})};
  // Makes the script call need() ahead of each read, so an absent element is reported with the
  // "missing" message instead of "element not found". No other request in the table sets this.
  dna.TestPresence = true;
  t.push_back(dna);
  // Slots 5 and 6 are read after slot 11, and slot 12 comes last. The ids are compared letter by
  // letter with those in the page, so the spelling "pentalties" can change only together with the
  // page.
  t.push_back({"visitdomproc-clustalproteinoptions", "visitdomproc-clustalproteinoptions-complete", 13, rqFields,
               Reordered(InOrder({{"clustalw_protein_pairwise_gap_opening_penalty", rkValue},
                                  {"clustalw_protein_pairwise_gap_extension_penalty", rkValue},
                                  {"clustalw_protein_multiple_gap_opening_penalty", rkValue},
                                  {"clustalw_protein_multiple_gap_extension_penalty", rkValue},
                                  {"clustalw_protein_protein_weight_matrix", rkValue},
                                  {"clustalw_protein_residue_specific_pentalties", rkValue},
                                  {"clustalw_protein_hydrophilic_penalties", rkValue},
                                  {"clustalw_protein_gap_separation", rkValue},
                                  {"clustalw_protein_use_negative_matrix", rkValue},
                                  {"clustalw_protein_divergent_cutoff", rkValue},
                                  {"clustalw_protein_predefined_gap", rkCheckAttr},
                                  {"clustalw_protein_upload_guide_tree_file", rkCheckAttr},
                                  {"clustalw_protein_end_gap_separation", rkValue}}),
                         {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 5, 6, 12})});
  // The genetic code in slot 9 is taken from the attribute "result" of its element, the only field
  // read that way. If the attribute is not there, the slot holds an empty string and no error is
  // raised.
  t.push_back({"visitdomproc-clustalcodingoptions", "visitdomproc-clustalcodingoptions-complete", 14, rqFields,
               InOrder({{"clustalw_codons_pairwise_gap_opening_penalty", rkValue},
                        {"clustalw_codons_pairwise_gap_extension_penalty", rkValue},
                        {"clustalw_codons_multiple_gap_opening_penalty", rkValue},
                        {"clustalw_codons_multiple_gap_extension_penalty", rkValue},
                        {"clustalw_codons_protein_weight_matrix", rkValue},
                        {"clustalw_codons_residue_specific_pentalties", rkValue},
                        {"clustalw_codons_hydrophilic_penalties", rkValue},
                        {"clustalw_codons_gap_separation", rkValue},
                        {"clustalw_codons_end_gap_separation", rkValue},
                        {"select_genetic_code", rkAttrResult},
                        {"clustalw_codons_use_negative_matrix", rkValue},
                        {"clustalw_codons_divergent_cutoff", rkValue},
                        {"clustalw_codons_predefined_gap", rkCheckAttr},
                        {"clustalw_codons_upload_guide_tree_file", rkCheckAttr}})});
  {
    // The list fills slots 0 to 24, and the four fields added below start at 26, so slot 25 stays
    // null. One more id at the end of this list would take slot 25; a second would collide with
    // the image path in slot 26.
    std::vector<TRequestField> f = InOrder({{"subtree_options_display_font", rkAttrValue},
                                            {"subtree_options_caption_font", rkAttrValue},
                                            {"subtree_options_name_caption", rkValue},
                                            {"subtree_options_node_shape", rkValue},
                                            {"subtree_color", rkAttrValue},
                                            {"subtree_options_apply_to_taxon_markers", rkCheckAttr},
                                            {"subtree_options_branch_lines", rkValue},
                                            {"subtree_color2", rkAttrValue},
                                            {"subtree_options_branch_width", rkValue},
                                            {"subtree_options_branch_style", rkValue},
                                            {"subtree_options_display_caption", rkCheckAttr},
                                            {"subtree_options_align_vertically", rkCheckAttr},
                                            {"subtree_options_display_bracket", rkCheckAttr},
                                            {"subtree_options_bracket_style", rkValue},
                                            {"subtree_color3", rkAttrValue},
                                            {"subtree_options_display_line_width", rkValue},
                                            {"subtree_options_display_taxon_name", rkCheckAttr},
                                            {"subtree_options_display_node", rkCheckAttr},
                                            {"subtree_options_display_taxon_marker", rkCheckAttr},
                                            {"subtree_options_compress", rkCheckAttr},
                                            {"subtree_drawing_options_vertical_unit", rkValue},
                                            {"subtree_options_fill_pattern", rkValue},
                                            {"subtree_options_display_image", rkCheckAttr},
                                            {"subtree_options_image_options", rkValue},
                                            {"subtree_options_overwrite", rkCheckAttr}});
    f.push_back({26, "subtree_options_image_path", rkAttrValue});
    f.push_back({27, "subtree_options_clear_image_button", rkCheckAttr});
    f.push_back({28, "subtree_options_export_image_button", rkCheckAttr});
    f.push_back({29, "subtree_color4", rkAttrValue});
    // The length 30 follows from the highest index, 29, and not from the number of fields, which
    // is 29 because of the gap.
    t.push_back({"visitdomproc-subtreedrawingoptions", "visitdomproc-subtreedrawingoptions-complete", 30, rqFields, f});
  }
  t.push_back({"visitdomproc-treeoptions", "visitdomproc-treeoptions-complete", 10, rqFields,
               InOrder({{"tree_options_rect_taxon_separation", rkValue},
                        {"tree_options_rect_branch_length", rkValue},
                        {"tree_options_rect_width", rkValue},
                        {"tree_options_tree_taxon_name_circle", rkCheckAttr},
                        {"tree_options_circle_start_angle", rkValue},
                        {"tree_options_circle_radius", rkValue},
                        {"tree_options_circle_center_hole", rkValue},
                        {"tree_options_tree_taxon_name_rad", rkCheckAttr},
                        {"tree_options_rad_branch_length", rkValue},
                        {"tree_options_rad_start_angle", rkValue}})});
  // Two ids here differ by one word: slot 10 is the check state of
  // tree_options_branch_hide_shorter, and slot 11 is the value of tree_options_hide_shorter.
  // Swapping them would raise no error if both elements exist, but would deliver the wrong data.
  t.push_back({"visitdomproc-treebranchoptions", "visitdomproc-treebranchoptions-complete", 20, rqFields,
               InOrder({{"tree_options_branch_lines", rkValue},
                        {"tree_options_branch_display_stats", rkCheckAttr},
                        {"tree_options_branch_stat_placement", rkValue},
                        {"tree_options_branch_horizontal", rkValue},
                        {"tree_options_branch_vertical", rkValue},
                        {"tree_options_branch_hide_lower", rkCheckAttr},
                        {"tree_options_branch_hide_values", rkValue},
                        {"tree_options_branch_display_branch", rkCheckAttr},
                        {"tree_options_branch_branch_placement", rkValue},
                        {"tree_options_branch_precision", rkValue},
                        {"tree_options_branch_hide_shorter", rkCheckAttr},
                        {"tree_options_hide_shorter", rkValue},
                        {"tree_options_branch_display_divergence", rkCheckAttr},
                        {"tree_options_branch_time_placement", rkValue},
                        {"tree_options_branch_divergence_precision", rkValue},
                        {"tree_options_branch_distance_horizontal", rkValue},
                        {"tree_options_branch_distance_vertical", rkValue},
                        {"tree_options_branch_statistics_font", rkAttrValue},
                        {"tree_options_branch_length_font", rkAttrValue},
                        {"tree_options_branch_divergence_font", rkAttrValue}})});
  // The distance scale occupies slots 1 to 4 and the time scale slots 5 to 8, each led by its
  // check state.
  t.push_back({"visitdomproc-treescaleoptions", "visitdomproc-treescaleoptions-complete", 11, rqFields,
               InOrder({{"tree_options_scale_lines", rkValue},
                        {"tree_options_scale_distance_scale", rkCheckAttr},
                        {"tree_options_scale_name_caption_distance_scale", rkValue},
                        {"tree_options_distance_scale_length", rkValue},
                        {"tree_options_distance_tick_interval", rkValue},
                        {"tree_options_scale_time_scale", rkCheckAttr},
                        {"tree_options_scale_name_caption_time_scale", rkValue},
                        {"tree_options_scale_major_tick", rkValue},
                        {"tree_options_scale_minor_tick", rkValue},
                        {"tree_options_scale_node_height_err", rkCheckAttr},
                        {"tree_options_scale_font", rkAttrValue}})});
  // Indexes are written out because the list has a gap and is out of order: slot 2 has no field
  // and comes back as null, and the marker list in slot 4 is read before the font in slot 3.
  t.push_back({"visitdomproc-treelabeloptions", "visitdomproc-treelabeloptions-complete", 6, rqFields,
               {{0, "tree_options_labels_display_taxon_names", rkCheckAttr},
                {1, "tree_options_labels_display_taxon_markers", rkCheckAttr},
                {4, "taxon_markers_list", rkMarkerRows},
                {3, "tree_options_branch_labels_font", rkAttrValue},
                {5, "tree_options_branch_labels_color", rkAttrValue}}});
  t.push_back({"visitdomproc-treecutoffoptions", "visitdomproc-treecutoffoptions-complete", 2, rqFields,
               InOrder({{"tree_options_cutoff_condensed", rkValue}, {"tree_options_cutoff_consensus", rkValue}})});
  // The last three fields are list entries whose state is read from the attribute "isselected"
  // rather than "ischecked". The attribute text is passed on as it stands, so an absent attribute
  // gives an empty string and not "false".
  t.push_back({"visitdomproc-input-data-options", "visitdomproc-input-data-options-complete", 12, rqFields,
               InOrder({{"dna_missing_data", rkValue},
                        {"dna_alignment_gap", rkValue},
                        {"dna_identical_symbol", rkValue},
                        {"protein_missing_data", rkValue},
                        {"protein_alignment_gap", rkValue},
                        {"protein_identical_symbol", rkValue},
                        {"pairwise_missing_data", rkValue},
                        {"lower_left_matrix", rkCheckAttr},
                        {"upper_right_matrix", rkCheckAttr},
                        {"nucleotide_sequence_li", rkSelectAttr},
                        {"protein_sequence_li", rkSelectAttr},
                        {"pairwise_distance_li", rkSelectAttr}})});
  // Node labels are read last although they belong to slot 2, and slot 6 is read before slot 5.
  // All seven values are check states.
  t.push_back({"visitdomproc-newick-export-options", "visitdomproc-newick-export-options-complete", 7, rqFields,
               Reordered(InOrder({{"newick_branch_lengths", rkCheckAttr},
                                  {"newick_bootstrap_values", rkCheckAttr},
                                  {"newick_node_labels", rkCheckAttr},
                                  {"newick_gene_duplications", rkCheckAttr},
                                  {"newick_speciations", rkCheckAttr},
                                  {"newick_relative_times", rkCheckAttr},
                                  {"newick_divergence_times", rkCheckAttr}}),
                         {0, 1, 3, 4, 6, 5, 2})});
  t.push_back({"visitdomproc-align-edit-welcome-options", "visitdomproc-align-edit-welcome-options-complete", 3,
               rqFields,
               InOrder({{"create_new_alignment", rkCheckAttr},
                        {"open_saved_alignment", rkCheckAttr},
                        {"retrieve_sequence_from_file", rkCheckAttr}})});
  // Six of the fields are plain values and slot 4 is a check state. As with the other lists built
  // by InOrder alone, reading order and slot order are the same here.
  t.push_back({"visitdomproc-seqname-options", "visitdomproc-seqname-options-complete", 7, rqFields,
               InOrder({{"seqname_first", rkValue},
                        {"seqname_second", rkValue},
                        {"seqname_third", rkValue},
                        {"seqname_fourth", rkValue},
                        {"seqname_use_initial", rkCheckAttr},
                        {"seqname_full_info", rkValue},
                        {"seqname_seq_label", rkValue}})});
  return t;
}

// The reading helpers every visitor script starts with. They run in an isolated world, so page
// script cannot replace them or the DOM methods they call.
constexpr const char* kVisitorPrelude = R"JS(
var a = [];
function el(id) { var e = document.getElementById(id); if (!e) throw new Error("element not found: " + id); return e; }
function val(e) {
  if (e instanceof HTMLInputElement || e instanceof HTMLSelectElement || e instanceof HTMLTextAreaElement) return String(e.value);
  var v = e.nodeValue; return v == null ? "" : String(v);
}
function att(e, n) { var v = e.getAttribute(n); return v == null ? "" : v; }
function int(e, id) {
  var t = val(e);
  if (!/^[+-]?[0-9]+$/.test(t) || Math.abs(parseInt(t, 10)) > 2147483647) throw new Error("'" + t + "' in " + id + " is not a valid integer");
  return {i: parseInt(t, 10)};
}
function markers(e) {
  var s = "", first = true;
  for (var c = e.firstElementChild; c; c = c.nextElementSibling) {
    var sep = first ? "," : ", ";
    s += "name=" + att(c, "value") + sep + "shape=" + att(c, "marker_shape") + sep + "color=" + att(c, "color") + "\r\n";
    first = false;
  }
  return s;
}
function need(id) { if (!document.getElementById(id)) throw new Error("missing " + id + "value"); }
)JS";

// Returns a JavaScript expression, not a value: the page is read only when the finished script
// runs. Each expression goes through el(), which throws for an unknown id, so the helpers around
// it can count on having an element.
std::string ReadExpression(const TRequestField& f) {
  const std::string e = "el(" + ScriptStringLiteral(f.Id) + ")";
  switch (f.Kind) {
    // val() takes the live value of an input, select or textarea. For other elements it falls back
    // to nodeValue, which the DOM defines as null for elements, so the result is an empty string.
    case rkValue: return "val(" + e + ")";
    // Reads the attribute as it stands in the markup. For an input this can differ from what the
    // user has typed since, which val() would return.
    case rkAttrValue: return "att(" + e + ", \"value\")";
    case rkCheckAttr: return "att(" + e + ", \"ischecked\")";
    case rkSelectAttr: return "att(" + e + ", \"isselected\")";
    case rkAttrResult: return "att(" + e + ", \"result\")";
    // The id is passed a second time so that the error can name the field. The number comes back
    // wrapped as {i: n}, which tells it from the text of other fields; "+7" gives 7, while an
    // empty text or a magnitude above 2147483647 throws.
    case rkIntValue: return "int(" + e + ", " + ScriptStringLiteral(f.Id) + ")";
    // Builds one line for each child element with its name, shape and colour, ended by CR LF. The
    // first line separates its parts with "," and later ones with ", ", so code that splits the
    // text must accept both. No children give an empty string.
    case rkMarkerRows: return "markers(" + e + ")";
  }
  // Reached for a kind without a case above; the empty literal keeps the generated assignment
  // valid JavaScript.
  return "\"\"";
}

}  // namespace

const std::vector<TPageRequest>& PageRequests() {
  // Built on the first call, with initialisation that C++ makes thread-safe, and constant
  // afterwards. References and pointers into the table stay valid until the program ends.
  static const std::vector<TPageRequest> table = MakeRequests();
  return table;
}

const TPageRequest* FindPageRequest(const std::string& name) {
  // Iterating by reference matters, since the address returned must be that of the table's element
  // and not of a loop copy. The comparison is exact, and the second name of a request is not
  // searched.
  for (const TPageRequest& r : PageRequests())
    if (name == r.Name) return &r;
  return nullptr;
}

// The script is a function called on the spot, so its helpers and variables stay out of the global
// scope and the returned array is the value of the whole expression.
std::string BuildVisitorScript(const TPageRequest& request) {
  std::string s = "(function() {\n";
  s += kVisitorPrelude;
  // The array a is declared in the prelude, outside the try block, so the values read before an
  // exception survive it and the code after the catch can still return them.
  s += "try {\n";
  switch (request.Kind) {
    case rqValidated:
      s += "var v = document.getElementById(\"is_validated\");\n";
      // A page without this element is a normal case and answers "false", which is why el() and
      // its exception are not used. An element without the attribute gives an empty string.
      s += "a[0] = v ? att(v, \"value\") : \"false\";\n";
      break;
    case rqPageText:
      // document.body can be null, for instance in a document that is not HTML; the test gives a
      // readable message instead of a type error from the next statement.
      s += "if (!document.body) throw new Error(\"the page has no body\");\n";
      // innerText follows the rendering, so text hidden by styles is left out and line breaks
      // match the layout.
      s += "a[0] = document.body.innerText;\n";
      break;
    case rqFields:
      for (const TRequestField& f : request.Fields) {
        // The test has to come before the read; otherwise el() would throw first, with its own
        // message.
        if (request.TestPresence) s += "need(" + ScriptStringLiteral(f.Id) + ");\n";
        // The slot is the field's Index and not its place in the loop: the first statement for the
        // sequence export options assigns a[2].
        s += "a[" + std::to_string(f.Index) + "] = " + ReadExpression(f) + ";\n";
      }
      break;
  }
  s += "} catch (ex) {\n";
  // The error text overwrites slot 0, even if a value was already stored there, and slots filled
  // earlier keep theirs. A receiver must therefore look for this prefix in slot 0 before using the
  // others. The inner test covers thrown values that carry no message.
  s += "a[0] = \"RENDER_PROCESS_ERROR: \" + ((ex && ex.message) ? ex.message : String(ex));\n";
  s += "}\n";
  // The array itself is the result: the runtime hands it over as a list, so a large page text is
  // not written out as JSON and parsed again.
  s += "var out = [];\n";
  // Copying to a fixed length gives the receiver ArgCount elements whether or not the reads
  // succeeded. Slots never assigned become null: slot 25 of the subtree options, for example, or
  // those after the first missing element.
  s += "for (var k = 0; k < " + std::to_string(request.ArgCount) + "; ++k) out.push(a[k] === undefined ? null : a[k]);\n";
  s += "return out;\n";
  s += "})()";
  return s;
}

}  // namespace orva
