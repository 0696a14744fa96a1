#pragma once
// The container view of the bin cells: it keeps a context menu for itself and its direct
// children, and puts its children in the order of their "tag" property.

#include <QWidget>

class QMenu;

namespace qb {

class ZQSViewWithMenu : public QWidget {
    Q_OBJECT
public:
    explicit ZQSViewWithMenu(QWidget* parent = nullptr);

    // Not owned. Children without a menu of their own pass their requests up to this one.
    void setMenu(QMenu* menu) { menu_ = menu; }
    QMenu* menuForEvent() const { return menu_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* menu_ = nullptr;
};

// -1, 0 or 1 as the first view's "tag" property is smaller than, equal to or larger than the
// second's.
int sortSubViewsByTag(const QWidget* a, const QWidget* b);
// Restacks the direct child widgets of `view` in ascending order of their tags.
void sortSubViewsByTag(QWidget* view);

}  // namespace qb
