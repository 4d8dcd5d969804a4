#pragma once
// "Search Text" and "Replace text": they collect a search's options for the text editor, which
// runs the search. Closing with OK moves the texts to the top of their histories.

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace orva {

class TTextSearchDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TTextSearchDialog(QWidget* parent = nullptr);

  bool SearchBackwards() const;
  void SetSearchBackwards(bool value);
  bool SearchCaseSensitive() const;
  void SetSearchCaseSensitive(bool value);
  bool SearchWholeWords() const;
  void SetSearchWholeWords(bool value);
  bool SearchFromCursor() const;
  void SetSearchFromCursor(bool value);
  bool SearchInSelectionOnly() const;
  void SetSearchInSelectionOnly(bool value);
  bool SearchRegularExpression() const;
  void SetSearchRegularExpression(bool value);
  std::string SearchText() const;
  void SetSearchText(const std::string& value);
  // Lines joined by CR LF, at most ten when read.
  std::string SearchTextHistory() const;
  void SetSearchTextHistory(const std::string& value);

  void done(int result) override;

  QLabel* Label1 = nullptr;
  QComboBox* cbSearchText = nullptr;
  QGroupBox* gbSearchOptions = nullptr;
  QCheckBox* cbSearchCaseSensitive = nullptr;
  QCheckBox* cbSearchWholeWords = nullptr;
  QCheckBox* cbSearchFromCursor = nullptr;
  QCheckBox* cbSearchSelectedOnly = nullptr;
  QCheckBox* cbRegularExpression = nullptr;
  QGroupBox* rgSearchDirection = nullptr;
  QRadioButton* ForwardBtn = nullptr;
  QRadioButton* BackwardBtn = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  QVBoxLayout* FTextRows = nullptr;
};

class TTextReplaceDialog : public TTextSearchDialog {
  Q_OBJECT
 public:
  explicit TTextReplaceDialog(QWidget* parent = nullptr);

  std::string ReplaceText() const;
  void SetReplaceText(const std::string& value);
  std::string ReplaceTextHistory() const;
  void SetReplaceTextHistory(const std::string& value);

  void done(int result) override;

  QLabel* Label2 = nullptr;
  QComboBox* cbReplaceText = nullptr;
};

// The combo box's items as a history text, and set from one.
std::string ComboHistoryText(const QComboBox* box);
void SetComboHistory(QComboBox* box, const std::string& history);
// The combo box's text moved to the top of its items (nothing for an empty text).
void PushComboHistory(QComboBox* box);

}  // namespace orva
