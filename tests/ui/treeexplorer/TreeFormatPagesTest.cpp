// The formatting pages without a window: the statement forms and whole preset scripts as golden
// text, the length factor and the scale spinners, and replies read into their changes.
#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTreeFormatPages.h"

namespace orva {
namespace {

// Tests both directions of the formatting dialogs as plain functions: a page state becomes a
// jQuery script that fills the page, and the page's reply, a list of strings known only by
// position, becomes a set of changes. The small preset statements are checked first, as the page
// scripts consist of such statements. The tree and branch readers also take the state, because it
// decides which positions count. A change left unset means that the page offered no usable value
// for it, and a malformed number throws EOrvaError.
TEST(TreeFormatStatements, EachFormAsThePagesExpectIt) {
  TFontSpec font;
  font.Name = "Open Sans";
  font.Size = 9;
  font.Bold = true;
  struct TCase {
    std::string Got, Want;
  };
  const TCase cases[] = {
      {preset::IntField("a", 12), "$(\"#a\").val(\"12\");\r\n"},
      {preset::TextField("a", "O'Brien \"x\" </script>"),
       "$(\"#a\").val(\"O'Brien \\\"x\\\" \\u003c/script>\");\r\n"},
      {preset::SelectInt("a", 3), "$(\"#a\").val(\"3\").trigger(\"change\");\r\n"},
      {preset::SelectText("a", "boFullBranch"), "$(\"#a\").val(\"boFullBranch\").trigger(\"change\");\r\n"},
      {preset::CheckBox("a", true), "$(\"#a\").attr(\"ischecked\", \"True\");\r\n$(\"#a\").prop(\"checked\", true);\r\n"},
      {preset::CheckBox("a", false, true),
       "$(\"#a\").attr(\"ischecked\", \"false\");\r\n$(\"#a\").prop(\"checked\", false);\r\n"},
      {preset::Spinner("a", -16, 16, 1, 12),
       "$(\"#a\").spinner({min: -16, max: 16, step: 1});\r\n$(\"#a\").spinner(\"value\", 12);\r\n"},
      {preset::SpinnerReal("a", 0.001, 0.11, 0.01, 0.05),
       "$(\"#a\").spinner({min: 0.001, max: 0.11, step: 0.01});\r\n$(\"#a\").spinner(\"value\", 0.05);\r\n"},
      {preset::Disabled("a"), "$(\"#a\").prop(\"disabled\", true);\r\n"},
      {preset::SpinnerDisabled("a"), "$(\"#a\").spinner(\"disable\");\r\n"},
      {preset::FontField("f", font, {"Open Sans"}),
       "$(\"#f\").val(\"font-family: 'Open Sans'; font-size: 9px; font-weight: bold;\");\r\n"
       "$(\"#f\").fontpicker({\r\n\tshowOn: 'all',\r\n\tsettings: {\r\n\t\t'character': [\r\n\t\t\t'underline',\r\n"
       "\t\t\t'line-through'\r\n\t\t]\r\n\t},\r\n\tfamilies: [\r\n\t\t\t{  name: \"Open Sans\",\r\n"
       "\t\t\t   faces: [\"Open Sans\"]\r\n\t\t\t}\r\n\t\t]\r\n});\r\n"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Got, c.Want);
  // Two decimals unless they would change the number the page sends back.
  EXPECT_EQ(preset::SpinnerNumber(2), "2.00");
  // Two decimals would turn 0.005 into a different number, and 123.456 into 123.46, so these keep
  // their own digits.
  EXPECT_EQ(preset::SpinnerNumber(0.005), "0.005");
  EXPECT_EQ(preset::SpinnerNumber(123.456), "123.456");
}

TEST(TreeFormatPages, TheTableOfPages) {
  struct TRow {
    TFormatPage Page;
    const char* File;
    const char* Caption;
    int W, H, Help;
    const char* Request;
  };
  const TRow rows[] = {
      {fpTree, "tree_options_tree.html", "Tree Drawing Options", 350, 580, 5508, "visitdomproc-treeoptions"},
      {fpBranches, "tree_options_branch.html", "Branch Drawing Options", 395, 580, 5509, "visitdomproc-treebranchoptions"},
      {fpLabels, "tree_options_labels.html", "Labels Drawing Options", 390, 580, 5510, "visitdomproc-treelabeloptions"},
      {fpScale, "tree_options_scale.html", "Scale Drawing Options", 390, 580, 5511, "visitdomproc-treescaleoptions"},
      {fpCutoff, "tree_options_cutoff.html", "Tree Cutoff Options", 390, 180, 5513, "visitdomproc-treecutoffoptions"},
      {fpSubtree, "subtree_drawing_options.html", "Subtree Drawing Options", 400, 560, 5513,
       "visitdomproc-subtreedrawingoptions"},
  };
  for (const TRow& r : rows) {
    const THtmlOptionsPage p = MakeFormatPage(r.Page, "s");
    // The page name keeps its backslashes as a fixed prefix, with only the file name differing
    // between pages.
    EXPECT_EQ(p.PageName, std::string("Private\\OptionsDialogs\\orva_web_dialogs\\") + r.File);
    EXPECT_EQ(p.Caption, r.Caption);
    EXPECT_EQ(p.ClientWidth, r.W);
    EXPECT_EQ(p.ClientHeight, r.H);
    EXPECT_EQ(p.HelpContext, r.Help);
    EXPECT_EQ(p.RequestName, r.Request);
    EXPECT_EQ(p.Script, "s");
  }
}

// The field shows the length times a power of ten, and the reader divides the entry by the same
// factor. With 1234.5 the factor is 0.1, so 123.45 shows as "123" and an entered 200 means 2000.
// With 0.5 the factor is 1000, so 500 shows and 500 reads back as 0.5.
TEST(TreeFormatTreePage, LengthFactorShowsThreeDigitsAndReadsBack) {
  struct TCase {
    double L;
    double F;
    std::string Shown;  // the branch-length field
    std::string Entered;
    double NewL;
  };
  const TCase cases[] = {
      {1234.5, 0.1, "123", "200", 2000},
      {0.5, 1000, "500", "500", 0.5},
      {100, 1, "100", "250", 250},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.L);
    EXPECT_DOUBLE_EQ(LengthFactorF(c.L), c.F);
    TTreePageState s;
    s.LengthToPixel = c.L;
    s.BranchLengthsUsable = true;
    s.PixelsPerOTU = 16;
    s.TreeWidth = 400;
    const std::string script = TreePageScript(s);
    EXPECT_NE(script.find("$(\"#tree_options_rect_branch_length\").val(\"" + c.Shown + "\");"), std::string::npos);
    // The entry stands at positions 1 and 8, the length fields of the rectangular and the
    // radiation layout.
    const std::vector<std::string> reply{"20", c.Entered, "999", "true", "1", "2", "3", "true", c.Entered, "4"};
    const TTreePageChanges ch = ReadTreePageReply(s, reply);
    // Checked before the optional is dereferenced on the next line.
    ASSERT_TRUE(ch.LengthToPixel);
    EXPECT_NEAR(*ch.LengthToPixel, c.NewL, 1e-9);
    EXPECT_EQ(ch.PixelsPerOTU, 20);
    // With usable branch lengths the width at position 2, here 999, is not taken.
    EXPECT_FALSE(ch.TreeWidth);
    EXPECT_FALSE(ch.Radius);
  }
}

TEST(TreeFormatTreePage, WholeScriptAndTheFieldsOfEachStyle) {
  TTreePageState s;
  s.Style = tsCircle;
  s.PixelsPerOTU = 18;
  s.LengthToPixel = 0;
  s.BranchLengthsUsable = false;
  s.TreeWidth = 420;
  s.HorzTaxonName = true;
  s.StartAngle = 3;
  s.Radius = 250;
  s.CenterMargin = 30;
  // All three layouts are filled whatever the style is; the last line opens the section of the
  // current one, index 1 for the circle. As lengths are not usable, the rectangular length field
  // is disabled instead of filled.
  EXPECT_EQ(TreePageScript(s),
            "$(\"#tree_options_rect_taxon_separation\").spinner(\"value\", \"18\");\r\n"
            "$(\"#tree_options_rect_branch_length\").prop(\"disabled\", true);\r\n"
            "$(\"#tree_options_rect_width\").val(\"420\");\r\n"
            "$(\"#tree_options_tree_taxon_name_circle\").attr(\"ischecked\", \"True\");\r\n"
            "$(\"#tree_options_tree_taxon_name_circle\").prop(\"checked\", true);\r\n"
            "$(\"#tree_options_circle_start_angle\").val(\"3\");\r\n"
            "$(\"#tree_options_circle_radius\").val(\"250\");\r\n"
            "$(\"#tree_options_circle_center_hole\").val(\"30\");\r\n"
            "$(\"#tree_options_tree_taxon_name_rad\").attr(\"ischecked\", \"True\");\r\n"
            "$(\"#tree_options_tree_taxon_name_rad\").prop(\"checked\", true);\r\n"
            "$(\"#tree_options_rad_branch_length\").val(\"0\");\r\n"
            "$(\"#tree_options_rad_start_angle\").val(\"3\");\r\n"
            "$(\"#accordion\").accordion(\"option\", \"active\", 1);\r\n");
  // The positions follow the order of the fields in the script: 0 to 2 rectangular separation,
  // length and width; 3 to 6 circle names, start angle, radius and centre hole; 7 to 9 radiation
  // names, length and start angle. The mixed case of False and TRUE shows that the case of a truth
  // value does not matter.
  const std::vector<std::string> reply{"20", "x", "300", "False", "5", "260", "40", "TRUE", "150", "7"};
  struct TCase {
    TTreeStyle Style;
    bool Usable;
    TTreePageChanges Want;
  };
  // Position 1 ("x") is read only when branch lengths are usable.
  TTreePageChanges noLengths, circle, radial;
  // The rectangular style without lengths takes positions 0 and 2 and skips the unreadable "x"
  // between them.
  noLengths.PixelsPerOTU = 20;
  noLengths.TreeWidth = 300;
  // The circle takes positions 3 to 6 only, so even the taxon separation at position 0 stays
  // unset.
  circle.HorzTaxonName = false;
  circle.StartAngle = 5;
  circle.Radius = 260;
  circle.CenterMargin = 40;
  // The radiation style takes positions 7 to 9.
  radial.HorzTaxonName = true;
  radial.StartAngle = 7;
  radial.LengthToPixel = 150;
  for (const auto& [style, usable, want] : {TCase{tsTraditional, false, noLengths}, TCase{tsCircle, true, circle},
                                            TCase{tsRadiation, true, radial}}) {
    s.Style = style;
    s.BranchLengthsUsable = usable;
    // A length of 100 has the factor 1, so the entry needs no scaling.
    s.LengthToPixel = 100;
    const TTreePageChanges c = ReadTreePageReply(s, reply);
    EXPECT_EQ(c.PixelsPerOTU, want.PixelsPerOTU);
    EXPECT_EQ(c.TreeWidth, want.TreeWidth);
    EXPECT_EQ(c.HorzTaxonName, want.HorzTaxonName);
    EXPECT_EQ(c.StartAngle, want.StartAngle);
    EXPECT_EQ(c.Radius, want.Radius);
    EXPECT_EQ(c.CenterMargin, want.CenterMargin);
    // Compares only whether a length was read; its value is covered by the length factor test.
    EXPECT_EQ(c.LengthToPixel.has_value(), want.LengthToPixel.has_value());
  }
  // A number where the page must send one: the reader refuses the whole reply.
  s.Style = tsTraditional;
  s.BranchLengthsUsable = true;
  // Caught by hand because the text is checked too: it must name the value and its position.
  try {
    ReadTreePageReply(s, reply);
    ADD_FAILURE() << "no error";
  } catch (const EOrvaError& e) {
    EXPECT_EQ(std::string(e.what()), "'x' at position 1 of the reply is not a valid integer");
  }
}

TEST(TreeFormatBranchPage, DisabledGroupsAreNeitherPresetNorRead) {
  // Only the statistics group is switched on here; branch lengths and times stay off, so their
  // fields must come out disabled.
  TBranchPageState s;
  s.HasStats = true;
  s.LineWidth = 2;
  s.ShowStats = true;
  s.StatsPosition = 1;
  s.StatsX = 4;
  s.StatsY = 3;
  // With 16 pixels per taxon the script must limit the horizontal offset to -16 to 16 and the
  // vertical one to 1 to 8.
  s.PixelsPerOTU = 16;
  s.StatsCutoff = 0;
  const std::string script = BranchPageScript(s, {});
  for (const char* want : {"$(\"#tree_options_branch_lines\").val(\"2\").trigger(\"change\");",
                           "$(\"#tree_options_branch_horizontal\").spinner({min: -16, max: 16, step: 1});",
                           "$(\"#tree_options_branch_vertical\").spinner({min: 1, max: 8, step: 1});",
                           "$(\"#tree_options_branch_hide_lower\").attr(\"ischecked\", \"false\");",
                           "$(\"#tree_options_branch_display_branch\").prop(\"disabled\", true);",
                           "$(\"#tree_options_branch_divergence_font\").prop(\"disabled\", true);"})
    EXPECT_NE(script.find(want), std::string::npos) << want;
  // A disabled group gets no preset: its checkbox may be disabled but must not have its attribute
  // set.
  EXPECT_EQ(script.find("tree_options_branch_display_divergence\").attr"), std::string::npos);

  // Fills every position with text that is no number, then replaces those of the statistics group.
  // If the reader touched a number of a disabled group, it would throw.
  std::vector<std::string> reply(20, "garbage");
  reply[0] = "3";
  reply[1] = "true";
  reply[2] = "2";
  reply[3] = "5";
  reply[4] = "6";
  reply[5] = "True";
  reply[6] = "150";
  reply[17] = "font-family: 'Open Sans'; font-size: 8px;";
  const TBranchPageChanges c = ReadBranchPageReply(s, reply);
  EXPECT_EQ(c.LineWidth, 3);
  EXPECT_EQ(c.StatsCutoff, 150);  // the box refuses it
  EXPECT_EQ(c.StatsX, 5);
  EXPECT_FALSE(c.ShowBLen);
  EXPECT_FALSE(c.ShowTimes);
  EXPECT_FALSE(c.BLensFontCss);

  // Branch lengths: the cut-off only from 0 to the largest branch length; unchecked is the smallest.
  s.HasBranchLengths = true;
  s.MinBranchLength = 0.01;
  s.MaxBranchLength = 0.5;
  reply[7] = "true";
  reply[8] = "0";
  reply[9] = "3";
  reply[18] = "font-family: 'Open Sans'; font-size: 8px;";
  // With lengths from 0.01 to 0.5, a checked 0.2 is taken, a checked 0.9 is above the largest and
  // gives no change, and an unchecked box gives 0.01 whatever the text says.
  for (const auto& [checked, text, want] : {std::tuple{"true", "0.2", std::optional<double>(0.2)},
                                            std::tuple{"true", "0.9", std::optional<double>()},
                                            std::tuple{"false", "0.9", std::optional<double>(0.01)}}) {
    reply[10] = checked;
    reply[11] = text;
    EXPECT_EQ(ReadBranchPageReply(s, reply).BLenCutoff, want) << checked << " " << text;
  }
  s.BootstrapBox = true;
  // The same reply is read again, so only the bootstrap flag can make the decimals disappear.
  EXPECT_FALSE(ReadBranchPageReply(s, reply).BLenDecimals);
  // An error text sent in place of values must end in an exception and not in settings.
  reply[0] = "RENDER_PROCESS_ERROR: element not found";
  EXPECT_THROW(ReadBranchPageReply(s, reply), EOrvaError);
}

TEST(TreeFormatLabelPage, RowsAreEscapedAndTheScriptTrimmed) {
  TLabelPageState s;
  s.ShowNames = true;
  s.Font.Name = "Open Sans";
  // Colours hold red in the lowest byte, the reverse of the page's order: 0x0000FF is written as
  // #FF0000.
  s.Font.Color = 0x0000FF;
  s.TaxonNames = {"t1", "O'Brien <b>", "a\\b"};
  // Matched to the names by index. The empty entry in the middle belongs to "O'Brien <b>" and is
  // written as msNone in black.
  s.Markers = {{msFilledCircle, 0x0000FF}, {}, {msOpenSquare, 0xFF0000}};
  const std::string script = LabelPageScript(s, {"Open Sans"});
  // The script must start and end with a statement, without blank space or a line break around it.
  EXPECT_EQ(script.substr(0, 3), "$(\"");
  EXPECT_EQ(script.back(), ';');
  // Each row is HTML inside a single-quoted script string, so a name is escaped for both: the
  // apostrophe becomes &#39;, the angle brackets become entities, and the backslash of a\b is
  // doubled.
  for (const char* want :
       {"$(\"#tree_options_labels_display_taxon_names\").attr(\"ischecked\", \"true\");\r\n",
        "$(\"#taxon_markers_list\").append('<tr marker_shape=\"msFilledCircle\" color=\"#FF0000\" value=\"t1\"><td><a "
        "href=\"#\" style=\"color: rgb(255, 0, 0);\">&#9679</a></td><td>t1</td></tr>');\r\n",
        "$(\"#taxon_markers_list\").append('<tr marker_shape=\"msNone\" color=\"#000000\" value=\"O&#39;Brien "
        "&lt;b&gt;\"><td>&emsp;</td><td>O&#39;Brien &lt;b&gt;</td></tr>');\r\n",
        "value=\"a\\\\b\"", "$(\"#tree_options_branch_labels_color\").val(\"#FF0000\");"})
    EXPECT_NE(script.find(want), std::string::npos) << want;
}

TEST(TreeFormatLabelPage, MarkerLinesMapByPosition) {
  // Three taxa, of which the last already has a colour; it shows what remains when a row's colour
  // cannot be read.
  const std::vector<TNodeMarker> current{{msNone, 0}, {msNone, 0}, {msFilledSquare, 0x00FF00}};
  struct TCase {
    std::string Rows;
    std::vector<TNodeMarker> Want;
  };
  // In the second case the first name itself contains ", shape=msOpenCircle", yet the row's own
  // msOpenDiamond must win. The colour "zz" does not read, so the third taxon keeps 0x00FF00 under
  // its new shape. The fourth row has no taxon and is dropped.
  const TCase cases[] = {
      // fewer lines than taxa: only the first change
      {"name=t1,shape=msFilledCircle, color=#0000FF\r\n", {{msFilledCircle, 0xFF0000}}},
      // a name holding the separators cannot change the row's own shape and colour
      {"name=x, shape=msOpenCircle,shape=msOpenDiamond, color=#FF0000\r\nname=y,shape=msNone,color=#00FF00\r\n"
       "name=z,shape=msFilledDiamond, color=zz\r\nname=extra,shape=msFilledCircle,color=#000000\r\n",
       {{msOpenDiamond, 0x0000FF}, {msNone, 0x00FF00}, {msFilledDiamond, 0x00FF00}}},
      {"", {}},
  };
  for (const TCase& c : cases) {
    const TLabelPageChanges ch =
        ReadLabelPageReply(current, {"true", "false", "", "font-family: 'Open Sans'; font-size: 8px;", c.Rows, "#112233"});
    // The list is as long as the rows that found a taxon: one row gives one marker, and empty text
    // gives none.
    EXPECT_EQ(ch.Markers, c.Want) << c.Rows;
    EXPECT_TRUE(ch.ShowNames);
    EXPECT_FALSE(ch.ShowMarkers);
  }
}

TEST(TreeFormatScalePage, SpinnerLimitsAndTheTimeScaleBox) {
  struct TCase {
    double Depth;
    TTreeStyle Style;
    std::string ScaleText, TimeText;
    TScaleSpinner Want;
  };
  // In Want the first three numbers are the largest value, the smallest value and the step of the
  // distance spinner. A depth of 0.1 with the text 0.05 gives 0.1, 0.001 and 0.01; on a circle the
  // largest becomes 0.11. The last two come from the time text: 10 gives 10 and 1, 2.5 gives 2.5
  // and 0.1, and an empty text gives zeros.
  const TCase cases[] = {
      {0.1, tsTraditional, "0.05", "10", {0.1, 0.001, 0.01, 10, 1}},
      {0.1, tsCircle, "0.05", "", {0.11, 0.001, 0.01, 0, 0}},
      {250, tsTraditional, "50", "2.5", {250, 1, 1, 2.5, 0.1}},
      {3, tsTraditional, "0.5", "", {3, 0.01, 0.1, 0, 0}},
  };
  for (const TCase& c : cases) {
    TScalePageState s;
    s.MaxTreeDepth = c.Depth;
    s.Style = c.Style;
    s.ScaleText = c.ScaleText;
    s.TimeText = c.TimeText;
    const TScaleSpinner k = ScaleSpinnerOf(s);
    // The limits are computed decimals, so they are compared with a tiny tolerance rather than
    // exactly.
    EXPECT_NEAR(k.D, c.Want.D, 1e-12) << c.ScaleText;
    EXPECT_NEAR(k.D0, c.Want.D0, 1e-12) << c.ScaleText;
    EXPECT_NEAR(k.S, c.Want.S, 1e-12) << c.ScaleText;
    EXPECT_NEAR(k.T, c.Want.T, 1e-12) << c.ScaleText;
    EXPECT_NEAR(k.T0, c.Want.T0, 1e-12) << c.ScaleText;
  }

  TScalePageState s;
  // All four features are on, so that no group of the page is left out as disabled.
  s.HasScale = s.TimeCapable = s.HasTimeScale = s.ErrorBarsAvailable = true;
  s.ScaleWidth = 2;
  s.ShowScale = true;
  s.DistanceCaption = "subst.";
  s.ScaleText = "0.05";
  s.TickInterval = 0.01;
  s.ShowTimeScale = false;
  s.TimeCaption = "Ma \"ago\"";
  s.TimeText = "10";
  s.MinorTick = 2;
  s.MaxTreeDepth = 0.1;
  s.Font.Size = 8;
  // Compared byte for byte, so the order of attr and prop and the line endings count. The time
  // fields are filled although the time scale is unchecked, because the tree could show one.
  const std::string want =
      "$(\"#tree_options_scale_lines\").val(\"2\").trigger(\"change\");\r\n"
      "$(\"#tree_options_scale_distance_scale\").attr(\"ischecked\", \"True\");\r\n"
      "$(\"#tree_options_scale_distance_scale\").prop(\"checked\", true);\r\n"
      "$(\"#tree_options_scale_name_caption_distance_scale\").val(\"subst.\");\r\n"
      "$(\"#tree_options_distance_scale_length\").spinner({min: 0.001, max: 0.10, step: 0.01});\r\n"
      "$(\"#tree_options_distance_scale_length\").spinner(\"value\", 0.05);\r\n"
      "$(\"#tree_options_distance_tick_interval\").spinner({min: 0.001, max: 0.10, step: 0.01});\r\n"
      "$(\"#tree_options_distance_tick_interval\").spinner(\"value\", 0.01);\r\n"
      "$(\"#tree_options_scale_time_scale\").prop(\"checked\", false)\r\n"
      "$(\"#tree_options_scale_time_scale\").attr(\"ischecked\", \"False\");\r\n"
      "$(\"#tree_options_scale_name_caption_time_scale\").val(\"Ma \\\"ago\\\"\");\r\n"
      "$(\"#tree_options_scale_major_tick\").spinner({min: 1.00, max: 100.00, step: 0.01});\r\n"
      "$(\"#tree_options_scale_major_tick\").spinner(\"value\", 10.00);\r\n"
      "$(\"#tree_options_scale_minor_tick\").spinner({min: 1.00, max: 100.00, step: 0.01});\r\n"
      "$(\"#tree_options_scale_minor_tick\").spinner(\"value\", 2.00);\r\n"
      "$(\"#tree_options_scale_node_height_err\").attr(\"ischecked\", \"False\");\r\n"
      "$(\"#tree_options_scale_node_height_err\").prop(\"checked\", false);\r\n"
      "$(\"#tree_options_scale_font\").val(\"font-family: 'Open Sans'; font-size: 8px;\");\r\n";
  const std::string got = ScalePageScript(s, {});
  // Only the start of the script is compared; text after the font field is left open.
  EXPECT_EQ(got.substr(0, want.size()), want);

  // Without a timetree the interval is disabled (kept), the time fields and the error bars too.
  s.TimeCapable = false;
  const std::string plain = ScalePageScript(s, {});
  for (const char* id : {"tree_options_distance_tick_interval", "tree_options_scale_major_tick",
                         "tree_options_scale_node_height_err", "tree_options_scale_name_caption_time_scale"})
    EXPECT_NE(plain.find(std::string("$(\"#") + id + "\").prop(\"disabled\", true);"), std::string::npos) << id;
  // The disabled caption field must not be given its text either.
  EXPECT_EQ(plain.find("tree_options_scale_name_caption_time_scale\").val"), std::string::npos);

  // The positions are width, distance scale on, its caption, length, tick interval, time scale on,
  // its caption, major tick, minor tick, error bars and font.
  const TScalePageChanges c = ReadScalePageReply(
      {"3", "false", "cap", "0.2", "0.05", "True", "My", "20", "5", "false", "font-family: 'Open Sans'; font-size: 8px;"});
  EXPECT_EQ(c.ScaleWidth, 3);
  // The length and the major tick stay text, while the minor tick is read as a number.
  EXPECT_EQ(c.ScaleText, "0.2");
  EXPECT_EQ(c.TimeText, "20");
  EXPECT_TRUE(c.ShowTimeScale);
  EXPECT_DOUBLE_EQ(c.MinorTick, 5);
  // The length "abc" at position 3 is not a number, so no changes come back.
  EXPECT_THROW(ReadScalePageReply({"3", "false", "cap", "abc", "0.05", "True", "My", "20", "5", "false", ""}),
               EOrvaError);
}

TEST(TreeFormatCutoffPage, DisabledSpinnersKeepTheirValues) {
  // The third value enables the condensed spinner and the fourth the consensus one. The value 60
  // is written before its spinner is disabled, so the page still shows it.
  EXPECT_EQ(CutoffPageScript({40, 60, true, false}),
            "$(\"#tree_options_cutoff_condensed\").spinner(\"value\", 40);\r\n"
            "$(\"#tree_options_cutoff_consensus\").spinner(\"value\", 60);\r\n"
            "$(\"#tree_options_cutoff_consensus\").spinner(\"disable\");\r\n");
}

TEST(TreeFormatSubtreePage, PresetAndReplyOfEveryPosition) {
  // Presets the page from e and then reads a reply into a copy of it, so that a field left alone
  // can be compared with e.
  TNodeAttrib e;
  e.Caption = "clade \"A\"";
  e.Marker = {msFilledDiamond, 0x0000FF};
  e.BranchOption = boFullBranch;
  e.SetLineColor(0xFF0000);
  e.SetLineWidth(3);
  e.Compressed = true;
  e.Font.Name = e.CaptionFont.Name = "Open Sans";
  e.Font.Size = e.CaptionFont.Size = 9;
  TSubtreePageState s;
  s.PixelsPerGroupMember = 8;
  s.PreviewUrl = "file:///tmp/x y/temp_image.bmp";
  const std::string script = SubtreePageScript(e, s, {});
  // Fonts first: caption font, then names font.
  EXPECT_LT(script.find("subtree_options_caption_font\").val"), script.find("subtree_options_display_font\").val"));
  for (const char* want : {"$(\"#subtree_options_name_caption\").val(\"clade \\\"A\\\"\");",
                           "$(\"#subtree_options_node_shape\").val(\"msFilledDiamond\");",
                           "$(\"#subtree_color\").val(\"#FF0000\");",
                           "$(\"#subtree_options_branch_lines\").val(\"boFullBranch\").trigger(\"change\");",
                           "$(\"#subtree_color2\").val(\"#0000FF\");",
                           "$(\"#subtree_options_branch_width\").val(\"3\").trigger(\"change\");",
                           "$(\"#subtree_options_compress\").attr(\"ischecked\", \"true\");",
                           "$(\"#subtree_options_fill_pattern\").prop(\"disabled\", false)\r\n",
                           "$(\"#subtree_drawing_options_vertical_unit\").spinner(\"value\", 8);",
                           "$(\"#subtree_options_display_image\").attr(\"ischecked\", \"true\");\r\n"
                           "$(\"#subtree_options_display_image\").prop(\"checked\", false);",
                           "$(\"#subtree_options_clear_image_button\").attr(\"ischecked\", \"false\");",
                           "$(\"#subtree_options_image\").attr(\"src\", \"file:///tmp/x y/temp_image.bmp\");"})
    EXPECT_NE(script.find(want), std::string::npos) << want;

  // Thirty strings, positions 0 to 29. Position 0 is the names font and 1 the caption font, the
  // opposite of the order in which the script fills them.
  std::vector<std::string> reply = {"font-family: 'Open Sans'; font-size: 12px; font-weight: bold;",
                                    "not css",
                                    "New caption",
                                    "msOpenCircle",
                                    "#00FF00",
                                    "True",
                                    "boHalfBranch",
                                    "#112233",
                                    "4",
                                    "psDash",
                                    "False",
                                    "true",
                                    "False",
                                    "brsLine",
                                    "#445566",
                                    "2",
                                    "False",
                                    "True",
                                    "False",
                                    "false",
                                    "6",
                                    "bsCross",
                                    "false",
                                    "gaTop",
                                    "true",
                                    "",
                                    "  QUJD  ",
                                    "true",
                                    "false",
                                    "#0000FF"};
  TNodeAttrib got;
  // Starting from e lets the unreadable font at position 1 show that the old caption font stays.
  got.Assign(e);
  const TSubtreePageChanges c = ReadSubtreePageReply(reply, got);
  EXPECT_EQ(got.Font.Size, 12);
  EXPECT_EQ(got.Font.Style, fsBold);
  // The names font takes its colour from the last position, not from the font text: #0000FF is
  // stored as 0xFF0000.
  EXPECT_EQ(got.Font.Color, 0xFF0000u);  // position 29
  EXPECT_EQ(got.CaptionFont, e.CaptionFont);  // a font text that does not read leaves the font
  EXPECT_EQ(got.Caption, "New caption");
  EXPECT_EQ(got.Marker, (TNodeMarker{msOpenCircle, 0x00FF00}));
  EXPECT_TRUE(got.OverwriteMarker);
  EXPECT_EQ(got.BranchOption, boHalfBranch);
  // One colour field sets both the line and the brush: #112233 is stored as 0x332211 in each.
  EXPECT_EQ(got.GetLineColor(), 0x332211u);
  EXPECT_EQ(got.Brush.Color, 0x332211u);
  EXPECT_EQ(got.GetLineWidth(), 4);
  EXPECT_EQ(got.GetLineStyle(), psDash);
  EXPECT_FALSE(got.ShowCaption);
  EXPECT_FALSE(got.ShowBracket);
  EXPECT_EQ(got.BracketStyle, brsLine);
  EXPECT_EQ(got.GetBracketColor(), 0x665544u);
  EXPECT_EQ(got.GetBracketLineWidth(), 2);
  EXPECT_FALSE(got.ShowTaxonName);
  EXPECT_TRUE(got.ShowNodeMarker);
  EXPECT_FALSE(got.ShowTaxonMarker);
  EXPECT_FALSE(got.Compressed);
  EXPECT_EQ(got.GetFillStyle(), bsCross);
  EXPECT_FALSE(got.ShowImage);
  EXPECT_EQ(got.ImagePosition, gaTop);
  EXPECT_TRUE(got.OverwriteDownstream);
  EXPECT_TRUE(c.AlignCaption);
  // These values are returned beside the entry because they are not stored in got.
  EXPECT_EQ(c.PixelsPerGroupMember, 6);
  // The blanks around the text are trimmed; the Base64 is passed on without being decoded.
  EXPECT_EQ(c.ImageBase64, "QUJD");
  EXPECT_TRUE(c.ClearImage);
  EXPECT_FALSE(c.ExportImage);

  // A bad value leaves the entry as it was.
  reply[8] = "wide";
  TNodeAttrib kept;
  kept.Assign(e);
  EXPECT_THROW(ReadSubtreePageReply(reply, kept), EOrvaError);
  EXPECT_EQ(kept.Caption, e.Caption);
}

}  // namespace
}  // namespace orva
