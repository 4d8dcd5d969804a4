// The forms shown before image and Newick exports, driven offscreen.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "core/EOrvaError.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "ui/core/TPictureButton.h"
#include "ui/treedraw/TImageExportForm.h"
#include "ui/treedraw/TNewickExportOptionsForm.h"

namespace orva {
namespace {

// Drives the two export dialogs without a real user: values go in through setters or synthetic
// mouse events, and widget state, the file name and the dialog result are read back. The image
// form is tested for the link between format and file extension, for the names its buttons report,
// and for the checks behind its save button, with scripted answers taking the place of message
// boxes. The Newick form is tested as a round trip of its options, then for its result codes.
TEST(ImageExportForm, FormatsAndExtensions) {
  TImageExportForm form;
  EXPECT_EQ(form.windowTitle(), "Image Export Options");
  EXPECT_EQ(form.FormatListBox->currentText(), "PDF (Portable Document Format)");
  EXPECT_EQ(form.Label2->text(), "    TREE IMAGE FORMAT");
  EXPECT_TRUE(form.Label1->font().bold());
  const struct {
    int Index, Code;
    const char* Extension;
  } items[] = {{0, 1, ".bmp"}, {1, 4, ".pdf"}, {2, 0, ".png"}, {3, 6, ".svg"}, {4, 2, ".tif"}};
  for (const auto& item : items) {
    form.SetFileName("out/tree.png");
    form.SetExportFormat(item.Code);
    EXPECT_EQ(form.FormatListBox->currentIndex(), item.Index);
    EXPECT_EQ(form.GetExportFormat(), item.Code);
    EXPECT_EQ(form.FileName(), std::string("out/tree") + item.Extension);
  }
  // 3 and 5 are gaps between the accepted codes 0, 1, 2, 4 and 6, while -1 and 7 lie outside them,
  // so a plain range check would not be enough.
  for (const int bad : {3, 5, -1, 7}) {
    try {
      form.SetExportFormat(bad);
      ADD_FAILURE() << bad;
    } catch (const EOrvaError& e) {
      EXPECT_STREQ(e.what(), "Invalid image file format");
    }
  }
  // Choosing SVG in the list after typing a PNG name.
  form.SetFileName("out/tree.png");
  form.FormatListBox->setCurrentIndex(3);
  EXPECT_EQ(form.FileName(), "out/tree.svg");
  // An empty name stays empty; a name without extension gets one; a dot in a folder is no extension.
  const struct {
    const char *In, *Out;
  } names[] = {{"", ""}, {"   ", "   "}, {"tree", "tree.pdf"}, {"my.dir/tree", "my.dir/tree.pdf"}, {"a.b.png", "a.b.pdf"}};
  for (const auto& n : names) {
    form.SetFileName(n.In);
    form.FormatListBox->setCurrentIndex(1);
    // QComboBox signals a changed index only when it differs, and from the second name on index 1
    // is already selected, so the handler is called directly to have the extension applied.
    form.FormatListBoxSelectionChanged();
    EXPECT_EQ(form.FileName(), n.Out) << n.In;
  }
  // The argument is the position in the list, not the format code: 0 gives the bitmap filter
  // although code 0 is PNG.
  EXPECT_EQ(TImageExportForm::FilterOf(0), "Windows Bitmap(.bmp) (*.bmp);;All files (*)");
  EXPECT_EQ(TImageExportForm::FilterOf(3), "Scalable Vector Graphics (.svg) (*.svg);;All files (*)");
}

// A screen reader hears what the pictures read: "Export" and "Cancel", the folder button its tip.
TEST(ImageExportForm, ButtonsAreNamedByTheirPictures) {
  TImageExportForm form;
  const struct {
    TPictureButton* Button;
    QString Name;
  } cases[] = {{form.SaveBtn, "Export"}, {form.CancelBtn, "Cancel"}, {form.BrowseBtn, form.BrowseBtn->toolTip()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Button->objectName().toStdString());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.Button);
    ASSERT_NE(a, nullptr);
    // The folder button is compared with its own tip, so an empty tip would match an empty name
    // without this check.
    EXPECT_FALSE(c.Name.isEmpty());
    EXPECT_EQ(a->text(QAccessible::Name), c.Name);
  }
}

TEST(ImageExportForm, ValidationAndHover) {
  QTemporaryDir dir;
  const QString out = dir.filePath("out");
  QDir().mkpath(out);
  const struct {
    const char* Name;
    std::string File;
    bool Exists;
    std::deque<TModalResult> Answers;
    int Result;
    std::vector<std::string> Messages;
  } cases[] = {
      {"missing folder", (dir.filePath("nowhere/tree.png")).toStdString(), false, {}, mrCancel,
       {"The specified save location does not exist"}},
      {"new file", (out + "/tree.png").toStdString(), false, {}, mrOk, {}},
      {"existing file, No", (out + "/tree.png").toStdString(), true, {mrNo}, mrCancel,
       {"The specified file already exists. Overwrite it?"}},
      {"existing file, Yes", (out + "/tree.png").toStdString(), true, {mrYes}, mrOk,
       {"The specified file already exists. Overwrite it?"}},
  };
  int shot = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::FakeUserDialogs dialogs;
    dialogs.Answers = c.Answers;
    const std::string target = out.toStdString() + "/tree.png";
    // The cases share one target, so a file left by an earlier case goes first.
    QFile::remove(QString::fromStdString(target));
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the form looks for the file.
    if (c.Exists) std::ofstream(target, std::ios::binary) << "old bytes";
    TImageExportForm form;
    form.SetExportFormat(0);  // PNG
    form.SetFileName(c.File);
    form.show();
    if (shot++ == 0) testing::SaveScreenshot(&form, "image_export_form");
    QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(form.result(), c.Result);
    ASSERT_EQ(dialogs.Shown.size(), c.Messages.size());
    for (std::size_t i = 0; i < c.Messages.size(); ++i) EXPECT_EQ(dialogs.Shown[i].Text, c.Messages[i]);
    if (!dialogs.Shown.empty() && c.Exists) {
      EXPECT_EQ(dialogs.Shown[0].Caption, "Overwrite File?");
      EXPECT_EQ(dialogs.Shown[0].Buttons, (std::vector<TMsgDlgBtn>{mbYes, mbNo}));
    }
    // The form asks but does not write: after Yes as well as No the old content is still there.
    if (c.Exists) {
      std::ifstream in(target, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes, "old bytes");
    }
  }
  // Cancel closes with Cancel; the pictures change while the mouse is over them.
  TImageExportForm form;
  form.show();
  const QPixmap normal = form.SaveBtn->pixmap();
  // The enter event is built by hand and sendEvent delivers it before returning, so the hover
  // state can be read on the next line. Pictures are compared as images because QPixmap has no
  // comparison of its pixels.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(form.SaveBtn, &enter);
  EXPECT_TRUE(form.SaveBtn->IsHovered());
  EXPECT_NE(form.SaveBtn->pixmap().toImage(), normal.toImage());
  testing::SaveScreenshot(&form, "image_export_form_hover");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(form.SaveBtn, &leave);
  EXPECT_EQ(form.SaveBtn->pixmap().toImage(), normal.toImage());
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(form.result(), mrCancel);
}

// Each case gives the options put in, those expected back, and which time controls are enabled.
// The last case goes in with both time options set and comes back with just one.
TEST(NewickExportOptionsForm, OptionsInAndOut) {
  const struct {
    const char* Name;
    TNewickExportOptions In;
    TNewickExportOptions Out;
    bool TimesEnabled, DivergenceEnabled;
  } cases[] = {
      {"no support values", {true, false, true, false, false, false, false}, {true, false, true, false, false, false, false},
       false, false},
      {"gene tree", {true, true, false, true, true, false, false}, {true, true, false, true, true, false, false}, false,
       false},
      {"timetree, relative times", {true, false, false, false, false, false, true}, {true, false, false, false, false, false, true},
       true, false},
      {"timetree with divergence times", {true, false, false, false, false, true, true},
       {true, false, false, false, false, true, false}, true, true},
  };
  int shot = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TNewickExportOptionsForm form;
    form.SetOptions(c.In);
    form.show();
    if (shot++ == 0) testing::SaveScreenshot(&form, "newick_export_form_no_support");
    // The counter was raised just above, so it reads 4 in the fourth and last case.
    if (shot == 4) testing::SaveScreenshot(&form, "newick_export_form_timetree");
    EXPECT_EQ(form.BootstrapValuesCheckbox->text(), "Bootstrap &Values");
    EXPECT_EQ(form.BootstrapValuesCheckbox->isEnabled(), c.In.BootstrapValues);
    EXPECT_EQ(form.BootstrapValuesCheckbox->isChecked(), c.In.BootstrapValues);
    EXPECT_EQ(form.TimetreeGroupBox->isEnabled(), c.TimesEnabled);
    EXPECT_EQ(form.DivergenceTimesButton->isEnabled(), c.DivergenceEnabled);
    // Preset to the exact opposite of the first case's expected values, so a field that GetOptions
    // left untouched would show up there.
    TNewickExportOptions got{false, true, false, true, true, true, true};
    form.GetOptions(got);
    EXPECT_EQ(got.BranchLengths, c.Out.BranchLengths);
    EXPECT_EQ(got.BootstrapValues, c.Out.BootstrapValues);
    EXPECT_EQ(got.NodeLabels, c.Out.NodeLabels);
    EXPECT_EQ(got.GeneDuplications, c.Out.GeneDuplications);
    EXPECT_EQ(got.Speciations, c.Out.Speciations);
    EXPECT_EQ(got.RelativeTimes, c.Out.RelativeTimes);
    EXPECT_EQ(got.DivergenceTimes, c.Out.DivergenceTimes);
  }
  TNewickExportOptionsForm form;
  form.show();
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_EQ(form.result(), mrYes);
  // mrYes is not Qt's Accepted value, so a caller has to compare with mrYes.
  EXPECT_NE(form.result(), QDialog::Accepted);
  // The same form is shown again, so the second click must replace the mrYes left by the first.
  form.show();
  QTest::mouseClick(form.CancelButton, Qt::LeftButton);
  EXPECT_EQ(form.result(), mrCancel);
}

}  // namespace
}  // namespace orva
