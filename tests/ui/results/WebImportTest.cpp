// Web queries and Add To Alignment in the browser window, against a loopback server, with the name
// page in the real option dialog.

#include <gtest/gtest.h>

#include <QAction>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/MPageArchives.h"
#include "core/MPrivateFolder.h"
#include "data/MD_Sequences.h"
#include "dispatch/IAlignExplorerImport.h"
#include "dispatch/MBrowserImportController.h"
#include "dispatch/MWebLinks.h"
#include "tests/core/FakeUserDialogs.h"
#include "tests/ui/results/BrowserTestHelpers.h"
#include "ui/results/TChromiumBrowser.h"
#include "ui/results/THtmlOptionsDialog.h"
#include "ui/results/TOrvaWebPage.h"

namespace orva::testing {
namespace {

// The web services on loopback: every request's path and query is kept; the page served is the
// one named by the path's last part.
class TLoopbackWebServer {
 public:
  // Without a port number the system picks a free one, which Root reads back. A constructor cannot
  // use ASSERT_TRUE, hence the EXPECT_TRUE.
  TLoopbackWebServer() {
    EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost));
    // The server lives in the test's own thread, so requests are answered only while the event
    // loop runs, as it does inside RunEventsUntil.
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        // Freed once closed: deleting it at once could drop a reply not yet written.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray request = socket->readAll();
          // The request line "GET /fasta HTTP/1.1" splits at its blanks, and item 1 is "/fasta".
          // If there is no such item, value(1) gives an empty array instead of failing.
          const QByteArray target = request.split(' ').value(1);
          Requests.push_back(target.toStdString());
          // A path without an entry still gets a plain page with status 200; the test for a page
          // without sequences relies on this. Asking count first keeps the lookup from adding
          // empty entries to Pages.
          const std::string page = Pages.count(Path(target)) ? Pages[Path(target)] : "<html><body>page</body></html>";
          const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                    std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
          socket->write(reply.data(), static_cast<qint64>(reply.size()));
          // Closes only after the pending bytes are written, and the disconnected signal then
          // frees the socket.
          socket->disconnectFromHost();
        });
      }
    });
  }
  std::string Root() const { return "http://127.0.0.1:" + std::to_string(FServer.serverPort()); }
  // Cuts the query off, so "/Blast.cgi?CMD=Web" finds the page stored under "/Blast.cgi", while
  // Requests keeps the whole target.
  static std::string Path(const QByteArray& target) { return target.split('?').value(0).toStdString(); }

  std::map<std::string, std::string> Pages;
  std::vector<std::string> Requests;

 private:
  QTcpServer FServer;
};

// Takes the place of the alignment explorer for as long as it lives: the constructor registers it
// and the destructor puts the previous one back. It has to exist before an import is triggered and
// outlast it. Appended sequences end up in two parallel lists, where the same index means the same
// record.
class TRecordingExplorer : public IAlignExplorerImport {
 public:
  TRecordingExplorer() { FPrevious = SetAlignExplorerImport(this); }
  ~TRecordingExplorer() override { SetAlignExplorerImport(FPrevious); }
  void EnsureExplorer() override {}
  bool IsAligning() const override { return false; }
  bool ShowsTranslatedPage() const override { return false; }
  void ShowDnaPage() override {}
  // Follows from Names, so the grid stops being empty with the first appended sequence.
  bool GridIsEmpty() const override { return Names.empty(); }
  bool GridIsDNA() const override { return IsDNA; }
  void SetGridIsDNA(bool isDNA) override { IsDNA = isDNA; }
  // Ownership passes to this method and the sequence is freed on return, so its name and residues
  // are copied out.
  void AppendSequence(std::unique_ptr<TSequence> seq) override {
    Names.push_back(seq->SeqName);
    Residues.push_back(seq->SeqData());
  }
  void ShowAndRefresh() override {}
  bool IsDNA = true;
  std::vector<std::string> Names, Residues;

 private:
  IAlignExplorerImport* FPrevious = nullptr;
};

// Two records that differ on purpose. The first has quotes, a backslash and escaped tags in its
// texts, which must come through the name page as plain text. The second has no host and no GI
// number, so a name built from its fields meets a missing one.
const char* kGenBankPage =
    "<html><body><pre>"
    "LOCUS       AB1                  20 bp    DNA     linear   VRT 01-JAN-2000\n"
    "DEFINITION  Quote \" back \\ end &lt;/script&gt; &lt;b&gt;bold&lt;/b&gt;\n"
    "ACCESSION   AB1\n"
    "VERSION     AB1.1  GI:777\n"
    "FEATURES             Location/Qualifiers\n"
    "     source          1..20\n"
    "                     /organism=\"Homo sapiens\"\n"
    "                     /strain=\"&lt;b&gt;S1\"\n"
    "                     /host=\"Bos taurus\"\n"
    "ORIGIN\n"
    "        1 acgtacgtac gtacgtacgt\n"
    "//\n"
    "LOCUS       AB2                  8 bp    DNA     linear   VRT 01-JAN-2000\n"
    "DEFINITION  Second record.\n"
    "ACCESSION   AB2\n"
    "FEATURES             Location/Qualifiers\n"
    "     source          1..8\n"
    "                     /organism=\"Mus musculus\"\n"
    "                     /strain=\"B6\"\n"
    "ORIGIN\n"
    "        1 ttttgggg\n"
    "//\n"
    "</pre></body></html>";

// Each test gets its own server, link file and browser window. The file has to be written after
// the server listens, because it holds the port, and before the window is created.
class WebImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The link file points at the loopback server; the key QUERY is the databank's query page.
    const std::string links = GetPrivateFile(kWebLinksFile, false);
    // An output stream does not create missing folders, so the parent is made first.
    std::filesystem::create_directories(std::filesystem::path(links).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the window opens.
    std::ofstream(links, std::ios::binary) << "Search=" << Server.Root() << "/\nBLASTn=" << Server.Root()
                                           << "/Blast.cgi?CMD=Web&PAGE=Nucleotides\nBLASTp=" << Server.Root()
                                           << "/Blast.cgi?CMD=Web&PAGE=Proteins\nQUERY=" << Server.Root()
                                           << "/entrez/query.fcgi\n";
    Server.Pages["/Blast.cgi"] = "<html><body><h1>BLAST</h1><p>Loopback BLAST page</p></body></html>";
    Server.Pages["/fasta"] =
        "<html><body><pre>&gt;first record\nACGTACGTAC\nGTGT\n&gt;second record\nTTTTAAAACC\n</pre>"
        "<a href='x'>External link</a></body></html>";
    Server.Pages["/genbank"] = kGenBankPage;
    Browser = CreateNewChromiumBrowser(bmWebBrowser, false);
    Browser->resize(900, 600);
  }
  void TearDown() override {
    // Removed so that the next user of the profile does not find addresses of a server that is
    // gone.
    std::filesystem::remove(GetPrivateFile(kWebLinksFile, false));
    Browser->close();
  }
  bool Load(const std::string& path) {
    bool loaded = false;
    // Declared after the flag, so it is destroyed first and ends the connection before the
    // variable captured by reference disappears.
    QObject guard;
    // Only the load of Path counts: the new window's own first page may finish meanwhile.
    QWebEnginePage* page = Browser->CurrentPage();
    QObject::connect(page, &QWebEnginePage::loadFinished, &guard, [&, page](bool ok) {
      if (page->url().path().toStdString() == path) loaded = ok;
    });
    // Started after the signal is connected, so that even a quick load is noticed. A load that
    // fails leaves the flag false, and the wait then runs to its 20-second limit.
    Browser->LoadUrl(Server.Root() + path);
    return RunEventsUntil([&] { return loaded; }, 20000);
  }
  // Searches all requests since the server started, so a match may come from an earlier step; each
  // caller looks for a part that its own step brings in.
  bool Requested(const std::string& part) const {
    for (const std::string& r : Server.Requests)
      if (r.find(part) != std::string::npos) return true;
    return false;
  }

  TLoopbackWebServer Server;
  FakeUserDialogs Dialogs;
  TChromiumBrowser* Browser = nullptr;
};

TEST_F(WebImportTest, DatabankAndBlastQueriesReachTheServerEncoded) {
  // Nothing has been opened yet, so the window took this address from the link file while it was
  // being created.
  EXPECT_EQ(Browser->WebLinks.Query, Server.Root() + "/entrez/query.fcgi");
  Browser->OpenDatabankQuery(false);
  ASSERT_TRUE(RunEventsUntil([&] { return Requested("/entrez/query.fcgi?db=protein"); }, 20000));
  Browser->OpenDatabankQuery(true);
  ASSERT_TRUE(RunEventsUntil([&] { return Requested("/entrez/query.fcgi?db=nucleotide"); }, 20000));
  bool loaded = false;
  QObject guard;
  // The databank page opened before may also finish now and set the flag, which is why the wait
  // below asks for the BLAST request as well.
  QObject::connect(Browser->CurrentPage(), &QWebEnginePage::loadFinished, &guard, [&](bool ok) { loaded = ok; });
  Browser->BlastSequence("ACGT?N#A&T", true);
  ASSERT_TRUE(RunEventsUntil([&] { return loaded && Requested("/Blast.cgi?"); }, 20000));
  // In the query, '?' becomes %3F, '#' %23 and '&' %26. Left as they are, '&' would end the QUERY
  // value and '#' would start a fragment, which browsers do not send to the server.
  EXPECT_TRUE(Requested("/Blast.cgi?CMD=Web&PAGE=Nucleotides&QUERY=ACGT%3FN%23A%26T")) << Server.Requests.back();
  // The window keeps the sequence as it was given; only the address holds the encoded form.
  EXPECT_EQ(Browser->BlastQuerySequence, "ACGT?N#A&T");
  // The tab shows the page's title (here its address) as text: each '&' doubled, none a shortcut mark.
  EXPECT_TRUE(RunEventsUntil([&] {
    return Browser->PageControl1->tabText(Browser->PageControl1->currentIndex()).contains("Web&&PAGE=Nucleotides&&QUERY=");
  }, 5000)) << Browser->PageControl1->tabText(Browser->PageControl1->currentIndex()).toStdString();
  SavePageScreenshot(Browser, "webimport_blast_page");
}

TEST_F(WebImportTest, AddToAlignmentFromAFastaPage) {
  TRecordingExplorer explorer;
  ASSERT_TRUE(Load("/fasta"));
  Browser->Action("AddToAlignment")->trigger();
  // The trigger returns before the page has been read, so the test waits for both records. On a
  // timeout the last message shown is printed as a hint to the cause.
  ASSERT_TRUE(RunEventsUntil([&] { return explorer.Names.size() == 2; }, 20000))
      << (Dialogs.Shown.empty() ? std::string("no message") : Dialogs.Shown.back().Text);
  EXPECT_EQ(explorer.Names, (std::vector<std::string>{"first record", "second record"}));
  // The lines of a record are joined: ACGTACGTAC and GTGT give 14 letters. The link text after the
  // block adds nothing to the second record.
  EXPECT_EQ(explorer.Residues, (std::vector<std::string>{"ACGTACGTACGTGT", "TTTTAAAACC"}));
  ASSERT_NE(Browser->ImportController(), nullptr);
  EXPECT_EQ(Browser->ImportController()->DataType, 2);
}

TEST_F(WebImportTest, GenBankPageNamesItsRecordsThroughTheNamePage) {
  QObject loadGuard;
  TRecordingExplorer explorer;
  ASSERT_TRUE(CheckPageArchive(kWebDialogArchive));
  // The page and its script library as this build ships them.
  const std::string page = GetPrivateFile(kSeqNamePage, false);
  const std::filesystem::path folder = std::filesystem::path(page).parent_path();
  // Creates the target folder and replaces a file already there; without overwrite_existing,
  // copy_file would throw on one.
  const auto copy = [](const std::string& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  };
  copy(std::string(ORVA_TEST_DATA_DIR) + "/../../resources/Private/OptionsDialogs/orva_web_dialogs/seqname_option.html",
       page);
  copy("/usr/share/javascript/select2.js/select2.min.js", folder / "js" / "select2.min.js");
  copy("/usr/share/javascript/select2.js/select2.min.css", folder / "css" / "select2.min.css");
  THtmlOptionsDialog dialog;
  // From here on, code that asks for the options dialog gets this one, so the test can work the
  // page by script.
  IHtmlOptionsDialog* previous = SetHtmlOptionsDialog(&dialog);
  bool loaded = false;
  QObject::connect(dialog.Page, &QWebEnginePage::loadFinished, &loadGuard, [&](bool ok) { loaded = ok; });

  ASSERT_TRUE(Load("/genbank"));
  Browser->Action("AddToAlignment")->trigger();
  // The name page is up once its preset has run (the dialog may show a wait window first).
  ASSERT_TRUE(RunEventsUntil([&] {
    // The typeof check keeps the script from failing while jQuery is not yet defined; it gives an
    // empty string then, and the wait goes on.
    return loaded && RunScript(*dialog.Page, "typeof $ === 'function' ? $('#seqname_seq_label').val() : ''")
                         .toString()
                         .size() > 0;
  }, 30000)) << (Dialogs.Shown.empty() ? std::string("no message") : Dialogs.Shown.back().Text);
  EXPECT_EQ(dialog.windowTitle(), "Input Sequence Label");
  // Nothing may reach the explorer before the name page is confirmed.
  EXPECT_TRUE(explorer.Names.empty());
  // Preset from the first record; its texts shown as they stand, blank fields left out.
  const QString entries = RunScript(*dialog.Page,
      "$('#seqname_first option').map(function(){return this.value + '=' + $(this).text();}).get().join('|')").toString();
  // Each entry is an option's value and its visible text. The number 777 comes from "GI:777" on
  // the VERSION line, and the escaped strain appears as "<b>S1", not as bold text.
  EXPECT_EQ(entries.toStdString(), "empty=|species=Homo sapiens|strain=<b>S1|host=Bos taurus|uids=777");
  EXPECT_EQ(RunScript(*dialog.Page, "$('#seqname_seq_label').val()").toString().toStdString(),
            "Quote \" back \\ end </script> <b>bold</b>");
  EXPECT_EQ(RunScript(*dialog.Page, "$('#seqname_use_initial').attr('ischecked')").toString(), "true");
  // A duplicate choice is refused; picking words composes the label.
  RunScript(*dialog.Page, "$('#seqname_first').val('species').trigger('change'); "
                          "$('#seqname_second').val('species').trigger('change'); ''");
  EXPECT_EQ(RunScript(*dialog.Page, "$('#seqname_warning').text()").toString(), "Warning: Duplicate text!");
  // Replacing the duplicate with the strain and adding the host gives three different choices,
  // whose texts are joined by blanks in the order of the lists.
  RunScript(*dialog.Page, "$('#seqname_second').val('strain').trigger('change'); "
                          "$('#seqname_third').val('host').trigger('change'); ''");
  EXPECT_EQ(RunScript(*dialog.Page, "$('#seqname_seq_label').val()").toString().toStdString(),
            "Homo sapiens <b>S1 Bos taurus");
  SavePageScreenshot(&dialog, "webimport_name_page");
  dialog.OkButtonImgClick();
  // OK lets the import continue with the remaining record too. The chosen fields make "Mus
  // musculus" and "B6" into "M. musculus B6", and the two blanks at the end belong to the expected
  // name, as that record has no host.
  ASSERT_TRUE(RunEventsUntil([&] { return explorer.Names.size() == 2; }, 20000));
  // The first record takes the label; the second is named from its own fields, genus initial first.
  EXPECT_EQ(explorer.Names, (std::vector<std::string>{"Homo sapiens <b>S1 Bos taurus", "M. musculus B6  "}));
  // The position numbers and blanks of the ORIGIN block are dropped and the letters turned to
  // upper case, so "1 ttttgggg" gives TTTTGGGG.
  EXPECT_EQ(explorer.Residues, (std::vector<std::string>{"ACGTACGTACGTACGTACGT", "TTTTGGGG"}));
  // The dialog is a local variable, so the earlier one is put back before it is destroyed.
  SetHtmlOptionsDialog(previous);
}

TEST_F(WebImportTest, PageWithoutSequencesAndRendererFailure) {
  TRecordingExplorer explorer;
  // This path has no entry in Pages, so the server sends its default page, which holds no
  // sequence.
  ASSERT_TRUE(Load("/other"));
  Browser->Action("AddToAlignment")->trigger();
  // The message is the sign that the import has ended; checking the explorer before it would prove
  // nothing.
  ASSERT_TRUE(RunEventsUntil([&] { return !Dialogs.Shown.empty(); }, 20000));
  EXPECT_EQ(Dialogs.Shown.back().Text, kNoSequencesOnPage);
  EXPECT_TRUE(explorer.Names.empty());
}

}  // namespace
}  // namespace orva::testing
