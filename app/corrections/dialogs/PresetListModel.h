#pragma once
// The presets of one project window as a list model: name and tile per row, for the preset
// browser (a QListView in icon mode) and the preset manager. One row per name: a preset added
// under a name already listed takes that row.

#include "app/corrections/dialogs/PresetItem.h"

#include <QAbstractListModel>

#include <vector>

class QListView;
class QWidget;

namespace qb::corrections {

class PresetListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PresetListModel(QObject* parent = nullptr);

    // One item per entry of a preset list, in name order with "none" first; entries that are
    // not dictionaries are left out.
    void loadList(const Dictionary& list);

    const std::vector<PresetItem>& items() const { return items_; }
    // The row of the preset of that name; -1 when none.
    int rowOf(const std::string& name) const;
    // Appends the preset, or replaces the one of the same name where it stands. Answers its row.
    int addPreset(PresetItem item);
    void removePreset(int row);
    // Every tile from frame `frame` of `moviePath`; an empty path empties them.
    void renderTiles(const std::string& moviePath, int frame);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<PresetItem> items_;
};

// A preset browser over `model`: tiles of the thumbnail size with the name below, in rows that
// wrap with the view's width.
QListView* makePresetBrowser(PresetListModel* model, QWidget* parent = nullptr);

}  // namespace qb::corrections
