#pragma once
// The edit room's selection over the preset list, as the preset tiles share it: a tile chosen
// applies its preset to the clip being edited.

class QItemSelectionModel;

namespace qb::document {

class PresetTileSelection {
public:
    // Null while there is no preset list.
    virtual QItemSelectionModel* presetSelection() = 0;

protected:
    ~PresetTileSelection() = default;
};

}  // namespace qb::document
