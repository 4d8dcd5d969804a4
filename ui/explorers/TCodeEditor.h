#pragma once
// The editor's text control: a view over a text buffer that lays out only the lines it shows, so
// a file of any size opens at once and costs about its own size; with a gutter that shows line
// numbers on demand. Offsets are byte offsets into the buffer's UTF-8 text.

#include <QAbstractScrollArea>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/MTextBuffer.h"

class QPrinter;
class QTextLayout;
class QTimer;

namespace orva {

class TCodeEditor : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TCodeEditor(QWidget* parent = nullptr);
  ~TCodeEditor() override;

  const TTextBuffer& Buffer() const { return FBuffer; }
  // The new text, the caret at its start, no undo history, not modified.
  void SetText(std::string utf8);
  size_t LineCount() const { return FBuffer.LineCount(); }

  size_t Caret() const { return FCaret; }
  size_t Anchor() const { return FAnchor; }
  bool HasSelection() const { return FAnchor != FCaret; }
  size_t SelectionStart() const { return std::min(FAnchor, FCaret); }
  size_t SelectionEnd() const { return std::max(FAnchor, FCaret); }
  std::string SelectedText() const;
  // Both ends are clamped to the text and kept off the inside of a character; the caret is shown.
  void SetSelection(size_t anchor, size_t caret);
  void SetCaret(size_t offset) { SetSelection(offset, offset); }
  void SelectAll();
  size_t CaretLine() const { return FBuffer.LineOf(FCaret); }
  // The caret's column in UTF-16 units from its line's start.
  int CaretColumn() const;

  // Replaces the selection (or [From, To)) by Text, the caret after it.
  void InsertText(std::string_view text);
  void ReplaceRange(size_t from, size_t to, std::string_view text);
  // Each of Ranges (ascending, apart) replaced by Text in one edit, the caret after the last.
  void ReplaceRanges(const std::vector<std::pair<size_t, size_t>>& ranges, std::string_view text);
  // The edits between these are one undo step.
  void BeginEditBlock() { FBuffer.BeginGroup(); }
  void EndEditBlock() { FBuffer.EndGroup(); }
  void Undo();
  void Redo();
  bool CanUndo() const { return FBuffer.CanUndo(); }
  bool CanRedo() const { return FBuffer.CanRedo(); }
  void Cut();
  void Copy() const;
  void Paste();
  bool CanPaste() const;
  bool Modified() const { return FBuffer.Modified(); }
  void SetModified(bool modified);
  bool OverwriteMode() const { return FOverwrite; }
  void SetOverwriteMode(bool overwrite);

  size_t FirstVisibleLine() const;
  int VisibleLines() const;
  void EnsureCaretVisible();
  void CenterCaret();
  void Print(QPrinter* printer) const;

  bool GutterVisible() const { return FGutterVisible; }
  void SetGutterVisible(bool visible);
  int GutterWidth() const;
  void PaintGutter(QPaintEvent* event);

  // Local files dropped on the text go here (when set) instead of becoming text.
  std::function<void(const QStringList& files)> OnFileDrop;

 signals:
  void CursorPositionChanged();
  void SelectionChanged();
  void ModificationChanged(bool modified);
  void LineCountChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Tab is text here, as in any editor, not a step to the next control.
  bool focusNextPrevChild(bool) override { return false; }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  enum TMove { mvLeft, mvRight, mvWordLeft, mvWordRight, mvUp, mvDown, mvPageUp, mvPageDown, mvHome, mvEnd,
               mvStart, mvFinish };
  std::unique_ptr<QTextLayout> LayoutLine(size_t line, const QFont& font) const;
  int LeftEdge() const;
  size_t OffsetAt(const QPoint& point) const;
  int CaretX() const;
  size_t Moved(TMove move) const;
  void MoveCaret(size_t offset, bool select, bool keepColumn = false);
  // After an edit: the caret at Caret, signals, scroll bars and the picture.
  void Edited(size_t caret, size_t lines, bool modified, bool selected);
  // One undo (Back) or redo step, the caret after what it restored.
  void StepHistory(bool back);
  void UpdateMetrics();
  void UpdateScrollBars();
  void UpdateGutterWidth();
  void RestartBlink();
  bool HandleShortcut(QKeyEvent* event);

  TTextBuffer FBuffer;
  size_t FAnchor = 0;
  size_t FCaret = 0;
  int FPreferredX = -1;
  bool FOverwrite = false;
  bool FCaretShown = true;
  bool FGutterVisible = false;
  int FLineHeight = 16;
  int FCharWidth = 8;
  int FContentWidth = 0;
  QTimer* FBlink = nullptr;
  QWidget* FGutter = nullptr;
};

}  // namespace orva
