#pragma once
// The text of an editor page: UTF-8 bytes in one block beside the offsets where its lines start,
// so that a large file costs about its own size and any line is found at once. Edits are undone
// step by step: typing in one run is one step, a group of edits (a replace-all) is one step.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

class TTextBuffer {
 public:
  // Where an undo or redo left the text: [From, To) is what now stands where the step was.
  struct TChange {
    size_t From = 0;
    size_t To = 0;
  };

  TTextBuffer();

  // The new text; the undo history is cleared and the text is not modified.
  void Assign(std::string text);
  const std::string& Text() const { return FText; }
  size_t Size() const { return FText.size(); }

  // Lines are separated by '\n'; a text ending in '\n' has an empty last line.
  size_t LineCount() const { return FStarts.size(); }
  size_t LineStart(size_t line) const { return FStarts[line]; }
  // The offset of the line's '\n', or the text's end for the last line.
  size_t LineEnd(size_t line) const { return line + 1 < FStarts.size() ? FStarts[line + 1] - 1 : FText.size(); }
  std::string_view Line(size_t line) const;
  // The line holding Offset (an offset at a line's start belongs to that line).
  size_t LineOf(size_t offset) const;
  // Never less than the longest line's bytes; edits may leave it above.
  size_t LongestLine() const { return FLongest; }

  // Replaces [From, To) by Text as one undo step. Typing (an insertion right after the previous
  // one, no line break) and deleting backwards or forwards in a run join the previous step.
  void Replace(size_t from, size_t to, std::string_view text);
  // Edits between Begin and End are one undo step; groups nest.
  void BeginGroup();
  void EndGroup();
  // A later edit starts a step of its own (the caret moved, say).
  void CloseTyping() { FTypingOpen = false; }

  bool CanUndo() const { return FDone > 0; }
  bool CanRedo() const { return FDone < FSteps.size(); }
  TChange Undo();
  TChange Redo();

  bool Modified() const { return FForceModified || FDone != FClean; }
  void SetModified(bool modified);

 private:
  struct TEdit {
    size_t At = 0;
    std::string Removed;
    std::string Inserted;
  };
  using TStep = std::vector<TEdit>;

  void Apply(size_t from, size_t to, std::string_view text);
  void IndexLines();
  bool JoinsTyping(size_t from, size_t to, std::string_view text) const;

  std::string FText;
  std::vector<std::uint64_t> FStarts;
  size_t FLongest = 0;
  std::vector<TStep> FSteps;
  size_t FDone = 0;   // steps applied; FSteps beyond are redone by Redo
  size_t FClean = 0;  // FDone when the text was last saved; npos when that state is gone
  bool FForceModified = false;
  int FGroupDepth = 0;
  bool FGroupStarted = false;
  bool FTypingOpen = false;
};

}  // namespace orva
