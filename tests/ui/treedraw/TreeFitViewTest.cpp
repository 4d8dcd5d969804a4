// A tree that fits its view: shown offscreen in a real widget and resized, the painted view is
// read back. Circle and radiation trees lie whole inside the view with their names (nothing
// touches the view's edges) and fill one of its sides; other trees span the view's width, names
// included; a size the user set is kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QSize>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tree/MTreeList.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva {
namespace {

// A random tree with names of several lengths: on a clock (every tip at height 0) or with
// random lengths.
std::string FitTreeNewick(int taxa, bool clock) {
  std::mt19937 rng(static_cast<unsigned>(taxa));
  struct TPart {
    std::string Text;
    double Height;
  };
  std::vector<TPart> parts;
  for (int i = 1; i <= taxa; ++i) parts.push_back({"Taxon_" + std::string(rng() % 9, 'a' + static_cast<char>(i % 26)) + std::to_string(i), 0});
  auto length = [&] { return 0.02 + (rng() % 1000) / 2000.0; };
  while (parts.size() > 1) {
    const std::size_t i = rng() % parts.size();
    const TPart a = parts[i];
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    TPart& b = parts[rng() % parts.size()];
    const double up = std::max(a.Height, b.Height) + length();
    const double la = clock ? up - a.Height : length(), lb = clock ? up - b.Height : length();
    b = {"(" + a.Text + ":" + std::to_string(la) + "," + b.Text + ":" + std::to_string(lb) + ")", up};
  }
  return parts[0].Text + ";";
}

std::unique_ptr<TTreeBox> FitBox(const std::string& newick, TTreeStyle style, bool timetree = false) {
  auto list = std::make_unique<TTreeList>();
  EXPECT_TRUE(list->ImportFromNewick(newick, nullptr));
  auto box = std::make_unique<TTreeBox>();
  EXPECT_TRUE(box->SetTreeList(std::move(list), false));
  box->SetIsTimeTree(timetree);
  box->SetTreeStyle(style);
  box->SetFitToView(true);
  box->setAttribute(Qt::WA_DontShowOnScreen);
  box->resize(500, 400);
  box->show();
  box->RefreshTree();
  QApplication::processEvents();
  return box;
}

// The painted view and the bounds of what is not background in it.
struct TViewInk {
  QImage Image;
  QRect Ink;
};

TViewInk PaintedView(TTreeBox& box) {
  QApplication::processEvents();
  TViewInk v{box.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32), {}};
  const QRgb paper = qRgb(255, 255, 255);
  for (int y = 0; y < v.Image.height(); ++y)
    for (int x = 0; x < v.Image.width(); ++x)
      if (v.Image.pixel(x, y) != paper) v.Ink |= QRect(x, y, 1, 1);
  return v;
}

struct TWholeCase {
  const char* Name;
  TTreeStyle Style;
  bool HorzNames;
  int Taxa;
};

TEST(TreeFitView, CircleAndRadiationTreesLieWholeInTheirView) {
  const TWholeCase cases[] = {
      {"circle", tsCircle, false, 40},           {"circle, horizontal names", tsCircle, true, 40},
      {"radiation", tsRadiation, false, 40},     {"radiation, horizontal names", tsRadiation, true, 40},
      {"circle, 200 taxa", tsCircle, false, 200}, {"radiation, 200 taxa", tsRadiation, false, 200},
  };
  for (const TWholeCase& c : cases) {
    auto box = FitBox(FitTreeNewick(c.Taxa, false), c.Style);
    box->HorzTaxonName = c.HorzNames;
    for (const QSize& size : {QSize(640, 480), QSize(900, 700), QSize(500, 800), QSize(1400, 600)}) {
      SCOPED_TRACE(std::string(c.Name) + " in " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      box->resize(size);
      const TViewInk v = PaintedView(*box);
      const QRect view = v.Image.rect();
      ASSERT_FALSE(v.Ink.isEmpty());
      // Nothing cut: the ink keeps off the view's edges, and the picture needs no scrolling.
      EXPECT_TRUE(view.adjusted(1, 1, -1, -1).contains(v.Ink)) << "ink " << v.Ink.x() << "," << v.Ink.y() << " "
                                                               << v.Ink.width() << "x" << v.Ink.height();
      EXPECT_LE(box->VirtualWidth(), box->ClientWidth());
      EXPECT_LE(box->VirtualHeight(), box->ClientHeight());
      // Fitted, not merely small: the picture fills one side of the view, and the drawing most of it.
      EXPECT_TRUE(box->VirtualWidth() >= 0.9 * box->ClientWidth() || box->VirtualHeight() >= 0.9 * box->ClientHeight())
          << "picture " << box->VirtualWidth() << "x" << box->VirtualHeight();
      EXPECT_TRUE(v.Ink.width() >= 0.7 * view.width() || v.Ink.height() >= 0.7 * view.height())
          << "ink " << v.Ink.width() << "x" << v.Ink.height();
    }
  }
}

TEST(TreeFitView, ARectangularTreeSpansTheViewsWidth) {
  for (const bool timetree : {false, true}) {
    // The timetree: 12 taxa on a clock, as a RelTime result is.
    auto box = FitBox(FitTreeNewick(12, timetree), tsTraditional, timetree);
    for (const int width : {500, 1200, 1900, 700}) {
      SCOPED_TRACE(std::string(timetree ? "timetree" : "tree") + " in " + std::to_string(width) + " px");
      box->resize(width, 1000);
      const TViewInk v = PaintedView(*box);
      ASSERT_FALSE(v.Ink.isEmpty());
      EXPECT_LT(v.Ink.right(), v.Image.width() - 1) << "a name is cut at the right edge";
      EXPECT_GE(v.Ink.right(), 0.85 * v.Image.width()) << "the tree ends at " << v.Ink.right();
      EXPECT_LE(box->VirtualWidth(), box->ClientWidth());
    }
  }
}

TEST(TreeFitView, ASizeTheUserSetIsKept) {
  auto box = FitBox(FitTreeNewick(40, false), tsCircle);
  box->resize(800, 800);
  QApplication::processEvents();
  box->SetFitToView(false);
  box->Radius = 120;
  box->RefreshTree();
  const int width = box->VirtualWidth();
  box->resize(1200, 900);
  QApplication::processEvents();
  EXPECT_EQ(box->Radius, 120);
  EXPECT_EQ(box->VirtualWidth(), width);
}

}  // namespace
}  // namespace orva
