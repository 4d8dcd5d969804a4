#include "core/MResultOutputPrompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MPromptUserForOutput.h"

namespace orva {
namespace {

// Without a prompt of its own the spreadsheet export asks the result-output dialog, text formats
// removed, and hands the exporter the chosen type's format caption.
TEST(ResultOutputPrompt, AsksTheOutputDialogWithoutTextFormats) {
  int answer = 1, askedDefault = 0;
  std::vector<int> askedRemoved;
  TPromptUserForOutputExcludingFunc previous = SetPromptUserForOutputExcluding(
      [&](std::string& file, bool hideSites, int defaultType, const std::vector<int>& removed) {
        EXPECT_TRUE(hideSites);
        askedDefault = defaultType;
        askedRemoved = removed;
        file = "/tmp/out";
        return answer;
      });
  const struct {
    std::string Asked;
    int Answer;
    bool Chosen;
    std::string Format;
    int Default;
  } cases[] = {{"CSV", 5, true, "CSV", 5},
               {"CSV", 4, true, "CSV", 5},
               {"Excel", 9, true, "Excel", 9},
               {"Excel", 7, true, "Excel Workbook (.xls all versions)", 9},
               {"Excel", 12, true, "OpenDocument Spreadsheet (.ods)", 9},
               {"Excel", 1, false, "Excel", 9}};
  for (const auto& c : cases) {
    answer = c.Answer;
    std::string file = "globins_Table.xlsx", format = c.Asked;
    EXPECT_EQ(PromptResultOutput(file, format), c.Chosen) << c.Answer;
    EXPECT_EQ(format, c.Format) << c.Answer;
    EXPECT_EQ(askedDefault, c.Default) << c.Answer;
    EXPECT_EQ(askedRemoved, (std::vector<int>{2, 3}));
    if (c.Chosen) {
      EXPECT_EQ(file, "/tmp/out");
    }
  }
  SetPromptUserForOutputExcluding(previous);
  // Nothing installed at all (the runner): cancelled.
  std::string file = "x.xlsx", format = "Excel";
  EXPECT_FALSE(PromptResultOutput(file, format));
}

}  // namespace
}  // namespace orva
