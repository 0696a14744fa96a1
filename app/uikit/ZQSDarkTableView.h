#pragma once
// The dark table of the bins: near-black rows (even rows lighter when rows alternate), a grey
// selection band, cells that draw no selection colour of their own, and a context menu for the
// row under the pointer that also adds that row to the selection when allowed.

#include <QColor>
#include <QTableView>

#include <functional>

class QMenu;

namespace qb {

class ZQSDarkTableView : public QTableView {
    Q_OBJECT
public:
    static const QColor rowColor, rowColorEnd, altRowColor, altRowColorEnd, highlightColorLight, highlightColorDark;

    explicit ZQSDarkTableView(QWidget* parent = nullptr);

    // Asked before a right-clicked row is added to the selection; none means yes.
    void setShouldSelectRow(std::function<bool(int row)> f) { shouldSelectRow_ = std::move(f); }
    // The menu for a column and row (-1 below the last row); none means the table's own menu.
    void setMenuProvider(std::function<QMenu*(int column, int row)> f) { menuProvider_ = std::move(f); }
    void setMenu(QMenu* menu) { menu_ = menu; }
    QMenu* menu() const { return menu_; }

    // What a right click at `pos` (viewport coordinates) shows, selecting as it does.
    QMenu* menuForEvent(const QPoint& pos);

    // The colours of a row band that is not selected.
    std::pair<QColor, QColor> rowColors(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::function<bool(int)> shouldSelectRow_;
    std::function<QMenu*(int, int)> menuProvider_;
    QMenu* menu_ = nullptr;
};

}  // namespace qb
