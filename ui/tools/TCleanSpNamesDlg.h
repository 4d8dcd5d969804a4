#pragma once
// "Clean Species Names": a small stay-on-top window of the taxa-to-species dialog that chooses
// the token filters (count, digits, non-word characters, a text, a regular expression) and
// applies, reverts or ends a cleaning through its owner's events.

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;

namespace orva {

class TCleanSpNamesDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TCleanSpNamesDlg(QWidget* parent = nullptr);

  std::function<void(TCleanSpNamesDlg*)> OnApply, OnRevert, OnDone;

  // Checks the filter values; false after a message, with the edit concerned focused.
  bool ValidateInput();
  void ApplyActionExecute();
  void RevertActionExecute();
  void DoneActionExecute();

  bool MaxTokensChecked() const;
  bool StripNumericTokens() const;
  bool StripNonAlphaNumeric() const;
  bool StripText() const;
  bool StripByRegex() const;
  int MaxTokens() const;
  std::string TextFilter() const;
  std::string RegexFilter() const;

  QCheckBox* NumericBox() const { return FNumeric; }
  QCheckBox* NonAlnumBox() const { return FNonAlnum; }
  QCheckBox* TextBox() const { return FText; }
  QCheckBox* RegexBox() const { return FRegex; }
  QCheckBox* MaxTokensBox() const { return FMax; }
  QLineEdit* TextEdit() const { return FTextEdit; }
  QLineEdit* RegexEdit() const { return FRegexEdit; }
  QLineEdit* MaxTokensEdit() const { return FMaxEdit; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QCheckBox *FNumeric, *FNonAlnum, *FText, *FRegex, *FMax;
  QLineEdit *FTextEdit, *FRegexEdit, *FMaxEdit;
};

}  // namespace orva
