#pragma once
// One page of the text editor: a text control and its file. A page remembers how its file was read
// (UTF-8, or Latin-1 when the bytes are not valid UTF-8; CR LF or LF; a byte-order mark) and writes
// it back the same way, so a file opened and saved unchanged keeps its bytes.

#include <QWidget>
#include <string>

namespace orva {

class TCodeEditor;

class TInnerForm : public QWidget {
  Q_OBJECT
 public:
  explicit TInnerForm(QWidget* parent = nullptr);

  // FilePath := the path trimmed; FileName := its bare name trimmed.
  void SetFile(const std::string& path);
  // Reads the file into the text; raises EOrvaError (or std::bad_alloc) and leaves the text alone
  // when it cannot.
  void LoadFromFile(const std::string& path);
  // Writes the text through a temporary file and a rename; raises when it cannot, and then the
  // page stays modified.
  void SaveToFile(const std::string& path);
  bool Modified() const;
  void SetModified(bool modified);
  QString Text() const;

  TCodeEditor* SynMemo1 = nullptr;
  std::string FilePath;
  std::string FileName;

 private:
  bool FLatin1 = false;
  bool FCrLf = false;
  bool FByteOrderMark = false;
};

}  // namespace orva
