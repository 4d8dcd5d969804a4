/*
 * Holds the out-of-line part of a relative-time tree node: the errors raised by the checked
 * setters, the branch rate, copying, and the session record. Assign passes the computed values
 * through the setters, so a non-finite one throws. WriteToFile and ReadFromFile must list the
 * fields in the same order, since the record carries no field names. Links are saved as child ids,
 * and a node that has been read has no usable pointers until its owner relinks it.
 */
#include "engines/timetree/MRelTimeTreeNode.h"

#include <cmath>
#include <string>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"

namespace orva {

namespace {
using reltime::kEpsilon;
}

TRelTimeTreeNode::TRelTimeTreeNode(int nodeId) : NodeId(nodeId) {}

void TRelTimeTreeNode::Refuse(const char* name) const {
  throw EOrvaError(std::string(name) + " for node " + std::to_string(NodeId) +
                   " is not a valid value (probably division by zero)");
}

void TRelTimeTreeNode::RefuseRate() const {
  throw EOrvaError("rate for node " + std::to_string(NodeId) +
                   " is not a valid number (probably division by zero)");
}

bool TRelTimeTreeNode::HasZeroBlen() const { return std::fabs(Fblen) <= kEpsilon; }

// With length 0.2, parent height 0.5 and own height 0.1 the rate is 0.2 / 0.4 = 0.5. The root has
// no parent height to divide by and gives its stored rate.
double TRelTimeTreeNode::GetBranchRate() const {
  if (std::fabs(Fblen) <= kEpsilon) return 0;
  if (anc == nullptr) return Frate;
  const double d = anc->Fheight - Fheight;
  if (std::fabs(d) <= kEpsilon) return 0;
  return Fblen / d;
}

// A setter that throws leaves the node partly copied. The child ids des1Id and des2Id are not
// copied either.
void TRelTimeTreeNode::Assign(const TRelTimeTreeNode& source) {
  NodeId = source.NodeId;
  anc = source.anc;
  des1 = source.des1;
  des2 = source.des2;
  size = source.size;
  depth = source.depth;
  SetBlen(source.Fblen);
  SetVb(source.Fvb);
  SetRate(source.Frate);
  SetVr(source.Fvr);
  SetHeight(source.Fheight);
  SetMaxh(source.Fmaxh);
  SetMinh(source.Fminh);
  SetH0(source.Fh0);
  hLow = source.hLow;
  hHigh = source.hHigh;
  SetHa0(source.Fha0);
  SetVh(source.FVh);
  SetVh0(source.Fvh0);
  SetVh1(source.Fvh1);
  SetVh2(source.Fvh2);
  SetRtd0(source.Frtd0);
  SetRtd1(source.Frtd1);
  sampleTime = source.sampleTime;
  flag = source.flag;
  pairDone = source.pairDone;
  calibrated = source.calibrated;
  branchMark = source.branchMark;
  SetDataCoverage(source.FDataCoverage);
}

// With 10-byte extended values and one-byte flags the record takes 18 * 10 + 8 + 3 * 4 + 5 + 2 * 4
// = 213 bytes, which is kRecordSize; a field added here changes that constant and ReadFromFile
// too.
void TRelTimeTreeNode::WriteToFile(TBinaryWriter& f) const {
  for (const double v : {Fblen, Frate, Fheight, Fvb, Fvr, Fmaxh, Fminh, Fh0, Fha0, FVh, Fvh0, Fvh1, Fvh2,
                         Frtd0, Frtd1, sampleTime})
    f.WriteExtended(v);
  f.WriteDouble(FDataCoverage);
  f.WriteExtended(hLow);
  f.WriteExtended(hHigh);
  f.WriteInt32(NodeId);
  f.WriteInt32(depth);
  f.WriteInt32(size);
  f.WriteBool(flag);
  f.WriteBool(pairDone);
  f.WriteBool(calibrated);
  f.WriteBool(branchMark);
  f.WriteBool(isOutgroup);
  // A missing child is written as -1, the default of des1Id and des2Id.
  f.WriteInt32(des1 != nullptr ? des1->NodeId : -1);
  f.WriteInt32(des2 != nullptr ? des2->NodeId : -1);
}

void TRelTimeTreeNode::ReadFromFile(TBinaryReader& f) {
  // Writing straight to the fields bypasses the finite check of the setters. The order is that of
  // the list in WriteToFile.
  double* const fields[] = {&Fblen, &Frate, &Fheight, &Fvb, &Fvr, &Fmaxh, &Fminh, &Fh0, &Fha0, &FVh,
                            &Fvh0, &Fvh1, &Fvh2, &Frtd0, &Frtd1, &sampleTime};
  for (double* field : fields) *field = f.ReadExtended("a relative-time node value");
  FDataCoverage = f.ReadDouble("the data coverage of a relative-time node");
  hLow = f.ReadExtended("a relative-time node value");
  hHigh = f.ReadExtended("a relative-time node value");
  NodeId = f.ReadInt32("a relative-time node id");
  depth = f.ReadInt32("a relative-time node depth");
  size = f.ReadInt32("a relative-time node size");
  flag = f.ReadBool("a relative-time node mark");
  pairDone = f.ReadBool("a relative-time node mark");
  calibrated = f.ReadBool("a relative-time node mark");
  branchMark = f.ReadBool("a relative-time node mark");
  isOutgroup = f.ReadBool("a relative-time node mark");
  des1Id = f.ReadInt32("a relative-time node child id");
  des2Id = f.ReadInt32("a relative-time node child id");
}

}  // namespace orva
