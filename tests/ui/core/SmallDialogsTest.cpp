/*
 * Works the small windows without a user: actions are triggered in code, mouse and hover events
 * are sent straight to the widgets, and the file, password and mode questions are replaced by
 * hooks, so no test waits for input. Results are read from the dialogs' lists, labels and result
 * codes. IsDeveloper and IsPrototyper are shared by the whole program, so the mode test sets both
 * before it relies on them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTableWidget>
#include <fstream>

#include "core/OrvaConsts.h"
#include "tests/core/FakeMainWindowHost.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/core/ScratchFolder.h"
#include "ui/core/TAboutBox.h"
#include "ui/core/TGridColumnResizer.h"
#include "ui/core/TPictureButton.h"
#include "ui/core/TProtoDataTypeDlg.h"
#include "ui/core/TSelectOutgroupTaxaDlg.h"

namespace orva {
namespace {

using orva::testing::ScratchFolder;

// Screenshots land in the build folder for a person to look at.
void SaveScreenshot(QWidget& w, const char* name) {
  const QString dir = QStringLiteral(ORVA_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  // A failed ASSERT in a helper leaves only the helper; the calling test is marked as failed but
  // goes on.
  ASSERT_TRUE(w.grab().save(dir + "/" + name));
}

// Events are delivered with sendEvent, so the widget's handlers have finished when this returns
// and the caller can check the outcome at once.
void Click(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // On release the left button is the cause of the event but no longer held, hence NoButton for
  // the button state.
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

// Sends the double-click event alone, without the press and release a real mouse adds, so no click
// handler runs beside it.
void DoubleClick(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(w, &dbl);
}

QStringList Texts(const QListWidget* l) {
  QStringList r;
  for (int i = 0; i < l->count(); ++i) r << l->item(i)->text();
  return r;
}

// The rows must exist, since item() returns null outside the list.
void Select(QListWidget* l, std::initializer_list<int> rows) {
  l->clearSelection();
  for (int r : rows) l->item(r)->setSelected(true);
}

TEST(SelectOutgroupTaxaDlgTest, MovesKeepListOrderAndUpdateResults) {
  TSelectOutgroupTaxaDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "OX: Select Outgroup Taxa");
  dlg.SetTaxa({"Human", "Chimp", "Gorilla", "Orangutan", "Gibbon"});
  Select(dlg.IngroupListBox, {4, 1});
  dlg.MoveLeftAction->trigger();
  // Selected as 4 then 1, but moved in list order: Chimp (1) before Gibbon (4).
  EXPECT_EQ(Texts(dlg.OutgroupListBox), QStringList({"Chimp", "Gibbon"}));
  EXPECT_EQ(dlg.OutgroupTaxa(), QStringList({"Chimp", "Gibbon"}));
  EXPECT_EQ(dlg.IngroupTaxa(), QStringList({"Human", "Gorilla", "Orangutan"}));
  EXPECT_TRUE(dlg.IsSelectionUsable());

  Select(dlg.OutgroupListBox, {0});
  dlg.MoveRightAction->trigger();
  // Chimp goes to the end of the list, not back to its old place after Human.
  EXPECT_EQ(dlg.IngroupTaxa(), QStringList({"Human", "Gorilla", "Orangutan", "Chimp"}));
  EXPECT_EQ(dlg.OutgroupTaxa(), QStringList({"Gibbon"}));

  // A double-click on a selected item moves the selection.
  Select(dlg.IngroupListBox, {0});
  // The signal is emitted by hand and selects nothing itself, so the row is selected first.
  emit dlg.IngroupListBox->itemDoubleClicked(dlg.IngroupListBox->item(0));
  EXPECT_EQ(dlg.OutgroupTaxa(), QStringList({"Gibbon", "Human"}));
  EXPECT_EQ(dlg.IngroupTaxa().size(), 3);

  // New taxa all start in the ingroup, and with an empty outgroup the selection is not usable.
  dlg.SetTaxa({"a", "b"});
  EXPECT_TRUE(dlg.OutgroupTaxa().isEmpty());
  EXPECT_FALSE(dlg.IsSelectionUsable());
}

TEST(SelectOutgroupTaxaDlgTest, ImportsOutgroupFromGroupsFile) {
  ScratchFolder dir;
  // Covers the kinds of line: Gibbon and Orangutan, whose group is left empty, are moved, Human
  // stays in the ingroup, and the line without an equals sign is passed over without a message.
  const std::string groups = dir.Write("groups.txt",
                                       "Gibbon=outgroup\r\nOrangutan=\r\nHuman=ingroup\r\nnot a group line\r\n");
  TSelectOutgroupTaxaDlg dlg;
  dlg.SetTaxa({"Human", "Chimp", "Gorilla", "Orangutan", "Gibbon", "Macaque"});
  dlg.SetChooseFileHook([&] { return QString::fromStdString(groups); });
  orva::testing::FakeUserDialogs dialogs;
  dlg.ImportGroupsAction->trigger();
  EXPECT_TRUE(dialogs.Shown.empty());
  // The order is that of the file; in the taxa list Orangutan stands before Gibbon.
  EXPECT_EQ(dlg.OutgroupTaxa(), QStringList({"Gibbon", "Orangutan"}));
  EXPECT_EQ(dlg.IngroupTaxa(), QStringList({"Human", "Chimp", "Gorilla", "Macaque"}));
  EXPECT_EQ(dlg.ImportGroupsAction->text(), "&Import OutGroup");
  EXPECT_EQ(dlg.ImportGroupsAction->toolTip(), "Import group names from a text file");
  dlg.resize(560, 380);
  dlg.show();
  SaveScreenshot(dlg, "select_outgroup_after_import.png");

  // Importing again: Gibbon is no longer in the ingroup.
  dlg.ImportGroupsAction->trigger();
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Oh no! An error has occurred: Unknown taxon name found: Gibbon");
  EXPECT_EQ(dialogs.Shown[0].Type, mtError);
  EXPECT_EQ(dlg.OutgroupTaxa(), QStringList({"Gibbon", "Orangutan"}));
}

TEST(SelectOutgroupTaxaDlgTest, PictureButtonsCloseTheDialog) {
  TSelectOutgroupTaxaDlg dlg;
  // Kept as an image so that the hover picture, and the return to the normal one, can be compared
  // by content.
  const QImage normal = dlg.SaveBtn->pixmap().toImage();
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(dlg.SaveBtn, &enter);
  EXPECT_TRUE(dlg.SaveBtn->IsHovered());
  EXPECT_NE(dlg.SaveBtn->pixmap().toImage(), normal);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(dlg.SaveBtn, &leave);
  EXPECT_EQ(dlg.SaveBtn->pixmap().toImage(), normal);

  dlg.show();
  Click(dlg.SaveBtn);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Accepting has hidden the dialog, so it is shown again for the other button.
  dlg.show();
  Click(dlg.CancelBtn);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST(ProtoDataTypeDlgTest, OffersTheFiveDataTypes) {
  TProtoDataTypeDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "OX: Prototyper Data Type");
  QStringList items;
  for (int i = 0; i < dlg.DataTypeComboBox->count(); ++i) items << dlg.DataTypeComboBox->itemText(i);
  EXPECT_EQ(items, QStringList({"Nucleotide (Non-coding)", "Nucleotide (Coding)", "Protein (Amino Acid)",
                                "Pairwise Distances (ORVA Format)", "Newick Tree w/ Branch Lengths"}));
  EXPECT_EQ(dlg.DataTypeIndex(), 0);
  EXPECT_TRUE(dlg.ExplanationLabel->text().startsWith("The ORVA prototyper requires"));
  dlg.DataTypeComboBox->setCurrentIndex(3);
  dlg.show();
  Click(dlg.Image1);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The choice can still be read after the dialog has closed.
  EXPECT_EQ(dlg.DataTypeIndex(), 3);
}

TEST(AboutBoxTest, CaptionAndVersion) {
  TAboutBox box;
  EXPECT_EQ(box.windowTitle(), "OX: About ORVA (Build#: 10180924-x86_64)");
  EXPECT_EQ(box.VersionLabel->text(), "Version 10.0.5");
  box.show();
  SaveScreenshot(box, "about_box.png");
}

// The digest of "abc".
constexpr const char* kDigest = "900150983cd24fb0d6963f7d28e17f72";

TEST(AboutBoxTest, ModePickerNeedsThePasswordOnce) {
  orva::testing::FakeMainWindowHost host;
  IsDeveloper = false;
  IsPrototyper = false;
  TAboutBox box;
  box.SetExpectedDigest(kDigest);
  // Handed out one per request. at() throws on a fifth request, so an extra password question
  // cannot go unnoticed. The last entry is accepted despite the blanks around it.
  std::vector<std::optional<QString>> passwords{QString("wrong"), QString("   "), std::nullopt, QString("  abc ")};
  size_t asked = 0, modesAsked = 0;
  std::optional<int> mode = 3;
  box.SetPasswordHook([&] { return passwords.at(asked++); });
  // Returns the variable as it is at the time of the call, so setting mode further down changes
  // the next answer.
  box.SetModeHook([&] { ++modesAsked; return mode; });

  for (int i = 0; i < 3; ++i) {  // wrong, empty, cancelled: nothing changes, asked again
    box.Image2DblClick();
    EXPECT_FALSE(box.IsAuthenticated());
    EXPECT_EQ(modesAsked, 0u);
    EXPECT_FALSE(IsDeveloper.load());
  }
  EXPECT_TRUE(host.Calls.empty());

  // Goes through the picture's own event, which shows that it is connected; the loop above called
  // the handler directly.
  DoubleClick(box.Image2);
  EXPECT_EQ(asked, 4u);
  EXPECT_TRUE(box.IsAuthenticated());
  // Mode 3 switches both flags on, and mode 0 at the end switches both off.
  EXPECT_TRUE(IsDeveloper.load());
  EXPECT_TRUE(IsPrototyper.load());
  EXPECT_EQ(host.Calls, std::vector<std::string>{"ApplyRunModeToControls"});

  mode = std::nullopt;  // the question closed without an answer
  box.Image2DblClick();
  EXPECT_EQ(asked, 4u) << "no second password";
  EXPECT_TRUE(IsDeveloper.load());
  mode = 0;
  box.Image2DblClick();
  EXPECT_FALSE(IsDeveloper.load());
  EXPECT_FALSE(IsPrototyper.load());
}

TEST(AboutBoxTest, WithoutConfiguredDigestThePickerStaysClosed) {
  TAboutBox box;
  box.SetExpectedDigest("");
  bool modeAsked = false;
  box.SetPasswordHook([] { return std::optional<QString>("abc"); });
  box.SetModeHook([&] { modeAsked = true; return std::optional<int>(1); });
  box.Image2DblClick();
  // The password accepted in the test above is refused here, so the mode hook is not reached.
  EXPECT_FALSE(box.IsAuthenticated());
  EXPECT_FALSE(modeAsked);
}

TEST(GridColumnResizerTest, FitsColumnsToTexts) {
  struct Case { int gridWidth; bool lastGrows; };
  // 900 leaves spare room for the last column to take; 60 is too narrow for the texts.
  for (const Case& c : {Case{900, true}, Case{60, false}}) {
    QTableWidget grid(2, 3);
    grid.resize(c.gridWidth, 120);
    grid.show();
    const QStringList texts{"", "abc", "a much longer column heading"};
    TGridColumnResizer().ResizeGridColumns(&grid, texts);
    const QFontMetrics m(grid.font());
    // An empty text needs only the 16 of padding, so the minimum of 24 applies.
    EXPECT_EQ(grid.columnWidth(0), 24);
    EXPECT_EQ(grid.columnWidth(1), std::max(24, 16 + m.horizontalAdvance("abc")));
    const int fitted = 16 + m.horizontalAdvance(texts[2]);
    if (c.lastGrows) {
      // The last column takes exactly what the others leave, with no gap at the right.
      EXPECT_EQ(grid.columnWidth(0) + grid.columnWidth(1) + grid.columnWidth(2), grid.viewport()->width());
      EXPECT_GT(grid.columnWidth(2), fitted);
    } else {
      // The first two columns take at least 24 each, leaving 12 of the 60 at most. That is less
      // than the padding alone, so the column keeps its fitted width instead of being squeezed.
      EXPECT_EQ(grid.columnWidth(2), fitted);
    }
  }
}

}  // namespace
}  // namespace orva
