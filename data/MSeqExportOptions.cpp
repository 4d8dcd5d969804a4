/*
 * Maps export format codes to display names and workbook kinds, and keeps an options object
 * consistent when its format changes. The constructor and SetFormatByName both go through
 * SetExportFormat, which sets the code and its flags together. EscapeXmlChars stands apart and
 * touches no options.
 */
#include "data/MSeqExportOptions.h"

#include "core/EOrvaError.h"
#include "core/MTextCompare.h"

namespace orva {

namespace {
// Indexed by format code, so the order must follow TSeqExportFormat.
constexpr const char* kFormatNames[kNoOfSeqExportFormats] = {
    "Nexus (PAUP 4.0)",
    "Nexus (PAUP 3.0/MacClade)",
    "ORVA",
    "Fasta",
    "Phylip 3.0",
    "Excel Workbook (.xls all versions)",
    "Excel Workbook (.xlsx 2007+)",
    "Open/Libre Office Workbook (.ods)",
    "CSV (Comma Separated Values)",
    "Text",
};
}  // namespace

std::string SeqExportFormatName(int format) {
  return format >= 0 && format < kNoOfSeqExportFormats ? kFormatNames[format] : "";
}

int SeqExportWorkbookKind(int format) {
  switch (format) {
    case efXlsx: return 0;
    case efXls: return 1;
    case efOds: return 2;
    case efCsv: return 3;
    default: return -1;
  }
}

// ExportFormat starts at 255, so this call gets past the equality test in SetExportFormat and
// IsOwnFormat is really set.
TSeqExportOptions::TSeqExportOptions() { SetExportFormat(efOwnFormat); }

void TSeqExportOptions::SetExportFormat(std::uint8_t format) {
  if (format == ExportFormat) return;
  ExportFormat = format;
  IsNexusPaup4 = IsNexusPaup3 = IsOwnFormat = IsPhylip = IsXls = IsXlsx = IsOds = IsCsv = IsFasta = false;
  switch (format) {
    case efNexusPaup4: IsNexusPaup4 = true; break;
    case efNexusPaup3: IsNexusPaup3 = true; break;
    case efOwnFormat: IsOwnFormat = true; break;
    case efFasta: IsFasta = true; break;
    case efPhylip: IsPhylip = true; break;
    case efXls: IsXls = true; break;
    case efXlsx: IsXlsx = true; break;
    case efOds: IsOds = true; break;
    case efCsv: IsCsv = true; break;
    default: break;
  }
}

void TSeqExportOptions::SetFormatByName(const std::string& name) {
  for (int f = 0; f < kNoOfSeqExportFormats; ++f)
    if (SameText(name, kFormatNames[f])) {
      SetExportFormat(static_cast<std::uint8_t>(f));
      return;
    }
  // Nothing has been set at this point, so after an unknown name the options keep their old
  // format.
  throw EOrvaError("Invalid export format: " + name);
}

std::string EscapeXmlChars(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // A single pass, so the ampersand that begins a written entity is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\t':
      case '\n':
      case '\r': out += c; break;
      // The cast below matters where char is signed: UTF-8 bytes from 0x80 up would be negative
      // and pass for controls.
      default:
        // XML 1.0 allows no other C0 control, not even as a character reference.
        if (static_cast<unsigned char>(c) < 0x20)
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
  }
  return out;
}

}  // namespace orva
