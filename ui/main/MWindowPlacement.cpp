#include "ui/main/MWindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <memory>

namespace orva {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSettling = std::chrono::milliseconds(1000);
constexpr const char* kShownAt = "orvaPlacementShownAt";

// Until a window manager has framed a window its frame is unknown: the last frame seen stands in
// (a title bar and thin borders before any).
QMargins& LastFrame() {
  static QMargins frame(4, 28, 4, 4);
  return frame;
}

bool IsPlacedWindow(const QWidget& w) {
  if (!w.isWindow()) return false;
  const Qt::WindowType type = w.windowType();
  // Menus, drop-downs and tool tips place themselves at a point of another window.
  return (type == Qt::Window || type == Qt::Dialog) && !w.testAttribute(Qt::WA_DontShowOnScreen);
}

class TWindowPlacement final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (w == nullptr || !IsPlacedWindow(*w) || FFitting) return false;
    const auto now = Clock::now().time_since_epoch().count();
    if (type == QEvent::Show) {
      w->setProperty(kShownAt, QVariant::fromValue<qlonglong>(now));
    } else {
      const QVariant shownAt = w->property(kShownAt);
      if (!shownAt.isValid() || !w->isVisible()) return false;
      if (Clock::duration(now - shownAt.toLongLong()) > kSettling) {
        w->setProperty(kShownAt, QVariant());
        return false;
      }
    }
    // Once the window's own show handler has sized it and a dialog has centred itself on its
    // owner (a move before that would keep the dialog from centring).
    QPointer<QWidget> later(w);
    QMetaObject::invokeMethod(this, [this, later] { if (later && later->isVisible()) Fit(*later); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void Fit(QWidget& w) {
    FFitting = true;
    FitWindowToScreen(w);
    FFitting = false;
  }
  bool FFitting = false;
};

}  // namespace

QRect FitWindowRect(const QRect& rect, const QMargins& frame, const QRect& area, const QSize& minimum) {
  const QRect inner = area.marginsRemoved(frame);
  QRect r = rect;
  r.setWidth(std::max(std::min(r.width(), inner.width()), minimum.width()));
  r.setHeight(std::max(std::min(r.height(), inner.height()), minimum.height()));
  // Right and bottom edges first, so that a window too large for the area keeps its top-left
  // corner (and its title bar) on the screen.
  if (r.right() > inner.right()) r.moveRight(inner.right());
  if (r.bottom() > inner.bottom()) r.moveBottom(inner.bottom());
  if (r.left() < inner.left()) r.moveLeft(inner.left());
  if (r.top() < inner.top()) r.moveTop(inner.top());
  return r;
}

void FitWindowToScreen(QWidget& window) {
  const QRect geometry = window.geometry();
  QScreen* screen = QGuiApplication::screenAt(geometry.center());
  if (screen == nullptr) screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect frameGeometry = window.frameGeometry();
  QMargins frame(geometry.left() - frameGeometry.left(), geometry.top() - frameGeometry.top(),
                 frameGeometry.right() - geometry.right(), frameGeometry.bottom() - geometry.bottom());
  if (!frame.isNull()) LastFrame() = frame;
  else if (!window.windowFlags().testFlag(Qt::FramelessWindowHint)) frame = LastFrame();
  const QRect fitted = FitWindowRect(geometry, frame, screen->availableGeometry(), window.minimumSize());
  if (fitted.size() != geometry.size()) window.resize(fitted.size());
  // A window's position is its frame's.
  if (fitted.topLeft() != geometry.topLeft()) window.move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

std::unique_ptr<QObject> InstallWindowPlacement() {
  auto placement = std::make_unique<TWindowPlacement>();
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(placement.get());
  return placement;
}

}  // namespace orva
