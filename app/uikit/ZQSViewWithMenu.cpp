/*
 * Pops up the menu a cell was given, and restacks child widgets by their "tag" number.
 */
#include "app/uikit/ZQSViewWithMenu.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>

namespace qb {

ZQSViewWithMenu::ZQSViewWithMenu(QWidget* parent) : QWidget(parent) {}

void ZQSViewWithMenu::contextMenuEvent(QContextMenuEvent* event)
{
    // An ignored event goes on to the parent widget, which may have a menu.
    if (!menu_) {
        event->ignore();
        return;
    }
    menu_->popup(event->globalPos());
    event->accept();
}

int sortSubViewsByTag(const QWidget* a, const QWidget* b)
{
    // A widget without a tag counts as 0.
    const int ta = a->property("tag").toInt(), tb = b->property("tag").toInt();
    return ta == tb ? 0 : (ta < tb ? -1 : 1);
}

void sortSubViewsByTag(QWidget* view)
{
    QList<QWidget*> kids = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Stable, so equal tags keep their present order.
    std::stable_sort(kids.begin(), kids.end(),
                     [](const QWidget* a, const QWidget* b) { return sortSubViewsByTag(a, b) < 0; });
    // Each raise puts its widget on top, so the largest tag ends uppermost.
    for (QWidget* w : kids) w->raise();
}

}  // namespace qb
