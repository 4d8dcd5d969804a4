// The tree outside the explorer: picture files of the five formats, printing on pages or on one
// sheet, the clipboard, pictures of the taxa from a folder, and a subtree in a window of its own.
#include <QAction>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MMatrixHelpers.h"
#include "ui/core/MPleaseWait.h"
#include "ui/core/MQtStrings.h"
#include "ui/treedraw/TImageExportForm.h"
#include "ui/treedraw/TNodeAttrib.h"
#include "ui/treeexplorer/MTaxonPictures.h"
#include "ui/treeexplorer/MTreeViewForm.h"
#include "ui/treeexplorer/TCaptionBrowser.h"
#include "ui/treeexplorer/TTreeActionList.h"

namespace orva {

namespace {

// Takes the tree out of the explorer as picture files, printed pages, clipboard content or a
// separate subtree window, and brings taxon pictures in from a folder. Exports go through one form
// that supplies both format and file name, and printing shares one lazily created printer with
// page setup. Where an On... hook is set, it replaces the corresponding dialog, so the same path
// runs without user interaction. Exceptions from exporting, printing, copying and picture loading
// are caught here and shown as messages. Most actions work on the current tree, so switching trees
// changes what they produce.
constexpr const char* kUnsupportedFormat = "Unsupported image file export format";

// The accepted numbers have gaps: 3 and 5 are rejected. The list must match the cases in
// WriteTreeImage, or a format would pass this test and fail only after the form was confirmed.
bool IsExportFormat(int format) {
  return format == 0 || format == 1 || format == 2 || format == 4 || format == 6;
}

}  // namespace

void TTreeViewForm::ConnectImageActions() {
  TTreeActionList& a = *FActionList;
  // The inner lambda copies the function object, because the connection outlives both this helper
  // and its argument.
  const auto on = [this](QAction* action, std::function<void()> run) {
    connect(action, &QAction::triggered, this, [run] { run(); });
  };
  on(a.ActionSaveImageToPng, [this] { ExportTreeImage(0); });
  on(a.ActionSaveImageToBmp, [this] { ExportTreeImage(1); });
  on(a.ActionSaveImageToTIFF, [this] { ExportTreeImage(2); });
  on(a.ActionSaveImageToPdf, [this] { ExportTreeImage(4); });
  on(a.ActionSaveImageToSvg, [this] { ExportTreeImage(6); });
  on(a.ActionPrint, [this] { ActionPrintExecute(); });
  on(a.ActionPrintSmall, [this] { ActionPrintSmallExecute(); });
  on(a.ActionPrinterSetup, [this] { ActionPrinterSetupExecute(); });
  on(a.ActionCopy, [this] { ActionCopyExecute(); });
  on(a.ActionLoadImages, [this] { ActionLoadImagesExecute(); });
  OnLoadTaxonImages = [this](const std::string& folder) { LoadTaxonImages(folder); };
}

// ---- picture files ----

void TTreeViewForm::ExportTreeImage(int format) {
  try {
    if (!IsExportFormat(format)) throw EOrvaError(kUnsupportedFormat);
    // The requested format only presets the form. What gets written is the format read back after
    // confirmation, which is why WriteTreeImage checks the number again.
    FImageExportForm->SetExportFormat(format);
    const bool confirmed = OnShowImageExportForm ? OnShowImageExportForm(*FImageExportForm)
                                                 : FImageExportForm->exec() == QDialog::Accepted;
    if (!confirmed) return;
    TPleaseWait wait(this);
    wait.SetMessageText("Generating Image Export...");
    wait.Show();
    WriteTreeImage(FImageExportForm->GetExportFormat(), FImageExportForm->FileName());
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error has occurred: ") + e.what()));
  }
}

void TTreeViewForm::WriteTreeImage(int format, const std::string& fileName) {
  TTreeViewBox& box = *FCurrentTree;
  // The writers show their own failures.
  switch (format) {
    case 0: box.SaveAsPNG(fileName); break;
    case 1: box.SaveAsBMP(fileName); break;
    case 2: box.SaveAsTIFF(fileName); break;
    case 4: box.SaveAsPDF(fileName); break;
    case 6: box.SaveAsSVG(fileName); break;
    default: throw EOrvaError(kUnsupportedFormat);
  }
}

// ---- printing ----

QPrinter& TTreeViewForm::Printer() {
  // Created at the first print or setup and then reused, so settings made in the page setup are
  // still there when the tree is printed.
  if (!FPrinter) FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *FPrinter;
}

void TTreeViewForm::ActionPrintExecute() { PrintTree(false); }

void TTreeViewForm::ActionPrintSmallExecute() { PrintTree(true); }

void TTreeViewForm::PrintTree(bool oneSheet) {
  try {
    QPrinter& printer = Printer();
    const bool confirmed = OnAskPrinter ? OnAskPrinter(printer) : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
    if (!confirmed) return;
    if (oneSheet)
      FCurrentTree->PrintOnOnePage(printer);
    else
      FCurrentTree->PrintOnPages(printer);
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error occurred when printing the tree image: ") + e.what()));
  }
}

void TTreeViewForm::ActionPrinterSetupExecute() {
  try {
    QPrinter& printer = Printer();
    if (OnAskPrinterSetup)
      OnAskPrinterSetup(printer);
    else
      QPageSetupDialog(&printer, this).exec();
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error occurred during printer setup: ") + e.what()));
  }
}

// ---- the clipboard ----

void TTreeViewForm::ActionCopyExecute() {
  try {
    // The caption text is copied only when its panel is visible and its browser has the focus; in
    // every other case the tree is copied.
    if (FCaptionPanel->isVisible() && FCaptionBrowser && FCaptionBrowser->BrowserHasFocus())
      CaptionCopyToClipboardActionExecute();
    else
      FCurrentTree->CopyToClipboard();
  } catch (const std::exception& e) {
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error has occurred: ") + e.what()));
  }
}

// ---- taxon pictures ----

void TTreeViewForm::ActionLoadImagesExecute() {
  std::string folder;
  if (OnAskFolder)
    folder = OnAskFolder();
  else
    folder = ToStdString(QFileDialog::getExistingDirectory(this, QStringLiteral("Select the folder of the taxon images")));
  if (!folder.empty()) LoadTaxonImagesFromFolder(folder);
}

void TTreeViewForm::LoadTaxonImages(const std::string& folder) {
  std::error_code ec;
  // The error code overload keeps a missing or unreadable folder from throwing; such a folder ends
  // the call silently.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  TTreeViewBox& box = *FCurrentTree;
  // The taxa's entries are applied together (a taxon's entry changes no other node's); an internal
  // node's entry changes what lies below it, so it is applied at once, after the taxa.
  std::vector<std::pair<int, TNodeAttrib>> taxa;
  // Node numbers start at 1 with the taxa first. With 5 taxa, nodes 1 to 5 are collected, and node
  // 6 first flushes that batch and is then applied itself. The attribute is moved from for a
  // taxon, so the caller must not use it after this call.
  const auto store = [&](TNodeAttrib& attrib, int node) {
    if (node <= box.NoOfOTUs()) {
      taxa.emplace_back(node, std::move(attrib));
      return;
    }
    box.SetTaxaAttribs(taxa);
    taxa.clear();
    box.SetSubtreeAttrib(attrib, node);
  };
  try {
    const int nodes = box.GetNoOfNodes();
    for (int i = 1; i <= nodes; ++i) {
      const std::string name = box.GetNodeName(i);
      if (name.empty()) continue;
      const TTaxonPictureFile file = FindTaxonPicture(folder, name);
      if (file.Kind == tpkNone) continue;
      TNodeAttrib attrib;
      // Existing attributes are loaded first, so adding a picture keeps the node's other settings.
      // Only a node without its own entry gets its bracket switched off, and only for a bitmap.
      const bool own = box.GetSubtreeAttrib(attrib, i);
      const std::string path = file.Path.string();
      if (file.Kind == tpkBitmap) {
        if (!own) attrib.SetShowBracket(false);
        if (!attrib.LoadImageFromFile(path)) throw EOrvaError("the picture \"" + path + "\" could not be read");
        if (attrib.HasImage()) store(attrib, i);
      } else {
        if (!attrib.LoadJpegFromFile(path)) throw EOrvaError("the picture \"" + path + "\" could not be read");
        store(attrib, i);
      }
      SessionSaved = false;
    }
    // Applies taxa still waiting in the batch, which is all of them when no internal node had a
    // picture.
    box.SetTaxaAttribs(taxa);
  } catch (const std::exception& e) {
    // The pictures attached so far stay.
    box.SetTaxaAttribs(taxa);
    box.RefreshTree();
    ShowErrorMessage(EOrvaError(std::string("Oh no! An error has occurred: ") + e.what()));
    return;
  }
  box.RefreshTree();
}

// ---- the subtree window ----

TTreeViewForm* TTreeViewForm::ShowSubtreeInNewWindow() {
  TTreeViewBox& box = *FCurrentTree;
  // Only a focused internal node or branch other than the root qualifies. Taxa have the indexes up
  // to NoOfOTUs, so with 5 taxa the lowest accepted index is 6.
  if (!(box.NodeFocused() || box.BranchFocused()) || box.IsRootFocused() || box.FocusedIndex() <= box.NoOfOTUs())
    return nullptr;
  auto* w = new TTreeViewForm(this);
  // The window deletes itself when closed, so the returned pointer is not for the caller to delete
  // and is invalid after closing. A window that failed to load was never shown and is deleted
  // explicitly below.
  w->setAttribute(Qt::WA_DeleteOnClose, true);
  QString caption = windowTitle();
  const bool loaded = w->ImportTrees(
      [&] {
        box.GetSubtree(*w->FOriTree);
        if (!w->FOriTree->TreeLoaded()) throw EOrvaError("the subtree could not be shown");
        return std::string("subtree");
      },
      [] {});
  if (!loaded) {
    delete w;
    return nullptr;
  }
  w->CaptionHideActionExecute();
  w->IsSubtreeWindow = true;
  TTreeViewBox& sub = *w->FOriTree;
  // The subtree is drawn at its tree's scale, not refitted to the new window.
  sub.SetFitToView(false);
  sub.SetTreeWidth(box.TreeWidth());
  // The fewer the taxa, the wider the rows. With a font height of 12, 10 taxa get 24 pixels, 30
  // get 18 and 50 get 12, but never less than the rows of the source tree. The absolute value is
  // needed because a font height may be negative.
  const int h = std::abs(box.OTU_Font().Height), n = sub.NoOfOTUs();
  const int rows = n > 40 ? h : n > 20 ? h * 3 / 2 : 2 * h;
  sub.SetPixelsPerOTU(std::max(rows, box.PixelsPerOTU()));
  if (const std::vector<double>* d = sub.DistanceMatrix()) {
    // The flat matrix holds m times m values row by row, so its side is the square root of its
    // size, rounded to undo floating point error. With 25 values m is 5, and row 1, column 2 is
    // read from position 7.
    const int m = static_cast<int>(std::lround(std::sqrt(static_cast<double>(d->size()))));
    auto square = std::make_shared<PDistanceMatrix>(CreateSquareMatrix(m));
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) (*square)[i][j] = (*d)[static_cast<std::size_t>(i) * m + j];
    w->FDistMatrix = std::move(square);
  }
  w->SetCurrentTree(w->FOriTree);
  sub.RefreshTree();
  w->UpdateStatusBar();
  w->FActionList->ActionSaveSession->setText("Save this subtree");
  w->FActionList->ActionExportCurrentTree->setText("Export this subtree");
  w->SessionSaved = true;
  // Ancestral states of this window's likelihood analyser are not the subtree's.
  if (FMLAnalyzer.get()) sub.AncProbFunc = nullptr;
  w->show();
  // Named once shown (showing names a window after the active data).
  caption.chop(1);
  w->setWindowTitle(caption + QStringLiteral("-subtree)"));
  return w;
}

}  // namespace orva
