/*
 * Stores the General lines in FGeneral and the grid pages in FGrids at index page - 1, so
 * tipGeneral has to be turned away before any grid lookup. Captions size a grid, values fill the
 * rows it has, and SelectedText and TreeValue read the result.
 */
#include "ui/treedraw/TTreeInfoFormModel.h"

namespace orva {

TTreeInfoFormModel::TTreeInfoFormModel() {
  for (auto& grid : FGrids) grid.assign(1, TTreeInfoRow{"None", "N/A"});
}

void TTreeInfoFormModel::SetGeneralInfo(const std::vector<std::string>& lines) {
  FGeneral.clear();
  FGeneral.reserve(lines.size());
  for (const std::string& line : lines) {
    const std::size_t marker = line.find("[fsBold]");
    // A line that starts with the marker becomes an empty line and is still kept, so the line
    // count matches the input.
    FGeneral.push_back(marker == std::string::npos ? line : line.substr(0, marker));
  }
}

void TTreeInfoFormModel::SetRowCaptions(TTreeInfoPage page, const std::vector<std::string>& captions) {
  if (page == tipGeneral) return;
  auto& grid = Grid(page);
  grid.resize(captions.size());
  for (std::size_t k = 0; k < captions.size(); ++k) grid[k].Caption = captions[k];
}

void TTreeInfoFormModel::SetValues(TTreeInfoPage page, const std::vector<std::string>& values) {
  if (page == tipGeneral) return;
  auto& grid = Grid(page);
  // Three rows given values {a, b} end as a, b and empty; values beyond the last row are dropped.
  for (std::size_t k = 0; k < grid.size(); ++k) grid[k].Value = k < values.size() ? values[k] : std::string();
}

const std::vector<TTreeInfoRow>& TTreeInfoFormModel::Rows(TTreeInfoPage page) const {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<TTreeInfoRow> kNone;
  return page == tipGeneral ? kNone : FGrids[static_cast<std::size_t>(page) - 1];
}

std::string TTreeInfoFormModel::SelectedText(TTreeInfoPage page, int row, int column) const {
  if (page == tipGeneral) {
    std::string text;
    for (const std::string& line : FGeneral) text += line + "\r\n";
    return text;
  }
  const auto& grid = Rows(page);
  // A grid without a current cell passes -1 here and gets empty text.
  if (row < 0 || static_cast<std::size_t>(row) >= grid.size() || column < 0 || column > 1) return {};
  const TTreeInfoRow& r = grid[static_cast<std::size_t>(row)];
  return column == 0 ? r.Caption : r.Value;
}

std::string TTreeInfoFormModel::TreeValue(const char* caption) const {
  std::string value;
  for (const TTreeInfoRow& r : Rows(tipTree))
    if (r.Caption == caption) value = r.Value;
  return value;
}

}  // namespace orva
