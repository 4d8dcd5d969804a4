// orva_run treelayout FILE [the commands of treebox] [Name=Value...]: the tree box prepared as
// for treebox, then the layout alone (no drawing): the picture size, the margins, the scale and
// one TAB-separated row of layout values per node.
#include <ostream>

#include "bench/RunTreeBox.h"
#include "bench/RunVerbs.h"
#include "core/MNumberFormat.h"
#include "ui/treedraw/TTreeBox.h"

namespace orva::run {

namespace {

std::string Real(double v) { return FloatToStrGeneral(v, 15); }

int RunTreeLayout(const std::vector<std::string>& args, std::ostream& out) {
  EnsureTreeBoxApplication();
  TTreeBox box;
  PrepareTreeBox(args, "treelayout", box);
  box.BuildLayout();
  out << "Picture\t" << box.PictureWidth() << '\t' << box.PictureHeight() << '\n';
  out << "Margins\t" << box.GetLeftMargin() << '\t' << box.GetTopMargin() << '\n';
  out << "Scale\t" << Real(box.LayoutScale()) << '\t' << Real(box.MaxDepth()) << '\t' << box.Levels() << '\n';
  out << "Index\tX\tY\tIsHidden\tAngle\tRadius\tSector\tTipSlots\tVertExtent\n";
  for (int i = 1; i <= box.GetNoOfNodes(); ++i) {
    const TNode& n = *box.Node(i);
    out << n.Index << '\t' << n.X << '\t' << n.Y << '\t' << (n.IsHidden ? "True" : "False") << '\t' << Real(n.Angle)
        << '\t' << Real(n.Radius) << '\t' << Real(n.Sector) << '\t' << Real(n.TipSlots) << '\t' << n.VertExtent << '\n';
  }
  return 0;
}

}  // namespace

TVerb TreeLayoutVerb() {
  return {"treelayout", "FILE [the commands of treebox] [Name=Value...]", RunTreeLayout};
}

}  // namespace orva::run
