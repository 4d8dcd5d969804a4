/*
 * Asks the user for a file name to write to and confirms before an existing file is taken. Both
 * public prompts run through AskForSaveFile, which builds Qt's filter string, opens the dialog by
 * way of ChooseSaveFile and repeats it until a name is settled or given up. The replaceable
 * chooser and the last used folder are function-local statics shared by the two prompts.
 */
#include "ui/explorers/MSavePrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "core/IUserDialogs.h"
#include "dispatch/MTextSearchHistory.h"
#include "ui/core/MQtStrings.h"

namespace orva {

namespace {

TSaveFileChooser& SaveChooser() {
  static TSaveFileChooser chooser;
  return chooser;
}

QString& LastSaveFolder() {
  static QString folder;
  return folder;
}

// Qt's own overwrite question is switched off because AskForSaveFile asks it, for a replaced
// chooser as well.
QString ChooseSaveFile(const QString& start, const QString& filter, const QString& selected) {
  const QString title = QStringLiteral("Please specify a file to save to");
  if (SaveChooser()) return SaveChooser()(title, start, filter, selected);
  QString chosenFilter = selected;
  return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start, filter, &chosenFilter,
                                      QFileDialog::DontConfirmOverwrite);
}

std::string AskForSaveFile(const QString& suggested, const QStringList& filterLines) {
  std::vector<std::string> lines;
  for (const QString& l : filterLines) lines.push_back(ToStdString(l));
  const auto pairs = NameValueFilters(lines);
  const QString filter = QtFileFilter(pairs);
  const QString selected = pairs.empty() ? QString() : filter.section(QStringLiteral(";;"), 0, 0);
  const QString folder = LastSaveFolder().isEmpty() ? QDir::homePath() : LastSaveFolder();
  QString start = suggested.isEmpty() ? folder : QDir(folder).filePath(suggested);
  QString name = ChooseSaveFile(start, filter, selected);
  // Yes keeps the name, No reopens the dialog at the refused name, and any other answer gives up
  // with "".
  while (!name.isEmpty() && QFileInfo::exists(name)) {
    const TModalResult answer = MessageDlg("That file exists. Shall we overwrite it?", mtWarning, {mbYes, mbNo, mbCancel});
    if (answer == mrYes) break;
    if (answer != mrNo) return std::string();
    name = ChooseSaveFile(name, filter, selected);
  }
  // Reached with an empty name after a cancelled dialog, which must not wipe the remembered
  // folder.
  if (!name.isEmpty()) LastSaveFolder() = QFileInfo(name).absolutePath();
  return ToStdString(name);
}

}  // namespace

// Qt separates patterns by blanks: ("Text", "*.txt;*.csv") becomes "Text (*.txt *.csv)".
QString QtFileFilter(const std::vector<std::pair<std::string, std::string>>& filters) {
  QStringList parts;
  for (const auto& [name, pattern] : filters)
    parts << ToQString(name) + QStringLiteral(" (") + ToQString(pattern).replace(';', ' ') + QStringLiteral(")");
  return parts.join(QStringLiteral(";;"));
}

TSaveFileChooser SetSaveFileChooser(TSaveFileChooser chooser) {
  TSaveFileChooser previous = std::move(SaveChooser());
  SaveChooser() = std::move(chooser);
  return previous;
}

std::string AskUserForSaveFileName(const QStringList& filters) { return AskForSaveFile(QString(), filters); }

std::string AskUserForSaveFileNameDefault(const std::string& suggestedName, const QStringList& filters) {
  return AskForSaveFile(ToQString(suggestedName), filters);
}

}  // namespace orva
