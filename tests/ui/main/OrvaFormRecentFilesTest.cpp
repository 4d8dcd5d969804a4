// The recent-files submenu of the File menu and its self-drawn drop-down.

#include <gtest/gtest.h>

#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <unistd.h>
#include <fstream>

#include "core/MPrivateFolder.h"
#include "core/MRecentlyUsedFiles.h"
#include "tests/ui/core/UiTestHelpers.h"
#include "tests/ui/main/OrvaFormFixture.h"
#include "ui/core/TZk5MainMenu.h"
#include "ui/core/TZk5PopupMenu.h"

namespace orva::testing {
namespace {

namespace fs = std::filesystem;

// Tests how the main window keeps its recent-files list in step across the File submenu, its
// self-drawn drop-down and the list file on disk. RecentFilesFixture deletes any stored list and
// makes a folder for sample files, and each test creates it before OrvaFormFixture, so the form
// starts from an empty or purposely written list. Locals die in reverse order, so the form is gone
// before the folder and list are removed. Entries come from AddToRecentlyUsedFiles or from the
// list file, and are then read back or triggered through RecentMenu and RecentDropDown.
struct RecentFilesFixture {
  // The process id keeps test programs running at the same time apart; tests within one process
  // reuse the same folder, which each fixture creates and removes again.
  fs::path folder = fs::temp_directory_path() / ("orva_recent_" + std::to_string(::getpid()));
  std::string listFile;

  RecentFilesFixture() {
    fs::create_directories(folder);
    listFile = GetPrivateFile(kMainMruFilesName, false);
    fs::remove(listFile);
  }
  ~RecentFilesFixture() {
    fs::remove_all(folder);
    fs::remove(listFile);
  }
  // The temporary stream is closed at the end of its statement, so the file is complete on disk
  // before its path is handed out.
  std::string MakeFile(const std::string& name) {
    const std::string path = (folder / name).string();
    std::ofstream(path) << "#orva\n";
    return path;
  }
  // A list file that does not exist reads as an empty string, because the stream iterator is at
  // its end from the start.
  std::string ListText() const {
    std::ifstream in(listFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// The tests expect entries in the order they were added, so index 0 is the file added first.
QMenu* RecentMenu(OrvaFormFixture& f) { return f.form->Menu("DataRecentlyUsedFilesSessionsItem"); }

// The recent-files row of the File drop-down of the menu bar.
TZk5PopupMenu* RecentDropDown(OrvaFormFixture& f) {
  TZk5PopupMenu* file = f.form->MainMenuBar()->Menus(0)->DropDown.get();
  // Row 1 is a fixed position: a row inserted above it in the File menu makes this return another
  // submenu, or null.
  return file->Items(1)->SubMenu.get();
}

TEST(OrvaFormRecentFiles, OneEntryPerFileAndAtOnceInTheDropDown) {
  RecentFilesFixture r;
  OrvaFormFixture f;
  const std::string a = r.MakeFile("a.orv");
  f.form->AddToRecentlyUsedFiles(a);
  f.form->AddToRecentlyUsedFiles(a);
  ASSERT_EQ(RecentMenu(f)->actions().size(), 1);
  EXPECT_EQ(RecentMenu(f)->actions()[0]->text(), "a.orv");
  ASSERT_EQ(RecentDropDown(f)->ItemCount(), 1);
  EXPECT_EQ(RecentDropDown(f)->Items(0)->Caption(), "a.orv");
}

// The list file is read only after the inner block has destroyed the form, so the last check
// covers what the next start would find.
TEST(OrvaFormRecentFiles, ADeletedFilesEntryGoesFromSubmenuDropDownAndList) {
  RecentFilesFixture r;
  const std::string kept = r.MakeFile("kept.orv");
  const std::string gone = r.MakeFile("gone.orv");
  {
    OrvaFormFixture f;
    f.form->AddToRecentlyUsedFiles(kept);
    f.form->AddToRecentlyUsedFiles(gone);
    // Deleted after it was added, so the entry is still listed when the click finds no file behind
    // it.
    fs::remove(gone);
    // Fetched once and used again after the removal: the test relies on the drop-down being
    // refilled in place, not replaced by a new object.
    TZk5PopupMenu* dd = RecentDropDown(f);
    ASSERT_EQ(dd->ItemCount(), 2);
    dd->Popup(0, 0);
    const QPoint row = dd->RowRect(1).center();
    QTest::mouseMove(dd, row);
    QTest::mouseClick(dd, Qt::LeftButton, {}, row);
    ASSERT_EQ(f.dialogs.Shown.size(), 1u);
    EXPECT_EQ(f.dialogs.Shown[0].Text, "Uh oh! Cannot find the file specified: " + gone);
    ASSERT_EQ(RecentMenu(f)->actions().size(), 1);
    EXPECT_EQ(RecentMenu(f)->actions()[0]->text(), "kept.orv");
    ASSERT_EQ(dd->ItemCount(), 1);
    EXPECT_EQ(dd->Items(0)->Caption(), "kept.orv");
    dd->Popup(0, 0);
    dd->grab();  // paints without the removed entry
    QApplication::processEvents();
  }
  EXPECT_EQ(r.ListText(), kept + "\n");
}

TEST(OrvaFormRecentFiles, TreeSessionsSkipTheCloseDataQuestion) {
  RecentFilesFixture r;
  OrvaFormFixture f;
  f.host.Active = true;
  const std::string qts = r.MakeFile("tree.qts");
  const std::string qtsx = r.MakeFile("tree.qtsx");
  f.form->AddToRecentlyUsedFiles(qts);
  f.form->AddToRecentlyUsedFiles(qtsx);
  // Index 1 is the .qtsx file, added second. It opens directly, while the .qts file below goes
  // through the question about the active data first.
  RecentMenu(f)->actions()[1]->trigger();
  EXPECT_EQ(f.host.Calls, (std::vector<std::string>{"OpenDataFile " + qtsx}));
  f.host.Calls.clear();
  RecentMenu(f)->actions()[0]->trigger();
  EXPECT_EQ(f.host.Calls, (std::vector<std::string>{"PromptCloseActiveData", "OpenDataFile " + qts}));
  // Data kept at the question: nothing is opened.
  f.host.Calls.clear();
  f.host.CloseOnPrompt = false;
  RecentMenu(f)->actions()[0]->trigger();
  EXPECT_EQ(f.host.Calls, (std::vector<std::string>{"PromptCloseActiveData"}));
}

TEST(OrvaFormRecentFiles, AListNamingMissingFilesLoadsOnlyTheExistingOnes) {
  RecentFilesFixture r;
  const std::string here = r.MakeFile("here.orv");
  {
    // An output stream does not create folders, and the list has to be in place before the form
    // below is built and loads it.
    fs::create_directories(fs::path(r.listFile).parent_path());
    std::ofstream(r.listFile) << (r.folder / "missing1.orv").string() << "\n" << here << "\n"
                              << (r.folder / "missing2.orv").string() << "\n";
  }
  OrvaFormFixture f;
  ASSERT_EQ(RecentMenu(f)->actions().size(), 1);
  // The action's data holds the full path; its text shows the file name alone.
  EXPECT_EQ(RecentMenu(f)->actions()[0]->data().toString().toStdString(), here);
}

TEST(OrvaFormRecentFiles, Screenshot) {
  RecentFilesFixture r;
  OrvaFormFixture f;
  f.Show();
  for (const char* name : {"primates.orv", "hiv_protease.fas", "cytb_session.qtsx"})
    f.form->AddToRecentlyUsedFiles(r.MakeFile(name));
  TZk5MainMenu* bar = f.form->MainMenuBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->ColumnLeft(0) + 5, 5));
  TZk5PopupMenu* file = bar->Menus(0)->DropDown.get();
  ASSERT_TRUE(file->isVisible());
  const QPoint row = file->RowRect(1).center();
  // Sent straight to the drop-down and handled before sendEvent returns, so the submenu must be
  // open by the next check without waiting for the real pointer.
  QMouseEvent move(QEvent::MouseMove, row, file->mapToGlobal(row), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(file, &move);
  TZk5PopupMenu* recent = file->Items(1)->SubMenu.get();
  ASSERT_TRUE(recent->isVisible());
  SaveScreenshot(file, "main_window_file_menu");
  SaveScreenshot(recent, "main_window_recent_files");
}

}  // namespace
}  // namespace orva::testing
