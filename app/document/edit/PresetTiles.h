#pragma once
// What the edit room and its player ask of the colour databases: the preset list, whose tiles
// the room's selection chooses from, and the tiles drawn again for the frame shown.

namespace qb::corrections {
class PresetListModel;
}

namespace qb::document {

class PresetTiles {
public:
    // The preset list; null before the window's set-up.
    virtual qb::corrections::PresetListModel* presets() const = 0;
    // The preset tiles show the codec clip being edited at its play head (else nothing).
    virtual void updateAllPresets() = 0;

protected:
    ~PresetTiles() = default;
};

}  // namespace qb::document
