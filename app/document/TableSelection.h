#pragma once
// The selected rows of one of the window's lists, as the commands on them walk them.

#include <QItemSelectionModel>
#include <QTableWidget>

#include <cstddef>
#include <set>
#include <vector>

namespace qb::document {

// The selected rows of `table` that `count` items back, bottom first: removing them in this
// order leaves the rows still to go where they were.
inline std::vector<int> selectedRowsBottomUp(const QTableWidget* table, std::size_t count)
{
    std::set<int> rows;
    if (table && table->selectionModel())
        for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
            if (index.row() >= 0 && std::size_t(index.row()) < count) rows.insert(index.row());
    return {rows.rbegin(), rows.rend()};
}

}  // namespace qb::document
