/*
 * Keeps the saved lines of an undo record in one of two forms and adds up the memory the records
 * take. While FLines is null, the text is FRepeatCount copies of FRepeatChar; the first line that
 * does not fit moves everything into the vector, which stays in use until SetRepeated or Clear
 * drops it.
 */
#include "ui/alignment/MAlignUndo.h"

namespace orva {

std::string TUndoTexts::Line(int index) const {
  if (FLines) return (*FLines)[static_cast<size_t>(index)];
  return std::string(1, FRepeatChar);
}

void TUndoTexts::Add(std::string line) {
  // Stays compact while every line is the same single character.
  if (!FLines && line.size() == 1 && (FRepeatCount == 0 || line[0] == FRepeatChar)) {
    FRepeatChar = line[0];
    ++FRepeatCount;
    return;
  }
  // The run is written out before the new line is added, so indexes stay the same: three "-" lines
  // followed by "AC" become four strings, with "AC" at index 3.
  if (!FLines) {
    FLines = std::make_unique<std::vector<std::string>>(static_cast<size_t>(FRepeatCount), std::string(1, FRepeatChar));
    FRepeatCount = 0;
  }
  FLines->push_back(std::move(line));
}

void TUndoTexts::SetRepeated(int count, char c) {
  FLines.reset();
  FRepeatCount = count;
  FRepeatChar = c;
}

bool TUndoTexts::IsRepeated(char& c) const {
  // FLines comes into being only through a line that broke the run, so explicit lines are never
  // all that one character.
  if (FLines || FRepeatCount == 0) return false;
  c = FRepeatChar;
  return true;
}

void TUndoTexts::Clear() {
  FLines.reset();
  FRepeatCount = 0;
}

std::size_t TUndoTexts::HeapBytes() const {
  if (!FLines) return 0;
  std::size_t n = sizeof(*FLines) + FLines->capacity() * sizeof(std::string);
  // A capacity up to 15 counts as stored inside the string object, which the line above already
  // covers; a capacity of 30 adds 31 with the terminating zero.
  for (const std::string& s : *FLines)
    if (s.capacity() > 15) n += s.capacity() + 1;
  return n;
}

TUndoInfo::TExtra& TUndoInfo::GetExtra() {
  if (!Extra) Extra = std::make_unique<TExtra>();
  return *Extra;
}

void TUndoInfo::AddClearedMark(int seq, int site) { GetExtra().ClearedMarks.emplace_back(seq, site); }

std::size_t TUndoInfo::Bytes() const {
  std::size_t n = sizeof(TUndoInfo) + Texts.HeapBytes();
  if (Extra) {
    n += sizeof(TExtra) + Extra->ClearedMarks.capacity() * sizeof(Extra->ClearedMarks.front());
    if (Extra->Sequence) n += sizeof(TSequence) + Extra->Sequence->UntranslatedSeqData.capacity();
  }
  return n;
}

std::size_t TUndoInfoList::Bytes() const {
  std::size_t n = 0;
  for (const TUndoInfo& u : FItems) n += u.Bytes();
  return n;
}

}  // namespace orva
