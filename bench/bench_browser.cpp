// The embedded browser's costs, offscreen, against their goals: result pages of 1 MB and 20 MB
// from LoadHtmlString to load end, the page-text reply of the large page, a marker-row reply of
// 10,000 taxa, the 30-field subtree reply's round trip, and unpacking both page archives on a
// first start. No independent program does this round trip, so the figures stand alone.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariant>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/MPageArchives.h"
#include "subprocess/MRenderProcessHandler.h"
#include "ui/results/MBrowserRuntime.h"
#include "ui/results/TChromiumBrowser.h"
#include "ui/results/TOrvaWebPage.h"

extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

namespace {

// Waits without spinning: a busy loop would take a core from the renderer it waits for.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 300000) {
  QElapsedTimer t;
  t.start();
  QTimer tick;
  tick.start(2);
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Runs Script in the page and waits for its answer.
QVariant RunScript(QWebEnginePage* page, const QString& script) {
  std::optional<QVariant> result;
  page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) { result = v; });
  RunUntil([&] { return result.has_value(); });
  return result.value_or(QVariant());
}

double Seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

std::string ResultTable(int rows) {
  std::string html = "<html><body><table>";
  html.reserve(static_cast<size_t>(rows) * 520);
  for (int r = 0; r < rows; ++r) {
    html += "<tr>";
    for (int c = 0; c < 10; ++c) html += "<td>Taxon_" + std::to_string(r) + "_" + std::to_string(c) + " 0.123456789012</td>";
    html += "<td>" + std::string(200, 'x') + "</td></tr>\n";
  }
  return html + "</table></body></html>";
}

void Report(const char* what, double seconds, double goal) {
  std::printf("%-48s %9.3f s   goal %6.3f s   %s\n", what, seconds, goal, seconds <= goal ? "met" : "NOT MET");
}

void Note(const char* what, double seconds) { std::printf("%-48s %9.3f s\n", what, seconds); }

double Ask(QWebEnginePage* page, const std::string& request, orva::TProcessMessage* reply) {
  std::optional<orva::TProcessMessage> got;
  QObject context;
  QElapsedTimer t;
  t.start();
  if (!orva::SendProcessMessage(page, request, &context, [&](const orva::TProcessMessage& m) { got = m; })) return -1;
  RunUntil([&] { return got.has_value(); });
  if (reply && got) *reply = *got;
  return Seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string profile = (std::filesystem::temp_directory_path() / "orva-bench-browser").string();
  std::filesystem::remove_all(profile);
  setenv("XDG_CONFIG_HOME", profile.c_str(), 1);
  orva::PrepareBrowserRuntime(argv[0]);
  QApplication app(argc, argv);

  {
    QElapsedTimer t;
    t.start();
    const bool ok = orva::CheckPageArchive(orva::kHelpArchive) && orva::CheckPageArchive(orva::kWebDialogArchive);
    Report(ok ? "unpacking both archives (first start)" : "unpacking both archives FAILED", t.nsecsElapsed() / 1e9, 1.0);
  }

  auto* w = orva::CreateNewChromiumBrowser(orva::bmResults, false);
  w->resize(1000, 700);
  {
    // The first page of the program starts the renderer process; that is not the page's cost.
    bool loaded = false;
    auto c = QObject::connect(w->CurrentPage(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    QElapsedTimer t;
    t.start();
    w->LoadHtmlString("<html><body><p>first page</p></body></html>");
    RunUntil([&] { return loaded; });
    QObject::disconnect(c);
    RunScript(w->CurrentPage(), QStringLiteral("document.body.offsetHeight"));
    Note("first page, the renderer starting", Seconds(t));
  }
  for (int rows : {2000, 40000}) {
    const std::string html = ResultTable(rows);
    bool loaded = false;
    auto c = QObject::connect(w->CurrentPage(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    QElapsedTimer t;
    t.start();
    w->LoadHtmlString(html);
    const bool finished = RunUntil([&] { return loaded; });
    const double loadEnd = Seconds(t);
    QObject::disconnect(c);
    char label[96];
    std::snprintf(label, sizeof label, "LoadHtmlString %.1f MB (%d rows)%s", html.size() / 1e6, rows,
                  finished ? "" : " TIMED OUT");
    Report(label, loadEnd, rows == 2000 ? 0.5 : 5.0);
    // The page's own clock, from its navigation start: the text parsed (the page is not laid out
    // while it streams in) and its load event. From the end of the parse to load end the time is
    // the one layout of the whole table and its first frame.
    const QVariantList marks =
        RunScript(w->CurrentPage(), QStringLiteral("var p = performance.timing; [p.domContentLoadedEventEnd - "
                                                   "p.navigationStart, p.loadEventEnd - p.navigationStart]"))
            .toList();
    if (marks.size() == 2) {
      Note("  ... of which parsed, from the page's start", marks[0].toDouble() / 1000);
      Note("  ... load event, from the page's start", marks[1].toDouble() / 1000);
    }
    // Queued behind the window's own load-end visit, so what follows starts on a settled page.
    RunScript(w->CurrentPage(), QStringLiteral("document.body.offsetHeight"));
    Note("  ... laid out, the load-end visit answered", Seconds(t));
  }
  orva::TProcessMessage reply;
  Report("page-text reply of the large page", Ask(w->CurrentPage(), "visitdomproc-copyalltoclipboard", &reply), 2.0);
  std::printf("  (%zu characters)\n", reply.IsSet(0) ? reply.GetString(0).size() : 0);
  {
    // Where that time goes: reading the text in the page, and handing a text of that size over.
    const double inPage =
        RunScript(w->CurrentPage(), QStringLiteral("var t = performance.now(); document.body.innerText.length; "
                                                   "performance.now() - t"))
            .toDouble();
    Note("  ... of which innerText in the page", inPage / 1000);
    QElapsedTimer t;
    t.start();
    RunScript(w->CurrentPage(), QStringLiteral("document.body.innerText"));
    Note("  ... innerText handed over by the runtime alone", Seconds(t));
  }

  orva::TOrvaWebPage page;
  QWebEngineView markerView;  // a dialog's page is shown; a hidden one runs throttled
  markerView.setPage(&page);
  markerView.resize(800, 600);
  markerView.show();
  {
    std::string html = "<html><body><ul id='taxon_markers_list'>";
    for (int i = 0; i < 10000; ++i)
      html += "<li value='Taxon_" + std::to_string(i) + "' marker_shape='msFilledCircle' color='#ff0000'></li>";
    html += "</ul>";
    for (const char* id : {"tree_options_labels_display_taxon_names", "tree_options_labels_display_taxon_markers",
                           "tree_options_branch_labels_font", "tree_options_branch_labels_color"})
      html += std::string("<div id='") + id + "' ischecked='true' value='v'></div>";
    const char* subtree[] = {"subtree_options_display_font", "subtree_options_caption_font", "subtree_options_name_caption",
                             "subtree_options_node_shape", "subtree_color", "subtree_options_apply_to_taxon_markers",
                             "subtree_options_branch_lines", "subtree_color2", "subtree_options_branch_width",
                             "subtree_options_branch_style", "subtree_options_display_caption",
                             "subtree_options_align_vertically", "subtree_options_display_bracket",
                             "subtree_options_bracket_style", "subtree_color3", "subtree_options_display_line_width",
                             "subtree_options_display_taxon_name", "subtree_options_display_node",
                             "subtree_options_display_taxon_marker", "subtree_options_compress",
                             "subtree_drawing_options_vertical_unit", "subtree_options_fill_pattern",
                             "subtree_options_display_image", "subtree_options_image_options", "subtree_options_overwrite",
                             "subtree_options_image_path", "subtree_options_clear_image_button",
                             "subtree_options_export_image_button", "subtree_color4"};
    for (const char* id : subtree) html += std::string("<input id='") + id + "' value='1' ischecked='true'>";
    html += "</body></html>";
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page.load(orva::KeepLocalHtml(html));
    RunUntil([&] { return loaded; });
  }
  Report("marker-row reply of 10,000 taxa", Ask(&page, "visitdomproc-treelabeloptions", &reply), 0.3);
  Note("  ... asked again", Ask(&page, "visitdomproc-treelabeloptions", nullptr));
  double best = 1e9;
  for (int i = 0; i < 20; ++i) best = std::min(best, Ask(&page, "visitdomproc-subtreedrawingoptions", nullptr));
  Report("30-field subtree reply (best of 20)", best, 0.02);
  markerView.setPage(nullptr);
  delete w;
  std::filesystem::remove_all(profile);
  return 0;
}
