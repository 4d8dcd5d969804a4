/*
 * Turns an arc given by its box and angles into cubic Bezier segments. ArcToBeziers finds centre
 * and radius, has ToClockwiseDegrees convert the angles, and passes them in radians to
 * BuildArcSegments, which cuts the sweep into pieces for NewArcSegment. No state is kept between
 * calls; the result replaces the content of the caller's array.
 */
#include "ui/treedraw/TAbstractTreeRenderer.h"

#include <cmath>
#include <numbers>

namespace orva {

// Only angles beyond a full turn are reduced: 4500 becomes 900 and then 90, while 3600 stays 360.
int TAbstractTreeRenderer::NormalizeAngle(int angle) {
  if (angle == 0) return 0;
  while (angle > 3600) angle -= 3600;
  while (angle < -3600) angle += 3600;
  return static_cast<int>(std::lround(angle / 10.0));
}

// On return length holds the end angle, no longer the sweep: a start and a sweep of 1440 (90
// degrees each) become 180 and 270.
void TAbstractTreeRenderer::ToClockwiseDegrees(double& start, double& length) {
  const double s = start * 0.0625, l = length * 0.0625;
  double first = 0;
  if (s >= 0 && l >= 0)
    first = 360 - s - std::fabs(l);
  else if (s >= 0)
    first = 360 - s;
  else
    first = l >= 0 ? 360 - std::fabs(l) + std::fabs(s) : std::fabs(s);
  start = first;
  length = std::fabs(l) + first;
}

void TAbstractTreeRenderer::ArcToBeziers(int left, int top, int right, int bottom, int angle16, int length16,
                                         TArcDataArray& arcs) {
  const double rx = (right - left) * 0.5, ry = (bottom - top) * 0.5;
  const double radius = (rx + ry) / 2;
  const QPoint center(left + static_cast<int>(std::lround(rx)), top + static_cast<int>(std::lround(ry)));
  double start = angle16, end = length16;
  ToClockwiseDegrees(start, end);
  constexpr double kRad = std::numbers::pi / 180;
  BuildArcSegments(center, arcs, radius, start * kRad, end * kRad);
}

void TAbstractTreeRenderer::BuildArcSegments(QPoint center, TArcDataArray& arcs, double radius, double startAngle,
                                             double endAngle) {
  arcs.clear();
  const double direction = startAngle < endAngle ? 1 : -1;
  double current = startAngle, remaining = std::fabs(endAngle - startAngle), last = 1.0;
  // A sweep of 100 degrees gives pieces of 45, 45 and 10; the tolerances end the loop on a
  // rounding residue and give an empty sweep no piece.
  while (remaining > 1e-5 && last > 1e-5) {
    const double step = std::min(remaining, std::numbers::pi / 4);
    const double next = current + direction * step;
    arcs.push_back(NewArcSegment(center, next, current, radius));
    last = std::fabs(next - current);
    remaining -= last;
    current = next;
  }
}

// Computes the control points for a piece centred on the x axis, then turns them by its middle
// angle t. The end points come straight from their angles, so one piece's P3 rounds to the same
// pixel as the next one's P0.
TArcData TAbstractTreeRenderer::NewArcSegment(QPoint center, double endAngle, double startAngle, double radius) {
  const double h = (endAngle - startAngle) / 2;
  const double x = radius * std::cos(h), y = radius * std::sin(h);
  const double k = std::tan(h) * 0.5522847498;
  const double t = startAngle + h, c = std::cos(t), s = std::sin(t);
  auto at = [&](double px, double py) {
    return QPoint(center.x() + static_cast<int>(std::lround(px * c - py * s)),
                  center.y() + static_cast<int>(std::lround(px * s + py * c)));
  };
  TArcData a;
  a.Center = center;
  a.P0 = QPoint(center.x() + static_cast<int>(std::lround(radius * std::cos(startAngle))),
                center.y() + static_cast<int>(std::lround(radius * std::sin(startAngle))));
  a.P1 = at(x + k * y, k * x - y);
  a.P2 = at(x + k * y, y - k * x);
  a.P3 = QPoint(center.x() + static_cast<int>(std::lround(radius * std::cos(endAngle))),
                center.y() + static_cast<int>(std::lround(radius * std::sin(endAngle))));
  return a;
}

}  // namespace orva
