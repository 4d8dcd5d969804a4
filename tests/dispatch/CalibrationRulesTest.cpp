// The calibration editor's field checks, time conversion and action rules as tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/MCalibrationRules.h"

namespace orva {
namespace {

// One row of the table: the field values, and the verdict, message start and focused field
// expected for them.
struct TDivCase {
  const char* Label;
  TDivTimeFieldValues Fields;
  bool Passed;
  const char* Message;  // the start of the message
  TCalibrationField Focus;
};

// Keeps the rows short. The order is taxon A, taxon B, name, MRCA label, minimum, maximum, and the
// times are text, as typed.
TDivTimeFieldValues Div(std::string a, std::string b, std::string name, std::string mrca, std::string min,
                        std::string max) {
  return {std::move(a), std::move(b), std::move(name), std::move(mrca), std::move(min), std::move(max)};
}

TEST(CalibrationRules, DivergenceTimeFieldsInOrder) {
  // Each failing row spoils one thing and expects the focus on the field to correct. The MRCA
  // label may be empty but follows the same character rules as the name. One of the two times is
  // enough; when both are missing the focus goes to the minimum. Equal times pass, while 9.99
  // against a minimum of 10 fails on the maximum.
  const std::vector<TDivCase> cases = {
      {"all fine", Div("A", "B", "split", "", "10", "20"), true, "", cfNone},
      {"no taxon A", Div("", "B", "n", "", "1", ""), false, "Please select a taxon from the list for Taxon A", cfTaxonA},
      {"no taxon B", Div("A", "", "n", "", "1", ""), false, "Please select a taxon from the list for Taxon B", cfTaxonB},
      {"same taxa", Div("A", "A", "n", "", "1", ""), false, "Taxon B cannot be the same as Taxon A", cfTaxonB},
      {"blank name", Div("A", "B", "  ", "", "1", ""), false, "Please provide a calibration name", cfCalibrationName},
      {"double quote", Div("A", "B", "a\"b", "", "1", ""), false,
       "Invalid character in Calibration Name (double quotes are not supported)", cfCalibrationName},
      {"single quote", Div("A", "B", "a'b", "", "1", ""), false,
       "Invalid character in Calibration Name (single quotes are not supported)", cfCalibrationName},
      {"equals", Div("A", "B", "a=b", "", "1", ""), false,
       "Invalid character in Calibration Name (\"=\" symbol is not supported)", cfCalibrationName},
      {"label quote", Div("A", "B", "n", "it's", "1", ""), false,
       "Invalid character in MRCA Node Label (single quotes are not supported)", cfMrcaLabel},
      {"label equals", Div("A", "B", "n", "x=y", "1", ""), false,
       "Invalid character in MRCA Node Label (\"=\" symbol is not supported)", cfMrcaLabel},
      {"label dq", Div("A", "B", "n", "\"x", "1", ""), false,
       "Invalid character in MRCA Node Label (double quotes are not supported)", cfMrcaLabel},
      {"no times", Div("A", "B", "n", "", " ", ""), false,
       "Please provide a valid integer or floating point value (greater than zero) for either the Min or Max", cfMinTime},
      {"min 0", Div("A", "B", "n", "", "0", ""), false,
       "Please provide a valid integer or floating point value (greater than zero) for Min Divergence Time", cfMinTime},
      {"min text", Div("A", "B", "n", "", "abc", "5"), false,
       "Please provide a valid integer or floating point value (greater than zero) for Min Divergence Time", cfMinTime},
      {"min trailing junk", Div("A", "B", "n", "", "5x", ""), false,
       "Please provide a valid integer or floating point value (greater than zero) for Min", cfMinTime},
      {"max negative", Div("A", "B", "n", "", "", "-2"), false, "If providing a Max Divergence Time value", cfMaxTime},
      {"max below min", Div("A", "B", "n", "", "10", "9.99"), false, "If providing Max and Min Divergence Time values",
       cfMaxTime},
      {"max = min", Div("A", "B", "n", "", "10", "10"), true, "", cfNone},
      {"max alone", Div("A", "B", "n", "", "", "5"), true, "", cfNone},
      {"min alone with spaces", Div("A", "B", "n", "", " 12.345 ", ""), true, "", cfNone},
      {"scientific", Div("A", "B", "n", "", "1e2", "2E2"), true, "", cfNone},
  };
  for (const TDivCase& c : cases) {
    const TFieldCheckResult r = CheckDivTimeFields(c.Fields);
    EXPECT_EQ(r.Passed, c.Passed) << c.Label;
    // A starts-with test: rfind from position 0 can match only at the start. An empty expected
    // message matches any text, so passing rows do not check the message.
    EXPECT_EQ(r.Message.rfind(c.Message, 0), 0u) << c.Label << ": " << r.Message;
    EXPECT_EQ(r.Focus, c.Focus) << c.Label;
  }
  // Taxon faults enable both boxes; time faults select the text.
  EXPECT_TRUE(CheckDivTimeFields(Div("A", "A", "n", "", "1", "")).EnableTaxonBoxes);
  EXPECT_TRUE(CheckDivTimeFields(Div("A", "B", "n", "", "0", "")).SelectText);
}

TEST(CalibrationRules, SampleTimesFromNineteenSeventySevenToThisYear) {
  // A fixed year keeps the table independent of the clock. The upper limit and the year in the
  // message both come from this argument.
  const int year = 2026;
  const std::string bad = "Please provide a valid integer or floating point value (1977 < y < 2026) for Sample Time";
  struct TCase {
    const char* Label;
    TSampleTimeFieldValues Fields;
    std::string Message;
    TCalibrationField Focus;
  };
  // Both end years are accepted: 1977 and 2026 pass, while 1976.9 and 2027 fail. Fractions of a
  // year are allowed. A blank time gets a message of its own, different from the one for a time
  // out of range.
  const std::vector<TCase> cases = {
      {"1977", {"T", "n", "1977"}, "", cfNone},
      {"this year", {"T", "n", "2026"}, "", cfNone},
      {"mid year", {"T", "n", "2001.5"}, "", cfNone},
      {"1976.9", {"T", "n", "1976.9"}, bad, cfSampleTime},
      {"next year", {"T", "n", "2027"}, bad, cfSampleTime},
      {"not a number", {"T", "n", "x"}, bad, cfSampleTime},
      {"empty", {"T", "n", " "},
       "Please provide a valid integer or floating point value (greater than zero) for the Sample Time", cfSampleTime},
      {"no taxon", {"", "n", "2000"}, "Please select a taxon from the list", cfSampleTaxon},
      {"no name", {"T", "", "2000"}, "Please provide a calibration name", cfSampleName},
      {"name =", {"T", "a=b", "2000"}, "Invalid character in Calibration Name (\"=\" symbol is not supported)",
       cfSampleName},
  };
  for (const TCase& c : cases) {
    const TFieldCheckResult r = CheckSampleTimeFields(c.Fields, year);
    // An empty expected message marks a row that must pass. Here the whole message is compared,
    // not just its start.
    EXPECT_EQ(r.Passed, c.Message.empty()) << c.Label;
    EXPECT_EQ(r.Message, c.Message) << c.Label;
    EXPECT_EQ(r.Focus, c.Focus) << c.Label;
  }
  // Only a lower bound, since the real year moves on.
  EXPECT_GE(CurrentCalendarYear(), 2024);
}

TEST(CalibrationRules, TimeTextAndDisplay) {
  double v = -1;
  EXPECT_TRUE(TryParseCalibrationTime("12.345", v));
  EXPECT_DOUBLE_EQ(v, 12.345);
  EXPECT_TRUE(TryParseCalibrationTime("+5", v));
  EXPECT_DOUBLE_EQ(v, 5);
  v = 7;
  // Only one finite number is accepted. A decimal comma, two numbers, the words inf and nan, and
  // 1e999, which is too large for a double, are all refused.
  for (const char* text : {"", " ", "1,5", "5.", "abc", "1 2", "nan?", "inf", "nan", "1e999"}) {
    // 7 is a marker: if it is still there after a refusal, the output was not touched.
    double w = 7;
    const bool ok = TryParseCalibrationTime(text, w);
    if (std::string(text) == "5.") {
      EXPECT_TRUE(ok);  // a trailing point is a number
    } else {
      EXPECT_FALSE(ok) << text;
      EXPECT_EQ(w, 7) << text;  // a failed conversion leaves the value alone
    }
  }
  EXPECT_EQ(FormatCalibrationTime(12.345), "12.35");
  // Zero and negative values stand for no time and are shown as empty text. Others are rounded to
  // two decimals.
  EXPECT_EQ(FormatCalibrationTime(0), "");
  EXPECT_EQ(FormatCalibrationTime(-1), "");
}

TEST(CalibrationRules, ActionStates) {
  struct TCase {
    int Mode, Count;
    bool Selection;
    TCalibrationActionState Before, After;
  };
  const TCalibrationActionState none{}, all{true, true, true};
  // The first flag depends only on the count being above zero. With entries present, the other two
  // are switched on by a selection and otherwise keep their value from Before. With none, mode 0
  // clears all three, while mode 1 clears the first and third and keeps the second.
  const std::vector<TCase> cases = {
      {0, 2, true, none, {true, true, true}},
      {0, 2, false, none, {true, false, false}},  // without a selection the two stay as they were
      {0, 2, false, all, all},
      {0, 0, false, all, none},
      {1, 2, true, none, {true, false, true}},  // mode 1 leaves Finished alone
      {1, 0, false, all, {false, true, false}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CalibrationEditorActions(c.Mode, c.Count, c.Selection, c.Before), c.After)
        << c.Mode << " " << c.Count << " " << c.Selection;
}

TEST(CalibrationRules, RedrawDecisionImportWarningAndCaption) {
  // A full redraw is needed when some element of the first list is missing from the second. Order
  // and extra elements do not matter: {3, 5} against {5, 3, 9} is fine, but against {5, 4} the 3
  // is missing although the sizes agree.
  EXPECT_FALSE(CalibrationMarkersNeedFullRedraw({}, {1, 2}));
  EXPECT_FALSE(CalibrationMarkersNeedFullRedraw({3, 5}, {5, 3, 9}));
  EXPECT_TRUE(CalibrationMarkersNeedFullRedraw({3, 5}, {5}));
  EXPECT_TRUE(CalibrationMarkersNeedFullRedraw({3, 5}, {5, 4}));

  const std::string longMsg(300, 'x');
  const std::string w = CalibrationImportWarning(longMsg);
  // The message is cut to 200 characters, so 300 go in and 200 come out between the fixed
  // sentences.
  EXPECT_EQ(w, "Failure to validate calibrations. " + std::string(200, 'x') + " Invalid calibrations have been disabled");
  EXPECT_EQ(CalibrationImportWarning("short"),
            "Failure to validate calibrations. short Invalid calibrations have been disabled");

  auto chars = [](const std::string& s) { return static_cast<int>(s.size()) * 7; };
  EXPECT_EQ(CalibrationEditorCaption("cal.txt", chars, 1067), "Calibration Editor - cal.txt");
  const std::string longName(200, 'n');
  const std::string shortened = CalibrationEditorCaption(longName, chars, 600);
  // The full caption has 21 + 200 characters, or 1547 pixels. It must fit 40 pixels inside the
  // window, which leaves 560 pixels or 80 characters.
  EXPECT_LE(chars(shortened), 560);
  EXPECT_NE(shortened.find("..."), std::string::npos);
  // A window too narrow for any name stops at ten characters.
  const std::string tiny = CalibrationEditorCaption(longName, chars, 10);
  EXPECT_GE(tiny.size(), 9u);
  // The limit is below the 21 characters of "Calibration Editor - ", so the caption is shortened
  // as a whole and not only in its file name.
  EXPECT_LE(tiny.size(), 13u);
}

TEST(CalibrationRules, TreeFit) {
  TCalibrationTreeFit f;
  f.PanelWidth = 700;
  f.PanelClientHeight = 600;
  f.BoxWidth = 300;
  f.BoxHeight = 300;
  f.NoOfOTUs = 10;
  f.TopMargin = 20;
  f.ScaleHeight = 30;
  f.TreeHeight = 200;
  f.LeftMargin = 10;
  f.MaxNameWidth = 100;
  f.ScrollBarWidth = 15;
  TCalibrationTreeFitResult r = FitCalibrationTree(f);
  EXPECT_TRUE(r.Apply);
  // The free height shared among the taxa, plus one: 550 / 10 + 1 = 56 pixels.
  EXPECT_EQ(r.PixelsPerOTU, (600 - 20 - 30) / 10 + 1);
  EXPECT_EQ(r.TreeWidth, 700 - 15 - 10 - 100 - 15);
  // The same struct is changed step by step, so each check builds on the earlier values. The tree
  // is now 590 high, and -1 means the present spacing stays.
  f.TreeHeight = 20 + 57 * 10;  // already tall enough: spacing kept
  EXPECT_EQ(FitCalibrationTree(f).PixelsPerOTU, -1);
  f.BoxWidth = 800;
  f.BoxHeight = 800;  // taller and wider than the panel: nothing
  EXPECT_FALSE(FitCalibrationTree(f).Apply);
  f.NoOfOTUs = 0;
  EXPECT_FALSE(FitCalibrationTree(f).Apply);
}

}  // namespace
}  // namespace orva
