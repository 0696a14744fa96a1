/*
 * Paints a dark table in two layers and picks the context menu for a right click. The row bands
 * and the selection go onto the viewport first, then QTableView paints the cells over them. That
 * works only because the palette makes the base class's own alternate and highlight fills
 * transparent and the delegate strips the selected state from each cell. A right click may extend
 * the selection before the menu is chosen.
 */
#include "app/uikit/ZQSDarkTableView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace qb {
namespace {

// Cells draw their content only: the table paints rows and the selection band beneath.
class PlainCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The option is const, so the flags are cleared on a copy. Left set, they would let the
        // style draw a selection, focus or alternate look over the bands.
        QStyleOptionViewItem o = option;
        o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        o.features &= ~QStyleOptionViewItem::Alternate;
        QStyledItemDelegate::paint(painter, o, index);
    }
};

}  // namespace

// Start and end colours are equal in each pair, so the gradients built from them come out flat.
// 0.039 is about 10 of 255 and 0.078 about 20.
const QColor ZQSDarkTableView::rowColor = QColor::fromRgbF(0.039f, 0.039f, 0.039f);
const QColor ZQSDarkTableView::rowColorEnd = QColor::fromRgbF(0.039f, 0.039f, 0.039f);
const QColor ZQSDarkTableView::altRowColor = QColor::fromRgbF(0.078f, 0.078f, 0.078f);
const QColor ZQSDarkTableView::altRowColorEnd = QColor::fromRgbF(0.078f, 0.078f, 0.078f);
const QColor ZQSDarkTableView::highlightColorLight = QColor::fromRgbF(0.282f, 0.278f, 0.274f);
const QColor ZQSDarkTableView::highlightColorDark = QColor::fromRgbF(0.282f, 0.278f, 0.274f);

ZQSDarkTableView::ZQSDarkTableView(QWidget* parent) : QTableView(parent)
{
    // The view does not take ownership of a delegate; the parent given here deletes it.
    setItemDelegate(new PlainCellDelegate(this));
    setShowGrid(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, rowColor);
    p.setColor(QPalette::Window, rowColor);
    // An opaque colour here or in Highlight would cover the bands painted before the base class
    // runs.
    p.setColor(QPalette::AlternateBase, Qt::transparent);
    p.setColor(QPalette::Highlight, Qt::transparent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    setPalette(p);
}

// Counting starts at 0, so the first row is a lighter one when rows alternate.
std::pair<QColor, QColor> ZQSDarkTableView::rowColors(int row) const
{
    if (row % 2 == 0 && alternatingRowColors()) return {altRowColor, altRowColorEnd};
    return {rowColor, rowColorEnd};
}

void ZQSDarkTableView::paintEvent(QPaintEvent* event)
{
    {
        // This painter lives in its own block because it must be finished before the base class
        // opens another on the same viewport.
        QPainter p(viewport());
        const QRect clip = event->rect();
        QLinearGradient background(clip.topLeft(), clip.topRight());
        background.setColorAt(0, rowColor);
        background.setColorAt(1, rowColorEnd);
        p.fillRect(clip, background);
        const int first = std::max(0, rowAt(clip.top()));
        const int rows = model() ? model()->rowCount(rootIndex()) : 0;
        // rowAt gives -1 below the last row; the loop then runs to the end of the table.
        const int last = rowAt(clip.bottom()) < 0 ? rows - 1 : rowAt(clip.bottom());
        for (int row = first; row <= last && row < rows; ++row) {
            QRect band(clip.x(), rowViewportPosition(row), clip.width(), rowHeight(row));
            if (selectionModel() && selectionModel()->isRowSelected(row, rootIndex())) {
                // One pixel short, so the background filled above shows as a line between
                // neighbouring selected rows: a row 20 high gets a band of 19.
                band.setHeight(band.height() - 1);
                QLinearGradient g(band.bottomLeft(), band.topLeft());
                g.setColorAt(0, highlightColorLight);
                g.setColorAt(1, highlightColorDark);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.fillRect(band, g);
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            } else {
                const auto [start, end] = rowColors(row);
                QLinearGradient g(band.topLeft(), band.topRight());
                g.setColorAt(0, start);
                g.setColorAt(1, end);
                p.fillRect(band.intersected(clip), g);
            }
        }
    }
    // The rows are painted; cells go over them (their own row and selection fills are clear).
    QTableView::paintEvent(event);
}

// The row is added to the selection, and rows already selected stay so. A provider, once set, has
// the last word: a null from it means no menu, not the table's own.
QMenu* ZQSDarkTableView::menuForEvent(const QPoint& pos)
{
    const int row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    if (row >= 0 && (!shouldSelectRow_ || shouldSelectRow_(row)) && selectionModel() && model())
        selectionModel()->select(model()->index(row, 0, rootIndex()),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (menuProvider_) return menuProvider_(column, row);
    return menu_;
}

void ZQSDarkTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once, so the menu has to outlive this call.
    if (QMenu* m = menuForEvent(event->pos())) m->popup(event->globalPos());
    event->accept();
}

}  // namespace qb
