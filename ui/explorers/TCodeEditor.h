#pragma once
// The editor's text control: a plain-text edit with a gutter that shows line numbers on demand.

#include <QPlainTextEdit>
#include <QStringList>
#include <functional>

namespace orva {

class TCodeEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TCodeEditor(QWidget* parent = nullptr);

  bool GutterVisible() const { return FGutterVisible; }
  void SetGutterVisible(bool visible);
  int GutterWidth() const;
  void PaintGutter(QPaintEvent* event);

  // Local files dropped on the text go here (when set) instead of becoming text.
  std::function<void(const QStringList& files)> OnFileDrop;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void UpdateGutterWidth();
  void UpdateGutter(const QRect& rect, int dy);

  QWidget* FGutter = nullptr;
  bool FGutterVisible = false;
};

}  // namespace orva
