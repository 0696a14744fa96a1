#pragma once
// A read-only text view inside a bin cell that is not a target of its own: presses go to the
// view around it, and its context menu is that of the cell view it sits in.

#include <QTextEdit>

class QMenu;

namespace qb {

class ZQStextView : public QTextEdit {
    Q_OBJECT
public:
    explicit ZQStextView(QWidget* parent = nullptr);

    // The menu of the nearest cell view around this text; none outside a cell.
    QMenu* menuForEvent() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace qb
