#pragma once
// What the edit room's pages ask of the import flow: the edit room's own import, and its button,
// which the room's Tab order takes after the edit bin.

class QWidget;

namespace qb::document {

class EditRoomImport {
public:
    // The import button in the edit room: movies and sounds chosen into the edit bin.
    virtual void importEditRoomFiles() = 0;
    virtual QWidget* editRoomImportButton() const = 0;

protected:
    ~EditRoomImport() = default;
};

}  // namespace qb::document
