/*
 * Checks the import of outgroup assignments, which moves names from one list to another, and the
 * choice of run mode, which sets two global flags. The import works on the caller's two lists in
 * place, so an error in the middle leaves the moves made before it.
 */
#include "core/MOutgroupImport.h"

#include <gtest/gtest.h>

#include "core/EOrvaError.h"
#include "core/MRunModePicker.h"
#include "core/OrvaConsts.h"

namespace orva {
namespace {

using Names = std::vector<std::string>;

TEST(OutgroupImportTest, MovesOutgroupAndUngroupedTaxa) {
  Names in{"taxonA", "taxonB", "taxonC", "taxonD"}, out{"kept"};
  // "taxonB=" moves as well: an empty group counts as outgroup. Blanks, letter case and a trailing
  // carriage return do not matter, and lines without '=' are passed over.
  ImportOutgroupLines({"taxonA=outgroup", "taxonC=ingroup", "taxonB=", "", "no separator",
                       " taxonD = OutGroup \r"},
                      in, out);
  EXPECT_EQ(out, (Names{"kept", "taxonA", "taxonB", "taxonD"}));
  EXPECT_EQ(in, (Names{"taxonC"}));
}

TEST(OutgroupImportTest, UnknownNameStopsAndKeepsEarlierMoves) {
  struct Case { Names lines; std::string unknown; Names in, out; };
  const Case cases[] = {
      {{"a=outgroup", "zz=outgroup", "b=outgroup"}, "zz", {"b"}, {"a"}},
      {{"a=outgroup", "a=outgroup"}, "a", {"b"}, {"a"}},  // already in the outgroup
      {{"=outgroup"}, "", {"a", "b"}, {}},
  };
  for (const Case& c : cases) {
    Names in{"a", "b"}, out;
    try {
      ImportOutgroupLines(c.lines, in, out);
      ADD_FAILURE() << "no error for " << c.unknown;
    } catch (const EOrvaError& e) {
      EXPECT_EQ(e.Message(), "Unknown taxon name found: " + c.unknown);
    }
    EXPECT_EQ(in, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(RunModePickerTest, ChoicesSetTheFlags) {
  struct Case { TRunModeChoice choice; bool developer, prototyper; };
  for (const Case& c : {Case{rmDeveloperAndPrototyper, true, true}, Case{rmPrototyper, false, true},
                        Case{rmDeveloper, true, false}, Case{rmRelease, false, false}}) {
    // Each choice sets both flags, so a flag left on by the row before must be switched off again.
    ApplyRunModeChoice(c.choice);
    EXPECT_EQ(IsDeveloper.load(), c.developer) << kRunModeCaptions[c.choice];
    EXPECT_EQ(IsPrototyper.load(), c.prototyper) << kRunModeCaptions[c.choice];
  }
}

TEST(RunModePickerTest, DigestComparison) {
  const std::string md5OfAbc = "900150983cd24fb0d6963f7d28e17f72";
  EXPECT_TRUE(ModePickerDigestMatches(md5OfAbc, md5OfAbc));
  EXPECT_FALSE(ModePickerDigestMatches("900150983cd24fb0d6963f7d28e17f73", md5OfAbc));
  // A correct beginning is not enough; the length has to agree too.
  EXPECT_FALSE(ModePickerDigestMatches(md5OfAbc.substr(0, 31), md5OfAbc));
  EXPECT_FALSE(ModePickerDigestMatches("", ""));  // nothing configured: never open
  EXPECT_FALSE(ModePickerDigestMatches("90DAD17FCFF9DC007EECF3757E79146E", "90DAD17FCFF9DC007EECF3757E79146E"));
}

}  // namespace
}  // namespace orva
