#include "ui/explorers/MInnerForm.h"

#include <QStringDecoder>
#include <QTextDocument>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/MAtomicFile.h"
#include "core/EOrvaError.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"
#include "ui/core/MQtStrings.h"
#include "ui/explorers/TCodeEditor.h"

namespace orva {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool FitsLatin1(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() > 0xFF) return false;
  return true;
}

}  // namespace

TInnerForm::TInnerForm(QWidget* parent) : QWidget(parent) {
  SynMemo1 = new TCodeEditor(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(SynMemo1);
}

void TInnerForm::SetFile(const std::string& path) {
  FilePath = Trim(path);
  FileName = Trim(std::filesystem::path(FilePath).filename().string());
}

void TInnerForm::LoadFromFile(const std::string& path) {
  CheckRegularFile(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EOrvaError("Unable to open " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EOrvaError("Unable to read " + path);
  const bool bom = bytes.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0;
  const QByteArrayView body(bytes.data() + (bom ? kUtf8Bom.size() : 0),
                            static_cast<qsizetype>(bytes.size() - (bom ? kUtf8Bom.size() : 0)));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(body);
  const bool latin1 = utf8.hasError();
  if (latin1) text = QString::fromLatin1(body.data(), body.size());
  const bool crlf = text.contains(QLatin1String("\r\n"));
  if (crlf) text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  bytes = std::string();
  SynMemo1->setPlainText(text);
  FByteOrderMark = bom;
  FLatin1 = latin1;
  FCrLf = crlf;
  SetModified(false);
}

QString TInnerForm::Text() const {
  // The raw text: toPlainText would turn non-breaking spaces into blanks.
  QString text = SynMemo1->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

void TInnerForm::SaveToFile(const std::string& path) {
  QString text = Text();
  if (FCrLf) text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  // A Latin-1 file gets UTF-8 once it holds what Latin-1 cannot say.
  const QByteArray bytes = FLatin1 && FitsLatin1(text) ? text.toLatin1() : text.toUtf8();
  TAtomicFile file(path);
  if (FByteOrderMark) file.Write(kUtf8Bom);
  file.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  file.Commit();
  SetModified(false);
}

bool TInnerForm::Modified() const { return SynMemo1->document()->isModified(); }

void TInnerForm::SetModified(bool modified) { SynMemo1->document()->setModified(modified); }

}  // namespace orva
