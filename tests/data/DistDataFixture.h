#pragma once
// Distance data built in memory as the reader leaves them, for the tests of the distance viewer.

#include <memory>
#include <string>
#include <vector>

#include "data/MD_InputDistData.h"
#include "data/MOtuInfo.h"

namespace orva::testing {

struct TDistTaxonSpec {
  std::string Name, Group;
  bool Used = true;
};

// Lower holds row i's distances to the taxa before it; a negative entry is a missing pair.
inline std::unique_ptr<TD_InputDistdata> MakeDistData(const std::vector<TDistTaxonSpec>& taxa,
                                                      const std::vector<std::vector<double>>& lower) {
  auto d = std::make_unique<TD_InputDistdata>();
  const int n = static_cast<int>(taxa.size());
  d->NoOfTaxa = n;
  d->OtuInfos = std::make_unique<TAllOtuInfo>();
  d->OtuInfos->SetNoOfOtus(n);
  for (int i = 0; i < n; ++i) {
    const TDistTaxonSpec& t = taxa[static_cast<size_t>(i)];
    auto o = std::make_unique<TOtuInfo>();
    o->Id = i;
    o->Name = t.Name;
    o->GroupName = t.Group;
    o->IsUsed = t.Used;
    std::vector<double> row(static_cast<size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const double v = i > j ? lower[static_cast<size_t>(i)][static_cast<size_t>(j)]
                             : lower[static_cast<size_t>(j)][static_cast<size_t>(i)];
      row[static_cast<size_t>(j)] = v < 0 ? InvalidDistance : v;
    }
    d->SetTaxonDistances(*o, std::move(row));
    d->OtuInfos->SetOtu(i, std::move(o));
  }
  d->Initialize();
  d->OtuInfos->IsModified = false;
  return d;
}

}  // namespace orva::testing
