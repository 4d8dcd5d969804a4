// orva_run convert FILE [--interleaved]: a foreign sequence file (format by its extension)
// converted into the own format and printed. The PHYLIP reader's question is answered by the
// flag; messages go to standard error.
#include <iostream>
#include <ostream>

#include "bench/RunVerbs.h"
#include "core/EOrvaError.h"
#include "core/IUserDialogs.h"
#include "fileio/MFormatConvertToOrva.h"

namespace orva::run {

bool ConvertForeignFile(const std::string& file, bool interleaved, TStringList& lines,
                        std::vector<int>* userLines = nullptr);

namespace {

class TRunnerDialogs : public IUserDialogs {
 public:
  explicit TRunnerDialogs(bool yes) : FYes(yes) { FPrevious = SetUserDialogs(this); }
  ~TRunnerDialogs() override { SetUserDialogs(FPrevious); }
  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    if (request.Type == mtConfirmation) return FYes ? mrYes : mrNo;
    std::cerr << request.Text << "\n";
    return mrOk;
  }

 private:
  bool FYes;
  IUserDialogs* FPrevious = nullptr;
};

int Convert(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--interleaved"))
    throw EOrvaError("usage: orva_run convert FILE [--interleaved]");
  TStringList lines;
  if (!ConvertForeignFile(args[0], args.size() == 2, lines)) throw EOrvaError("conversion failed");
  for (const std::string& line : lines) out << line << '\n';
  return 0;
}

}  // namespace

bool IsForeignFile(const std::string& file) { return TFormatConvertToOrva::FormatFromExtension(file) != gm_NONE; }

bool ConvertForeignFile(const std::string& file, bool interleaved, TStringList& lines, std::vector<int>* userLines) {
  TRunnerDialogs dialogs(interleaved);
  TFormatConvertToOrva converter(file);
  converter.LoadInput();
  const TStringList* result = converter.Convert();
  if (!result) return false;
  lines = *result;
  if (userLines != nullptr) *userLines = converter.SourceLines;
  return true;
}

TVerb ConvertVerb() { return {"convert", "FILE [--interleaved]", Convert}; }

}  // namespace orva::run
