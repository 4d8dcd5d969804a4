/*
 * Packs the sites where each leaf has data into a row of 64-bit words, then climbs the tree
 * joining the rows of each pair of children. Bits common to both children are counted for the
 * node's coverage, and their union becomes the node's own row for its parent. Sequence i is taken
 * as leaf i, so the sequences must stand in the order of the tree's taxa. The results are gathered
 * in the adapter's nodes and written to the tree in one step at the end.
 */
#include "engines/timetree/MSiteCoverage.h"

#include <bit>
#include <cstdint>
#include <vector>

#include "analysis/options/MAnalysisInfo.h"
#include "core/EOrvaError.h"
#include "data/MD_InputSeqData.h"
#include "tree/MSimpleTreeNode.h"
#include "tree/MTreeData.h"
#include "tree/MTreeDataAdapter.h"
#include "tree/MTreeList.h"

namespace orva {

void TSiteCoverageComputer::ComputeSiteCoverage(TAnalysisInfo& info, int treeIndex) {
  if (!info.MyOriTreeList || treeIndex < 0 || treeIndex >= info.MyOriTreeList->NoOfTrees())
    throw EOrvaError("There is no tree " + std::to_string(treeIndex) + " to compute the data coverage of.");
  TTreeData& tree = *info.MyOriTreeList->Items(treeIndex);
  const int n = tree.NoOfOTUs();
  // A negative site count is treated as no sites, which keeps the sizes below from wrapping.
  const int sites = info.NoOfSites > 0 ? info.NoOfSites : 0;
  TSimpleTreeDataAdapter adapter;
  adapter.SetTreeData(tree, false);
  TSimpleTreeNodeArray& nodes = adapter.GetNodes();

  // The sites with data of every leaf, from the first source the analysis holds.
  const std::size_t words = (static_cast<std::size_t>(sites) + 63) / 64;
  // One flat block of zeros, with the row of node i starting at i * words; 100 sites need 2 words
  // per row.
  std::vector<std::uint64_t> bits(nodes.size() * words, 0);
  const auto mark = [&](int leaf, int site) {
    // Site 70 sets bit 6 of word 1. The 1 must be 64 bits wide, as a shift of an int past its own
    // width is undefined.
    bits[static_cast<std::size_t>(leaf) * words + static_cast<std::size_t>(site) / 64] |= std::uint64_t{1} << (site % 64);
  };
  const bool text = !info.MySeqStrings.empty();
  // MySeqs is read only when both text forms are empty, so text wins where several are filled.
  const bool buffers = !text && info.MySeqStringLists.empty() && !info.MySeqs.empty();
  const bool amino = buffers && info.isAminoAcid();  // text needs no data type
  const bool indexCoded = (info.SubsetOptions & DataSubsetBit(dsbStateIndexCodes)) != 0;
  if (text || buffers) {
    const std::vector<std::string>& seqs = text ? info.MySeqStrings : info.MySeqs;
    // A leaf without a sequence keeps a row of zeros and counts as having no data.
    for (int i = 0; i < n && i < static_cast<int>(seqs.size()); ++i) {
      const std::string& s = seqs[static_cast<std::size_t>(i)];
      // Unsigned bytes are needed for the test against 255 and to keep the shifts below from
      // extending a sign.
      const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
      for (int site = 0; site < sites; ++site) {
        bool data;
        if (text) {
          // Sites past the end of a short sequence stay unmarked; the other encodings stop in the
          // same way.
          if (static_cast<std::size_t>(site) >= s.size()) break;
          data = s[static_cast<std::size_t>(site)] != '-' && s[static_cast<std::size_t>(site)] != '?';
        } else if (indexCoded) {
          if (static_cast<std::size_t>(site) >= s.size()) break;
          data = bytes[site] != (amino ? 20 : 4);
        } else if (amino) {
          // one little-endian 32-bit state set per site; all twenty-eight bits mean no data
          const std::size_t at = static_cast<std::size_t>(site) * 4;
          // Stops before a cell that would run past the buffer.
          if (at + 4 > s.size()) break;
          const std::uint32_t set = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                    (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
          data = set != 0x0FFFFFFFU;
        } else {
          if (static_cast<std::size_t>(site) >= s.size()) break;
          data = bytes[site] != 255;
        }
        if (data) mark(i, site);
      }
    }
  }

  // From the leaves up: a node's sites are its children's; its coverage the sites both have.
  std::vector<TSimpleTreeNode*> order, stack{adapter.Root()};
  // This order puts parents before children, so walking it backwards finds both child rows ready.
  // The explicit stack also copes with very deep trees.
  while (!stack.empty()) {
    TSimpleTreeNode* v = stack.back();
    stack.pop_back();
    order.push_back(v);
    if (v->Des1 != nullptr && v->Des2 != nullptr) {
      stack.push_back(v->Des2);
      stack.push_back(v->Des1);
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TSimpleTreeNode* v = *it;
    if (v->Des1 == nullptr || v->Des2 == nullptr) continue;
    // Without words the block is empty and has no element to take the address of.
    if (words == 0) {
      v->DataCoverage = 0;
      continue;
    }
    const std::uint64_t* a = &bits[static_cast<std::size_t>(v->Des1->Index) * words];
    const std::uint64_t* b = &bits[static_cast<std::size_t>(v->Des2->Index) * words];
    std::uint64_t* u = &bits[static_cast<std::size_t>(v->Index) * words];
    std::int64_t covered = 0;
    for (std::size_t w = 0; w < words; ++w) {
      // With rows 1101 and 0111 the common bits are 0101, so 2 of 4 sites give coverage 0.5, and
      // 1111 goes up to the parent.
      covered += std::popcount(a[w] & b[w]);
      u[w] = a[w] | b[w];
    }
    v->DataCoverage = sites > 0 ? static_cast<double>(covered) / sites : 0.0;
  }
  adapter.GetTreeData(tree);
  // Reached only when nothing above has thrown.
  IsComputed = true;
}

}  // namespace orva
