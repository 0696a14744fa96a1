#pragma once
// What the bins read of the edit room: the correction panels shown for the item edited and the
// settings table that lists them, a row each, which the bins' row controller sizes; and the edit
// bin's row of the item edited, which follows the bin's rows as they move.

#include <memory>
#include <vector>

class QTableWidget;

namespace qb::panels {
class expandablePanel;
}

namespace qb::document {

class EditedClipSettings {
public:
    // The panels shown (null: none), and the table that lists them (null: none).
    virtual const std::vector<std::shared_ptr<qb::panels::expandablePanel>>* shownPanels() const = 0;
    virtual QTableWidget* clipSettings() const = 0;
    // The edit bin's rows moved: the item edited stands at `row` (-1: not in the bin).
    virtual void setSelectedEditRow(int row) = 0;

protected:
    ~EditedClipSettings() = default;
};

}  // namespace qb::document
