#include "ui/explorers/TCodeEditor.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QTextBlock>

namespace orva {

namespace {

class TLineNumberGutter : public QWidget {
 public:
  explicit TLineNumberGutter(TCodeEditor* editor) : QWidget(editor), FEditor(editor) {}
  QSize sizeHint() const override { return QSize(FEditor->GutterWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent* event) override { FEditor->PaintGutter(event); }

 private:
  TCodeEditor* FEditor;
};

}  // namespace

TCodeEditor::TCodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  setFont(mono);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  FGutter = new TLineNumberGutter(this);
  FGutter->hide();
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutterWidth(); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& r, int dy) { UpdateGutter(r, dy); });
  UpdateGutterWidth();
}

void TCodeEditor::SetGutterVisible(bool visible) {
  FGutterVisible = visible;
  FGutter->setVisible(visible);
  UpdateGutterWidth();
}

int TCodeEditor::GutterWidth() const {
  if (!FGutterVisible) return 0;
  int digits = 1;
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void TCodeEditor::UpdateGutterWidth() {
  setViewportMargins(GutterWidth(), 0, 0, 0);
  const QRect cr = contentsRect();
  FGutter->setGeometry(QRect(cr.left(), cr.top(), GutterWidth(), cr.height()));
}

void TCodeEditor::UpdateGutter(const QRect& rect, int dy) {
  if (!FGutterVisible) return;
  if (dy != 0) FGutter->scroll(0, dy);
  else FGutter->update(0, rect.y(), FGutter->width(), rect.height());
}

void TCodeEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  UpdateGutterWidth();
}

namespace {

QStringList DroppedLocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

}  // namespace

void TCodeEditor::dragEnterEvent(QDragEnterEvent* event) {
  if (OnFileDrop && !DroppedLocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
  else QPlainTextEdit::dragEnterEvent(event);
}

void TCodeEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (OnFileDrop && !DroppedLocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
  else QPlainTextEdit::dragMoveEvent(event);
}

void TCodeEditor::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedLocalFiles(event->mimeData());
  if (OnFileDrop && !files.isEmpty()) {
    event->acceptProposedAction();
    OnFileDrop(files);
    return;
  }
  QPlainTextEdit::dropEvent(event);
}

void TCodeEditor::PaintGutter(QPaintEvent* event) {
  QPainter p(FGutter);
  p.fillRect(event->rect(), QColor(0xf0, 0xf0, 0xf0));
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.setFont(font());
  // Only the visible blocks are visited, so a gutter costs nothing on large files.
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  const int lineHeight = fontMetrics().height();
  while (block.isValid() && top <= event->rect().bottom()) {
    const int height = qRound(blockBoundingRect(block).height());
    if (block.isVisible() && top + height >= event->rect().top())
      p.drawText(0, top, FGutter->width() - 4, lineHeight, Qt::AlignRight, QString::number(block.blockNumber() + 1));
    block = block.next();
    top += height;
  }
}

}  // namespace orva
