/*
 * Decodes Base64 text into a stream and rewinds it for reading. Blank text gives false silently,
 * while malformed text or a failed write also shows a dialog.
 */
#include "ui/treeexplorer/TTreeActionBase64.h"

#include <QByteArray>
#include <iostream>

#include "core/IUserDialogs.h"
#include "core/MStringUtils.h"

namespace orva {

bool Base64ToStream(const std::string& text, std::iostream& stream) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  // Without the abort option Qt would skip illegal characters and return altered bytes.
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(trimmed),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    MessageDlg("The text is not valid Base64", mtError, {mbOK});
    return false;
  }
  const QByteArray& bytes = decoded.decoded;
  stream.write(bytes.constData(), bytes.size());
  stream.seekg(0);
  stream.seekp(0);
  if (!stream) {
    MessageDlg("The decoded data could not be written", mtError, {mbOK});
    return false;
  }
  return !bytes.isEmpty();
}

}  // namespace orva
