#pragma once
// The web tools dialog: outside web tools the user may add to the main window, in a small grid
// with a check column, the tool's description below, Install and Uninstall that record the choice
// in the grid, and a hidden developer button that lists the links of a test page.

#include <QDialog>
#include <memory>
#include <string>

class QPainter;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace orva {

inline constexpr const char* kSlacToolName = "Datamonkey (SLAC)";
inline constexpr const char* kTimeKnowledgeBaseName = "ORVA TimeBase";
inline constexpr const char* kDivergenceTimesSuffix = " (Divergence Times)";
extern const char* const kSlacDescription;
extern const char* const kTimeKnowledgeBaseDescription;

class TWebToolsFetch;

class TThirdPartyForm : public QDialog {
  Q_OBJECT
 public:
  explicit TThirdPartyForm(QWidget* parent = nullptr);
  ~TThirdPartyForm() override;

  void FormCreate();
  // Draws the tool names of cells (2, 1) and (2, 2), 2 pixels in from the cell's corner.
  void StringGrid1DrawCell(QPainter& painter, int col, int row, const QRect& rect);
  void StringGrid1CellSelected(int col, int row);
  void InstallButtonClick();
  void UninstallButtonClick();
  // Fetches the developer's test page on a worker and lists its links when it arrives.
  void Button1Execute();
  // A GET of Url into Stream; false with Err set on failure.
  static bool FetchToStream(const std::string& url, const std::string& caBundleFile, std::string& stream,
                            std::string& err, const std::function<bool()>& stopped = {});
  void ListLinks(const std::string& stream);
  void LinkTagFound(const std::string& noCaseTag, const std::string& actualTag);
  bool FetchRunning() const { return static_cast<bool>(FFetch); }

  // The grid's texts by the design's (column, row).
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);

  QTableWidget* StringGrid1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* InstallButton = nullptr;
  QPushButton* UninstallButton = nullptr;
  QPushButton* Button1 = nullptr;  // "Execute", hidden

 private:
  std::unique_ptr<TWebToolsFetch> FFetch;
};

}  // namespace orva
