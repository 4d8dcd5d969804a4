// orva_run convert FILE [--interleaved]: a foreign sequence file (format by its extension)
// converted into the own format and printed. The PHYLIP reader's question is answered by the
// flag; messages go to standard error.
#include <ostream>

#include "bench/RunOpen.h"
#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"

namespace orva::run {

namespace {

int Convert(const std::vector<std::string>& given, std::ostream& out) {
  std::vector<std::string> args = given;
  const TOpenAnswers answers = TakeOpenAnswers(args);
  if (args.size() != 1) throw EOrvaError("usage: orva_run convert FILE [--interleaved]");
  SetOpenAnswers(answers);
  std::vector<std::string> lines;
  if (!ConvertForeignFile(args[0], lines)) throw EOrvaError("conversion failed");
  for (const std::string& line : lines) out << line << '\n';
  return 0;
}

}  // namespace

TVerb ConvertVerb() { return {"convert", "FILE [--interleaved]", Convert}; }

}  // namespace orva::run
