// webimport FILE [--choices C1,C2,C3,C4] [--use-initial true|false] [--label TEXT] [--page]: the
// text of FILE imported as the browser window's Add To Alignment does it, into an empty alignment
// explorer. The name page of GenBank records is answered from the flags (choices: empty, species,
// subspecies, strain, host, senotype, gene, allele, uids; the label defaults to the first record's
// name). Prints the data type (2 or 3), then the sequences as they are appended, as FASTA; with
// --page the name page's preset script instead.
#include <iostream>
#include <memory>
#include <string>

#include "bench/RunVerbs.h"
#include "core/IHtmlOptionsDialog.h"
#include "core/IUserDialogs.h"
#include "core/MErrorMessages.h"
#include "core/MTextFile.h"
#include "dispatch/IAlignExplorerImport.h"
#include "dispatch/MBrowserImportController.h"

namespace orva::run {

namespace {

struct TWebImportFlags {
  std::string File;
  std::string Choices[4] = {"empty", "empty", "empty", "empty"};
  std::string UseInitial = "true";
  std::string Label;
  bool LabelGiven = false;
  bool Page = false;
};

TWebImportFlags ReadWebImportFlags(const std::vector<std::string>& args) {
  TWebImportFlags f;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) RaiseError(a + " takes a value");
      return args[++i];
    };
    if (a == "--choices") {
      const TStringList parts = SplitStrOnChar(value(), ',', false);
      if (parts.size() > 4) RaiseError("--choices takes at most four choices");
      for (size_t c = 0; c < parts.size(); ++c) f.Choices[c] = parts[c].empty() ? "empty" : parts[c];
    } else if (a == "--use-initial") {
      f.UseInitial = value();
      if (f.UseInitial != "true" && f.UseInitial != "false") RaiseError("--use-initial takes true or false");
    } else if (a == "--label") {
      f.Label = value();
      f.LabelGiven = true;
    } else if (a == "--page") {
      f.Page = true;
    } else if (f.File.empty() && !a.starts_with("--")) {
      f.File = a;
    } else {
      RaiseError("webimport: unknown argument " + a);
    }
  }
  if (f.File.empty()) RaiseError("webimport takes a file");
  return f;
}

// An empty alignment explorer that prints what it receives.
class TPrintingExplorer final : public IAlignExplorerImport {
 public:
  explicit TPrintingExplorer(std::ostream& out) : FOut(out), FPrevious(SetAlignExplorerImport(this)) {}
  ~TPrintingExplorer() override { SetAlignExplorerImport(FPrevious); }
  void EnsureExplorer() override {}
  bool IsAligning() const override { return false; }
  bool ShowsTranslatedPage() const override { return false; }
  void ShowDnaPage() override {}
  bool GridIsEmpty() const override { return FCount == 0; }
  bool GridIsDNA() const override { return FIsDNA; }
  void SetGridIsDNA(bool isDNA) override { FIsDNA = isDNA; }
  void AppendSequence(std::unique_ptr<TSequence> seq) override {
    ++FCount;
    FOut << '>' << seq->SeqName << '\n' << seq->SeqData() << '\n';
  }
  void ShowAndRefresh() override {}

 private:
  std::ostream& FOut;
  IAlignExplorerImport* FPrevious;
  bool FIsDNA = true;
  int FCount = 0;
};

// The name page answered at once from the flags, or printed with --page.
class TNamePageAnswers final : public IHtmlOptionsDialog {
 public:
  TNamePageAnswers(const TWebImportFlags& flags, std::ostream& out, const TBrowserImportController& controller)
      : FFlags(flags), FOut(out), FController(controller), FPrevious(SetHtmlOptionsDialog(this)) {}
  ~TNamePageAnswers() override { SetHtmlOptionsDialog(FPrevious); }
  void Reset() override {}
  void HideDialog() override {}
  void SetOnDialogClosed(TDialogCallback) override {}
  void AddCallbacks(TDialogCallback, TDialogCallback) override {}
  void SetShowWaitOnActivate(bool) override {}
  void LoadOptionsDialog(const THtmlOptionsPage& page, THtmlOptionsReply onReply) override {
    if (FFlags.Page) {
      FOut << page.Script;
      return;
    }
    const std::string name = FController.CurrentSequence ? FController.CurrentSequence->SeqName : std::string();
    std::vector<std::string> values(FFlags.Choices, FFlags.Choices + 4);
    values.push_back(FFlags.UseInitial);
    values.push_back(name);
    values.push_back(FFlags.LabelGiven ? FFlags.Label : name);
    onReply(TProcessMessage::FromStrings(page.RequestName + "-complete", values));
  }

 private:
  const TWebImportFlags& FFlags;
  std::ostream& FOut;
  const TBrowserImportController& FController;
  IHtmlOptionsDialog* FPrevious;
};

// Messages and questions of the import go to standard error; questions are answered OK.
class TWebImportMessages final : public IUserDialogs {
 public:
  TWebImportMessages() : FPrevious(SetUserDialogs(this)) {}
  ~TWebImportMessages() override { SetUserDialogs(FPrevious); }
  TModalResult ShowMessageDialog(const TMessageRequest& request) override {
    std::cerr << request.Text << "\n";
    if (request.Type == mtError) Failed = true;
    return mrOk;
  }
  bool Failed = false;

 private:
  IUserDialogs* FPrevious;
};

int RunWebImport(const std::vector<std::string>& args, std::ostream& out) {
  const TWebImportFlags flags = ReadWebImportFlags(args);
  std::string text;
  if (!ReadTextFile(flags.File, text)) RaiseError("Unable to read " + flags.File);
  TStringList lines = SplitLines(Trim(text));
  auto controller = std::make_shared<TBrowserImportController>();
  if (!controller->CheckSequences(lines)) RaiseError(kNoSequencesOnPage);
  TWebImportMessages messages;
  TNamePageAnswers answers(flags, out, *controller);
  if (!flags.Page) out << static_cast<int>(controller->DataType) << '\n';
  TPrintingExplorer explorer(out);
  controller->ImportToAlignmentExplorer(lines);
  return messages.Failed ? 1 : 0;
}

}  // namespace

TVerb WebImportVerb() {
  return {"webimport", "FILE [--choices C1,C2,C3,C4] [--use-initial true|false] [--label TEXT] [--page]",
          RunWebImport};
}

}  // namespace orva::run
