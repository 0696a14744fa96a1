#include "app/document/TableCells.h"

#include <QTableWidget>
#include <QVBoxLayout>

namespace qb::document {

void appendCellRow(QTableWidget* table, QWidget* view)
{
    // The forms place their parts by hand: their own size is the least the row gives them,
    // unless a form that lays itself out to its width says how narrow it may be.
    view->setMinimumSize(view->minimumWidth() > 0 ? view->minimumWidth() : view->width(), view->height());
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    if (table->columnCount() < 1) table->setColumnCount(1);
    const int row = table->rowCount();
    table->insertRow(row);
    table->setCellWidget(row, 0, holder);
    table->setRowHeight(row, view->minimumHeight());
    if (table->columnWidth(0) < view->minimumWidth()) table->setColumnWidth(0, view->minimumWidth());
}

}  // namespace qb::document
