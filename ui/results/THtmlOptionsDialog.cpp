/*
 * Shows an HTML page as an options form and returns what the user entered to the caller.
 * LoadOptionsDialog puts a preset script into a temporary copy of the page and loads that; OK
 * submits the form, asks the render process whether it is valid, and after a yes asks for the
 * values under the name in DomProcedure. The answers come later, through
 * Chromium1ProcessMessageReceived, which passes the values to OnValuesReceived and then runs the
 * done callbacks. Cancel and Escape hide the dialog and run the cancel callbacks instead. A short
 * wait window can be shown before the form appears.
 */
#include "ui/results/THtmlOptionsDialog.h"

#include "ui/core/MQtFileDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/EOrvaError.h"
#include "core/IBrowserWindows.h"
#include "core/IUserDialogs.h"
#include "core/MPrivateFolder.h"
#include "core/MStringUtils.h"
#include "subprocess/MRenderProcessHandler.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/MQtStrings.h"
#include "ui/core/TPictureButton.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/results/MDownloadTarget.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva {

namespace {

// Written as a script comment, so a page from which it is not replaced still runs.
constexpr const char* kPlaceholder = "//ORVA_JS_TEMPLATE_PLACEHOLDER";
constexpr const char* kValidatedRequest = "visitdomproc-check-form-validated";
// A message with this name answers the validation request. Chromium1ProcessMessageReceived takes a
// message with any other name for the form's values.
constexpr const char* kValidatedReply = "visitdomproc-check-form-validated-complete";
constexpr int kDefaultHelpContext = 6013;

// The first dialog built takes this place and its destructor clears it, so HtmlOptionsDlg returns
// null when there is none.
THtmlOptionsDialog* gDialog = nullptr;

void ShowDialogError(const std::string& text) { MessageDlg(text, mtError, {mbOK}); }

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 can be. The length does not change, so a position found in the result also fits
// the original text.
std::string LowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Pascal's StrToBool: true or false in any case, or an integer (non-zero is true).
bool TextToBool(const std::string& text) {
  // "TRUE" and "-1" give true and "0" gives false, while "1x" and an empty text throw.
  const std::string t = LowerAscii(text);
  if (t == "true") return true;
  if (t == "false") return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The number has to use up the whole text. The test for an empty text is needed as well, because
  // strtol stops at its end at once and would look successful.
  if (!text.empty() && end != nullptr && *end == '\0') return v != 0;
  throw EOrvaError("\"" + text + "\" is not a valid boolean value");
}

}  // namespace

THtmlOptionsDialog* HtmlOptionsDlg() { return gDialog; }

THtmlOptionsDialog::THtmlOptionsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("ORVA Export Options"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setProperty("helpContext", kDefaultHelpContext);

  Page = new TOrvaWebPage(this);
  Chromium1 = new QWebEngineView(this);
  Chromium1->setPage(Page);
  Chromium1->setUrl(QUrl(QStringLiteral("about:blank")));

  BottomPanel = new QWidget(this);
  ButtonsPanel = new QWidget(BottomPanel);
  OkButtonImg = new TPictureButton(TPictureButton::MakePicture("OK", QColor(0x2e, 0x7d, 0x32)),
                                   TPictureButton::MakePicture("OK", QColor(0x43, 0xa0, 0x47)), ButtonsPanel);
  CancelButtonImg = new TPictureButton(TPictureButton::MakePicture("Cancel", QColor(0x75, 0x75, 0x75)),
                                       TPictureButton::MakePicture("Cancel", QColor(0x9e, 0x9e, 0x9e)), ButtonsPanel);
  HelpButtonImg = new TPictureButton(TPictureButton::MakePicture("Help", QColor(0x15, 0x65, 0xc0)),
                                     TPictureButton::MakePicture("Help", QColor(0x1e, 0x88, 0xe5)), ButtonsPanel);
  OkButtonImg->setObjectName("OkButtonImg");
  CancelButtonImg->setObjectName("CancelButtonImg");
  HelpButtonImg->setObjectName("HelpButtonImg");
  auto* buttons = new QHBoxLayout(ButtonsPanel);
  buttons->setContentsMargins(0, 4, 0, 4);
  buttons->addWidget(OkButtonImg);
  buttons->addWidget(CancelButtonImg);
  buttons->addWidget(HelpButtonImg);
  // The button row is placed in no layout of the dialog, so it has to take its own size here;
  // resizeEvent centres it by hand.
  ButtonsPanel->adjustSize();
  BottomPanel->setFixedHeight(ButtonsPanel->sizeHint().height());

  OptionsDlgStatusBar = new QStatusBar(this);
  OptionsDlgStatusBar->setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The stretch of 1 gives the web view all the spare height, while the buttons and the status bar
  // keep theirs.
  layout->addWidget(Chromium1, 1);
  layout->addWidget(BottomPanel);
  layout->addWidget(OptionsDlgStatusBar);

  OpenDialog = new QFileDialog(this, QStringLiteral("Open"));
  SaveDialog = new QFileDialog(this, QStringLiteral("Save"));
  OpenFolder = new QFileDialog(this, QStringLiteral("Select Folder"));
  for (QFileDialog* d : {OpenDialog, SaveDialog, OpenFolder}) d->setOption(QFileDialog::DontUseNativeDialog);
  SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  OpenFolder->setFileMode(QFileDialog::Directory);

  ToggleDevToolsAction = new QAction(this);
  OpenFileAction = new QAction(this);
  ShowDevToolsAction = new QAction(this);
  ExecuteJavascript = new QAction(this);
  DebugAction = new QAction(this);
  OpenFileAction->setEnabled(false);
  // Submits the form and nothing more: unlike OK, it asks for neither the validation result nor
  // the values.
  connect(ExecuteJavascript, &QAction::triggered, this,
          [this] { Page->runJavaScript(QStringLiteral("$(\"form\").submit()")); });

  connect(OkButtonImg, &TPictureButton::clicked, this, &THtmlOptionsDialog::OkButtonImgClick);
  connect(CancelButtonImg, &TPictureButton::clicked, this, &THtmlOptionsDialog::CancelButtonImgClick);
  connect(HelpButtonImg, &TPictureButton::clicked, this, &THtmlOptionsDialog::HelpButtonImgClick);
  connect(HelpButtonImg, &TPictureButton::doubleClicked, this, &THtmlOptionsDialog::HelpButtonImgClick);
  // Escape cancels wherever the focus is: the page's view takes the key before the dialog sees it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &THtmlOptionsDialog::CancelButtonImgClick);

  connect(Page, &QWebEnginePage::loadStarted, this, [this] {
    PageReady = false;
    SetStatus(QStringLiteral("Loading"));
  });
  connect(Page, &TOrvaWebPage::LoadEnded, this, [this](bool ok, int, const QString& errorText, const QUrl&) {
    if (!ok) {
      SetStatus("Error: " + errorText);
      return;
    }
    // Set before a waiting OK is repeated, or OkButtonImgClick would find the page not ready and
    // wait again.
    PageReady = true;
    SetStatus(QStringLiteral("Done Loading"));
    SetStatus(QStringLiteral("Idle"));
    if (OkWaiting) {
      // Cleared first, so that one early press is repeated once and not after each later load.
      OkWaiting = false;
      OkButtonImgClick();
    }
    const double dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    // Qt gives a zoom factor, while the correction works on levels where each step is a factor of
    // 1.2, hence the logarithm. A factor of 1.0 is level 0; corrected to -1.15 it becomes about
    // 0.81.
    const double level = std::log(Chromium1->zoomFactor()) / std::log(1.2);
    const double corrected = CorrectedZoomLevel(dpi, level);
    if (corrected != level) Chromium1->setZoomFactor(std::pow(1.2, corrected));
    Chromium1->update();
  });
  connect(Page, &QWebEnginePage::linkHovered, this, [this](const QString& text) {
    // Leaving a link reports an empty text, which is ignored, so the last address stays in the
    // status bar.
    if (!text.trimmed().isEmpty()) SetStatus(text);
  });
  Page->FileChooser = [this](bool multiple, const QStringList&, const QStringList& accepted) {
    return Chromium1FileDialog(multiple, accepted);
  };
  connect(BrowserProfile(), &QWebEngineProfile::downloadRequested, this,
          [this](QWebEngineDownloadRequest* d) {
            // The signal comes from the profile and not from one page, so downloads begun by other
            // pages of that profile arrive here too and are left alone.
            if (d->page() == Page) Chromium1BeforeDownload(d);
          });

  FWaitTimer = new QTimer(this);
  FWaitTimer->setInterval(100);
  // ten ticks make the wait's second; a coarse timer may fire each tick a little early
  FWaitTimer->setTimerType(Qt::PreciseTimer);
  connect(FWaitTimer, &QTimer::timeout, this, &THtmlOptionsDialog::Timer1Timer);

  if (gDialog == nullptr) gDialog = this;
}

THtmlOptionsDialog::~THtmlOptionsDialog() {
  if (gDialog == this) gDialog = nullptr;
  // The copies are kept until now, as the page shown may still need its file. With an error code,
  // remove does not throw for a file that is locked or gone.
  std::error_code ec;
  for (const std::string& f : TempPageFiles) std::filesystem::remove(f, ec);  // one that will not go is skipped
}

// Finds the placeholder in any letter case and replaces the first one, keeping the text on both
// sides. A page without it comes back unchanged, so the presets are then simply not applied.
std::string THtmlOptionsDialog::InsertPresetScript(const std::string& page, const std::string& script) {
  const std::string lower = LowerAscii(page);
  const size_t at = lower.find(LowerAscii(kPlaceholder));
  if (at == std::string::npos) return page;
  return page.substr(0, at) + script + page.substr(at + std::char_traits<char>::length(kPlaceholder));
}

// Turns backslashes into slashes for Windows paths. A path such as /tmp/p.html starts with a slash
// of its own and gives four in a row, which the loop cuts down to three; each pass removes one, so
// it ends.
std::string THtmlOptionsDialog::PageFileToAddress(const std::string& path) {
  std::string url = "file:///" + path;
  std::replace(url.begin(), url.end(), '\\', '/');
  for (size_t at; (at = url.find("file:////")) != std::string::npos;) url.replace(at, 9, "file:///");
  return url;
}

// Shrinks the page on a screen above 96 dpi, and only while the level is still about 0. After one
// correction the level is -1.15, so a later load does not shrink it again.
double THtmlOptionsDialog::CorrectedZoomLevel(double logicalDpi, double level) {
  if (logicalDpi > 96.0 && std::fabs(level) < 0.01) return level - 1.15;
  return level;
}

// Builds description and pattern pairs joined by bars from three kinds of entry: "Images|.png", a
// suffix such as ".txt", or a MIME type. The first two together give "Images|*.png|*.txt|*.txt".
std::string THtmlOptionsDialog::BuildFileFilter(const QStringList& accepted) {
  std::vector<std::string> pairs;
  for (const QString& entry : accepted) {
    QString description, pattern;
    if (entry.contains('|')) {
      description = entry.section('|', 0, 0);
      pattern = entry.section('|', 1).replace(".", "*.");
    } else if (entry.startsWith('.')) {
      pattern = "*" + entry;
    } else {
      QStringList patterns;
      const QMimeDatabase db;
      if (entry.endsWith("/*")) {
        const QString group = entry.left(entry.size() - 1);
        for (const QMimeType& t : db.allMimeTypes())
          if (t.name().startsWith(group))
            for (const QString& s : t.suffixes()) patterns << "*." + s;
      } else {
        // An unknown type has no suffixes, so its pattern stays empty and the entry is dropped
        // below.
        for (const QString& s : db.mimeTypeForName(entry).suffixes()) patterns << "*." + s;
      }
      // Several types can share a suffix, which would otherwise be listed more than once.
      patterns.removeDuplicates();
      pattern = patterns.join(';');
      static const std::pair<const char*, const char*> kGroups[] = {
          {"audio/*", "Audio Files"}, {"image/*", "Image Files"}, {"text/*", "Text Files"}, {"video/*", "Video Files"}};
      description = pattern;
      for (const auto& [type, name] : kGroups)
        if (entry == QLatin1String(type)) description = name;
    }
    // If every entry is dropped the result is empty, and Chromium1FileDialog then offers all
    // files.
    if (pattern.isEmpty()) continue;
    if (description.isEmpty()) description = pattern;
    pairs.push_back(ToStdString(description) + "|" + ToStdString(pattern));
  }
  std::string r;
  for (const std::string& p : pairs) r += (r.empty() ? "" : "|") + p;
  return r;
}

void THtmlOptionsDialog::SetStatus(const QString& text) { OptionsDlgStatusBar->showMessage(text); }

// Forgets the caller but neither hides the dialog nor unloads the page. With the request name
// cleared, OK reports an error until the next page is set up.
void THtmlOptionsDialog::Reset() {
  OkWaiting = false;
  DomProcedure.clear();
  OnValuesReceived = nullptr;
  OnDialogClosed = nullptr;
  ClearCallbacks();
}

void THtmlOptionsDialog::LoadOptionsDialog(const THtmlOptionsPage& page, THtmlOptionsReply onReply) {
  // The request name and the handler are stored before the load, as OK needs both. They replace
  // those of the previous caller.
  DomProcedure = page.RequestName;
  OnValuesReceived = [onReply](QWebEnginePage*, const TProcessMessage& message, bool& handled) {
    handled = true;
    if (onReply) onReply(message);
  };
  LoadOptionsDialog(page.PageName, page.Script, page.Caption, page.ClientWidth, page.ClientHeight, page.HelpContext);
}

// A missing page file is thrown to the caller, but a later failure to read, copy or write it is
// shown in a message and not thrown. In both cases the window is already visible by then.
void THtmlOptionsDialog::LoadOptionsDialog(const std::string& pageFile, const std::string& script,
                                           const std::string& caption, int width, int height, int helpContext) {
  if (!isVisible()) {
    // Asked for from a modal window (the timetree wizard's data step), the options must be modal
    // too, or that window keeps every click from reaching them.
    QWidget* modal = QApplication::activeModalWidget();
    // Set before show(), since Qt ignores a change of modality on a visible window.
    setWindowModality(modal && modal != this ? Qt::ApplicationModal : Qt::NonModal);
    show();
  }
  if (!Chromium1->isVisible()) Chromium1->show();
  setProperty("helpContext", helpContext);
  // The size is meant for the page, so the heights of the buttons and the status bar are added. A
  // page of 350 by 390 gets a window 350 wide and 390 plus both bars high; zero or less keeps the
  // present size.
  if (width > 0 && height > 0) resize(width, height + BottomPanel->height() + OptionsDlgStatusBar->sizeHint().height());
  setWindowTitle(ToQString(caption));
  const std::string full = GetPrivateFile(pageFile, false);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(full, ec))
    throw EOrvaError("Oh no! An options settings file (" + pageFile +
                     ") is missing from your computer. Please restart ORVA to try and resolve this issue");
  try {
    std::ifstream in(full, std::ios::binary);
    if (!in) throw EOrvaError("cannot read " + full);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string copy = NextAvailableFileName(full);
    // Noted before the file is written, so the destructor also removes a copy that was left half
    // written. The original page is not touched and keeps its placeholder for the next call.
    TempPageFiles.push_back(copy);
    // Written and checked once: a copy that cannot be written is reported, never waited for.
    {
      std::ofstream out(copy, std::ios::binary | std::ios::trunc);
      out << InsertPresetScript(text, script);
      // Closed before the check, because buffered text may fail to reach the disk only now. The
      // browser also needs the complete file.
      out.close();
      if (!out) throw EOrvaError("cannot write " + copy);
    }
    if (!std::filesystem::is_regular_file(copy, ec)) throw EOrvaError("cannot write " + copy);
    PageReady = false;  // before loadStarted comes: the page shown until then is the last one
    // An OK still waiting for the previous page must not submit this one.
    OkWaiting = false;
    Page->load(QUrl(ToQString(PageFileToAddress(copy))));
  } catch (const std::exception& e) {
    ShowDialogError(std::string("Oh no! Failed to load html options dialog: ") + e.what());
  }
}

// Either function may be empty. Both lists are cleared when the values arrive or the user cancels,
// so callers add theirs anew for each use.
void THtmlOptionsDialog::AddCallbacks(TDialogCallback onCancel, TDialogCallback onDone) {
  CancelCallbacks.push_back(std::move(onCancel));
  DoneCallbacks.push_back(std::move(onDone));
}

void THtmlOptionsDialog::ClearCallbacks() {
  CancelCallbacks.clear();
  DoneCallbacks.clear();
}

void THtmlOptionsDialog::OkButtonImgClick() {
  try {
    // The values are asked for under this name, so without it a valid form could not be read.
    if (Trim(DomProcedure).empty()) throw EOrvaError("DOM procedure not set. This is a bug in the ORVA software");
    // Before the page has loaded its form and scripts cannot answer: the press waits for them.
    if (!PageReady) {
      OkWaiting = true;
      return;
    }
    // The form is submitted first, and the request after it asks whether it passed. The answer
    // does not come back here but to Chromium1ProcessMessageReceived.
    Page->runJavaScript(QStringLiteral("$(\"form\").submit()"));
    if (!SendProcessMessage(Page, kValidatedRequest, this,
                            [this](const TProcessMessage& m) { Chromium1ProcessMessageReceived(m); }))
      ShowDialogError("Failed to send message to renderer process");
  } catch (const EOrvaError& e) {
    ShowDialogError(e.what());
  }
}

void THtmlOptionsDialog::Chromium1ProcessMessageReceived(const TProcessMessage& message) {
  if (message.Name() == kValidatedReply) {
    try {
      const std::string answer = message.GetString(0);
      // Tested before the conversion, so the user sees the renderer's own error text and not a
      // complaint about a bad boolean.
      if (answer.find("RENDER_PROCESS_ERROR") != std::string::npos) throw EOrvaError(answer);
      if (!TextToBool(answer)) return;  // the page shows its own marks
      // From here on closing the window no longer counts as giving up, so closeEvent does not call
      // OnDialogClosed.
      IsValidated = true;
      // The second request uses the caller's name. Its reply returns to this same method and,
      // having another name, goes on to the part that delivers values.
      if (!SendProcessMessage(Page, DomProcedure, this,
                              [this](const TProcessMessage& m) { Chromium1ProcessMessageReceived(m); }))
        ShowDialogError("failed to send message to renderer");
    } catch (const std::exception& e) {
      // The dialog stays on top of other windows, so it is hidden before the message appears.
      hide();
      ShowDialogError(std::string("Oh no! An error has occurred: ") + e.what());
    }
    return;
  }
  // The values: the caller's handler hides the dialog.
  bool handled = false;
  if (OnValuesReceived) {
    // Called through a copy, because the handler may load another page or call Reset, which
    // replaces the member while it runs.
    const TValuesReceived handler = OnValuesReceived;
    handler(Page, message, handled);
  }
  // The list is copied and cleared before the calls. Each callback runs once, and any that a
  // callback adds are kept for the next use.
  const std::vector<TDialogCallback> done = DoneCallbacks;
  ClearCallbacks();
  for (const TDialogCallback& f : done)
    if (f) f();
}

void THtmlOptionsDialog::CancelButtonImgClick() {
  OkWaiting = false;  // a Cancel after an early OK wins
  hide();
  if (OnDialogClosed) {
    // hide() does not lead to closeEvent, so the caller is told here. The member is emptied before
    // the call, which prevents a second report and lets the callback set a new one.
    const TDialogCallback closed = std::move(OnDialogClosed);
    OnDialogClosed = nullptr;
    closed();
  }
  const std::vector<TDialogCallback> cancel = CancelCallbacks;
  ClearCallbacks();
  for (const TDialogCallback& f : cancel)
    if (f) f();
}

void THtmlOptionsDialog::HelpButtonImgClick() { BrowserWindows().ShowHelpContext(property("helpContext").toInt()); }

void THtmlOptionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Each showing starts as not validated, so an earlier success does not silence the report when
  // this one is closed.
  IsValidated = false;
  SetStatus(QStringLiteral("Ready"));
  ActivatePending = true;
  // A shown dialog is the active one; the offscreen platform does not always say so.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void THtmlOptionsDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Activation can be noticed here and by the timer in showEvent. Whichever comes first uses up
  // ActivatePending, and the other does nothing.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void THtmlOptionsDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (BottomPanel->width() > ButtonsPanel->width())
    ButtonsPanel->move(static_cast<int>(std::lround((BottomPanel->width() - ButtonsPanel->width()) / 2.0)), 0);
  ActivatePending = true;
}

void THtmlOptionsDialog::closeEvent(QCloseEvent* event) {
  // Reached through close() but not through hide(), so a handler that hides the dialog after
  // receiving values sets off no report.
  if (!IsValidated && OnDialogClosed) OnDialogClosed();
  event->accept();
}

// The base class would only hide the dialog; close() goes through closeEvent, so the caller hears
// of it.
void THtmlOptionsDialog::reject() { close(); }

void THtmlOptionsDialog::FormActivate() {
  if (!ActivatePending) return;
  ActivatePending = false;
  // The wait happens once per request, as the flag is cleared below. The dialog hides itself here,
  // and Timer1Timer brings it back.
  if (ShowWaitOnActivate && isVisible() && !FPleaseWait) {
    FPleaseWait = std::make_unique<TPleaseWait>(nullptr);
    PleaseWaitForm = FPleaseWait.get();
    hide();
    FWaitTimer->start();
  }
  ShowWaitOnActivate = false;
}

void THtmlOptionsDialog::Timer1Timer() {
  if (!FPleaseWait) {
    FWaitTimer->stop();
    return;
  }
  TPleaseWaitDlg& wait = FPleaseWait->Dialog();
  wait.CancelBtn->hide();
  if (wait.ProgressBar1->value() >= 100) {
    FWaitTimer->stop();
    // The wait window is destroyed before the dialog returns, and PleaseWaitForm, which points to
    // it, is cleared with it. ShowWaitOnActivate is already false, so this show() starts no second
    // wait.
    FPleaseWait.reset();
    PleaseWaitForm = nullptr;
    show();
    return;
  }
  hide();
  FPleaseWait->Show();
  wait.raise();
  wait.ProgressBar1->setRange(0, 100);
  // Counts a negative starting value as 0, then adds 10 a tick. From 0 the bar is full on the
  // tenth tick, and the eleventh, 100 ms later, ends the wait.
  wait.ProgressBar1->setValue(std::min(100, std::max(0, wait.ProgressBar1->value()) + 10));
}

QStringList THtmlOptionsDialog::Chromium1FileDialog(bool multiple, const QStringList& accepted) {
  try {
    QFileDialog* dialog = OpenDialog;
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const std::string filter = BuildFileFilter(accepted);
    dialog->setNameFilters(filter.empty() ? QStringList{QStringLiteral("All Files (*)")} : QtNameFilters(filter));
    if (dialog->exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog->selectedFiles();
    // The chosen name is also the one Chromium1BeforeDownload passes on for the next download.
    if (!chosen.isEmpty()) SaveFileName = QFileInfo(chosen.first()).fileName();
    // A page that accepts a single file gets at most one. A cancelled dialog or an error returns
    // an empty list.
    return multiple ? chosen : chosen.mid(0, 1);
  } catch (const std::exception& e) {
    ShowDialogError(std::string("Oh no! An error has occurred: ") + e.what());
    return {};
  }
}

void THtmlOptionsDialog::Chromium1BeforeDownload(QWebEngineDownloadRequest* download) {
  // Into the home folder under the name last chosen in SaveDialog, with the save prompt shown.
  const QString chosen = ChooseDownloadTarget(download, SaveDialog, QDir::homePath(), SaveFileName);
  // An empty result means that no target was chosen, and the earlier name is then kept.
  if (!chosen.isEmpty()) SaveFileName = QFileInfo(chosen).fileName();
}

}  // namespace orva
