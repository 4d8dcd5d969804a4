// The find-taxon dialog on a real tree box, driven offscreen: the match modes, a repeated text
// going on after the focused taxon, a changed one starting over, Cancel clearing the marks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tree/MTreeList.h"
#include "ui/treedraw/TFindDlg.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

const char* const kFindTree =
    "(((Homo_sapiens:0.1,Pan_paniscus:0.1):0.1,(Abc_one:0.2,Gorilla:0.2):0.1):0.1,((abc_two:0.3,Pongo:0.3):0.1,"
    "(Macaca_sapiensis:0.2,Xabc:0.2):0.1):0.1);";

std::unique_ptr<TTreeBox> MakeFindBox() {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(kFindTree, nullptr));
  auto box = std::make_unique<TTreeBox>();
  box->resize(700, 500);
  box->show();
  EXPECT_TRUE(box->SetTreeList(std::move(list), false));
  box->RefreshTree();
  return box;
}

std::vector<std::string> Marked(const TTreeBox& box) {
  std::vector<std::string> names;
  for (int i = 1; i <= box.NoOfOTUs(); ++i)
    if (box.Node(i)->IsHighlighted) names.push_back(box.Node(i)->Name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FindDlg, FormAsDesigned) {
  TFindDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Find Taxa Name");
  EXPECT_EQ(dlg.Label1->text(), "Search For:");
  EXPECT_EQ(dlg.ContainsTermBtn->text(), "Contains ...");
  EXPECT_EQ(dlg.StartsWithTermBtn->text(), "Starts with ...");
  EXPECT_TRUE(dlg.StartsWithTermBtn->isChecked());
  EXPECT_EQ(dlg.SearchBitBtn->text(), "&Search");
  EXPECT_TRUE(dlg.SearchBitBtn->isDefault());
  EXPECT_EQ(dlg.BitBtn1->text(), "Cancel");
  EXPECT_TRUE(dlg.LastSearchText.isEmpty());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_TRUE(testing::RunEventsUntil([&] { return dlg.TaxaNameEdit->hasFocus(); }, 5000));
  // Centred on the screen.
  const QPoint centre = dlg.screen()->availableGeometry().center();
  EXPECT_LE((dlg.frameGeometry().center() - centre).manhattanLength(), 2);
  testing::SaveScreenshot(&dlg, "find_dialog");
}

TEST(FindDlg, MatchModesIgnoreLetterCase) {
  testing::FakeUserDialogs dialogs;
  auto box = MakeFindBox();
  const struct {
    bool Contains;
    const char* Text;
    std::vector<std::string> Found;
  } cases[] = {
      {false, "homo", {"Homo sapiens"}},
      {false, "sapiens", {}},
      {true, "homo", {"Homo sapiens"}},
      {true, "SAPIENS", {"Homo sapiens", "Macaca sapiensis"}},
      {false, "ABC", {"Abc one", "abc two"}},
      {true, "abc", {"Abc one", "Xabc", "abc two"}},
  };
  for (const auto& c : cases) {
    TFindDlg dlg;
    dlg.SetTree(box.get());
    (c.Contains ? dlg.ContainsTermBtn : dlg.StartsWithTermBtn)->setChecked(true);
    const std::size_t messages = dialogs.Shown.size();
    dlg.Search(QString::fromLatin1(c.Text));
    EXPECT_EQ(Marked(*box), c.Found) << c.Text;
    if (c.Found.empty()) {
      ASSERT_EQ(dialogs.Shown.size(), messages + 1) << c.Text;
      EXPECT_EQ(dialogs.Shown.back().Text, "Taxon name was not found");
    } else {
      // The hit, or the smallest clade holding every hit, is focused.
      std::vector<int> hits;
      for (const std::string& name : c.Found) hits.push_back(box->FindOTUIndex(name));
      EXPECT_EQ(box->FocusedIndex(), box->NodeSpanningOTUs(hits)) << c.Text;
    }
  }
}

TEST(FindDlg, ARepeatedTextGoesOnAfterTheFocusedTaxonAChangedOneStartsOver) {
  testing::FakeUserDialogs dialogs;
  auto box = MakeFindBox();
  TFindDlg dlg;
  dlg.SetTree(box.get());
  dlg.Search("abc");
  EXPECT_EQ(dlg.LastSearchText, "abc");
  EXPECT_EQ(Marked(*box), (std::vector<std::string>{"Abc one", "abc two"}));
  // The user focuses the first hit; the same text in other letters continues after it.
  box->FocusOnNode(box->FindOTUIndex("Abc one"));
  dlg.Search("ABC");
  EXPECT_EQ(dlg.LastSearchText, "ABC");
  EXPECT_EQ(box->FocusedIndex(), box->FindOTUIndex("abc two"));
  EXPECT_EQ(Marked(*box), (std::vector<std::string>{"Abc one", "abc two"}));  // marks kept
  // A changed text starts from the first taxon and clears the old marks.
  box->FocusOnNode(box->FindOTUIndex("Abc one"));
  dlg.ContainsTermBtn->setChecked(true);
  dlg.Search("go");
  EXPECT_EQ(Marked(*box), (std::vector<std::string>{"Gorilla", "Pongo"}));
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST(FindDlg, SearchAndCancelButtonsCloseTheDialog) {
  testing::FakeUserDialogs dialogs;
  auto box = MakeFindBox();
  TFindDlg dlg;
  dlg.SetTree(box.get());
  // Modeless, as the explorer shows it: type, Enter presses the default button.
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QTest::keyClicks(dlg.TaxaNameEdit, "pan");
  QTest::keyClick(dlg.TaxaNameEdit, Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(Marked(*box), (std::vector<std::string>{"Pan paniscus"}));
  EXPECT_EQ(box->FocusedIndex(), box->FindOTUIndex("Pan paniscus"));
  // Cancel after a search: the marks and the focus go.
  dlg.show();
  QTest::mouseClick(dlg.BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_TRUE(Marked(*box).empty());
  EXPECT_EQ(box->FocusedIndex(), 0);
  EXPECT_TRUE(dlg.LastSearchText.isEmpty());
  // Escape is Cancel too.
  dlg.Search("Gor");
  ASSERT_EQ(Marked(*box).size(), 1u);
  dlg.show();
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(Marked(*box).empty());
  // Without a tree nothing happens but the text is remembered.
  TFindDlg lone;
  lone.Search("x");
  EXPECT_EQ(lone.LastSearchText, "x");
  EXPECT_TRUE(dialogs.Shown.empty());
}

TEST(FindDlg, ATreeGoneBeforeTheDialogIsNotSearched) {
  TFindDlg dlg;
  {
    auto box = MakeFindBox();
    dlg.SetTree(box.get());
  }
  EXPECT_EQ(dlg.Tree(), nullptr);
  dlg.Search("homo");  // must not touch the destroyed box
}

}  // namespace
}  // namespace orva
