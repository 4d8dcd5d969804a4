/*
 * Builds a fixed-size window that paints its own background and titles, with a version label and a
 * small picture on top. A double-click on the picture runs a chain: ask for the password, compare
 * its digest, ask for a mode, apply the choice and refresh the main window. Both questions can be
 * answered by hooks instead of dialogs, and a matching password is remembered for the life of the
 * window.
 */
#include "ui/core/TAboutBox.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QInputDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include "core/IMainWindowHost.h"
#include "core/MMenuPreferences.h"
#include "core/MRunModePicker.h"
#include "core/MVersionInfo.h"
#include "ui/core/TPictureButton.h"

namespace orva {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 300;

QPixmap ModePickerPicture() {
  QPixmap pm(22, 22);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
  p.setBrush(Qt::NoBrush);
  // Both rings are centred on (11, 11), the middle of the 22 pixel picture.
  p.drawEllipse(QRectF(3, 3, 16, 16));
  p.drawEllipse(QRectF(8, 8, 6, 6));
  return pm;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(GetShortProgramName() + ": About ORVA (Build#: " + GetBuildString() + ")"));
  setFixedSize(kWidth, kHeight);

  VersionLabel = new QLabel(
      QString::fromStdString("Version " + GetMajorVersionString() + GetMinorReleaseStringAlt()), this);
  QFont f = VersionLabel->font();
  f.setPointSize(12);
  VersionLabel->setFont(f);
  VersionLabel->setStyleSheet(QStringLiteral("color: white;"));
  VersionLabel->setGeometry(28, 150, kWidth - 56, 28);

  const QPixmap picture = ModePickerPicture();
  Image2 = new TPictureButton(picture, picture, this);
  Image2->setCursor(Qt::ArrowCursor);
  Image2->move(kWidth - picture.width() - 8, 8);
  connect(Image2, &TPictureButton::doubleClicked, this, &TAboutBox::Image2DblClick);
}

void TAboutBox::paintEvent(QPaintEvent*) {
  // The picture that fills the window.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, width(), height());
  g.setColorAt(0, QColor(0x0b, 0x3d, 0x5c));
  g.setColorAt(1, QColor(0x1d, 0x7a, 0x6e));
  p.fillRect(rect(), g);
  p.setPen(QColor(255, 255, 255, 40));
  // Six faint lines fan out in the lower right. In the 480 by 300 window the first runs from (440,
  // 300) to (480, 240), the last from (260, 300) to (480, 90).
  for (int i = 0; i < 6; ++i) p.drawLine(width() - 40 - i * 36, height(), width(), height() - 60 - i * 30);
  QFont title = font();
  title.setPointSize(30);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(28, 70, width() - 56, 70), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromStdString(GetVersionName()));
  QFont sub = font();
  sub.setPointSize(9);
  p.setFont(sub);
  p.setPen(QColor(255, 255, 255, 210));
  p.drawText(QRect(28, 190, width() - 56, 60), Qt::AlignLeft | Qt::TextWordWrap,
             QString::fromStdString(GetFullProgramTitle()));
}

// Cancelling gives nothing, while an empty entry gives an empty string; Image2DblClick stops on
// either.
std::optional<QString> TAboutBox::AskPassword() {
  if (FAskPassword) return FAskPassword();
  bool ok = false;
  const QString text = QInputDialog::getText(this, QStringLiteral("Authentication Needed"), QStringLiteral("Password"),
                                             QLineEdit::Password, QString(), &ok);
  if (!ok) return std::nullopt;
  return text;
}

std::optional<int> TAboutBox::AskMode() {
  if (FAskMode) return FAskMode();
  QMessageBox box(QMessageBox::Question, QStringLiteral("Pick a Mode"), QStringLiteral("Which mode would you like?:"),
                  QMessageBox::NoButton, this);
  // Entry i belongs to caption i, so the index found after exec() is the TRunModeChoice value. A
  // dismissed question matches no entry and gives nothing.
  QPushButton* buttons[kRunModeCaptions.size()];
  for (size_t i = 0; i < kRunModeCaptions.size(); ++i)
    buttons[i] = box.addButton(QString::fromUtf8(kRunModeCaptions[i]), QMessageBox::AcceptRole);
  box.addButton(QMessageBox::Cancel)->hide();  // lets the window's close button dismiss the question
  box.exec();
  for (size_t i = 0; i < kRunModeCaptions.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return std::nullopt;
}

void TAboutBox::Image2DblClick() {
  // Once set, the flag skips the password on later double-clicks. A digest that does not match
  // leaves it false, so the next double-click asks again.
  if (!FAuthenticated) {
    const std::optional<QString> typed = AskPassword();
    if (!typed) return;
    // Spaces around the password are dropped before hashing, so an entry of spaces alone counts as
    // empty.
    const QString password = typed->trimmed();
    if (password.isEmpty()) return;
    const std::string digest =
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toStdString();
    // A digest given through SetExpectedDigest takes precedence over the deployment's.
    FAuthenticated = ModePickerDigestMatches(digest, FExpectedDigest ? *FExpectedDigest : GetModePickerDigest());
    if (!FAuthenticated) return;
  }
  const std::optional<int> choice = AskMode();
  // The mode hook may return any integer, so the range is checked before the cast. An answer
  // outside it, or no answer, applies no mode, but the main window is refreshed all the same.
  if (choice && *choice >= 0 && *choice < static_cast<int>(kRunModeCaptions.size()))
    ApplyRunModeChoice(static_cast<TRunModeChoice>(*choice));
  // The main window shows its developer label and button by the developer flag and re-applies
  // the run mode to its controls.
  MainWindowHost().ApplyRunModeToControls();
  // Handles the events already waiting, repaints among them, before the double-click returns.
  QApplication::processEvents();
}

}  // namespace orva
