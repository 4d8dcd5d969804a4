// The caption generator on small templates with golden output: conditions, values, functions,
// citations, includes, the plain-text form, the style sheet and the messages of bad templates.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "analysis/options/MAnalysisInfoCaptions.h"
#include "core/IHtmlToText.h"
#include "core/MPrivateFolder.h"
#include "core/OrvaConsts.h"
#include "dispatch/MLegendGenerator.h"
#include "dispatch/MStyleSheet.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScopedTempProfile.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// An output stream does not create folders, so the parent is made first. Binary mode keeps "\n" as
// one byte on every platform, and an existing file is replaced, which lets a test reuse one name.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Fixture that gives each test its own profile folder with a disclaimer and a constants file, and
// records the dialogs raised. Tests write a template, load it into a generator, assign values and
// compare the generated caption with exact text.
class LegendGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    // File names are appended directly to both paths, so they must end in a separator. Profile is
    // already constructed when SetUp runs, so the lookups come after it.
    Templates = GetPrivateFile("Private\\Templates\\", false);
    Citations = GetPrivateFile("Private\\Citations\\", false);
    // The disclaimer closes each generated caption, which is why the expected texts end in "[D]".
    WriteFile(Templates + "disclaimer.snippet", "[D]");
    // A constant from this file is reached as TLegendGenerator.Greeting without being assigned by
    // the test.
    WriteFile(GetPrivateFile("Private\\Ini\\", false) + "MTemplateConstants.ini", "Greeting=<b>hello</b>\n");
    // The text as a document shows it: tags dropped, entities read.
    FPrevious = SetHtmlToText([](const std::string& html) {
      std::string s = std::regex_replace(html, std::regex("<[^>]*>"), "");
      s = std::regex_replace(s, std::regex("&lt;"), "<");
      s = std::regex_replace(s, std::regex("&gt;"), ">");
      // The ampersand is decoded last. For "&amp;lt;" this gives "&lt;"; decoding it first would
      // leave "&lt;" to be read again as "<".
      return std::regex_replace(s, std::regex("&amp;"), "&");
    });
  }
  void TearDown() override { SetHtmlToText(FPrevious); }

  // The caption of Template with the named values; "LOAD FAILED" or "GENERATION FAILED".
  std::string Caption(const std::string& Template, const std::map<std::string, std::string>& Values = {},
                      TLegendGenerator* Keep = nullptr) {
    // Each call overwrites t.htm, so a generator must load its template before the next call.
    WriteFile(Templates + "t.htm", Template);
    TLegendGenerator own;
    // With Keep the caller's generator is used and stays loaded, so the test can generate again
    // with the same values.
    TLegendGenerator& g = Keep ? *Keep : own;
    if (!g.LoadTemplateFromFile("t.htm")) return "LOAD FAILED";
    // Values are assigned after a successful load and before generation.
    for (const auto& [n, v] : Values) g.AssignNamedValue(n, v);
    std::string html;
    return g.GenerateLegend(html) ? html : "GENERATION FAILED";
  }
  // Texts are in the order the dialogs appeared, so back() is the latest one.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& r : Dialogs.Shown) texts.push_back(r.Text);
    return texts;
  }

  testing::ScopedTempProfile Profile;
  testing::FakeUserDialogs Dialogs;
  std::string Templates, Citations;

 private:
  THtmlToTextFunc FPrevious;
};

// An object of class "TObj" whose properties are given as values.
TLegendGenerator::TPropertyReader Object(std::map<std::string, TPublishedValue> values) {
  // The map is captured by value, so the reader stays usable after the function returns. An
  // unknown property gives nullopt, which differs from an empty value.
  return [values](const std::string& p) -> std::optional<TPublishedValue> {
    auto it = values.find(p);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// The index is not checked and must be 0 to 4, which matches the 5 given to PublishedEnum. The
// names are static, so the returned pointers stay valid.
const char* LevelName(int i) {
  static const char* const names[] = {"clNoStdErr", "clOneStdErr", "clTwoStdErr", "clThreeStdErr", "clUnknown"};
  return names[i];
}

TEST_F(LegendGenerator, ConditionalChainKeepsOnlyTheFirstMetBranch) {
  const std::string chain =
      "A\n{if TLegendGenerator.X = 1}\none\n{elseif TLegendGenerator.X = 2}\ntwo\n{else}\nother\n{endif}\nB\n";
  struct {
    std::string Value, Want;
  } cases[] = {{"1", "A\none\nB\n[D]"}, {"2", "A\ntwo\nB\n[D]"}, {"3", "A\nother\nB\n[D]"}};
  // A directive line disappears together with its line break, so "one" follows "A" with no blank
  // line between them.
  for (const auto& c : cases) EXPECT_EQ(Caption(chain, {{"X", c.Value}}), c.Want) << c.Value;
  // Without else, an unmet chain leaves nothing.
  EXPECT_EQ(Caption("A\n{if TLegendGenerator.X = 1}\none\n{endif}\nB\n", {{"X", "0"}}), "A\nB\n[D]");
  // A nested if in an unmet branch gives nothing, though its own condition holds.
  EXPECT_EQ(Caption("{if TLegendGenerator.Outer = yes}\nouter\n{if TLegendGenerator.Inner = yes}\ninner\n{endif}\n"
                    "{endif}\nend\n",
                    {{"Outer", "no"}, {"Inner", "yes"}}),
            "end\n[D]");
  // The same template with both conditions met shows that the inner block belongs to the outer
  // branch and that each endif closes its own if.
  EXPECT_EQ(Caption("{if TLegendGenerator.Outer = yes}\nouter\n{if TLegendGenerator.Inner = yes}\ninner\n{endif}\n"
                    "{endif}\nend\n",
                    {{"Outer", "yes"}, {"Inner", "yes"}}),
            "outer\ninner\nend\n[D]");
}

TEST_F(LegendGenerator, ObjectConditionsCompareAsTextNumbersOrOrdinals) {
  struct {
    std::string Condition;
    TPublishedValue Value;
    bool Holds;
  } cases[] = {
      {"Flag = true", PublishedBool(true), true},
      {"Flag = True", TPublishedValue("true"), true},
      {"Flag ! True", TPublishedValue("true"), false},
      {"Flag ! True", PublishedBool(false), true},
      {"Count > 9", PublishedInt(10), true},  // as text "10" < "9"
      {"Count < 9", PublishedInt(10), false},
      {"Count > 10", TPublishedValue("2.5"), false},
      {"Count < 10", TPublishedValue("2.5"), true},
      {"Level > clOneStdErr", PublishedEnum<LevelName, 5>(2), true},
      {"Level < clOneStdErr", PublishedEnum<LevelName, 5>(2), false},
      {"Level > clThreeStdErr", PublishedEnum<LevelName, 5>(2), false},
  };
  for (const auto& c : cases) {
    WriteFile(Templates + "t.htm", "{if TObj." + c.Condition + "}\nyes\n{else}\nno\n{endif}\n");
    TLegendGenerator g;
    ASSERT_TRUE(g.LoadTemplateFromFile("t.htm"));
    // The property name is the part of the condition before the first blank, so "Count > 9"
    // publishes a property called Count.
    const std::string name = c.Condition.substr(0, c.Condition.find(' '));
    g.AssignObjectData("TObj", Object({{name, c.Value}}));
    std::string html;
    ASSERT_TRUE(g.GenerateLegend(html));
    // "2.5" held as text is still compared with 10 as a number; as text it would be the greater.
    // Enums compare by position: clTwoStdErr is 2 and clThreeStdErr is 3, so "greater" fails,
    // although it would hold alphabetically.
    EXPECT_EQ(html, std::string(c.Holds ? "yes" : "no") + "\n[D]") << c.Condition << " with " << c.Value.Text;
  }
}

TEST_F(LegendGenerator, ValuesFunctionsAndMarks) {
  // Named values go in as given, a property's text escaped; unassigned tags disappear; the
  // same tag twice is filled twice; "^" and tabs go.
  WriteFile(Templates + "t.htm", "{TLegendGenerator.Greeting} {TObj.Name}{TObj.Missing}{TOther.Name} {TObj.Name}\na^b\tc\n");
  TLegendGenerator g;
  ASSERT_TRUE(g.LoadTemplateFromFile("t.htm"));
  // The value contains markup characters, so the output shows whether it was escaped, while the
  // Greeting constant keeps its tags.
  g.AssignObjectData("TObj", Object({{"Name", TPublishedValue("<b>&")}}));
  std::string html;
  ASSERT_TRUE(g.GenerateLegend(html));
  // Both TObj.Missing and the never assigned TOther give empty text instead of leaving their tags
  // behind.
  EXPECT_EQ(html, "<b>hello</b> &lt;b&gt;&amp; &lt;b&gt;&amp;\nabc\n[D]");
  std::vector<std::string> text;
  // The text form passes through the converter set in SetUp. The real tags around hello vanish,
  // while the escaped "&lt;b&gt;" is decoded after tag removal and so survives as "<b>".
  g.GenerateCaptionAsText(text);
  EXPECT_EQ(text, (std::vector<std::string>{"hello <b>& <b>&", "abc", "[D]"}));

  // A 0-based index shows 1-based, also when generated again; the program's prefix is cut.
  TLegendGenerator h;
  EXPECT_EQ(Caption("{TLegendGenerator.I:HumanizeArrayIndex} {TLegendGenerator.C:ExtractCaptionInfo}\n",
                    {{"I", "0"}, {"C", "seen in OX: the tree"}}, &h),
            "1 the tree\n[D]");
  std::string again;
  // Generating must start from the assigned value, not from the previous result; otherwise the
  // index 0 would show as 2 the second time.
  ASSERT_TRUE(h.GenerateLegend(again));
  EXPECT_EQ(again, "1 the tree\n[D]");

  // An unknown function leaves the value and warns.
  EXPECT_EQ(Caption("{TLegendGenerator.V:Shout}\n", {{"V", "quiet"}}), "quiet\n[D]");
  EXPECT_EQ(Shown().back(),
            "Warning: Caption Expert could not call the function \"Shout\" on NameSpace:TLegendGenerator , Original "
            "Value: quiet");

  // The display rule of the two timetree values: anything but False turns the branch on.
  const std::string div = "{if TLegendGenerator.DisplayingDivTimes = True}\ntimes\n{endif}\n";
  EXPECT_EQ(Caption(div, {{"DisplayingDivTimes", "True"}}), "times\n[D]");
  // The word is recognised in any case, so "false" also switches the branch off. An ordinary
  // comparison with True would reject "yes", yet the next check expects it to switch the branch
  // on.
  EXPECT_EQ(Caption(div, {{"DisplayingDivTimes", "false"}}), "[D]");
  EXPECT_EQ(Caption(div, {{"DisplayingDivTimes", "yes"}}), "times\n[D]");
}

TEST_F(LegendGenerator, CitationsAreNumberedOnceAndListedBeforeTheDisclaimer) {
  // The two files differ in form: one paragraph already has the reference class and the other is
  // bare inside a body. Both must be listed in the same form, with the number placed before the
  // text.
  WriteFile(Citations + "Alpha_2001.htm", "<html><P class=\"reference\" >Alpha A. (2001). First.</P></html>");
  WriteFile(Citations + "Beta_2002.htm", "<html><body><P>Beta B. (2002). Second.</P></body></html>");
  TLegendGenerator g;
  const std::string want =
      "[1] [1] [2]\n<P class=\"reference\" >1. Alpha A. (2001). First.</P>"
      "<P class=\"reference\" >2. Beta B. (2002). Second.</P>[D]";
  // K1 and K2 name the same citation, so both show 1 and it is listed once; K3 gets 2. The square
  // brackets belong to the template and are not added by the function.
  EXPECT_EQ(Caption("[{TLegendGenerator.K1:ExpandCitation}] [{TLegendGenerator.K2:ExpandCitation}] "
                    "[{TLegendGenerator.K3:ExpandCitation}]\n",
                    {{"K1", "Alpha_2001"}, {"K2", "Alpha_2001"}, {"K3", "Beta_2002"}}, &g),
            want);
  std::string again;
  // Numbering and the list must start over on each generation, or the second result would carry
  // other numbers or repeat the references.
  ASSERT_TRUE(g.GenerateLegend(again));
  EXPECT_EQ(again, want);
  EXPECT_TRUE(Dialogs.Shown.empty());

  // A key that would leave the citations folder is refused as a missing file; an empty key names
  // the installation.
  WriteFile(Templates + "x.htm", "<P>escaped</P>");
  // The target file was just written and does exist, so the warning shows that the path is refused
  // rather than not found. The key stays in the text and no reference is listed.
  EXPECT_EQ(Caption("[{TLegendGenerator.K:ExpandCitation}]\n", {{"K", "../Templates/x"}}), "[../Templates/x]\n[D]");
  EXPECT_EQ(Shown().back(), "Warning: Unable to load citation for K : ../Templates/x");
  EXPECT_EQ(Caption("[{TLegendGenerator.K:ExpandCitation}]\n", {{"K", "No_Such_1999"}}), "[No_Such_1999]\n[D]");
  EXPECT_EQ(Shown().back(), "Warning: Unable to load citation for K : No_Such_1999");
}

TEST_F(LegendGenerator, IncludesResolveAndStopAtSixteenLevels) {
  WriteFile(Templates + "head.inc", "<h1>{TLegendGenerator.Title}</h1>");
  // The included file has no final line break but gains one when read. Together with the break
  // after the directive this leaves a blank line before "body".
  EXPECT_EQ(Caption("{IncludeExternalFile=head.inc}\nbody\n", {{"Title", "T"}}), "<h1>T</h1>\n\nbody\n[D]");
  // level i includes level i+1; the last holds text.
  const auto chain = [&](int levels) {
    // Each file includes the next one and only the last holds "deep". A second call with a larger
    // count rewrites the former last file as one more include.
    for (int i = 1; i <= levels; ++i)
      WriteFile(Templates + "l" + std::to_string(i) + ".inc",
                i < levels ? "{IncludeExternalFile=l" + std::to_string(i + 1) + ".inc}" : "deep");
  };
  chain(16);  // every file read ends its last line
  // Sixteen files each add a line break and the template's own line adds another, which gives the
  // 17.
  EXPECT_EQ(Caption("{IncludeExternalFile=l1.inc}\n"), "deep" + std::string(17, '\n') + "[D]");
  chain(17);
  EXPECT_EQ(Caption("{IncludeExternalFile=l1.inc}\n"), "LOAD FAILED");
  // Searching backwards from position 0 can match only at the start, so this compares the
  // beginning of the message and leaves the rest of the include chain open.
  EXPECT_EQ(Shown().back().rfind("Oh no! An error occurred while generating a caption: more than 16 nested includes: "
                                 "t.htm -> l1.inc -> l2.inc",
                                 0),
            0u)
      << Shown().back();
  // A file that includes itself must also end in a failed load instead of recursing without end.
  WriteFile(Templates + "self.htm", "{IncludeExternalFile=self.htm}");
  EXPECT_EQ(Caption("{IncludeExternalFile=self.htm}\n"), "LOAD FAILED");
  // An include that would leave the templates folder is a missing template.
  EXPECT_EQ(Caption("{IncludeExternalFile=../Ini/MTemplateConstants.ini}\n"), "LOAD FAILED");
  // The message repeats the path as the template wrote it, after the templates folder.
  EXPECT_EQ(Shown().back(), "Oh no! An error occurred while generating a caption: Missing citation template: "
                            "Private\\Templates\\../Ini/MTemplateConstants.ini");
}

TEST_F(LegendGenerator, BadTemplatesFailToLoadWithTheirMessage) {
  struct {
    std::string Template, Message;
  } cases[] = {
      {"a\n{endif}\n", "Oh no! An error has occurred while generating a caption: Unexpected endif!"},
      {"{if TLegendGenerator X = 1}\n{endif}\n",
       "Oh no! An error has occurred while generating a caption: Expecting \".\" on line 1 position 22"},
      {"text\n  {if TLegendGenerator.X ~ 1}\n{endif}\n",
       "Oh no! An error has occurred while generating a caption: Expecting valid operator on line 2 position 26"},
      {"{elseif TLegendGenerator.X = 1}\n", "Oh no! An error has occurred while generating a caption: Expected \"if\" "
                                            "but found \"elseif\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Caption(c.Template), "LOAD FAILED") << c.Template;
    // Positions count from 1 and include leading blanks. In "{if TLegendGenerator X", the name
    // fills columns 5 to 20 and X, found where the dot should be, is column 22. In the indented
    // line, "~" is column 26.
    EXPECT_EQ(Shown().back(), c.Message);
  }
  TLegendGenerator g;
  // For a template requested directly the message gives the full path, unlike the relative one
  // shown for an include.
  EXPECT_FALSE(g.LoadTemplateFromFile("no_such_template.htm"));
  EXPECT_EQ(Shown().back(), "Oh no! An error occurred while generating a caption: Missing citation template: " +
                                GetPrivateFile("Private\\Templates\\no_such_template.htm", false));
  // The constants file is missing (a folder stands in its place).
  const std::string constants = GetPrivateFile("Private\\Ini\\MTemplateConstants.ini", false);
  // The file has to be removed before a folder can take its name. This step comes last because
  // captions in this test cannot load afterwards.
  fs::remove(constants);
  fs::create_directories(constants);
  // The template itself is valid, so the failure comes from the constants, which are needed for
  // loading and not only for generating.
  EXPECT_EQ(Caption("x\n"), "LOAD FAILED");
  EXPECT_EQ(Shown().back(), "Oh no! An error occurred while generating a caption: missing caption template file");
}

TEST_F(LegendGenerator, PlainTextCutsTheFirstTable) {
  // The table tags match in any case and with attributes. Only the first table goes; the second
  // stays whole.
  EXPECT_EQ(CutFirstTable("a<TABLE x><tr><td>1</td></tr></Table>b<table>c</table>"), "ab<table>c</table>");
  EXPECT_EQ(CutFirstTable("no table here"), "no table here");
  WriteFile(Templates + "t.htm", "<p>before</p>\n<table><tr><td>cell</td></tr></table>\n<p>after</p>\n");
  TLegendGenerator g;
  ASSERT_TRUE(g.LoadTemplateFromFile("t.htm"));
  // The old entry must be gone afterwards, since the call replaces the content of the vector
  // instead of appending to it.
  std::vector<std::string> lines{"stale"};
  g.GenerateCaptionAsText(lines);
  // The table stood on a line of its own, so cutting it leaves that line empty.
  EXPECT_EQ(lines, (std::vector<std::string>{"before", "", "after", "[D]"}));
}

TEST_F(LegendGenerator, RunStateTemplatesReadItsPublishedProperties) {
  TAnalysisInfo info;
  info.NoOfSites = 130;
  info.DataFilename = "a&b <x>.fas";
  info.ClockLevel = clTwoStdErr;
  info.SubsetOptions = dsoPartialDeletion;
  info.SiteCoverage = 95;
  // The count is exact, so publishing or removing a property means updating this number.
  EXPECT_EQ(AnalysisInfoProperties().Names().size(), 75u);
  WriteFile(Templates + "t.htm",
            "{TAnalysisInfo.NoOfSites} {TAnalysisInfo.DataFilename} {TAnalysisInfo.ClockLevel} "
            "{TAnalysisInfo.SiteCoverage} {TAnalysisInfo.MaxRateRatio} {TAnalysisInfo.IsPartialDeletion}\n"
            "{if TAnalysisInfo.ClockLevel > clOneStdErr}\nstrict\n{endif}\n");
  TLegendGenerator g;
  ASSERT_TRUE(g.LoadTemplateFromFile("t.htm"));
  // This overload takes the run state itself, and the template reaches it under the object name
  // TAnalysisInfo.
  g.AssignObjectData(info);
  std::string html;
  ASSERT_TRUE(g.GenerateLegend(html));
  // The clock level prints as its name but is compared by position, so two is greater than one and
  // "strict" appears. MaxRateRatio is not set in this test; its 20 comes from the object.
  EXPECT_EQ(html, "130 a&amp;b &lt;x&gt;.fas clTwoStdErr 95 20 True\nstrict\n[D]");
  // After a reset and a changed object the condition is evaluated anew.
  info.ClockLevel = clNoStdErr;
  // The earlier outcome of the object's conditions is cleared before the changed object is
  // assigned. With clNoStdErr the condition no longer holds and "strict" disappears.
  g.ResetConditions("TAnalysisInfo");
  g.AssignObjectData(info);
  ASSERT_TRUE(g.GenerateLegend(html));
  EXPECT_EQ(html, "130 a&amp;b &lt;x&gt;.fas clNoStdErr 95 20 True\n[D]");
}

TEST(StyleSheet, RulesAndFontSteps) {
  TStyleSheet s;
  EXPECT_EQ(s.GetStyleLines(),
            (std::vector<std::string>{
                "body {font-family: Arial, Helvetica, sans-serif;font-size: 12px;background-color: #ffffff;"
                "margin-left: 10px;margin-right: 10px;}",
                "th {border-top: 2px solid black;border-bottom: 1px solid black;}",
                "td {padding: 5px;text-align: center;}",
                "table {border-collapse: collapse;width: 480px;font-family: Arial, Helvetica, sans-serif;}",
                "#content {text-align: justify;}",
                ".reference {font-size: 12px;margin: 2px 0px 2px 0px;text-indent: -1em;padding-left: 1em;}",
                ".rowHeader {font-weight: bold;}",
                ".lastRow td {border-bottom: 2px solid black;}",
                ".figureTitle {font-weight: bold;font-family: Arial, Helvetica, sans-serif;font-size: 16px;"
                "padding: 2px;text-align: left;}",
                ".note {font-size: 14px;padding: 2px;text-align: justify;}",
                ".highlighted {font-weight:bold;}",
                ".preventwrap td {white-space:nowrap;}",
            }));
  // The class kind puts a dot before the name. A missing semicolon is added, and one already
  // present is not doubled.
  TStyle st("x", TStyle::skClass);
  st.AddDeclaration("a: 1");
  st.AddDeclaration("b: 2;");
  EXPECT_EQ(st.GetRuleText(), ".x {a: 1;b: 2;}");
  // Thirty steps are enough to reach the upper limit. Each size has risen by 16: body and
  // references from 12 to 28, notes from 14 to 30, titles from 16 to 32, so the differences
  // between them stay.
  for (int i = 0; i < 30; ++i) s.IncreaseFontSize();
  EXPECT_EQ(s.BodyFontSize(), 28);
  EXPECT_EQ(s.ReferenceFontSize(), 28);
  EXPECT_EQ(s.FigureTitleFontSize(), 32);
  // Index 9 is the note rule, which shows that the new size also reaches the generated style text.
  EXPECT_EQ(s.GetStyleLines()[9], ".note {font-size: 30px;padding: 2px;text-align: justify;}");
  // One more step at the limit must change nothing.
  s.IncreaseFontSize();
  EXPECT_EQ(s.NoteFontSize(), 30);
  // The lower limit keeps the same distances: 6 for the body, 8 for notes and 10 for titles.
  for (int i = 0; i < 30; ++i) s.DecreaseFontSize();
  EXPECT_EQ(s.BodyFontSize(), 6);
  EXPECT_EQ(s.NoteFontSize(), 8);
  // A further step down is ignored, so the title stays at 10.
  s.DecreaseFontSize();
  EXPECT_EQ(s.FigureTitleFontSize(), 10);
}

}  // namespace
}  // namespace orva
