// The page-request protocol against fixture pages: what each read kind takes, the reading order,
// the error reply, and that every reply reaches the window that asked.

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "subprocess/MPageRequests.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva::testing {
namespace {

// Asks pages for their form values by request name and compares the replies slot by slot. A
// request is looked up in the table from PageRequests, its fields are read from the page in the
// table's order, and the values come back as the numbered arguments of a TProcessMessage. A slot
// that was not read stays unset, and a failure puts its text in slot 0. Replies arrive through a
// callback while events run, so a page has to be loaded before it is asked, and the test then has
// to wait. The table and failed-visit tests need no page.
class PageRequestTest : public ::testing::Test {
 protected:
  TOrvaWebPage Page;
  // A failed ASSERT_TRUE returns from Load alone; the calling test carries on with its next line.
  void Load(const char* fixture) { ASSERT_TRUE(LoadAndWait(Page, QUrl::fromLocalFile(FixturePage(fixture)))); }
};

TEST(PageRequestTableTest, NamesRepliesAndSizes) {
  const auto& t = PageRequests();
  // The size is fixed on purpose: adding or removing a request has to be matched here.
  ASSERT_EQ(t.size(), 21u);
  EXPECT_STREQ(t[0].Name, "visitdomproc-check-form-validated");
  EXPECT_STREQ(FindPageRequest("visitdomproc-fetchseqsfromhtml")->ReplyName, "visitdomproc-fetchseqsfromhtml-export");
  for (const TPageRequest& r : t) {
    // This one request answers under a name ending in "-export", so the "-complete" rule skips it.
    if (std::string(r.Name) != "visitdomproc-fetchseqsfromhtml") {
      EXPECT_EQ(std::string(r.ReplyName), std::string(r.Name) + "-complete");
    }
    // Index is a slot in the reply, so it must stay below ArgCount: the tree label reply has 6
    // slots, and its highest index is 5.
    for (const TRequestField& f : r.Fields) EXPECT_LT(f.Index, r.ArgCount) << r.Name;
  }
  // The lookup is case-sensitive: a capital V is enough to find nothing.
  EXPECT_EQ(FindPageRequest("Visitdomproc-treeoptions"), nullptr);
  // Reading orders as the replies define them.
  auto order = [](const char* name) {
    // Collects the slot that each read fills, in reading order. The result of the lookup is
    // dereferenced at once, so the name must be in the table.
    std::vector<int> r;
    for (const TRequestField& f : FindPageRequest(name)->Fields) r.push_back(f.Index);
    return r;
  };
  EXPECT_EQ(order("visitdomproc-newick-export-options"), (std::vector<int>{0, 1, 3, 4, 6, 5, 2}));
  // Slot 2 is absent: it is never read, yet the reply still counts six slots, so the later ones
  // keep their numbers.
  EXPECT_EQ(order("visitdomproc-treelabeloptions"), (std::vector<int>{0, 1, 4, 3, 5}));
  EXPECT_EQ(order("visitdomproc-clustalproteinoptions"), (std::vector<int>{0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 5, 6, 12}));
  EXPECT_EQ(order("visitdomproc-seqdataexportoptions"), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}));
  std::vector<int> subtree = order("visitdomproc-subtreedrawingoptions");
  // There are 29 reads for a reply of 30 slots, because slot 25 has none.
  EXPECT_EQ(subtree.size(), 29u);
  EXPECT_EQ(std::count(subtree.begin(), subtree.end(), 25), 0);
}

// A visit that cannot run (no render process, a script that gives nothing) still answers, once,
// with the error reply.
TEST(PageRequestReplyTest, AFailedVisitIsTheErrorReply) {
  const TPageRequest& subtree = *FindPageRequest("visitdomproc-subtreedrawingoptions");
  // None of these holds the 30 arguments the request needs: an empty result, a number, JSON text
  // with a single argument, and a list.
  for (const QVariant& result : {QVariant(), QVariant(42), QVariant(QStringLiteral("{\"args\": [1]}")), QVariant(QVariantList{1})}) {
    const TProcessMessage m = ReplyFromVisitorResult(subtree, result);
    EXPECT_EQ(m.Name(), "visitdomproc-subtreedrawingoptions-complete");
    // Even a failed reply has its full number of slots, so a receiver can ask about any of them by
    // index and find it unset.
    EXPECT_EQ(m.Count(), 30u);
    // Calling rfind from position 0 makes this a "starts with" check; the rest of the message is
    // left open.
    EXPECT_EQ(m.GetString(0).rfind("RENDER_PROCESS_ERROR: ", 0), 0u);
    EXPECT_FALSE(m.IsSet(1));
  }
  std::optional<TProcessMessage> reply;
  QObject context;
  // With a null page the call still returns true, since the name is known, and the failure comes
  // through the callback.
  EXPECT_TRUE(TCustomRenderProcessHandler::OnProcessMessageReceived(
      nullptr, TProcessMessage("visitdomproc-treeoptions"), &context, [&](const TProcessMessage& m) { reply = m; }));
  ASSERT_TRUE(RunEventsUntil([&] { return reply.has_value(); }, 2000));
  EXPECT_EQ(reply->GetString(0).rfind("RENDER_PROCESS_ERROR: ", 0), 0u);
}

TEST_F(PageRequestTest, FieldsOfTheDistanceExportPageAndItsPrecision) {
  Load("test_form.html");
  RunScript(Page, "document.getElementById('dist_matrix_precision').value = '2'; document.getElementById('dist_export_type').value = 'column';");
  auto r = Ask(Page, "visitdomproc-fetchdistmatrixexportoptions");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Name(), "visitdomproc-fetchdistmatrixexportoptions-complete");
  ASSERT_EQ(r->Count(), 7u);
  EXPECT_EQ(r->Strings(), (std::vector<std::string>{"Excel Workbook", "column", "upper_right", "opposite_sides", "true", "false", "2"}));
  // The precision travels as an integer, though Strings shows it as "2".
  EXPECT_TRUE(r->IsInt(6));
  RunScript(Page, "document.getElementById('dist_matrix_precision').value = 'x';");
  r = Ask(Page, "visitdomproc-fetchdistmatrixexportoptions");
  ASSERT_TRUE(r);
  // The text 'x' is no integer, so slot 6 stays unset. The error takes slot 0, where the export
  // type stood, while slot 5 keeps the value already read.
  EXPECT_EQ(r->GetString(0).rfind("RENDER_PROCESS_ERROR: ", 0), 0u) << r->GetString(0);
  EXPECT_EQ(r->GetString(5), "false");
  EXPECT_FALSE(r->IsSet(6));
}

TEST_F(PageRequestTest, ValidationAnswerAndPageText) {
  Load("tree_labels.html");
  auto r = Ask(Page, "visitdomproc-check-form-validated");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetString(0), "false");  // no is_validated element
  r = Ask(Page, "visitdomproc-copyalltoclipboard");
  ASSERT_TRUE(r);
  EXPECT_NE(r->GetString(0).find("Body text"), std::string::npos);
  r = Ask(Page, "visitdomproc-fetchseqsfromhtml");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Name(), "visitdomproc-fetchseqsfromhtml-export");
}

TEST_F(PageRequestTest, MarkerRowsAndTheUnsetIndex) {
  Load("tree_labels.html");
  auto r = Ask(Page, "visitdomproc-treelabeloptions");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Count(), 6u);
  EXPECT_EQ(r->GetString(0), "true");
  EXPECT_EQ(r->GetString(1), "false");
  // An unset slot also reads as "", so only IsSet tells it from a field that was read and found
  // empty, as slot 4 is on the page loaded below.
  EXPECT_FALSE(r->IsSet(2));
  EXPECT_EQ(r->GetString(2), "");
  EXPECT_EQ(r->GetString(3), "font-family: Open Sans; font-size: 9pt");
  EXPECT_EQ(r->GetString(4),
            "name=Homo,shape=msFilledCircle,color=#ff0000\r\n"
            "name=Pan, shape=msNone, color=#000000\r\n"
            "name=Gorilla, shape=msOpenSquare, color=#00ff00\r\n");
  EXPECT_EQ(r->GetString(5), "#102030");
  Load("empty_markers.html");
  r = Ask(Page, "visitdomproc-treelabeloptions");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->IsSet(4));
  EXPECT_EQ(r->GetString(4), "");
}

TEST_F(PageRequestTest, MissingElementsKeepWhatWasReadBefore) {
  Load("newick_missing.html");
  auto r = Ask(Page, "visitdomproc-newick-export-options");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Count(), 7u);
  EXPECT_EQ(r->GetString(0).rfind("RENDER_PROCESS_ERROR: ", 0), 0u);
  // The reading order is 0, 1, 3, 4, 6, 5, 2. Reading stops at slot 4, so 1 and 3 keep their
  // values, 0 gives way to the error, and 4, 6, 5 and 2 stay unset.
  EXPECT_EQ(r->GetString(1), "false");
  EXPECT_EQ(r->GetString(3), "true");
  for (size_t i : {2u, 4u, 5u, 6u}) EXPECT_FALSE(r->IsSet(i)) << i;

  Load("clustal_dna_missing.html");
  r = Ask(Page, "visitdomproc-clustaldnaoptions");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetString(0), "RENDER_PROCESS_ERROR: missing select_dna_weight_matrixvalue");
  EXPECT_EQ(r->GetString(1), "6.66");
  EXPECT_EQ(r->GetString(3), "6.66");
  EXPECT_FALSE(r->IsSet(5));
}

TEST_F(PageRequestTest, UnknownNamesGetNoReplyAndRepliesFindTheirOwnWindow) {
  Load("tree_labels.html");
  QObject context;
  bool replied = false;
  EXPECT_FALSE(SendProcessMessage(&Page, "Visitdomproc-treelabeloptions", &context, [&](const TProcessMessage&) { replied = true; }));
  TOrvaWebPage other;
  ASSERT_TRUE(LoadAndWait(other, QUrl::fromLocalFile(FixturePage("empty_markers.html"))));
  std::optional<TProcessMessage> a, b;
  QObject ca, cb;
  // Both requests carry the same name and are open together, so only the routing can tell their
  // replies apart; slot 1 differs between the two fixtures.
  ASSERT_TRUE(SendProcessMessage(&Page, "visitdomproc-treelabeloptions", &ca, [&](const TProcessMessage& m) { a = m; }));
  ASSERT_TRUE(SendProcessMessage(&other, "visitdomproc-treelabeloptions", &cb, [&](const TProcessMessage& m) { b = m; }));
  ASSERT_TRUE(RunEventsUntil([&] { return a && b; }));
  // Checked after the event loop has run for the other replies, so a late answer to the unknown
  // name would show up too.
  EXPECT_FALSE(replied);
  EXPECT_EQ(a->GetString(1), "false");
  EXPECT_EQ(b->GetString(1), "true");
}

TEST_F(PageRequestTest, DemonstrationExtensionAndValue) {
  Load("tree_labels.html");
  EXPECT_EQ(RunScript(Page, "myval").toString(), "a test string");
  EXPECT_EQ(RunScript(Page, "cef.test.test_param").toString(), "TMyHandler");
  EXPECT_EQ(RunScript(Page, "cef.test.test_object()").toString(), "TMyHandler");
  // The counter is compared with its earlier value, so calls made before this point do not matter.
  const int before = RunScript(Page, "cef.test.native_calls").toInt();
  // Assigning 0 or an empty string leaves the counter alone, while the 'x' below raises it by one.
  RunScript(Page, "cef.test.test_param = 0; cef.test.test_param = ''; 1");
  EXPECT_EQ(RunScript(Page, "cef.test.native_calls").toInt(), before);
  RunScript(Page, "cef.test.test_param = 'x'; 1");
  EXPECT_EQ(RunScript(Page, "cef.test.native_calls").toInt(), before + 1);
}

}  // namespace
}  // namespace orva::testing
