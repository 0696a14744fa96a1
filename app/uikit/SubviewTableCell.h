#pragma once
// A table cell that hosts a live view: the view is placed over the cell as the row's widget
// and made transparent to the mouse, so the table underneath selects and drags its rows.

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class QAbstractItemView;

namespace qb {

class SubviewTableCell {
public:
    // Stores the view (not owned).
    void addSubview(QWidget* view) { view_ = view; }
    QWidget* view() const { return view_; }
    // Puts the view into the table at `index` (the table takes the view over).
    void install(QAbstractItemView* table, const QModelIndex& index);

private:
    QPointer<QWidget> view_;
};

// Lets mouse events through `view` and all its children to what lies beneath.
void makeTransparentToMouse(QWidget* view);

}  // namespace qb
