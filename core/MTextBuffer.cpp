/*
 * Keeps a text and the start offsets of its lines in step while edits are applied, undone and
 * redone. Replace changes the text through Apply, then grows the last typing step or records the
 * edit in FSteps; Undo and Redo send recorded edits through Apply again. FDone divides FSteps into
 * applied steps and steps that can be redone, and comparing it with FClean tells whether the text
 * is modified.
 */
#include "core/MTextBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orva {

namespace {

// FDone never reaches this value, so while FClean holds it no undo or redo can make the text seem
// saved.
constexpr size_t kNoState = static_cast<size_t>(-1);

}  // namespace

TTextBuffer::TTextBuffer() { IndexLines(); }

void TTextBuffer::Assign(std::string text) {
  FText = std::move(text);
  IndexLines();
  FSteps.clear();
  FSteps.shrink_to_fit();
  FDone = 0;
  FClean = 0;
  FForceModified = false;
  FGroupDepth = 0;
  FGroupStarted = false;
  FTypingOpen = false;
}

void TTextBuffer::IndexLines() {
  FStarts.clear();
  FStarts.push_back(0);
  FLongest = 0;
  const char* begin = FText.data();
  const char* end = begin + FText.size();
  const char* line = begin;
  while (const void* hit = std::memchr(line, '\n', static_cast<size_t>(end - line))) {
    const char* nl = static_cast<const char*>(hit);
    FLongest = std::max(FLongest, static_cast<size_t>(nl - line));
    line = nl + 1;
    FStarts.push_back(static_cast<std::uint64_t>(line - begin));
  }
  FLongest = std::max(FLongest, static_cast<size_t>(end - line));
  FStarts.shrink_to_fit();
}

std::string_view TTextBuffer::Line(size_t line) const {
  const size_t start = FStarts[line];
  return std::string_view(FText).substr(start, LineEnd(line) - start);
}

size_t TTextBuffer::LineOf(size_t offset) const {
  const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), static_cast<std::uint64_t>(offset));
  return static_cast<size_t>(it - FStarts.begin()) - 1;
}

// Needs from <= to <= the text's size. The starts of lines l0 + 1 to l1 vanish with the removed
// breaks, the starts inside the new text take their place, and later ones shift. With starts 0, 3,
// 6, replacing [1, 4) by "X" drops 3 and moves 6 to 6 + 1 - 3 = 4.
void TTextBuffer::Apply(size_t from, size_t to, std::string_view text) {
  // Looked up before the text changes, while FStarts still describes it.
  const size_t l0 = LineOf(from), l1 = LineOf(to);
  FText.replace(from, to - from, text);
  std::vector<std::uint64_t> fresh;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') fresh.push_back(from + i + 1);
  const auto first = FStarts.begin() + static_cast<std::ptrdiff_t>(l0 + 1);
  const size_t gone = l1 - l0;
  if (fresh.size() == gone) {
    std::copy(fresh.begin(), fresh.end(), first);
  } else {
    FStarts.erase(first, first + static_cast<std::ptrdiff_t>(gone));
    FStarts.insert(FStarts.begin() + static_cast<std::ptrdiff_t>(l0 + 1), fresh.begin(), fresh.end());
  }
  const std::uint64_t grown = text.size(), shrunk = to - from;
  for (size_t k = l0 + 1 + fresh.size(); k < FStarts.size(); ++k) FStarts[k] = FStarts[k] + grown - shrunk;
  // Only the lines touched are measured, so FLongest can grow here but not shrink.
  for (size_t k = l0; k <= l0 + fresh.size(); ++k) FLongest = std::max(FLongest, LineEnd(k) - FStarts[k]);
}

bool TTextBuffer::JoinsTyping(size_t from, size_t to, std::string_view text) const {
  // A step that holds the saved state is never grown, or the text would seem saved.
  if (!FTypingOpen || FDone == 0 || FDone != FSteps.size() || FDone == FClean) return false;
  const TStep& step = FSteps.back();
  if (step.size() != 1) return false;
  const TEdit& last = step.front();
  if (text.find('\n') != std::string_view::npos) return false;
  if (!text.empty())
    return from == to && last.Removed.empty() && last.Inserted.find('\n') == std::string::npos &&
           from == last.At + last.Inserted.size();
  // After a deletion at 5, Backspace removes [4, 5) and Delete removes [5, 6); both continue the
  // run.
  return last.Inserted.empty() && (to == last.At || from == last.At) && to > from;
}

void TTextBuffer::Replace(size_t from, size_t to, std::string_view text) {
  to = std::min(to, FText.size());
  from = std::min(from, to);
  if (from == to && text.empty()) return;
  TEdit edit{from, FText.substr(from, to - from), std::string(text)};
  const bool typing = FGroupDepth == 0 && JoinsTyping(from, to, text);
  Apply(from, to, text);
  if (typing) {
    TEdit& last = FSteps.back().front();
    if (!edit.Inserted.empty()) last.Inserted += edit.Inserted;
    else if (to == last.At) last = TEdit{from, edit.Removed + last.Removed, {}};
    else last.Removed += edit.Removed;
    return;
  }
  // A group opens its step at its first edit, so a group without edits adds no step and keeps the
  // redo steps.
  if (FGroupDepth == 0 || !FGroupStarted) {
    FSteps.resize(FDone);
    // The saved state lay among the redo steps just dropped and can't be reached again.
    if (FClean != kNoState && FClean > FDone) FClean = kNoState;
    FSteps.emplace_back();
    ++FDone;
    FGroupStarted = FGroupDepth > 0;
  }
  FSteps.back().push_back(std::move(edit));
  FTypingOpen = FGroupDepth == 0 && FSteps.back().size() == 1;
}

void TTextBuffer::BeginGroup() {
  if (FGroupDepth++ == 0) FGroupStarted = false;
  FTypingOpen = false;
}

void TTextBuffer::EndGroup() {
  if (FGroupDepth > 0 && --FGroupDepth == 0) FGroupStarted = false;
  FTypingOpen = false;
}

TTextBuffer::TChange TTextBuffer::Undo() {
  TChange change;
  if (!CanUndo()) return change;
  const TStep& step = FSteps[--FDone];
  // Backwards, because each edit's offset counts in the text as the edits before it left it.
  for (auto it = step.rbegin(); it != step.rend(); ++it) {
    Apply(it->At, it->At + it->Inserted.size(), it->Removed);
    change = {it->At, it->At + it->Removed.size()};
  }
  FTypingOpen = false;
  return change;
}

TTextBuffer::TChange TTextBuffer::Redo() {
  TChange change;
  if (!CanRedo()) return change;
  for (const TEdit& e : FSteps[FDone]) {
    Apply(e.At, e.At + e.Removed.size(), e.Inserted);
    change = {e.At, e.At + e.Inserted.size()};
  }
  ++FDone;
  FTypingOpen = false;
  return change;
}

// A forced flag outlasts undo and redo; it takes SetModified(false) or Assign to clear it.
void TTextBuffer::SetModified(bool modified) {
  FForceModified = modified;
  if (!modified) FClean = FDone;
}

}  // namespace orva
