// The system clipboard behind the clipboard seam, offscreen.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "ui/core/MQtClipboard.h"

namespace orva {
namespace {

TEST(QtClipboard, InstalledWhileAliveAndPlainText) {
  // The implementation in place beforehand; the inner scope destroys the Qt one, after which this
  // one must be back.
  IClipboard* local = &Clipboard();
  {
    TQtClipboard qt;
    EXPECT_EQ(&Clipboard(), &qt);
    // Line ends and blank lines must reach the system clipboard unchanged.
    Clipboard().SetText("#a\r\n\r\n\r\n1\r\nACGT\r\n");
    EXPECT_TRUE(Clipboard().HasText());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "#a\r\n\r\n\r\n1\r\nACGT\r\n");
    QGuiApplication::clipboard()->setText("GGG");
    EXPECT_EQ(Clipboard().GetText(), "GGG");
  }
  EXPECT_EQ(&Clipboard(), local);
}

}  // namespace
}  // namespace orva
