/*
 * Shows two web tools in a grid and keeps the user's choices in the cell texts themselves: column
 * 1 holds "1" or "0", column 3 the installed state. A delegate draws the check boxes and names and
 * flips the check text, and the two install buttons copy checks into column 3. Separately, a
 * hidden button starts one worker thread that downloads a test page; its completion handler passes
 * the text to ListLinks, which cuts out tags, and LinkTagFound adds matching links to the memo.
 * FFetch owns the running worker and doubles as the busy flag, so it is set before the start and
 * emptied before results are shown.
 */
#include "ui/main/ThirdPartyToolsDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/IMainThread.h"
#include "core/IUserDialogs.h"
#include "core/MHttpClient.h"
#include "core/MNetworkSettings.h"
#include "core/MORVAThread.h"
#include "ui/core/MQtStrings.h"

namespace orva {

const char* const kSlacDescription =
    "SLAC (single-likelihood ancestor counting) combines maximum likelihood and counting approaches to infer "
    "nonsynonymous and synonymous substitution rates on a per-site basis for a given coding alignment and its "
    "phylogeny. It assumes that the selection pressure on each site is constant along the entire tree.";
const char* const kTimeKnowledgeBaseDescription =
    "ORVA TimeBase is a knowledge base of evolutionary timescales: divergence times between groups of "
    "organisms, gathered from published molecular studies and summarised so that they can be browsed and "
    "compared.";

namespace {

// One header row and two tools. Another tool also needs an entry in the constructor's names, a row
// in StringGrid1DrawCell and a description in StringGrid1CellSelected.
constexpr int kToolGridRows = 3, kToolGridCols = 4;
// 4,194,304 bytes, handed to the request as its MaxBytes.
constexpr uint64_t kTestPageLimit = 4 * 1024 * 1024;

// Column 1 as a check box whose values are "1" and "0"; the tool names drawn by the form.
class TToolGridDelegate : public QStyledItemDelegate {
 public:
  // The form is the Qt parent and frees the delegate; a view does not take ownership of the one it
  // is given.
  explicit TToolGridDelegate(TThirdPartyForm& form) : QStyledItemDelegate(&form), FForm(form) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int col = index.column(), row = index.row();
    if (row == 0 || col == 0 || col == 3) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // The style draws background and selection without text. Otherwise the raw "1" or "0" would
    // show beneath the check box and the tool name would be drawn twice.
    base.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
    if (col == 2) {
      FForm.StringGrid1DrawCell(*painter, col, row, option.rect);
      return;
    }
    QStyleOptionButton box;
    box.state = QStyle::State_Enabled | (index.data().toString() == "1" ? QStyle::State_On : QStyle::State_Off);
    const QSize size = QApplication::style()->sizeFromContents(QStyle::CT_CheckBox, &box, QSize());
    // Centres the box by stepping back half its size: a 16 pixel box starts 8 pixels left of and
    // above the cell's centre.
    box.rect = QRect(option.rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
    QApplication::style()->drawControl(QStyle::CE_CheckBox, &box, painter);
  }

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                   const QModelIndex& index) override {
    // Toggles on release of the left button or on Space, in the check cells of the tool rows.
    // False leaves the event to the view's normal handling, true marks it as used up.
    if (index.column() != 1 || index.row() == 0) return false;
    const bool click = event->type() == QEvent::MouseButtonRelease &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool key = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    if (!click && !key) return false;
    model->setData(index, index.data().toString() == "1" ? "0" : "1");
    return true;
  }

  // No editor, although the check column is editable and the grid has every edit trigger on. A
  // typed text can therefore never replace the "1" or "0" that the other methods compare with.
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }

 private:
  TThirdPartyForm& FForm;
};

// Changes ASCII letters only and keeps the length, so a position found in the upper-case copy is
// valid in the original tag too.
std::string TagUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

class TWebToolsFetch : public TORVAThread {
 public:
  // Url and CaBundleFile are filled before Start; Body, Error and Ok are written by the worker and
  // read in the completion handler. Nothing locks them, so the form must not touch them in
  // between.
  std::string Url, CaBundleFile, Body, Error;
  bool Ok = false;
  // Stops and waits here, in the derived class, because Execute uses the strings above and they
  // are destroyed as soon as this body ends.
  ~TWebToolsFetch() override {
    Terminate();
    WaitFor();
  }

 protected:
  void Execute() override {
    // The callback lets the request notice Terminate while it is under way, so that the destructor
    // need not wait for the whole download.
    Ok = TThirdPartyForm::FetchToStream(Url, CaBundleFile, Body, Error, [this] { return Terminated(); });
  }
};

TThirdPartyForm::TThirdPartyForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ThirdPartyForm");
  setWindowTitle("ORVA Web Tools Manager");
  StringGrid1 = new QTableWidget(kToolGridRows, kToolGridCols, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  // Must precede the widths: Qt raises a narrower section to the minimum, and column 0 is meant to
  // be 1 pixel wide.
  StringGrid1->horizontalHeader()->setMinimumSectionSize(1);
  StringGrid1->setColumnWidth(0, 1);
  StringGrid1->setColumnWidth(1, 40);
  StringGrid1->setColumnWidth(2, 287);
  StringGrid1->setColumnWidth(3, 100);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
  StringGrid1->setItemDelegate(new TToolGridDelegate(*this));
  const QStringList titles = {"", "Select", "Available Tools", "Installed"};
  const QStringList names = {"", kSlacToolName, QString(kTimeKnowledgeBaseName) + kDivergenceTimesSuffix};
  for (int row = 0; row < kToolGridRows; ++row)
    for (int col = 0; col < kToolGridCols; ++col) {
      // Every cell receives an item, which FormCreate relies on when it uses the items of column 2
      // without a test.
      auto* item = new QTableWidgetItem(row == 0 ? titles[col] : col == 2 ? names[row] : QString());
      // Only the check column is editable; the header row and column 0 are fixed.
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (col == 1 && row > 0) flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      if (row == 0 || col == 0) item->setBackground(palette().button());
      if (row == 0 && col == 1) item->setTextAlignment(Qt::AlignCenter);
      StringGrid1->setItem(row, col, item);
    }
  // Fits the grid exactly to its rows, taking the first row's height for all: at 30 pixels a row
  // and a frame of 1 that is 3 * 30 + 2 = 92.
  StringGrid1->setFixedHeight(StringGrid1->rowHeight(0) * kToolGridRows + 2 * StringGrid1->frameWidth());
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  InstallButton = new QPushButton("Install", this);
  InstallButton->setObjectName("InstallButton");
  UninstallButton = new QPushButton("Uninstall", this);
  UninstallButton->setObjectName("UninstallButton");
  Button1 = new QPushButton("Execute", this);
  Button1->setObjectName("Button1");
  Button1->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addStretch(1);
  buttons->addWidget(InstallButton);
  buttons->addWidget(UninstallButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StringGrid1);
  layout->addWidget(Memo1, 1);
  layout->addLayout(buttons);
  resize(460, 300);

  // The user's choice of a cell; the grid's own first current cell, on focus, is none.
  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int col) { StringGrid1CellSelected(col, row); });
  // The previous row is -1 while there was no current cell. A click on a new cell can arrive
  // through both connections, which merely sets the same description twice. Qt reports row before
  // column, the form's methods take column first.
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int col, int previousRow, int) {
    if (previousRow >= 0 && row >= 0) StringGrid1CellSelected(col, row);
  });
  connect(InstallButton, &QPushButton::clicked, this, &TThirdPartyForm::InstallButtonClick);
  connect(UninstallButton, &QPushButton::clicked, this, &TThirdPartyForm::UninstallButtonClick);
  connect(Button1, &QPushButton::clicked, this, &TThirdPartyForm::Button1Execute);
  FormCreate();
}

TThirdPartyForm::~TThirdPartyForm() {
  // Override cursors form a stack, so one is taken off only if a running fetch put it there. The
  // reset then stops the worker and waits for it while the form's members still exist.
  if (FFetch) QApplication::restoreOverrideCursor();
  FFetch.reset();
}

QString TThirdPartyForm::Cell(int col, int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, col);
  return item ? item->text() : QString();
}

void TThirdPartyForm::SetCell(int col, int row, const QString& text) {
  if (QTableWidgetItem* item = StringGrid1->item(row, col)) item->setText(text);
}

// Runs at the end of the constructor, once the items exist. Calling it again clears the memo and
// the checks but leaves the Installed column alone.
void TThirdPartyForm::FormCreate() {
  Memo1->clear();
  // Cell hints: each cell's text as its tool tip.
  for (int row = 1; row < kToolGridRows; ++row) {
    StringGrid1->item(row, 2)->setToolTip(Cell(2, row));
    SetCell(1, row, "0");
  }
}

void TThirdPartyForm::StringGrid1DrawCell(QPainter& painter, int col, int row, const QRect& rect) {
  if (col != 2 || (row != 1 && row != 2)) return;
  // Built from the same constants as the cell texts in the constructor; the tool tips use those
  // texts, so the two must change together.
  const QString name = row == 1 ? QString(kSlacToolName) : QString(kTimeKnowledgeBaseName) + kDivergenceTimesSuffix;
  painter.save();
  painter.setPen(StringGrid1->palette().color(QPalette::Text));
  painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
  painter.restore();
}

void TThirdPartyForm::StringGrid1CellSelected(int col, int row) {
  Memo1->setPlainText(col == 2 && row == 1 ? kSlacDescription : kTimeKnowledgeBaseDescription);
}

void TThirdPartyForm::InstallButtonClick() {
  // Rewrites both tool rows: with the first checked and the second not, they become "True" and
  // "False". Uninstall differs in touching checked rows alone, which it blanks.
  for (int row = 1; row < kToolGridRows; ++row) SetCell(3, row, Cell(1, row) == "1" ? "True" : "False");
}

void TThirdPartyForm::UninstallButtonClick() {
  for (int row = 1; row < kToolGridRows; ++row)
    if (Cell(1, row) == "1") SetCell(3, row, "");
}

// Runs on the worker thread, and is static so that it has no access to the form's widgets. On
// failure stream keeps its former content and err names the address and the cause.
bool TThirdPartyForm::FetchToStream(const std::string& url, const std::string& caBundleFile, std::string& stream,
                                    std::string& err, const std::function<bool()>& stopped) {
  err.clear();
  THttpRequest request;
  request.Url = url;
  request.MaxBytes = kTestPageLimit;
  request.CaBundleFile = caBundleFile;
  request.Stopped = stopped;
  THttpReply reply;
  std::string failure;
  if (!TryHttpRequest(request, reply, failure)) {
    err = "Request to " + url + " failed: " + failure;
    return false;
  }
  stream = std::move(reply.Body);
  return true;
}

void TThirdPartyForm::Button1Execute() {
  // A second press during a fetch is ignored; there is one slot for a worker.
  if (FFetch) return;
  const TNetworkSettings settings = ReadNetworkSettings();
  auto fetch = std::make_unique<TWebToolsFetch>();
  fetch->Url = settings.WebToolsTestPage;
  fetch->CaBundleFile = settings.CaBundleFile;
  fetch->OnTerminate = [this](TORVAThread&) {
    // Ownership leaves FFetch first, so the form counts as idle before a message box can let
    // further events in. The wait cursor goes for the same reason, ahead of the message.
    std::unique_ptr<TWebToolsFetch> done = std::move(FFetch);
    QApplication::restoreOverrideCursor();
    if (done->Ok) {
      Memo1->clear();
      ListLinks(done->Body);
    } else {
      MessageDlg(done->Error, mtError, {mbOK});
    }
    // Deletion is put off through the queue because this handler still belongs to the thread
    // object and is being run by it.
    TWebToolsFetch* p = done.release();
    QueueOnMainThread([p] { delete p; });
  };
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Stored before Start, since the handler takes the worker from this field. If Start throws, the
  // catch undoes both steps, the field and the cursor.
  FFetch = std::move(fetch);
  try {
    FFetch->Start();
  } catch (const std::exception& e) {
    FFetch.reset();
    QApplication::restoreOverrideCursor();
    MessageDlg(e.what(), mtError, {mbOK});
  }
}

void TThirdPartyForm::ListLinks(const std::string& stream) {
  // Tags run from '<' to the next '>'; comments are skipped.
  size_t i = 0;
  while ((i = stream.find('<', i)) != std::string::npos) {
    // A comment is searched for its own end mark, starting after the 4 opening characters, so a
    // '>' inside it doesn't end it early. An unclosed comment or tag ends the scan, and links
    // already listed stay.
    if (stream.compare(i, 4, "<!--") == 0) {
      const size_t end = stream.find("-->", i + 4);
      if (end == std::string::npos) return;
      i = end + 3;
      continue;
    }
    const size_t end = stream.find('>', i + 1);
    if (end == std::string::npos) return;
    const std::string tag = stream.substr(i, end - i + 1);
    // Two copies go on: the upper-case one for matching, the original because the case of an
    // address matters.
    LinkTagFound(TagUpper(tag), tag);
    i = end + 1;
  }
}

void TThirdPartyForm::LinkTagFound(const std::string& noCaseTag, const std::string& actualTag) {
  if (noCaseTag.rfind("<A HREF=", 0) != 0) return;
  // Drops the 8 characters matched above. A quoted rest such as "abc"> has its closing quote at
  // position 4, and 3 characters from position 1 give abc. Without quotes the value ends at the
  // first blank or '>', which ListLinks leaves in the tag.
  std::string value = actualTag.substr(8);
  if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
    const size_t close = value.find(value[0], 1);
    value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    const size_t end = value.find_first_of(" \t\r\n>");
    value = value.substr(0, end);
  }
  // Relative links are dropped. The comparison is case-sensitive, so the value must begin with
  // http in small letters.
  if (value.rfind("http", 0) == 0) Memo1->appendPlainText(ToQString(value));
}

}  // namespace orva
