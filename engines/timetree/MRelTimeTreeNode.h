#pragma once
// One node of the tree the relative-time computer works on. Every quantity a computation may
// produce by dividing goes through a setter that refuses NaN and infinities, so a division by
// zero surfaces as an error naming the quantity and the node instead of spreading through the
// tree.

#include <cmath>
#include <cstdint>
#include <vector>

namespace orva {

class TBinaryReader;
class TBinaryWriter;

namespace reltime {
// Heights, lengths, rates and time factors closer to zero than this count as zero throughout the
// relative-time computation.
inline constexpr double kEpsilon = 1e-12;
}  // namespace reltime

class TRelTimeTreeNode {
 public:
  // Bytes of the session record written by WriteToFile.
  static constexpr int kRecordSize = 213;

  explicit TRelTimeTreeNode(int nodeId);

  TRelTimeTreeNode* anc = nullptr;
  TRelTimeTreeNode* des1 = nullptr;
  TRelTimeTreeNode* des2 = nullptr;

  double sampleTime = 0;
  double hLow = 0;
  double hHigh = 0;
  int NodeId = 0;
  int depth = 0;
  int size = 0;
  bool flag = false;
  bool pairDone = false;
  bool calibrated = false;
  bool branchMark = false;
  bool isOutgroup = false;
  // Children ids as read from a session record, for re-linking by the computer.
  int des1Id = -1;
  int des2Id = -1;

  double blen() const { return Fblen; }
  double rate() const { return Frate; }
  double height() const { return Fheight; }
  double vb() const { return Fvb; }
  double vr() const { return Fvr; }
  double maxh() const { return Fmaxh; }
  double minh() const { return Fminh; }
  double h0() const { return Fh0; }
  double ha0() const { return Fha0; }
  double Vh() const { return FVh; }
  double vh0() const { return Fvh0; }
  double vh1() const { return Fvh1; }
  double vh2() const { return Fvh2; }
  double rtd0() const { return Frtd0; }
  double rtd1() const { return Frtd1; }
  double DataCoverage() const { return FDataCoverage; }

  void SetBlen(double value) { Set(Fblen, value, "blen"); }
  void SetRate(double value) {
    if (!std::isfinite(value)) [[unlikely]]
      RefuseRate();
    Frate = value;
  }
  void SetHeight(double value) { Set(Fheight, value, "height"); }
  void SetVb(double value) { Set(Fvb, value, "vb"); }
  void SetVr(double value) { Set(Fvr, value, "vr"); }
  void SetMaxh(double value) { Set(Fmaxh, value, "maxh"); }
  void SetMinh(double value) { Set(Fminh, value, "minh"); }
  void SetH0(double value) { Set(Fh0, value, "h0"); }
  void SetHa0(double value) { Set(Fha0, value, "ha0"); }
  void SetVh(double value) { Set(FVh, value, "Vh"); }
  void SetVh0(double value) { Set(Fvh0, value, "vh0"); }
  void SetVh1(double value) { Set(Fvh1, value, "vh1"); }
  void SetVh2(double value) { Set(Fvh2, value, "vh2"); }
  void SetRtd0(double value) { Set(Frtd0, value, "rtd0"); }
  void SetRtd1(double value) { Set(Frtd1, value, "rtd1"); }
  void SetDataCoverage(double value) { Set(FDataCoverage, value, "DataCoverage"); }

  bool IsLeaf() const { return des1 == nullptr || des2 == nullptr; }
  bool HasZeroBlen() const;
  // The branch's rate from its length and the two heights; 0 where that is undefined.
  double GetBranchRate() const;
  // Copies the values and the (same) neighbour pointers; isOutgroup stays.
  void Assign(const TRelTimeTreeNode& source);

  void WriteToFile(TBinaryWriter& f) const;
  // Stores the values as read (links are restored by the computer from des1Id and des2Id).
  void ReadFromFile(TBinaryReader& f);

 private:
  // The check is inline (the passes call it for every node); the message is built out of line.
  void Set(double& field, double value, const char* name) {
    if (!std::isfinite(value)) [[unlikely]]
      Refuse(name);
    field = value;
  }
  [[noreturn]] void Refuse(const char* name) const;
  [[noreturn]] void RefuseRate() const;

  double Fblen = 0;
  double Frate = 1.0;
  double Fheight = 0;
  double Fvb = 0;
  double Fvr = 0;
  double Fmaxh = 0;
  double Fminh = 0;
  double Fh0 = 0;
  double Fha0 = 0;
  double FVh = 0;
  double Fvh0 = 0;
  double Fvh1 = 0;
  double Fvh2 = 0;
  double Frtd0 = 0;
  double Frtd1 = 0;
  double FDataCoverage = 0;
};

// The computer owns its nodes; the array holds them in node-index order.
using TRelTimeTreeNodeArray = std::vector<TRelTimeTreeNode*>;

}  // namespace orva
