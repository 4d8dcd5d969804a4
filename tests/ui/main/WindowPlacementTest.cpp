// Every top-level window opens inside the screen's available area, also one that grows in its own
// show handler (as the sequence data explorer does) and one placed at the screen's foot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <memory>

#include "ui/main/MWindowPlacement.h"

namespace orva {
namespace {

TEST(WindowPlacement, FitWindowRectMovesInAndShrinks) {
  const QRect area(0, 0, 1000, 700);
  const QMargins frame(2, 20, 2, 2);
  struct TCase {
    const char* Name;
    QRect In;
    QSize Minimum;
    QRect Out;
  };
  const TCase cases[] = {
      {"inside stays", {100, 100, 300, 200}, {}, {100, 100, 300, 200}},
      {"below the foot", {50, 600, 577, 431}, {}, {50, 267, 577, 431}},
      {"past the right edge", {800, 100, 300, 200}, {}, {698, 100, 300, 200}},
      {"above and left", {-50, -10, 300, 200}, {}, {2, 20, 300, 200}},
      {"larger than the area", {10, 10, 1200, 900}, {}, {2, 20, 996, 678}},
      {"minimum larger: top-left kept", {10, 10, 1200, 900}, {1100, 800}, {2, 20, 1100, 800}},
  };
  for (const TCase& c : cases) EXPECT_EQ(FitWindowRect(c.In, frame, area, c.Minimum), c.Out) << c.Name;
}

// Grows in its show handler after the placement saw it, as the data explorer sizes its grid.
class TGrowingWindow final : public QMainWindow {
 protected:
  void showEvent(QShowEvent* event) override {
    QMainWindow::showEvent(event);
    resize(width(), height() + 200);
  }
};

TEST(WindowPlacement, WindowsOpenInsideTheAvailableArea) {
  const std::unique_ptr<QObject> placement = InstallWindowPlacement();
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  auto inside = [&](const QWidget& w) { return area.contains(w.frameGeometry()) && area.contains(w.geometry()); };

  TGrowingWindow explorer;
  explorer.resize(577, 231);
  explorer.move(area.left() + 40, area.bottom() - 120);
  explorer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
  QTest::qWait(50);
  EXPECT_EQ(explorer.height(), 431);
  EXPECT_TRUE(inside(explorer)) << explorer.geometry().y() << "+" << explorer.height() << " in " << area.bottom();

  // Larger than the screen: made to fit.
  QDialog big;
  big.resize(area.width() + 300, area.height() + 300);
  big.move(area.topLeft());
  big.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&big));
  QTest::qWait(50);
  EXPECT_TRUE(inside(big)) << big.width() << "x" << big.height();

  // A dialog still centres itself on its owner.
  QMainWindow owner;
  owner.setGeometry(area.left() + 100, area.top() + 80, 400, 300);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  QDialog question(&owner);
  question.resize(200, 100);
  question.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
  QTest::qWait(50);
  EXPECT_LE((question.geometry().center() - owner.geometry().center()).manhattanLength(), 40)
      << question.geometry().x() << "," << question.geometry().y();
  EXPECT_TRUE(inside(question));

  // A tool window (the self-drawn drop-downs) places itself: left alone.
  QWidget popup(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  popup.resize(200, 300);
  popup.move(area.left() + 10, area.bottom() - 50);
  popup.show();
  QTest::qWait(50);
  EXPECT_EQ(popup.pos(), QPoint(area.left() + 10, area.bottom() - 50));
}

}  // namespace
}  // namespace orva
