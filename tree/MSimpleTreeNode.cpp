#include "tree/MSimpleTreeNode.h"

#include "core/EOrvaError.h"

namespace orva {

void TSimpleTreeNode::SetSpeciesName(const std::string& name) {
  FSpeciesName = name;
  for (char& c : FSpeciesName)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void TSimpleTreeNode::SetHasPatristicDistances(bool value) {
  if (value && !FPatristicDistances)
    FPatristicDistances = std::make_unique<TPatristicDistances>();
  else if (!value)
    FPatristicDistances.reset();
}

bool TSimpleTreeNode::HasPatristicDistances() const {
  return FPatristicDistances && FPatristicDistances->Count() > 0;
}

void CopySimpleTreeNodes(TSimpleTreeNodeArray& target, const TSimpleTreeNodeArray& source) {
  if (target.size() != source.size())
    throw EOrvaError("Cannot copy " + std::to_string(source.size()) + " tree nodes into " +
                     std::to_string(target.size()) + ".");
  // A link names its node by Index; one outside the array is left unset.
  auto linked = [&](const TSimpleTreeNode* node) -> TSimpleTreeNode* {
    if (!node || node->Index < 0 || static_cast<std::size_t>(node->Index) >= target.size())
      return nullptr;
    return target[static_cast<std::size_t>(node->Index)].get();
  };
  for (std::size_t i = 0; i < source.size(); ++i) {
    const TSimpleTreeNode& s = *source[i];
    TSimpleTreeNode& t = *target[i];
    t.SetSpeciesName(s.SpeciesName());
    t.Depth = s.Depth;
    if (s.Ancestor) t.Ancestor = linked(s.Ancestor);
    if (!s.IsOTU) {
      t.Des1 = linked(s.Des1);
      t.Des2 = linked(s.Des2);
    }
    t.Index = s.Index;
    t.AuxIndex = s.AuxIndex;
    t.IsGeneDuplication = s.IsGeneDuplication;
    t.IsSpeciation = s.IsSpeciation;
    t.IsOTU = s.IsOTU;
    t.AuxFlag = s.AuxFlag;
    t.Name = s.Name;
    t.AuxList = s.AuxList;
    t.AuxNumber = s.AuxNumber;
    t.AuxTexts = s.AuxTexts;
    t.AuxValue = s.AuxValue;
    if (s.PatristicDistances()) {
      t.SetHasPatristicDistances(true);
      t.PatristicDistances()->Assign(*s.PatristicDistances());
    }
  }
}

}  // namespace orva
