#include "app/uikit/ZQStextView.h"

#include "app/uikit/ZQSViewWithMenu.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace qb {

ZQStextView::ZQStextView(QWidget* parent) : QTextEdit(parent) { setReadOnly(true); }

QMenu* ZQStextView::menuForEvent() const
{
    // The nearest cell view around this text.
    for (const QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (const auto* cell = qobject_cast<const ZQSViewWithMenu*>(up)) return cell->menuForEvent();
    return nullptr;
}

void ZQStextView::mousePressEvent(QMouseEvent* event)
{
    // Not ours: the view around us handles the press.
    event->ignore();
}

void ZQStextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuForEvent()) {
        menu->popup(event->globalPos());
        event->accept();
        return;
    }
    event->ignore();
}

}  // namespace qb
