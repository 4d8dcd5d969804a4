/*
 * Shows and edits a text buffer in a scroll area, laying out single lines with QTextLayout when
 * they are needed. Positions are byte offsets into the UTF-8 buffer and become UTF-16 columns only
 * where Qt asks for them. Input handlers end either in SetSelection, which moves the caret, or in
 * ReplaceRange, which changes text; edits, undo and redo then meet in Edited, which updates view
 * and signals from the state noted before the change. The vertical scroll bar counts lines, the
 * horizontal one pixels. The gutter is a child widget whose width and painting come from the
 * editor.
 */
#include "ui/explorers/TCodeEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <climits>
#include <utility>

#include "ui/core/MQtStrings.h"
#include "ui/explorers/MTextBufferQt.h"

namespace orva {

namespace {

constexpr int kMargin = 4;          // between the gutter (or frame) and the text, as a plain-text edit has it
constexpr qreal kTabStop = 80;      // a plain-text edit's default tab stop

// Holds no text or scroll state: the editor measures and paints it, so its numbers follow the same
// first visible line as the text.
class TLineNumberGutter : public QWidget {
 public:
  explicit TLineNumberGutter(TCodeEditor* editor) : QWidget(editor), FEditor(editor) {}
  QSize sizeHint() const override { return QSize(FEditor->GutterWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent* event) override { FEditor->PaintGutter(event); }

 private:
  TCodeEditor* FEditor;
};

QStringList DroppedLocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

// Text from outside (the clipboard, a drop) with its line breaks made '\n', as the buffer keeps them.
std::string ToBufferText(QString text) {
  // The pair goes first; otherwise the next step would make two breaks of it, and "a\r\nb" would
  // become "a\n\nb".
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return ToStdString(text);
}

// Used for double clicks. The underscore belongs to the word here, whereas the whole-words search
// in FindInBuffer treats it as a boundary.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

TCodeEditor::TCodeEditor(QWidget* parent) : QAbstractScrollArea(parent) {
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  // The hint lets Qt pick another fixed-width font where this one is not installed.
  mono.setStyleHint(QFont::Monospace);
  setFont(mono);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, true);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAcceptDrops(true);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  FGutter = new TLineNumberGutter(this);
  FGutter->hide();
  FBlink = new QTimer(this);
  connect(FBlink, &QTimer::timeout, this, [this] {
    FCaretShown = !FCaretShown;
    viewport()->update();
  });
  // Comes after the gutter is made, because a scroll bar change ends in scrollContentsBy, which
  // updates it, and before the margins are set, because resizing the viewport divides by the line
  // height.
  UpdateMetrics();
  UpdateGutterWidth();
}

TCodeEditor::~TCodeEditor() = default;

void TCodeEditor::SetText(std::string utf8) {
  const bool wasModified = Modified();
  FBuffer.Assign(std::move(utf8));
  FAnchor = FCaret = 0;
  FPreferredX = -1;
  // UpdateScrollBars only ever widens this value, so the width of the old text has to be cleared
  // before it runs.
  FContentWidth = 0;
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateGutterWidth();
  viewport()->update();
  FGutter->update();
  emit LineCountChanged();
  emit CursorPositionChanged();
  if (wasModified) emit ModificationChanged(false);
}

std::string TCodeEditor::SelectedText() const {
  return FBuffer.Text().substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

// Both ends are limited to the text and moved back to the first byte of their character, so an
// offset of 1 inside a two-byte letter at the start becomes 0. FPreferredX is left alone here;
// MoveCaret sets it afterwards.
void TCodeEditor::SetSelection(size_t anchor, size_t caret) {
  const std::string& text = FBuffer.Text();
  const auto snap = [&text](size_t at) {
    at = std::min(at, text.size());
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
  };
  anchor = snap(anchor);
  caret = snap(caret);
  // Kept from before the change so that each signal goes out only when what it reports differs
  // afterwards.
  const size_t oldFrom = SelectionStart(), oldTo = SelectionEnd(), oldCaret = FCaret;
  FAnchor = anchor;
  FCaret = caret;
  FBuffer.CloseTyping();
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
  if (FCaret != oldCaret) emit CursorPositionChanged();
  if (oldFrom != SelectionStart() || oldTo != SelectionEnd()) emit SelectionChanged();
}

void TCodeEditor::SelectAll() { SetSelection(0, FBuffer.Size()); }

int TCodeEditor::CaretColumn() const {
  const size_t start = FBuffer.LineStart(CaretLine());
  return Utf16Length(std::string_view(FBuffer.Text()).substr(start, FCaret - start));
}

// Takes the place of the selection, or inserts at the caret when there is none; empty text
// therefore deletes the selection, which Cut and the delete keys rely on.
void TCodeEditor::InsertText(std::string_view text) { ReplaceRange(SelectionStart(), SelectionEnd(), text); }

// Offsets beyond the text are cut back, and a reversed range shrinks to an empty one: 9 to 4
// becomes 4 to 4. Unlike SetSelection this does not look for character starts, so callers must
// pass offsets that lie between characters. With nothing to remove and nothing to insert the
// buffer is not touched and no signal is sent.
void TCodeEditor::ReplaceRange(size_t from, size_t to, std::string_view text) {
  to = std::min(to, FBuffer.Size());
  from = std::min(from, to);
  if (from == to && text.empty()) return;
  // Edited compares these with the state after the change, so they must be read before Replace.
  const size_t lines = LineCount();
  const bool modified = Modified(), selected = HasSelection();
  FBuffer.Replace(from, to, text);
  Edited(from + text.size(), lines, modified, selected);
}

// The ranges must be in ascending order and must not overlap, since the text between them is
// copied over. They reach the buffer as one replacement from the first start to the last end: in
// "a-b-c" the ranges 1 to 2 and 3 to 4 with "+" replace bytes 1 to 4 by "+b+". The caret ends
// behind the last replacement.
void TCodeEditor::ReplaceRanges(const std::vector<std::pair<size_t, size_t>>& ranges, std::string_view text) {
  if (ranges.empty()) return;
  const std::string& all = FBuffer.Text();
  const size_t from = ranges.front().first, to = ranges.back().second;
  std::string replaced;
  replaced.reserve(to - from + ranges.size() * text.size());
  size_t at = from;
  for (const auto& [start, end] : ranges) {
    replaced.append(all, at, start - at);
    replaced += text;
    at = end;
  }
  ReplaceRange(from, to, replaced);
}

// The common end of every change to the text by editing, undo or redo. Caret is the new position;
// the other three arguments describe the state before the change and decide which signals are due.
// The signals come last, when scroll bars, gutter and caret already fit the new text.
void TCodeEditor::Edited(size_t caret, size_t lines, bool modified, bool selected) {
  FAnchor = FCaret = std::min(caret, FBuffer.Size());
  FPreferredX = -1;
  UpdateScrollBars();
  if (lines != LineCount()) UpdateGutterWidth();
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
  FGutter->update();
  emit CursorPositionChanged();
  if (selected) emit SelectionChanged();
  if (modified != Modified()) emit ModificationChanged(Modified());
  if (lines != LineCount()) emit LineCountChanged();
}

void TCodeEditor::Undo() {
  if (CanUndo()) StepHistory(true);
}

void TCodeEditor::Redo() {
  if (CanRedo()) StepHistory(false);
}

// Callers check first that there is a step to take. The caret goes to the end of the change and
// the selection is dropped, just as after typing.
void TCodeEditor::StepHistory(bool back) {
  const size_t lines = LineCount();
  const bool modified = Modified(), selected = HasSelection();
  const TTextBuffer::TChange change = back ? FBuffer.Undo() : FBuffer.Redo();
  Edited(change.To, lines, modified, selected);
}

void TCodeEditor::Copy() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(ToQString(SelectedText()));
}

void TCodeEditor::Cut() {
  if (!HasSelection()) return;
  Copy();
  InsertText({});
}

void TCodeEditor::Paste() {
  const QString text = QGuiApplication::clipboard()->text();
  // Without this test an empty clipboard would delete the selection, as InsertText does with empty
  // text.
  if (!text.isEmpty()) InsertText(ToBufferText(text));
}

bool TCodeEditor::CanPaste() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data != nullptr && data->hasText();
}

void TCodeEditor::SetModified(bool modified) {
  const bool before = Modified();
  FBuffer.SetModified(modified);
  if (before != Modified()) emit ModificationChanged(Modified());
}

void TCodeEditor::SetOverwriteMode(bool overwrite) {
  FOverwrite = overwrite;
  viewport()->update();
  // The caret has not moved; this signal also serves as the notice that the mode changed.
  emit CursorPositionChanged();
}

size_t TCodeEditor::FirstVisibleLine() const { return static_cast<size_t>(std::max(0, verticalScrollBar()->value())); }

// Counts whole rows only, a cut-off last one is left out. At least 1, so that a page move in a
// very low window still gets somewhere.
int TCodeEditor::VisibleLines() const { return std::max(1, viewport()->height() / FLineHeight); }

// Lays the line out as a single unwrapped row, which is why callers can use lineAt(0) directly,
// even for an empty line. Nothing is kept between calls: each one decodes and shapes the line
// again, so it should be called for single lines and not for the whole text.
std::unique_ptr<QTextLayout> TCodeEditor::LayoutLine(size_t line, const QFont& font) const {
  const std::string_view bytes = FBuffer.Line(line);
  auto layout = std::make_unique<QTextLayout>(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())), font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(kTabStop);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine row = layout->createLine();
  if (row.isValid()) {
    // Far wider than real lines, yet well below INT_MAX, because Qt's text layout holds lengths in
    // fixed point and would overflow.
    row.setLineWidth(qreal(INT_MAX / 256));
    row.setPosition(QPointF(0, 0));
  }
  layout->endLayout();
  return layout;
}

// The viewport x where the text begins: scrolled by 30 pixels it is 4 - 30 = -26.
int TCodeEditor::LeftEdge() const { return kMargin - horizontalScrollBar()->value(); }

// Measured from the start of the text, without scrolling; add LeftEdge for a place in the
// viewport.
int TCodeEditor::CaretX() const {
  const size_t line = CaretLine();
  const auto layout = LayoutLine(line, font());
  const int index = Utf16Length(std::string_view(FBuffer.Text()).substr(FBuffer.LineStart(line), FCaret - FBuffer.LineStart(line)));
  return qRound(layout->lineAt(0).cursorToX(index));
}

size_t TCodeEditor::OffsetAt(const QPoint& point) const {
  // Division rounds towards zero, so points above the viewport need their own formula: with rows
  // 20 high, y = -1 and y = -20 are row -1 and y = -21 is row -2. This lets a drag above the top
  // edge reach the lines before it.
  const long row = point.y() >= 0 ? point.y() / FLineHeight : -1 - (-point.y() - 1) / FLineHeight;
  const long last = static_cast<long>(LineCount()) - 1;
  const size_t line = static_cast<size_t>(std::clamp(static_cast<long>(FirstVisibleLine()) + row, 0L, last));
  const auto layout = LayoutLine(line, font());
  const int index = layout->lineAt(0).xToCursor(point.x() - LeftEdge());
  return FBuffer.LineStart(line) + Utf8Offset(FBuffer.Line(line), index);
}

// Only computes where a move would lead and changes nothing, so the delete keys and overwriting
// use it too, to find the end of what they remove.
size_t TCodeEditor::Moved(TMove move) const {
  const size_t line = CaretLine();
  const size_t start = FBuffer.LineStart(line), end = FBuffer.LineEnd(line);
  const std::string_view bytes = FBuffer.Line(line);
  const int index = Utf16Length(bytes.substr(0, FCaret - start));
  const auto within = [&](int to) { return start + Utf8Offset(bytes, to); };
  const auto vertical = [&](long lines) {
    const long last = static_cast<long>(LineCount()) - 1;
    const long target = std::clamp(static_cast<long>(line) + lines, 0L, last);
    if (target == static_cast<long>(line)) return lines < 0 ? start : end;
    const size_t to = static_cast<size_t>(target);
    // The remembered x wins over the present one, so that passing through a short line does not
    // lose the column.
    const int x = FPreferredX >= 0 ? FPreferredX : CaretX();
    const int at = LayoutLine(to, font())->lineAt(0).xToCursor(x);
    return FBuffer.LineStart(to) + Utf8Offset(FBuffer.Line(to), at);
  };
  switch (move) {
    case mvLeft:
      // At the start of a line the step goes over the line break, a single byte in the buffer.
      if (FCaret == start) return start > 0 ? start - 1 : 0;
      // Qt steps over whole visible characters, so the caret cannot land inside a surrogate pair
      // or between a letter and its combining mark.
      return within(LayoutLine(line, font())->previousCursorPosition(index));
    case mvRight:
      if (FCaret == end) return line + 1 < LineCount() ? FBuffer.LineStart(line + 1) : end;
      return within(LayoutLine(line, font())->nextCursorPosition(index));
    case mvWordLeft:
      if (FCaret == start) return start > 0 ? start - 1 : 0;
      return within(LayoutLine(line, font())->previousCursorPosition(index, QTextLayout::SkipWords));
    case mvWordRight:
      if (FCaret == end) return line + 1 < LineCount() ? FBuffer.LineStart(line + 1) : end;
      return within(LayoutLine(line, font())->nextCursorPosition(index, QTextLayout::SkipWords));
    case mvUp: return vertical(-1);
    case mvDown: return vertical(1);
    case mvPageUp: return vertical(-VisibleLines());
    case mvPageDown: return vertical(VisibleLines());
    case mvHome: return start;
    case mvEnd: return end;
    case mvStart: return 0;
    case mvFinish: return FBuffer.Size();
  }
  return FCaret;
}

void TCodeEditor::MoveCaret(size_t offset, bool select, bool keepColumn) {
  // Read before SetSelection, as CaretX depends on the caret. Vertical moves carry the x from the
  // first of them on; other moves store -1 and so forget it.
  const int x = keepColumn ? (FPreferredX >= 0 ? FPreferredX : CaretX()) : -1;
  SetSelection(select ? FAnchor : offset, offset);
  FPreferredX = x;
}

void TCodeEditor::EnsureCaretVisible() {
  QScrollBar* v = verticalScrollBar();
  const long line = static_cast<long>(CaretLine()), first = v->value(), rows = VisibleLines();
  if (line < first) v->setValue(static_cast<int>(line));
  else if (line >= first + rows) v->setValue(static_cast<int>(line - rows + 1));
  QScrollBar* h = horizontalScrollBar();
  const int x = CaretX(), width = std::max(1, viewport()->width() - 2 * kMargin);
  // The range must grow before setValue below, because a scroll bar cuts values off at its
  // maximum.
  if (x + 2 * kMargin > FContentWidth) {
    FContentWidth = x + 2 * kMargin + FCharWidth;
    UpdateScrollBars();
  }
  // Leaves a quarter of the width beyond the caret, so that typing on does not scroll with each
  // character. At width 400 and no scrolling, a caret at 500 scrolls to 200 and stands at 300.
  if (x < h->value()) h->setValue(std::max(0, x - width / 4));
  else if (x > h->value() + width) h->setValue(x - width + width / 4);
}

void TCodeEditor::CenterCaret() {
  // Near either end of the text the caret stays off centre: the value is kept from going below 0,
  // and the scroll bar limits it at the bottom.
  verticalScrollBar()->setValue(static_cast<int>(std::max<long>(0, static_cast<long>(CaretLine()) - VisibleLines() / 2)));
}

void TCodeEditor::UpdateMetrics() {
  const QFontMetrics metrics(font());
  // Never 0, because rows and mouse positions are found by dividing by it.
  FLineHeight = std::max(1, metrics.height());
  FCharWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
  // The width gathered so far was measured in the former font.
  FContentWidth = 0;
  UpdateScrollBars();
}

void TCodeEditor::UpdateScrollBars() {
  const int rows = VisibleLines();
  QScrollBar* v = verticalScrollBar();
  const long lines = static_cast<long>(LineCount());
  v->setRange(0, static_cast<int>(std::min<long>(INT_MAX, std::max(0L, lines - rows))));
  v->setPageStep(rows);
  v->setSingleStep(1);
  // An estimate that saves laying out every line. Tabs and wide glyphs can exceed it; painting and
  // EnsureCaretVisible then raise FContentWidth, and the maximum taken below keeps what they
  // found.
  const long longest = static_cast<long>(FBuffer.LongestLine()) * FCharWidth + 2 * kMargin;
  FContentWidth = static_cast<int>(std::min<long>(INT_MAX / 2, std::max<long>(FContentWidth, longest)));
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(0, FContentWidth - viewport()->width()));
  h->setPageStep(std::max(1, viewport()->width()));
  h->setSingleStep(2 * FCharWidth);
}

// Shows the caret at once, so it stays visible while it moves. The flash time is a full on and off
// cycle, hence half of it per switch: 1000 ms gives 500. With a flash time of 0 the timer stops
// and the caret stays on.
void TCodeEditor::RestartBlink() {
  FCaretShown = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0) FBlink->start(flash / 2);
  else FBlink->stop();
}

void TCodeEditor::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.fillRect(event->rect(), palette().base());
  const size_t from = SelectionStart(), to = SelectionEnd();
  const int left = LeftEdge(), height = viewport()->height();
  const bool caret = hasFocus() && FCaretShown;
  p.setPen(palette().text().color());
  for (size_t line = FirstVisibleLine(), y = 0; line < LineCount() && static_cast<int>(y) < height;
       ++line, y += static_cast<size_t>(FLineHeight)) {
    // Rows above the area to be repainted are skipped before the costly layout.
    if (static_cast<int>(y) + FLineHeight < event->rect().top()) continue;
    const auto layout = LayoutLine(line, font());
    const size_t start = FBuffer.LineStart(line), end = FBuffer.LineEnd(line);
    const std::string_view bytes = FBuffer.Line(line);
    QList<QTextLayout::FormatRange> selections;
    // The selection is cut to this line and turned into columns. For a line of plain letters at
    // bytes 10 to 15 and a selection of 12 to 20, it starts at column 2 with length 3. A selection
    // that begins at the line's end still passes, since its line break is marked below.
    if (from < to && from <= end && to > start) {
      QTextLayout::FormatRange range;
      range.start = Utf16Length(bytes.substr(0, std::max(from, start) - start));
      range.length = Utf16Length(bytes.substr(0, std::min(to, end) - start)) - range.start;
      range.format.setBackground(palette().highlight());
      range.format.setForeground(palette().highlightedText());
      selections << range;
      if (to > end) {  // the line break is selected too
        const int x = left + qRound(layout->lineAt(0).naturalTextWidth());
        p.fillRect(QRect(x, static_cast<int>(y), FCharWidth / 2 + 1, FLineHeight), palette().highlight());
      }
    }
    const QPointF origin(left, static_cast<qreal>(y));
    layout->draw(&p, origin, selections);
    const int width = qRound(layout->lineAt(0).naturalTextWidth()) + 2 * kMargin;
    if (width > FContentWidth) {
      FContentWidth = width;
      // Put off until painting is over, because new scroll bar ranges can scroll, resize and
      // repaint the viewport.
      QTimer::singleShot(0, this, [this] { UpdateScrollBars(); });
    }
    // Only one line passes, as the next one starts behind the line break. Overwrite mode shows the
    // caret as a block one character wide.
    if (caret && FCaret >= start && FCaret <= end)
      layout->drawCursor(&p, origin, Utf16Length(bytes.substr(0, FCaret - start)), FOverwrite ? FCharWidth : 1);
  }
}

void TCodeEditor::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  UpdateGutterWidth();
}

void TCodeEditor::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // The constructor sets the font before the gutter exists and does its own measuring later, so
  // that early change is passed over.
  if (event->type() == QEvent::FontChange && FGutter != nullptr) {
    UpdateMetrics();
    UpdateGutterWidth();
    viewport()->update();
  }
}

// The distances are ignored: vertical ones are lines and not pixels, so text and gutter are simply
// repainted.
void TCodeEditor::scrollContentsBy(int, int) {
  viewport()->update();
  FGutter->update();
}

// True means that the key was one of these, even if the command had nothing to do, such as Copy
// without a selection.
bool TCodeEditor::HandleShortcut(QKeyEvent* event) {
  if (event == QKeySequence::Copy) Copy();
  else if (event == QKeySequence::Cut) Cut();
  else if (event == QKeySequence::Paste) Paste();
  else if (event == QKeySequence::Undo) Undo();
  else if (event == QKeySequence::Redo) Redo();
  else if (event == QKeySequence::SelectAll) SelectAll();
  else return false;
  return true;
}

// The order of the tests matters: caret moves and shortcuts come first, then deleting, Enter,
// Insert and Backtab, and what is left is typed if it is printable. Keys not used here are
// ignored, which lets Qt offer them to the parent widget.
void TCodeEditor::keyPressEvent(QKeyEvent* event) {
  struct TKeyMove {
    QKeySequence::StandardKey Key;
    TMove Move;
    bool Select;
  };
  static const TKeyMove kMoves[] = {
      {QKeySequence::MoveToPreviousChar, mvLeft, false},     {QKeySequence::SelectPreviousChar, mvLeft, true},
      {QKeySequence::MoveToNextChar, mvRight, false},        {QKeySequence::SelectNextChar, mvRight, true},
      {QKeySequence::MoveToPreviousWord, mvWordLeft, false}, {QKeySequence::SelectPreviousWord, mvWordLeft, true},
      {QKeySequence::MoveToNextWord, mvWordRight, false},    {QKeySequence::SelectNextWord, mvWordRight, true},
      {QKeySequence::MoveToPreviousLine, mvUp, false},       {QKeySequence::SelectPreviousLine, mvUp, true},
      {QKeySequence::MoveToNextLine, mvDown, false},         {QKeySequence::SelectNextLine, mvDown, true},
      {QKeySequence::MoveToPreviousPage, mvPageUp, false},   {QKeySequence::SelectPreviousPage, mvPageUp, true},
      {QKeySequence::MoveToNextPage, mvPageDown, false},     {QKeySequence::SelectNextPage, mvPageDown, true},
      {QKeySequence::MoveToStartOfLine, mvHome, false},      {QKeySequence::SelectStartOfLine, mvHome, true},
      {QKeySequence::MoveToEndOfLine, mvEnd, false},         {QKeySequence::SelectEndOfLine, mvEnd, true},
      {QKeySequence::MoveToStartOfDocument, mvStart, false}, {QKeySequence::SelectStartOfDocument, mvStart, true},
      {QKeySequence::MoveToEndOfDocument, mvFinish, false},  {QKeySequence::SelectEndOfDocument, mvFinish, true},
  };
  for (const TKeyMove& m : kMoves)
    if (event->matches(m.Key)) {
      const bool vertical = m.Move == mvUp || m.Move == mvDown || m.Move == mvPageUp || m.Move == mvPageDown;
      const size_t to = Moved(m.Move);
      if (m.Move == mvPageUp || m.Move == mvPageDown) {
        const int step = m.Move == mvPageUp ? -VisibleLines() : VisibleLines();
        verticalScrollBar()->setValue(verticalScrollBar()->value() + step);
      }
      MoveCaret(to, m.Select, vertical);
      event->accept();
      return;
    }
  if (HandleShortcut(event)) {
    event->accept();
    return;
  }
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Shift does not count, so capitals and Shift+Enter are typed as usual.
  const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
    if (HasSelection()) {
      InsertText({});
    } else if (event->key() == Qt::Key_Backspace) {
      const std::string& text = FBuffer.Text();
      size_t at = FCaret;
      // Backspace removes one code point, so an accent stored as a combining mark goes before its
      // letter, while Delete takes the visible character whole. At the start of a line it removes
      // the line break and joins the lines; at the start of the text the range stays empty and
      // nothing happens.
      if (mods & Qt::ControlModifier) at = Moved(mvWordLeft);
      else if (at > 0)
        do --at;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
      ReplaceRange(at, FCaret, {});
    } else {
      // At the end of a line this reaches the start of the next and so removes the line break; at
      // the end of the text the range is empty.
      ReplaceRange(FCaret, Moved((mods & Qt::ControlModifier) ? mvWordRight : mvRight), {});
    }
    event->accept();
    return;
  }
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    InsertText("\n");
    event->accept();
    return;
  }
  if (plain && event->key() == Qt::Key_Insert) {
    SetOverwriteMode(!FOverwrite);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Backtab) {
    event->ignore();
    return;
  }
  const QString typed = event->text();
  bool printable = !typed.isEmpty() && plain;
  // A single control character refuses the whole text, as with Escape; the tab is let through by
  // name because it does not count as printable.
  for (const QChar c : typed) printable = printable && (c.isPrint() || c == QLatin1Char('\t'));
  if (printable) {
    const std::string text = ToStdString(typed);
    // At the end of a line overwriting turns into inserting, otherwise the line break would be
    // typed over.
    if (FOverwrite && !HasSelection() && FCaret < FBuffer.LineEnd(CaretLine())) ReplaceRange(FCaret, Moved(mvRight), text);
    else InsertText(text);
    event->accept();
    return;
  }
  event->ignore();
}

void TCodeEditor::mousePressEvent(QMouseEvent* event) {
  // Every button gives the editor the focus, but only the left one moves the caret.
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  MoveCaret(OffsetAt(event->position().toPoint()), (event->modifiers() & Qt::ShiftModifier) != 0);
}

void TCodeEditor::mouseMoveEvent(QMouseEvent* event) {
  // The anchor stays where the button went down. OffsetAt accepts points outside the viewport, and
  // making the caret visible scrolls the text along.
  if (event->buttons() & Qt::LeftButton) MoveCaret(OffsetAt(event->position().toPoint()), true);
}

void TCodeEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const size_t at = OffsetAt(event->position().toPoint());
  const size_t line = FBuffer.LineOf(at), start = FBuffer.LineStart(line);
  const std::string_view bytes = FBuffer.Line(line);
  const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // Grows to both sides in UTF-16 units and converts back at the end: in "x gene_id y" a click at
  // column 5 gives 2 to 9. Between two characters that are not part of a word the selection is
  // empty.
  int left = Utf16Length(bytes.substr(0, at - start)), right = left;
  while (left > 0 && IsWordChar(text.at(left - 1))) --left;
  while (right < text.size() && IsWordChar(text.at(right))) ++right;
  SetSelection(start + Utf8Offset(bytes, left), start + Utf8Offset(bytes, right));
}

void TCodeEditor::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartBlink();
  viewport()->update();
}

void TCodeEditor::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // The repaint hides the caret, since paintEvent draws it only with focus.
  FBlink->stop();
  viewport()->update();
}

void TCodeEditor::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text goes into the buffer; an event that carries just text being composed
  // changes nothing.
  if (!event->commitString().isEmpty()) InsertText(ToBufferText(event->commitString()));
  event->accept();
}

QVariant TCodeEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
      const int row = static_cast<int>(static_cast<long>(CaretLine()) - static_cast<long>(FirstVisibleLine()));
      return QRect(LeftEdge() + CaretX(), row * FLineHeight, 1, FLineHeight);
    }
    // Only the caret's line is handed out, so the cursor position reported below must be a column
    // in that line and not an offset in the text.
    case Qt::ImSurroundingText: {
      const std::string_view line = FBuffer.Line(CaretLine());
      return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    case Qt::ImCursorPosition: return CaretColumn();
    // The same as the cursor position: input methods are told of no selection.
    case Qt::ImAnchorPosition: return CaretColumn();
    default: return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void TCodeEditor::dragEnterEvent(QDragEnterEvent* event) {
  if ((OnFileDrop && !DroppedLocalFiles(event->mimeData()).isEmpty()) || event->mimeData()->hasText())
    event->acceptProposedAction();
}

void TCodeEditor::dragMoveEvent(QDragMoveEvent* event) {
  if ((OnFileDrop && !DroppedLocalFiles(event->mimeData()).isEmpty()) || event->mimeData()->hasText())
    event->acceptProposedAction();
}

void TCodeEditor::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedLocalFiles(event->mimeData());
  // Files come first because a file drag can offer its paths as text too, and these would be
  // inserted. Without a handler such a drag is treated as text.
  if (OnFileDrop && !files.isEmpty()) {
    event->acceptProposedAction();
    OnFileDrop(files);
    return;
  }
  if (!event->mimeData()->hasText()) return;
  event->acceptProposedAction();
  // Placed first so that the text lands where it was dropped and not in place of the selection.
  SetCaret(OffsetAt(event->position().toPoint()));
  InsertText(ToBufferText(event->mimeData()->text()));
}

void TCodeEditor::Print(QPrinter* printer) const {
  QPainter p(printer);
  // Font and metrics are bound to the printer, whose resolution differs from the screen's; row
  // heights of the widget would not fit.
  const QFont font(this->font(), printer);
  const QFontMetrics metrics(font, printer);
  const int lineHeight = std::max(1, metrics.height());
  const int rows = std::max(1, printer->height() / lineHeight);
  p.setPen(Qt::black);
  for (size_t line = 0; line < LineCount(); ++line) {
    const int row = static_cast<int>(line % static_cast<size_t>(rows));
    if (line > 0 && row == 0) printer->newPage();
    LayoutLine(line, font)->draw(&p, QPointF(0, row * lineHeight));
  }
}

void TCodeEditor::SetGutterVisible(bool visible) {
  // GutterWidth goes by this flag and not by the widget's visibility, which is false as long as
  // the window is not shown.
  FGutterVisible = visible;
  FGutter->setVisible(visible);
  UpdateGutterWidth();
}

int TCodeEditor::GutterWidth() const {
  if (!FGutterVisible) return 0;
  int digits = 1;
  // One digit more for each division by ten: 1234 lines need 4, so the width changes only when the
  // line count gains or loses a digit.
  for (size_t n = std::max<size_t>(1, LineCount()); n >= 10; n /= 10) ++digits;
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void TCodeEditor::UpdateGutterWidth() {
  // The margin keeps the viewport clear of the strip that the gutter is then laid into; both must
  // use the same width.
  setViewportMargins(GutterWidth(), 0, 0, 0);
  const QRect cr = contentsRect();
  FGutter->setGeometry(QRect(cr.left(), cr.top(), GutterWidth(), cr.height()));
}

void TCodeEditor::PaintGutter(QPaintEvent* event) {
  QPainter p(FGutter);
  p.fillRect(event->rect(), QColor(0xf0, 0xf0, 0xf0));
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.setFont(font());
  // Only the visible lines are visited, so a gutter costs nothing on large files.
  const int height = FGutter->height();
  // Starts and steps as paintEvent does, which keeps each number beside its line.
  for (size_t line = FirstVisibleLine(), y = 0; line < LineCount() && static_cast<int>(y) < height;
       ++line, y += static_cast<size_t>(FLineHeight))
    p.drawText(0, static_cast<int>(y), FGutter->width() - 4, FLineHeight, Qt::AlignRight, QString::number(line + 1));
}

}  // namespace orva
