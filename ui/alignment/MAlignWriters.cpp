// The grid's three text writers: FASTA, NEXUS and the own sequence format. Lines end in CR LF;
// the text goes out in large pieces through one atomic file, so a failed write leaves an existing
// file as it was and a large alignment is never held twice in memory.

#include <string>
#include <string_view>

#include "core/MAtomicFile.h"
#include "ui/alignment/MAlignGrid.h"

namespace orva {
namespace {

constexpr size_t kFlushBytes = 1 << 20;
constexpr size_t kLineWidth = 60;

class TChunkedWriter {
 public:
  explicit TChunkedWriter(const std::string& fileName) : FFile(fileName) { FBuffer.reserve(kFlushBytes + 4096); }
  void Add(std::string_view text) {
    FBuffer.append(text);
    if (FBuffer.size() >= kFlushBytes) Flush();
  }
  void Line(std::string_view text) {
    FBuffer.append(text);
    FBuffer.append("\r\n");
    if (FBuffer.size() >= kFlushBytes) Flush();
  }
  void Commit() {
    Flush();
    FFile.Commit();
  }

 private:
  void Flush() {
    FFile.Write(FBuffer);
    FBuffer.clear();
  }
  TAtomicFile FFile;
  std::string FBuffer;
};

std::string Underscored(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// The NEXUS label of a name: blanks as '_'; a label holding punctuation of the format goes in
// single quotes (an inner quote doubled), so that every reader takes it back as one token.
std::string NexusLabel(const std::string& name) {
  std::string label = Underscored(name);
  if (label.find_first_of("()[]{}/\\,;:=*'\"`+-<>\t") == std::string::npos && !label.empty()) return label;
  std::string quoted = "'";
  for (char c : label) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

// The text in lines of 60 (a length that is a multiple of 60 ends with an empty line), then the
// padding line; N (nucleotides) or X (proteins) as '?'.
void WriteBlockedText(TChunkedWriter& out, std::string_view text, size_t longest, bool fillEnd, bool isDNA) {
  const char missing = isDNA ? 'N' : 'X';
  const char missingLower = isDNA ? 'n' : 'x';
  std::string line;
  for (size_t k = 0; k <= text.size() / kLineWidth; ++k) {
    line.assign(text.substr(k * kLineWidth, kLineWidth));
    for (char& c : line)
      if (c == missing || c == missingLower) c = '?';
    out.Line(line);
  }
  out.Line(fillEnd && longest > text.size() ? std::string(longest - text.size(), '-') : std::string());
}

}  // namespace

void TAlignGrid::SaveToFASTAFile(const std::string& fileName) {
  if (IsEmpty()) return;
  TChunkedWriter out(fileName);
  const size_t longest = static_cast<size_t>(MaxNoOfSites());
  for (int i = 0; i < NoOfSeqs(); ++i) {
    const std::string& text = Text(i);
    // A row read from FASTA and not renamed since gives back its whole header line.
    const TSequence& s = *Sequence(i);
    out.Add(">");
    out.Line(s.FastaDescription.empty() ? s.SeqName : s.FastaDescription);
    if (FFillEnd && text.size() < longest) {
      out.Add(text);
      out.Line(std::string(longest - text.size(), '-'));
    } else {
      out.Line(text);
    }
  }
  out.Commit();
  FModified = false;
}

void TAlignGrid::SaveToPAUPFile(const std::string& fileName) {
  if (IsEmpty()) return;
  TChunkedWriter out(fileName);
  const size_t longest = static_cast<size_t>(MaxNoOfSites());
  out.Line("#NEXUS");
  out.Line("[ Title " + Title() + "]");
  out.Line("begin taxa;");
  out.Line("       dimensions ntax=" + std::to_string(NoOfSeqs()) + ";");
  out.Line("       taxlabels");
  for (int i = 0; i < NoOfSeqs(); ++i) out.Line("             " + NexusLabel(Sequence(i)->SeqName));
  out.Line(";");
  out.Line("end;");
  out.Line("begin characters;");
  out.Line("       dimensions nchar=" + std::to_string(longest) + ";");
  out.Line(std::string("       format missing=? gap=- matchchar=. datatype=") + (IsDNA() ? "nucleotide" : "protein") +
           ";");
  out.Line("       matrix");
  out.Line("");
  for (int i = 0; i < NoOfSeqs(); ++i) {
    out.Line(NexusLabel(Sequence(i)->SeqName));
    WriteBlockedText(out, Text(i), longest, FFillEnd, IsDNA());
  }
  out.Line(";");
  out.Line("end;");
  out.Commit();
  FModified = false;
}

void TAlignGrid::SaveToOrvaFile(const std::string& fileName) {
  if (IsEmpty()) return;
  TChunkedWriter out(fileName);
  const size_t longest = static_cast<size_t>(MaxNoOfSites());
  const bool coding = IsDNA() && IsProteinCoding();
  out.Line("#orva");
  out.Line("!Title " + Title() + ";");
  if (coding && !FCodeTableName.empty())
    out.Line("!Format DataType=DNA indel=- CodeTable=" + Underscored(FCodeTableName) + ";");
  else if (IsDNA())
    out.Line("!Format DataType=DNA indel=-;");
  else
    out.Line("!Format DataType=Protein indel=-;");
  out.Line("");
  if (coding) out.Line("!Domain=Data property=Coding CodonStart=1;");
  for (int i = 0; i < NoOfSeqs(); ++i) {
    const TSequence& s = *Sequence(i);
    std::string label = "#" + s.SeqName;
    if (!s.SeqInfo.empty()) label += " \"" + s.SeqInfo + "\"";
    if (!IsBlank(s.GroupName)) label += "_{" + s.GroupName + "}";
    out.Line(Underscored(label));
    WriteBlockedText(out, Text(i), longest, FFillEnd, IsDNA());
  }
  out.Commit();
  FModified = false;
}

}  // namespace orva
