/*
 * Places a live widget over an item view's cell, first making it and all its descendants
 * transparent to the mouse so that clicks reach the table.
 */
#include "app/uikit/SubviewTableCell.h"

#include <QAbstractItemView>

namespace qb {

void makeTransparentToMouse(QWidget* view)
{
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* child : view->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SubviewTableCell::install(QAbstractItemView* table, const QModelIndex& index)
{
    if (!view_ || !table) return;
    makeTransparentToMouse(view_);
    table->setIndexWidget(index, view_);
}

}  // namespace qb
