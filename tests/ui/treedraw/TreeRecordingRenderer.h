#pragma once
// A renderer for tests that records every primitive the tree control draws, with the canvas's
// pen, brush and font; a text equal to FailOn raises.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/treedraw/TAbstractTreeRenderer.h"
#include "ui/treedraw/TCanvas.h"

namespace orva {

struct TPrimitive {
  std::string Kind;  // "text", "line", "polygon", "bezier", "draw", "arc", "ellipse", "rect"
  std::vector<QPoint> Points;
  std::string Text;
  int Angle = 0;
  TPen Pen;
  TBrush Brush;
  TFont Font;
  int A = 0, B = 0;  // arc start and sweep
};

// Logs what the tree control draws; a text equal to FailOn raises.
class TRecordingRenderer : public TAbstractTreeRenderer {
 public:
  using TAbstractTreeRenderer::TAbstractTreeRenderer;
  std::vector<TPrimitive> Log;
  std::string FailOn;
  void Add(const std::string& kind, std::vector<QPoint> pts, std::string text = {}, int angle = 0) {
    Log.push_back({kind, std::move(pts), std::move(text), angle, Canvas()->Pen, Canvas()->Brush, Canvas()->Font});
  }
  void TextOut(int x, int y, const std::string& text, int angle) override {
    if (!FailOn.empty() && text.find(FailOn) != std::string::npos) throw std::runtime_error("cannot write " + FailOn);
    Add("text", {QPoint(x, y)}, text, angle);
  }
  void Polyline(const std::vector<QPoint>& p) override { Add("line", p); }
  void Polygon(const std::vector<QPoint>& p) override { Add("polygon", p); }
  void FillPolygon(const std::vector<QPoint>& p) override { Add("polygon", p); }
  void PolyBezier(const std::vector<QPoint>& p, int n, bool, bool) override {
    Add("bezier", std::vector<QPoint>(p.begin(), p.begin() + n));
  }
  void Draw(int x, int y, const QImage&) override { Add("draw", {QPoint(x, y)}); }
  void Arc(int l, int t, int r, int b, int a16, int s16) override {
    Add("arc", {QPoint(l, t), QPoint(r, b)});
    Log.back().A = a16;
    Log.back().B = s16;
  }
  void Ellipse(const QRect& r) override { Add("ellipse", {r.topLeft(), r.bottomRight()}); }
  void Rectangle(int x, int y, int size, double, bool) override { Add("rect", {QPoint(x, y), QPoint(x + size, y + size)}); }

  std::vector<const TPrimitive*> Texts(const std::string& text) const {
    std::vector<const TPrimitive*> r;
    for (const auto& p : Log)
      if (p.Kind == "text" && p.Text == text) r.push_back(&p);
    return r;
  }
  std::vector<const TPrimitive*> Of(const std::string& kind) const {
    std::vector<const TPrimitive*> r;
    for (const auto& p : Log)
      if (p.Kind == kind) r.push_back(&p);
    return r;
  }
};

}  // namespace orva
