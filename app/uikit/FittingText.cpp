#include "app/uikit/FittingText.h"

#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <QStyleOption>

#include <algorithm>
#include <optional>

namespace qb {
namespace {

constexpr const char* kFitterName = "labelTextFitter";

// The one line a label shows, in the font and colour it is shown in; none for what the label
// draws in its own ways (several lines, word wrap, rich text the program did not style).
struct Line {
    QString text;
    QFont font;
    QColor colour;
};

std::optional<Line> lineOf(const QLabel* label)
{
    if (label->wordWrap() || !label->pixmap().isNull() || label->text().isEmpty() ||
        label->frameShape() != QFrame::NoFrame)
        return std::nullopt;
    Line line{label->text(), label->font(), label->palette().color(label->foregroundRole())};
    const StyledText styled = styledText(label);
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(line.text))) {
        // Styled by the program: its plain text in the first run's font and colour.
        if (styled.text == line.text || styled.lineBreak == LineBreak::WordWrap) return std::nullopt;
        line.text = styled.text;
        const QTextCharFormat format = styled.formatAt(0);
        if (format.hasProperty(QTextFormat::FontFamilies)) line.font = format.font();
        if (format.hasProperty(QTextFormat::ForegroundBrush)) line.colour = format.foreground().color();
    }
    if (line.text.contains(QLatin1Char('\n'))) return std::nullopt;
    return line;
}

QRect textRect(const QLabel* label)
{
    const int m = label->margin();
    return label->contentsRect().adjusted(m, m, -m, -m);
}

bool cut(const QLabel* label, const Line& line)
{
    return QFontMetrics(line.font).horizontalAdvance(line.text) > textRect(label).width();
}

class LabelFitter : public QObject {
public:
    explicit LabelFitter(QLabel* label) : QObject(label) { setObjectName(QLatin1String(kFitterName)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type first, and the label checked: the last events come while it is destroyed.
        if (event->type() != QEvent::Paint && event->type() != QEvent::ToolTip) return false;
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label) return false;
        const std::optional<Line> line = lineOf(label);
        if (!line || !cut(label, *line)) return false;
        if (event->type() == QEvent::ToolTip) {
            if (!label->toolTip().isEmpty()) return false;
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), line->text, label);
            return true;
        }
        const QRect room = textRect(label);
        QPainter painter(label);
        // What the label's own painting would have drawn under the text: a style sheet's ground.
        QStyleOption option;
        option.initFrom(label);
        label->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, label);
        painter.setFont(line->font);
        QColor colour = line->colour;
        if (!label->isEnabled()) colour = label->palette().color(QPalette::Disabled, label->foregroundRole());
        painter.setPen(colour);
        const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        painter.drawText(room, int(align), QFontMetrics(line->font).elidedText(line->text, Qt::ElideRight, room.width()));
        return true;
    }
};

}  // namespace

void fitLabelText(QLabel* label)
{
    if (!label || label->findChild<QObject*>(QLatin1String(kFitterName), Qt::FindDirectChildrenOnly)) return;
    label->installEventFilter(new LabelFitter(label));
    // Room for a few letters and the ellipsis at the least; its whole text when there is room.
    label->setMinimumWidth(std::min(label->minimumSizeHint().width(),
                                    label->fontMetrics().horizontalAdvance(QStringLiteral("MMM\u2026"))));
}

bool labelTextIsCut(const QLabel* label)
{
    if (!label || !label->findChild<QObject*>(QLatin1String(kFitterName), Qt::FindDirectChildrenOnly)) return false;
    const std::optional<Line> line = lineOf(label);
    return line && cut(label, *line);
}

void fitWindowTitle(QWidget* window)
{
    if (!window) return;
    QString shown = window->windowTitle().remove(QLatin1String("[*]"));
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && shown != program) shown += QStringLiteral(" \u2014 ") + program;
    // The title bar's font is the desktop's: the program's own, a size up, stands in for it; the
    // window's buttons and icon take about as much again as a short title.
    QFont font = window->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    constexpr int kTitleBarButtons = 160;
    window->setMinimumWidth(std::max(window->minimumWidth(), QFontMetrics(font).horizontalAdvance(shown) + kTitleBarButtons));
}

}  // namespace qb
