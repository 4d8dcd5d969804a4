#pragma once
// The visible text of an HTML text, line by line, as a rich-text document lays it out. Qt's text
// document does it; the windows (and the runner) install that converter, tests a fake. Without
// one, a conversion raises.

#include <functional>
#include <string>

namespace orva {

using THtmlToTextFunc = std::function<std::string(const std::string& Html)>;

// Installs the converter and returns the previous one.
THtmlToTextFunc SetHtmlToText(THtmlToTextFunc Converter);
// Lines separated by '\n'; raises EOrvaError when no converter is installed.
std::string HtmlToText(const std::string& Html);

}  // namespace orva
