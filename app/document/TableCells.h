#pragma once
// The bins and the queue show one row controller's view per row, in the table's only column.

class QTableWidget;
class QWidget;

namespace qb::document {

// Appends a row holding `view` at its form's size. The table owns a holder and the row controller
// its view, so whichever is deleted first leaves the other no dangling widget.
void appendCellRow(QTableWidget* table, QWidget* view);

}  // namespace qb::document
