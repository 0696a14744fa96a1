#pragma once
// The keys of a list's chosen rows, where the pointer acts on them: the menu key (or Shift+F10)
// opens the current row's menu where a right click on it would, and Return and Space press the
// page's buttons for the chosen rows (none given: the list keeps the key). The arrows walk the
// rows, from the one the list stands on; Home and End go to its first and last row.

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTableWidget>

#include <algorithm>

namespace qb::document {

class ListRowKeys final : public QObject {
public:
    ListRowKeys(QTableWidget* list, QAbstractButton* onReturn, QAbstractButton* onSpace)
        : QObject(list), list_(list), onReturn_(onReturn), onSpace_(onSpace)
    {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != list_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
            openRowMenu();
            return true;
        }
        if (modifiers != Qt::NoModifier) return false;
        // Nothing chosen yet: the first arrow chooses the row the list stands on (the first, as Tab
        // brings it there) rather than the one after it.
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && list_->rowCount() > 0 &&
            !list_->selectionModel()->hasSelection()) {
            list_->selectRow(std::max(list_->currentRow(), 0));
            return true;
        }
        // Home and End go to the first and the last row, as in any list, not along the row.
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && list_->rowCount() > 0) {
            const int row = key->key() == Qt::Key_Home ? 0 : list_->rowCount() - 1;
            const QModelIndex index = list_->model()->index(row, 0);
            list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
            list_->scrollTo(index);
            return true;
        }
        QAbstractButton* button = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? onReturn_.data()
                                  : key->key() == Qt::Key_Space                                ? onSpace_.data()
                                                                                               : nullptr;
        if (!button) return false;
        // As a click does: nothing from a button greyed or not shown.
        if (button->isVisible() && button->isEnabled() && list_->selectionModel()->hasSelection()) button->click();
        return true;
    }

private:
    // The row cells carry the menu; the event says it comes from the keyboard, at the cell's middle.
    void openRowMenu()
    {
        const int row = list_->currentRow();
        QWidget* cell = row >= 0 ? list_->cellWidget(row, 0) : nullptr;
        if (!cell || !cell->isVisible()) return;
        list_->scrollTo(list_->model()->index(row, 0));
        // To what a right click there would meet; the event goes up from it to the first that has a menu.
        const QPoint middle = cell->rect().center();
        QWidget* target = cell->childAt(middle);
        if (!target) target = cell;
        const QPoint at = cell->mapToGlobal(middle);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, target->mapFromGlobal(at), at);
        QCoreApplication::sendEvent(target, &menu);
    }

    QTableWidget* list_;
    QPointer<QAbstractButton> onReturn_;
    QPointer<QAbstractButton> onSpace_;
};

}  // namespace qb::document
