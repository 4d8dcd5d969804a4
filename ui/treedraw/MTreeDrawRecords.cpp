#include "ui/treedraw/MTreeDrawRecords.h"

#include <algorithm>
#include <climits>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "tree/MTreeData.h"

namespace orva {

void RaiseCorruptSession() { throw EOrvaError("corrupt session file"); }

void WriteSessionPen(TBinaryWriter& f, const TPen& pen) {
  f.WriteInt32(static_cast<std::int32_t>(pen.Color));
  f.WriteInt32(pen.Width);
  f.WriteInt32(static_cast<std::int32_t>(pen.Style));
}

void WriteSessionFont(TBinaryWriter& f, const TFont& font) {
  f.WriteString(font.Name);
  f.WriteInt32(static_cast<std::int32_t>(font.Color));
  f.WriteInt32(font.Size);
  f.WriteInt32(font.Style);
}

void WriteSessionBrush(TBinaryWriter& f, const TBrush& brush) {
  f.WriteInt32(static_cast<std::int32_t>(brush.Color));
  f.WriteInt32(static_cast<std::int32_t>(brush.Style));
}

std::int32_t ReadSessionStyle(TBinaryReader& f, int sessionVersion, const char* what) {
  return sessionVersion < 703 ? f.ReadByte(what) : f.ReadInt32(what);
}

std::string ReadSessionText(TBinaryReader& f, std::int32_t count, const char* what) {
  if (count <= 0) return {};
  if (count > kMaxSessionText || static_cast<std::uint64_t>(count) > f.Remaining()) RaiseCorruptSession();
  std::string s(static_cast<std::size_t>(count), '\0');
  f.ReadBytes(s.data(), s.size(), what);
  return s;
}

TPen ReadSessionPen(TBinaryReader& f, int sessionVersion) {
  TPen p;
  p.Color = static_cast<TColor>(f.ReadInt32("pen colour"));
  p.Width = f.ReadInt32("pen width");
  const std::int32_t style = ReadSessionStyle(f, sessionVersion, "pen style");
  p.Style = style >= 0 && style <= psClear ? static_cast<TPenStyle>(style) : psSolid;
  return p;
}

TFont ReadSessionFont(TBinaryReader& f, int sessionVersion, TFont font) {
  const std::int32_t n = f.ReadInt32("font name");
  const std::string name = ReadSessionText(f, n, "font name");
  if (!name.empty()) font.Name = name;
  font.Color = static_cast<TColor>(f.ReadInt32("font colour"));
  font.Size = f.ReadInt32("font size");
  // Sizes of a damaged record must not overflow the conversion.
  const std::int64_t h = -(static_cast<std::int64_t>(font.Size) * 96 + 36) / 72;
  font.Height = static_cast<std::int32_t>(std::clamp<std::int64_t>(h, INT32_MIN, INT32_MAX));
  font.Style = static_cast<std::uint8_t>(ReadSessionStyle(f, sessionVersion, "font style") & 0x0F);
  return font;
}

TBrush ReadSessionBrush(TBinaryReader& f, int sessionVersion) {
  TBrush b;
  b.Color = static_cast<TColor>(f.ReadInt32("brush colour"));
  const std::int32_t style = ReadSessionStyle(f, sessionVersion, "brush style");
  b.Style = style >= 0 && style <= bsDiagCross ? static_cast<TBrushStyle>(style) : bsSolid;
  return b;
}

// Every node but one internal node (the root) is named exactly once as a child, and every node is
// reached from that root; checked with a work list, so a cycle or a deep tree cannot hang it.
bool FormsOneBinaryTree(const TTreeData& tree) {
  const int n = tree.NoOfOTUs();
  if (n < 2) return false;
  const int nodes = 2 * n - 1;
  const auto pairs = tree.NodeArray();
  std::vector<int> parent(static_cast<std::size_t>(nodes), -1);
  for (int i = 0; i < n - 1; ++i) {
    const int self = n + i;
    for (int c : {pairs[static_cast<std::size_t>(i)].des1, pairs[static_cast<std::size_t>(i)].des2}) {
      if (c < 0 || c >= nodes || c == self || parent[static_cast<std::size_t>(c)] >= 0) return false;
      parent[static_cast<std::size_t>(c)] = self;
    }
  }
  int root = -1;
  for (int v = 0; v < nodes; ++v) {
    if (parent[static_cast<std::size_t>(v)] >= 0) continue;
    if (v < n || root >= 0) return false;
    root = v;
  }
  if (root < 0) return false;
  int reached = 0;
  std::vector<int> work{root};
  while (!work.empty()) {
    const int v = work.back();
    work.pop_back();
    if (++reached > nodes) return false;
    if (v >= n) {
      const auto& p = pairs[static_cast<std::size_t>(v - n)];
      work.push_back(p.des1);
      work.push_back(p.des2);
    }
  }
  return reached == nodes;
}

}  // namespace orva
