/*
 * Converts HTML through one replaceable function object.
 */
#include "core/IHtmlToText.h"

#include <utility>

#include "core/EOrvaError.h"

namespace orva {

namespace {
// Being a function-local static, the converter is constructed on first use, even by an installer
// that runs during static initialisation.
THtmlToTextFunc& Converter() {
  static THtmlToTextFunc converter;
  return converter;
}
}  // namespace

THtmlToTextFunc SetHtmlToText(THtmlToTextFunc NewConverter) { return std::exchange(Converter(), std::move(NewConverter)); }

std::string HtmlToText(const std::string& Html) {
  if (!Converter()) throw EOrvaError("No HTML to text converter is installed.");
  return Converter()(Html);
}

}  // namespace orva
