/*
 * Keeps the presets of a window in one vector whose positions are the view's rows, and announces
 * each change to the attached views. Loading rebuilds the vector from a preset list, while adding
 * and removing touch a single row. The movie and frame are handed to the items and not remembered
 * by the model, so items loaded later keep their blank tiles until tiles are rendered again.
 */
#include "app/corrections/dialogs/PresetListModel.h"

#include <QIcon>
#include <QListView>
#include <QPixmap>

#include <algorithm>

namespace qb::corrections {

PresetListModel::PresetListModel(QObject* parent) : QAbstractListModel(parent) {}

void PresetListModel::loadList(const Dictionary& list)
{
    beginResetModel();
    items_.clear();
    // The dictionary is already in name order; "none" leads.
    auto add = [this](const std::string& name, const Value& settings) {
        // The list's key names the item, even if the settings carry a different "presetName".
        if (const Dictionary* d = settings.dictionary())
            if (auto item = PresetItem::make(name, *d)) items_.push_back(std::move(*item));
    };
    // For the keys "Cool", "none" and "Warm" the rows become "none", "Cool", "Warm"; the loop
    // below skips "none" so that it is not listed twice.
    if (const auto none = list.find("none"); none != list.end()) add(none->first, none->second);
    for (const auto& [name, settings] : list)
        if (name != "none") add(name, settings);
    endResetModel();
}

int PresetListModel::rowOf(const std::string& name) const
{
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const PresetItem& i) { return i.presetName() == name; });
    return it == items_.end() ? -1 : int(it - items_.begin());
}

// A new name goes to the end, out of name order until the next loadList(). Looking the name up
// first is what keeps one row per name.
int PresetListModel::addPreset(PresetItem item)
{
    if (const int row = rowOf(item.presetName()); row >= 0) {
        items_[std::size_t(row)] = std::move(item);
        emit dataChanged(index(row), index(row));
        return row;
    }
    const int row = int(items_.size());
    beginInsertRows(QModelIndex(), row, row);
    items_.push_back(std::move(item));
    endInsertRows();
    return row;
}

void PresetListModel::removePreset(int row)
{
    // Takes the -1 that rowOf() gives for an unknown name as nothing to do.
    if (row < 0 || row >= int(items_.size())) return;
    beginRemoveRows(QModelIndex(), row, row);
    items_.erase(items_.begin() + row);
    endRemoveRows();
}

void PresetListModel::renderTiles(const std::string& moviePath, int frame)
{
    for (PresetItem& item : items_) {
        // The path must be set before the frame, because setFrameNumber() renders at once from the
        // stored path.
        item.setFilePath(moviePath);
        item.setFrameNumber(frame);
    }
    // With three items this reports rows 0 to 2. Only the picture role is named since the names
    // stay the same, and an empty model has no first row to report.
    if (!items_.empty()) emit dataChanged(index(0), index(int(items_.size()) - 1), {Qt::DecorationRole});
}

// A flat list: a valid parent is a row, and rows have no children.
int PresetListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant PresetListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(items_.size())) return {};
    const PresetItem& item = items_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(item.presetName());
    case Qt::DecorationRole:
        // A null tile gives the view no picture at all, whereas the transparent tile of a fresh
        // item still makes an icon.
        if (item.presetThumbnail().isNull()) return {};
        // An icon, so that each view draws the tile at its own icon size.
        return QIcon(QPixmap::fromImage(item.presetThumbnail()));
    case Qt::ToolTipRole:
        return QString::fromStdString(item.presetName());
    default:
        return {};
    }
}

// The view does not take ownership of the model, so the model's owner must keep it alive as long
// as the view shows it.
QListView* makePresetBrowser(PresetListModel* model, QWidget* parent)
{
    auto* view = new QListView(parent);
    view->setViewMode(QListView::IconMode);
    view->setIconSize(QSize(PresetItem::kThumbnailWidth, PresetItem::kThumbnailHeight));
    view->setResizeMode(QListView::Adjust);
    view->setMovement(QListView::Static);
    view->setUniformItemSizes(true);
    view->setWordWrap(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setModel(model);
    return view;
}

}  // namespace qb::corrections
