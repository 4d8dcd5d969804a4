// orva_run caption TEMPLATE [--text] [NAME=VALUE...]: the caption of a template of the private
// templates folder ("Private\Templates\" + TEMPLATE) with the named values, as HTML, or with
// --text as the plain-text lines the windows make of it (Qt's text document on the offscreen
// platform).
#include <ostream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "dispatch/MLegendGenerator.h"
#if ORVA_RUN_HTML_TEXT
#include "ui/core/MQtHtmlToText.h"
#endif

namespace orva::run {
namespace {

void EnsureGuiApplication() {
#if ORVA_RUN_HTML_TEXT
  InstallOffscreenHtmlToText();
#else
  throw EOrvaError("This runner was built without the windows: --text is not available.");
#endif
}

int RunCaption(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw EOrvaError("usage: orva_run caption TEMPLATE [--text] [NAME=VALUE...]");
  bool text = false;
  TLegendGenerator g;
  if (!g.LoadTemplateFromFile(args[0])) throw EOrvaError("The template \"" + args[0] + "\" did not load.");
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--text") {
      text = true;
      continue;
    }
    std::string name, value;
    if (!SplitOptionRow(args[i], name, value)) throw EOrvaError("\"" + args[i] + "\" is not NAME=VALUE.");
    g.AssignNamedValue(name, value);
  }
  if (text) {
    EnsureGuiApplication();
    std::vector<std::string> lines;
    g.GenerateCaptionAsText(lines);
    if (lines.empty()) throw EOrvaError("No caption was generated.");
    for (const std::string& l : lines) out << l << "\n";
    return 0;
  }
  std::string html;
  if (!g.GenerateLegend(html)) throw EOrvaError("No caption was generated.");
  out << html;
  return 0;
}

}  // namespace

TVerb CaptionVerb() {
  return {"caption", "caption TEMPLATE [--text] [NAME=VALUE...]  the caption of a template with named values (HTML or text)",
          RunCaption};
}

}  // namespace orva::run
