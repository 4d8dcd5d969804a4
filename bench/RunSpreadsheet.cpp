// orva_run spreadsheet TABLE OUTPUT...: builds a workbook from a small table file through the
// spreadsheet writer and saves it in the format of each OUTPUT's extension.
// orva_run spreadsheet TABLE --stream OUTPUT.xlsx: the rows go to the XLSX file as they are
// written, as the alignment and matrix exports send them.
//
// The table file: "[Name]" or "[Name|number format]" starts a sheet; "=text" is a title row
// (coloured and merged across the row); '"text' is a line of text (word-wrapped, its row as tall
// as the text needs); an empty line skips a row; "#" starts a comment; any
// other line is a row of TAB-separated cells, numbers written as numbers, a leading "*" giving the
// cell a background colour.
#include <fstream>
#include <memory>
#include <stdexcept>

#include "bench/RunVerbs.h"
#include "core/MNumberFormat.h"
#include "core/MStringUtils.h"
#include "core/spreadsheet/MExcelWrite.h"

namespace orva::run {
namespace {

constexpr uint32_t kTitleColour = 0x99FFFF;  // light yellow, $00BBGGRR
constexpr uint32_t kMarkColour = 0xCCCCFF;   // light red

TCellValue ParseCell(const std::string& text) {
  int64_t i = 0;
  double d = 0;
  if (text.find_first_of(".eE") == std::string::npos && TryStrToInt64(text, i)) return TCellValue(i);
  if (TryStrToFloat(text, d)) return TCellValue(d);
  return TCellValue(text);
}

int RunSpreadsheet(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 2) throw std::runtime_error("usage: spreadsheet TABLE OUTPUT... | TABLE --stream OUTPUT.xlsx");
  const bool stream = args[1] == "--stream";
  if (stream && args.size() != 3) throw std::runtime_error("--stream takes one OUTPUT.xlsx");
  std::ifstream in(args[0]);
  if (!in) throw std::runtime_error("cannot read " + args[0]);
  std::unique_ptr<TExcelWrite> xl;
  int sheet = -1;
  std::string format;
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("#")) continue;
    if (line.starts_with("[")) {
      const auto close = line.find(']');
      if (close == std::string::npos) throw std::runtime_error(args[0] + ":" + std::to_string(lineNo) + ": missing ]");
      std::string name = line.substr(1, close - 1);
      format.clear();
      if (const auto bar = name.find('|'); bar != std::string::npos) {
        format = name.substr(bar + 1);
        name.resize(bar);
      }
      if (!xl) {
        xl = std::make_unique<TExcelWrite>(name);
        xl->SetOutputEnabled(true);
        if (stream) xl->StreamXlsxTo(args[2]);
        sheet = 0;
      } else {
        sheet = xl->AddWorksheet(name);
      }
      continue;
    }
    if (!xl) throw std::runtime_error(args[0] + ":" + std::to_string(lineNo) + ": a sheet must start the file");
    if (line.empty()) {
      xl->SkipRow(sheet);
    } else if (line.starts_with("\"")) {
      xl->WriteLinesToSheet({line.substr(1)}, sheet);
    } else if (line.starts_with("=")) {
      xl->Add(line.substr(1), kTitleColour);
      xl->WriteRow(sheet, "A", "", true);
    } else {
      for (const std::string& field : SplitStrOnChar(line, '\t', false)) {
        const bool marked = field.starts_with("*");
        const std::string text = marked ? field.substr(1) : field;
        if (text.empty()) xl->AddBlank(marked ? kMarkColour : clNoColour);
        else xl->Add(ParseCell(text), marked ? kMarkColour : clNoColour);
      }
      xl->WriteRow(sheet, "A", format);
    }
  }
  if (!xl) throw std::runtime_error(args[0] + ": no sheet");
  for (size_t i = stream ? 2 : 1; i < args.size(); ++i) {
    const auto dot = args[i].rfind('.');
    const int fmt = ExtensionToOutputFormat(dot == std::string::npos ? "" : args[i].substr(dot));
    xl->SaveFile(args[i], fmt, true);
    out << ChangeExtensionForFormat(args[i], fmt) << "\n";
  }
  return 0;
}

}  // namespace

TVerb SpreadsheetVerb() { return {"spreadsheet", "TABLE OUTPUT...", RunSpreadsheet}; }

}  // namespace orva::run
