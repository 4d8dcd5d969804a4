/*
 * Presents the group tree kept by TTaxaGpsModel to Qt's item views without copying it: an index
 * carries the address of its TGpNode, and text, image and children are read from the node on each
 * call. The root is the single top-level row, with the groups beneath it and their taxa beneath
 * them. Edits go back through the model's Rename, and a drag travels as a node's address. As
 * indexes hold plain pointers, Sync must follow a change of the tree before the view uses its old
 * indexes again.
 */
#include "ui/explorers/TTaxaGpsTreeModel.h"

#include <QApplication>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "dispatch/MTaxaGpsModel.h"
#include "ui/core/MQtStrings.h"

namespace orva {

const std::vector<QPixmap>& GroupStateImages() {
  // Drawn once, on the first call, which needs a running QApplication because its style paints the
  // boxes. A later change of style does not reach these pictures.
  static const std::vector<QPixmap> images = [] {
    // Box: 0 ticked, 1 half, 2 empty; picture: group, taxon or outgroup.
    const int boxes[8] = {0, 1, 2, 0, 2, 0, 1, 2};
    // Read in step with boxes: image 4 is an empty box (2) beside "im-user".
    const char* pictures[8] = {"object-group", "object-group", "object-group", "im-user", "im-user",
                               "flag-red",     "flag-red",     "flag-red"};
    std::vector<QPixmap> list;
    for (int i = 0; i < 8; ++i) {
      QPixmap pm(32, 16);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      QStyleOptionButton o;
      o.rect = QRect(1, 1, 14, 14);
      o.state = QStyle::State_Enabled |
                (boxes[i] == 0 ? QStyle::State_On : boxes[i] == 1 ? QStyle::State_NoChange : QStyle::State_Off);
      QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &p);
      QIcon(QStringLiteral(":/explorers/breeze/%1.svg").arg(QLatin1String(pictures[i]))).paint(&p, QRect(16, 0, 16, 16));
      list.push_back(pm);
    }
    return list;
  }();
  return images;
}

TTaxaGpsTreeModel::TTaxaGpsTreeModel(TTaxaGpsModel& model, QObject* parent)
    : QAbstractItemModel(parent), FModel(model), FRevision(model.StructureRevision) {}

TGpNode* TTaxaGpsTreeModel::NodeAt(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TGpNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TTaxaGpsTreeModel::IndexOf(const TGpNode* node) const {
  if (node == nullptr) return {};
  // The root has no siblings to be counted among, so its row is 0.
  return createIndex(node->Parent == nullptr ? 0 : node->Index(), 0, const_cast<TGpNode*>(node));
}

QModelIndex TTaxaGpsTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) return row == 0 ? createIndex(0, 0, &FModel.Root()) : QModelIndex();
  TGpNode* p = NodeAt(parent);
  if (row >= static_cast<int>(p->Children.size())) return {};
  return createIndex(row, 0, p->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TTaxaGpsTreeModel::parent(const QModelIndex& child) const {
  const TGpNode* n = NodeAt(child);
  if (n == nullptr || n->Parent == nullptr) return {};
  return IndexOf(n->Parent);
}

int TTaxaGpsTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return 1;
  return static_cast<int>(NodeAt(parent)->Children.size());
}

int TTaxaGpsTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TTaxaGpsTreeModel::data(const QModelIndex& index, int role) const {
  const TGpNode* n = NodeAt(index);
  if (n == nullptr) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return ToQString(n->Text);
  if (role == Qt::DecorationRole) {
    const auto& images = GroupStateImages();
    if (n->Image >= 0 && n->Image < static_cast<int>(images.size())) return images[static_cast<std::size_t>(n->Image)];
  }
  return {};
}

bool TTaxaGpsTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TGpNode* n = NodeAt(index);
  if (n == nullptr || role != Qt::EditRole) return false;
  const bool renamed = FModel.Rename(n, ToStdString(value.toString()));
  // Sent after a refused rename too, so that the view shows the node's own text again instead of
  // the typed one.
  emit dataChanged(index, index);
  return renamed;
}

Qt::ItemFlags TTaxaGpsTreeModel::flags(const QModelIndex& index) const {
  const TGpNode* n = NodeAt(index);
  // An invalid index stands for the empty area of the view, where drops stay allowed.
  if (n == nullptr) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
  if (FModel.CanRename(n)) f |= Qt::ItemIsEditable;
  if (FModel.CanDragNode(n)) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList TTaxaGpsTreeModel::mimeTypes() const { return {kGpNodeMime}; }

QMimeData* TTaxaGpsTreeModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  // Only the first index is carried. The address has a meaning only in this process and while the
  // node lives.
  const auto address = reinterpret_cast<quintptr>(NodeAt(indexes.front()));
  data->setData(kGpNodeMime, QByteArray::number(static_cast<qulonglong>(address)));
  return data;
}

TGpNode* TTaxaGpsTreeModel::DraggedNode(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(kGpNodeMime)) return nullptr;
  return reinterpret_cast<TGpNode*>(static_cast<quintptr>(data->data(kGpNodeMime).toULongLong()));
}

bool TTaxaGpsTreeModel::Sync() {
  if (FRevision != FModel.StructureRevision) {
    // The reset makes the view give up its indexes, which may point to nodes that are gone;
    // expansion and selection are lost with them.
    beginResetModel();
    FRevision = FModel.StructureRevision;
    endResetModel();
    return true;
  }
  const QModelIndex root = IndexOf(&FModel.Root());
  emit dataChanged(root, root);
  const auto& groups = FModel.Root().Children;
  // One dataChanged covers siblings under one parent, so the root, the groups and each group's
  // taxa are announced apart. Three groups give rows 0 to 2; an empty list is skipped, as its last
  // row would be -1.
  if (!groups.empty()) emit dataChanged(index(0, 0, root), index(static_cast<int>(groups.size()) - 1, 0, root));
  for (const auto& g : groups)
    if (!g->Children.empty()) {
      const QModelIndex gi = IndexOf(g.get());
      emit dataChanged(index(0, 0, gi), index(static_cast<int>(g->Children.size()) - 1, 0, gi));
    }
  return false;
}

}  // namespace orva
