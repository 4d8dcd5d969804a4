// The tree explorer's pictures and cursors, and the Base64 reader of the subtree options.

#include <gtest/gtest.h>

#include <QPixmap>
#include <sstream>

#include "core/OrvaConsts.h"
#include "tests/core/FakeUserDialogs.h"
#include "ui/treeexplorer/TTreeActionBase64.h"
#include "ui/treeexplorer/TTreeExplorerImages.h"

namespace orva {
namespace {

// Every picture of the table is compiled in and draws.
TEST(TreeExplorerImages, EveryDesignImageDraws) {
  for (std::string_view name : TreeExplorerImageNames()) {
    const QPixmap p = TreeExplorerIcon(name).pixmap(QSize(16, 16));
    EXPECT_FALSE(p.isNull()) << name;
    // Fails only for a picture without colour whose centre and two diagonal points are fully
    // transparent; one coloured or opaque spot there is enough.
    EXPECT_FALSE(p.toImage().allGray() && p.toImage().pixelColor(8, 8).alpha() == 0 &&
                 p.toImage().pixelColor(4, 4).alpha() == 0 && p.toImage().pixelColor(12, 12).alpha() == 0)
        << name << " looks empty";
  }
  EXPECT_TRUE(TreeExplorerIcon("NoSuchImage").isNull());
}

TEST(TreeExplorerImages, StyleResizeButtonsAndCursors) {
  struct TStyle {
    int Tree, Branch, Image;
  };
  for (const TStyle& s : {TStyle{tsTraditional, bsRectangular, 147}, TStyle{tsTraditional, bsStraight, 139},
                          TStyle{tsTraditional, bsCurved, 140}, TStyle{tsRadiation, bsRectangular, 146},
                          TStyle{tsCircle, bsCurved, 153}}) {
    EXPECT_EQ(TreeStyleImageIndex(s.Tree, s.Branch), s.Image);
    EXPECT_FALSE(TreeExplorerImageIndexIcon(s.Image).isNull()) << s.Image;
  }
  EXPECT_FALSE(TreeExplorerImageIndexIcon(kResizeOnImage).isNull());
  EXPECT_FALSE(TreeExplorerImageIndexIcon(kResizeOffImage).isNull());
  // An index without a picture gives a null icon, not some default picture.
  EXPECT_TRUE(TreeExplorerImageIndexIcon(7).isNull());

  const TImageList buttons = TreeExplorerButtons();
  ASSERT_EQ(buttons.Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(buttons.Pixmap(i).isNull()) << i;

  // The ids 1 to 5 have drawn cursors; 0 and 6, just outside, must fall back to the arrow.
  for (int id = 1; id <= 5; ++id) {
    const QCursor c = TreeExplorerCursorById(id);
    EXPECT_EQ(c.shape(), Qt::BitmapCursor) << id;
    EXPECT_FALSE(c.pixmap().isNull()) << id;
  }
  EXPECT_EQ(TreeExplorerCursorById(0).shape(), Qt::ArrowCursor);
  EXPECT_EQ(TreeExplorerCursorById(6).shape(), Qt::ArrowCursor);
}

TEST(TreeActionBase64, DecodesIntoTheStreamFromItsStart) {
  testing::FakeUserDialogs dialogs;
  std::stringstream s;
  // Blanks and line ends around the text are skipped: AAEC gives the bytes 0, 1, 2 and /w== gives
  // 255.
  EXPECT_TRUE(Base64ToStream("  AAEC/w==\n", s));
  // Reads without a seek, so the stream must already stand at its first byte.
  std::string bytes((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
  // The length is given because the first byte is zero and would end a plain C string.
  EXPECT_EQ(bytes, std::string("\x00\x01\x02\xff", 4));

  std::stringstream empty;
  // Blank text is refused silently, while a character outside the alphabet, the asterisk below,
  // also brings up an error dialog.
  EXPECT_FALSE(Base64ToStream(" \t ", empty));
  EXPECT_TRUE(dialogs.Shown.empty());

  std::stringstream bad;
  EXPECT_FALSE(Base64ToStream("AA*C", bad));
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Type, mtError);
}

}  // namespace
}  // namespace orva
