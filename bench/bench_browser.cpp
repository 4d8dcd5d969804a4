// The embedded browser's costs, offscreen, against their goals: result pages of 1 MB and 20 MB
// from LoadHtmlString to load end, the page-text reply of the large page, a marker-row reply of
// 10,000 taxa, the 30-field subtree reply's round trip, and unpacking both page archives on a
// first start. No independent program does this round trip, so the figures stand alone.
#include <QApplication>
#include <QElapsedTimer>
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

bool RunUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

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

double Ask(QWebEnginePage* page, const std::string& request, orva::TProcessMessage* reply) {
  std::optional<orva::TProcessMessage> got;
  QObject context;
  QElapsedTimer t;
  t.start();
  if (!orva::SendProcessMessage(page, request, &context, [&](const orva::TProcessMessage& m) { got = m; })) return -1;
  RunUntil([&] { return got.has_value(); });
  if (reply && got) *reply = *got;
  return static_cast<double>(t.nsecsElapsed()) / 1e9;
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
  for (int rows : {2000, 40000}) {
    const std::string html = ResultTable(rows);
    bool loaded = false;
    auto c = QObject::connect(w->CurrentPage(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    QElapsedTimer t;
    t.start();
    w->LoadHtmlString(html);
    RunUntil([&] { return loaded; });
    QObject::disconnect(c);
    char label[96];
    std::snprintf(label, sizeof label, "LoadHtmlString %.1f MB (%d rows)", html.size() / 1e6, rows);
    Report(label, t.nsecsElapsed() / 1e9, rows == 2000 ? 0.5 : 5.0);
  }
  orva::TProcessMessage reply;
  Report("page-text reply of the large page", Ask(w->CurrentPage(), "visitdomproc-copyalltoclipboard", &reply), 2.0);

  orva::TOrvaWebPage page;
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
  double best = 1e9;
  for (int i = 0; i < 20; ++i) best = std::min(best, Ask(&page, "visitdomproc-subtreedrawingoptions", nullptr));
  Report("30-field subtree reply (best of 20)", best, 0.02);
  delete w;
  std::filesystem::remove_all(profile);
  return 0;
}
