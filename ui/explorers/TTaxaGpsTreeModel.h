#pragma once
// The item model through which the taxa and groups dialog's tree view shows the group tree of
// dispatch/MTaxaGpsModel: one column, the node's text and its state image; texts are edited in
// place through the model's rename checks. After every command the dialog calls Sync(), which
// rebuilds the view when nodes moved and otherwise repaints the images.

#include <QAbstractItemModel>
#include <QPixmap>
#include <cstdint>
#include <vector>

namespace orva {

class TTaxaGpsModel;
struct TGpNode;

inline constexpr const char* kGpNodeMime = "application/x-orva-group-node";

// The eight state images (32 x 16): the style's check box ticked, half or empty beside a group,
// taxon or outgroup picture, by image index.
const std::vector<QPixmap>& GroupStateImages();

class TTaxaGpsTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit TTaxaGpsTreeModel(TTaxaGpsModel& model, QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  TGpNode* NodeAt(const QModelIndex& index) const;
  QModelIndex IndexOf(const TGpNode* node) const;
  // The node a drag of this model carries (null for other data).
  static TGpNode* DraggedNode(const QMimeData* data);

  // Brings the view up to date: a reset when nodes were added, moved or removed since the last
  // call (true then), else the images and texts repainted.
  bool Sync();

 private:
  TTaxaGpsModel& FModel;
  std::uint64_t FRevision = 0;
};

}  // namespace orva
