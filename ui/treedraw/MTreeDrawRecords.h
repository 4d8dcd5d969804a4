#pragma once
// Fonts, pens, brushes and texts in tree session records. Styles are four bytes in files of
// session version 703 on and one byte before; texts longer than the records allow, or longer than
// what remains, refuse the record as damaged.

#include <cstdint>
#include <string>

#include "ui/treedraw/MTreeDrawStyles.h"

namespace orva {

class TBinaryReader;
class TBinaryWriter;
class TTreeData;

inline constexpr std::int32_t kMaxSessionText = 4095;

[[noreturn]] void RaiseCorruptSession();

void WriteSessionPen(TBinaryWriter& f, const TPen& pen);
void WriteSessionFont(TBinaryWriter& f, const TFont& font);
void WriteSessionBrush(TBinaryWriter& f, const TBrush& brush);

std::int32_t ReadSessionStyle(TBinaryReader& f, int sessionVersion, const char* what);
// A text of Count bytes (Count read by the caller); 0 or less is empty.
std::string ReadSessionText(TBinaryReader& f, std::int32_t count, const char* what);
TPen ReadSessionPen(TBinaryReader& f, int sessionVersion);
// Font keeps its name when the record's name is empty.
TFont ReadSessionFont(TBinaryReader& f, int sessionVersion, TFont font);
TBrush ReadSessionBrush(TBinaryReader& f, int sessionVersion);

// Every node but one internal node (the root) is named exactly once as a child and every node is
// reached from that root; checked without recursion, so no cycle or depth can hang it.
bool FormsOneBinaryTree(const TTreeData& tree);

}  // namespace orva
