#pragma once
// What the other pages of the import side ask of the source bin: its selection, which the
// conversion queue queues and the import panel follows, and its rows drawn again as the import
// flow brings clips in.

#include <cstddef>
#include <vector>

namespace qb::document {

class SourceBin {
public:
    // The source bin's selected rows as the table has them, bottom up.
    virtual std::vector<std::size_t> selectedSourceRows() const = 0;
    // The source bin lets go of its selection.
    virtual void clearSourceSelection() = 0;
    // Clips came into the source bin: it is drawn again, its Clear button enabled when it has rows.
    virtual void showSourceRowsAdded() = 0;

protected:
    ~SourceBin() = default;
};

}  // namespace qb::document
