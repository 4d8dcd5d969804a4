#pragma once
// The about window: program name, version and build, and a small picture in the top right corner
// whose double-click opens the hidden mode picker (after the deployment's password).

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;

namespace orva {

class TPictureButton;

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  bool IsAuthenticated() const { return FAuthenticated; }
  // The digest the password must match; by default the deployment's (GetModePickerDigest).
  void SetExpectedDigest(const std::string& digest) { FExpectedDigest = digest; }

  // What a double-click on Image2 does.
  void Image2DblClick();

  // Replace the password box and the mode question (tests). The password hook gives nothing when
  // the box was cancelled; the mode hook gives the chosen TRunModeChoice, or nothing when the
  // question was closed without an answer.
  void SetPasswordHook(std::function<std::optional<QString>()> hook) { FAskPassword = std::move(hook); }
  void SetModeHook(std::function<std::optional<int>()> hook) { FAskMode = std::move(hook); }

  QLabel* VersionLabel = nullptr;
  TPictureButton* Image2 = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QString> AskPassword();
  std::optional<int> AskMode();

  bool FAuthenticated = false;
  std::optional<std::string> FExpectedDigest;
  std::function<std::optional<QString>()> FAskPassword;
  std::function<std::optional<int>()> FAskMode;
};

}  // namespace orva
