#include "app/uikit/FittingText.h"

#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStylePainter>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QToolTip>

#include <QStyleOption>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace qb {
namespace {

constexpr const char* kFitterName = "labelTextFitter";
constexpr const char* kButtonRoomName = "buttonLabelRoom";
constexpr const char* kButtonFitterName = "buttonTextFitter";

// The one line a label shows, in the font and colour it is shown in; none for what the label
// draws in its own ways (several lines, word wrap, rich text the program did not style).
struct Line {
    QString text;
    QFont font;
    QColor colour;
    Qt::TextElideMode cutAt = Qt::ElideRight;
};

Qt::TextElideMode cutAt(const StyledText& styled)
{
    return styled.lineBreak == LineBreak::TruncateMiddle ? Qt::ElideMiddle : Qt::ElideRight;
}

std::optional<Line> lineOf(const QLabel* label)
{
    if (label->wordWrap() || !label->pixmap().isNull() || label->text().isEmpty() ||
        label->frameShape() != QFrame::NoFrame)
        return std::nullopt;
    const StyledText styled = styledText(label);
    Line line{label->text(), label->font(), label->palette().color(label->foregroundRole()), cutAt(styled)};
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

// Text of several lines in the program's runs: each line is cut on its own. None for other text.
std::optional<StyledText> linesOf(const QLabel* label)
{
    if (label->wordWrap() || !label->pixmap().isNull() || label->frameShape() != QFrame::NoFrame ||
        label->textFormat() != Qt::RichText)
        return std::nullopt;
    StyledText styled = styledText(label);
    if (styled.runs.isEmpty() || styled.lineBreak == LineBreak::WordWrap || !styled.text.contains(QLatin1Char('\n')))
        return std::nullopt;
    return styled;
}

// Where the number that ends `line` starts, before a file name's extension ("ZORV0111.MP4": the
// "0111"; "MP4" is no clip number); -1 when the line, or its name, does not end in one.
int lastNumberStart(const QString& line)
{
    int end = int(line.size());
    if (const int dot = int(line.lastIndexOf(QLatin1Char('.'))); dot > 0 && end - dot - 1 >= 1 && end - dot - 1 <= 5) {
        const QStringView extension = QStringView(line).mid(dot + 1);
        if (std::all_of(extension.begin(), extension.end(), [](QChar c) { return c.isLetterOrNumber(); }) &&
            std::any_of(extension.begin(), extension.end(), [](QChar c) { return c.isLetter(); }))
            end = dot;
    }
    if (end == 0 || !line[end - 1].isDigit()) return -1;
    int begin = end;
    while (begin > 0 && line[begin - 1].isDigit()) --begin;
    return begin;
}

// `styled` with each line wider than `room` cut to hold an ellipsis, in its last kept letter's
// format: at the line's end, or in its middle when the text says so (the line's end kept).
StyledText cutLines(const StyledText& styled, const QFont& base, int room)
{
    const QString ellipsis = QStringLiteral("\u2026");
    const bool middle = cutAt(styled) == Qt::ElideMiddle;
    StyledText shown = styled;
    shown.text.clear();
    shown.runs.clear();
    int start = 0;
    for (;;) {
        int end = int(styled.text.indexOf(QLatin1Char('\n'), start));
        if (end < 0) end = int(styled.text.size());
        const int length = end - start;
        QList<QTextLayout::FormatRange> runs;  // the line's, from its start
        for (const QTextLayout::FormatRange& run : styled.runs) {
            const int from = std::max(run.start, start), to = std::min(run.start + run.length, end);
            if (to > from) runs.push_back({from - start, to - from, run.format});
        }
        QTextLayout layout(styled.text.mid(start, length), base);
        layout.setFormats(runs);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        // Kept: the letters before `head` and from `tail` on; the ellipsis goes between.
        // Kept: the letters before `head` and from `tail` to `tailEnd`; an ellipsis goes between,
        // and one more after a tail cut before the line's end.
        int head = length, tail = length, tailEnd = length;
        if (line.isValid() && line.naturalTextWidth() > room) {
            const QTextCharFormat last = styled.formatAt(start + std::max(0, int(line.xToCursor(room)) - 1));
            const qreal dots = QFontMetricsF(last.hasProperty(QTextFormat::FontFamilies) ? last.font() : base)
                                   .horizontalAdvance(ellipsis);
            const qreal whole = line.naturalTextWidth();
            // Cut in the middle, the end keeps most of the room: a camera clip's number sits just
            // before its extension, and its start is the same as its neighbours'.
            const qreal headRoom = middle ? (room - dots) / 4 : room - dots;
            head = line.xToCursor(headRoom);
            while (head > 0 && line.cursorToX(head) > headRoom) --head;
            if (middle) {
                const qreal tailRoom = room - dots - line.cursorToX(head);
                tail = line.xToCursor(whole - tailRoom);
                while (tail < length && whole - line.cursorToX(tail) > tailRoom) ++tail;
                tail = std::max(tail, head);
                // The line's last number is what tells a camera's clips apart ("ZORV0111.MP4"
                // among 150 that start alike): kept whole when the room holds it, the start
                // taking what is left; in less room the extension after it is cut rather than the
                // number ("…0111.M…"); in less still, the end as much as fits.
                const QString text = styled.text.mid(start, length);
                const int number = lastNumberStart(text);
                if (number >= 0 && tail > number) {
                    int numberEnd = number;
                    while (numberEnd < length && text[numberEnd].isDigit()) ++numberEnd;
                    const qreal rest = room - dots - (whole - line.cursorToX(number));
                    const qreal digits = line.cursorToX(numberEnd) - line.cursorToX(number);
                    tail = number;
                    head = 0;
                    if (rest >= 0) {
                        head = std::min(int(line.xToCursor(rest)), number);
                        while (head > 0 && line.cursorToX(head) > rest) --head;
                    } else if (digits + 2 * dots <= room) {
                        const qreal endAt = line.cursorToX(number) + room - 2 * dots;
                        tailEnd = std::max(int(line.xToCursor(endAt)), numberEnd);
                        while (tailEnd > numberEnd && line.cursorToX(tailEnd) > endAt) --tailEnd;
                        // No dot left hanging before the ellipsis.
                        while (tailEnd > numberEnd && !text[tailEnd - 1].isLetterOrNumber()) --tailEnd;
                    } else {
                        while (tail < length && whole - line.cursorToX(tail) > room - dots) ++tail;
                    }
                }
            }
        }
        const int at = int(shown.text.size());
        for (const QTextLayout::FormatRange& run : runs)
            if (run.start < head) shown.runs.push_back({at + run.start, std::min(run.length, head - run.start), run.format});
        shown.text += styled.text.mid(start, head);
        if (head < length) {
            // The ellipsis in the run it ends, as one span: a span of its own sets the line apart.
            if (!shown.runs.isEmpty() && shown.runs.back().start + shown.runs.back().length == at + head)
                ++shown.runs.back().length;
            else
                shown.runs.push_back({at + head, 1, styled.formatAt(start + std::max(0, head - 1))});
            shown.text += ellipsis;
            const int tailAt = int(shown.text.size());
            for (const QTextLayout::FormatRange& run : runs) {
                const int from = std::max(run.start, tail), to = std::min(run.start + run.length, tailEnd);
                if (to > from) shown.runs.push_back({tailAt + from - tail, to - from, run.format});
            }
            shown.text += styled.text.mid(start + tail, tailEnd - tail);
            if (tailEnd < length) {
                const int endAt = int(shown.text.size());
                if (!shown.runs.isEmpty() && shown.runs.back().start + shown.runs.back().length == endAt)
                    ++shown.runs.back().length;
                else
                    shown.runs.push_back({endAt, 1, styled.formatAt(start + std::max(0, tailEnd - 1))});
                shown.text += ellipsis;
            }
        }
        if (end >= styled.text.size()) break;
        shown.text += QLatin1Char('\n');
        start = end + 1;
    }
    return shown;
}

// What the label's own painting would have drawn under the text: a style sheet's ground.
void paintGround(QLabel* label, QPainter& painter)
{
    QStyleOption option;
    option.initFrom(label);
    label->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, label);
}

// `shown` drawn as the label draws its rich text.
void paintLines(QLabel* label, const StyledText& shown)
{
    const QRect room = textRect(label);
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    document.setHtml(styledTextHtml(shown));
    QTextOption option = document.defaultTextOption();
    option.setAlignment(label->alignment());
    option.setWrapMode(QTextOption::ManualWrap);
    document.setDefaultTextOption(option);
    document.setTextWidth(room.width());
    const qreal height = document.documentLayout()->documentSize().height();
    qreal top = room.top();
    if (label->alignment() & Qt::AlignVCenter) top += std::max((room.height() - height) / 2, qreal(0));
    else if (label->alignment() & Qt::AlignBottom) top += std::max(room.height() - height, qreal(0));

    QPainter painter(label);
    paintGround(label, painter);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = label->palette();
    const QPalette::ColorGroup group = label->isEnabled() ? QPalette::Active : QPalette::Disabled;
    context.palette.setColor(QPalette::Text, label->palette().color(group, label->foregroundRole()));
    painter.translate(room.left(), top);
    painter.setClipRect(QRectF(0, 0, room.width(), room.height()));
    document.documentLayout()->draw(&painter, context);
}

// The lines that show something, for a tool tip.
QString wholeLines(const StyledText& styled)
{
    return styled.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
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
        QString whole;
        if (const std::optional<StyledText> lines = linesOf(label)) {
            const StyledText shown = cutLines(*lines, label->font(), textRect(label).width());
            if (shown.text == lines->text) return false;
            if (event->type() == QEvent::Paint) {
                paintLines(label, shown);
                return true;
            }
            whole = wholeLines(*lines);
        } else {
            const std::optional<Line> line = lineOf(label);
            if (!line || !cut(label, *line)) return false;
            if (event->type() == QEvent::Paint) {
                paintLine(label, *line);
                return true;
            }
            whole = line->text;
        }
        if (!label->toolTip().isEmpty()) return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), whole, label);
        return true;
    }

private:
    static void paintLine(QLabel* label, const Line& line)
    {
        const QRect room = textRect(label);
        QPainter painter(label);
        paintGround(label, painter);
        painter.setFont(line.font);
        QColor colour = line.colour;
        if (!label->isEnabled()) colour = label->palette().color(QPalette::Disabled, label->foregroundRole());
        painter.setPen(colour);
        const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        painter.drawText(room, int(align), QFontMetrics(line.font).elidedText(line.text, line.cutAt, room.width()));
    }
};

// The width a button needs to show its label whole: the label and the button's margins and frame,
// not the wider floor a style gives short labels in the size it prefers.
int labelRoom(const QAbstractButton* button)
{
    auto* push = qobject_cast<const QPushButton*>(button);
    if (!push || push->text().isEmpty()) return button->sizeHint().width();
    QStyleOptionButton option;
    option.initFrom(push);
    const QStyle* style = push->style();
    int width = push->fontMetrics().size(Qt::TextShowMnemonic, push->text()).width() +
                style->pixelMetric(QStyle::PM_ButtonMargin, &option, push) +
                2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, push);
    if (!push->icon().isNull()) width += push->iconSize().width() + 4;
    if (push->autoDefault()) width += 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &option, push);
    return std::min(width, push->sizeHint().width());
}

// Gives the buttons a panel lays out the room their labels need. A title or font set on a button
// asks its panel's layout to look again (a layout request), which is when the room is given.
class ButtonRoom : public QObject {
public:
    explicit ButtonRoom(QWidget* panel) : QObject(panel) { setObjectName(QLatin1String(kButtonRoomName)); }

    static void fit(QWidget* panel)
    {
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
            if (button->isWindow()) continue;
            const int needed = labelRoom(button);
            if (button->minimumWidth() != needed) button->setMinimumWidth(needed);
        }
        // A panel given a minimum width of its own (a splitter's side panel) no longer takes its
        // layout's: it is raised to it, never lowered, so that the splitter keeps its width.
        if (QLayout* layout = panel->layout()) {
            // Laid out now, as it is about to be: a row nested in the layout keeps the minimum of
            // its buttons' old titles until then.
            layout->activate();
            const int needed = layout->totalMinimumSize().width();
            if (panel->minimumWidth() < needed) {
                panel->setMinimumWidth(needed);
                // A splitter shares its width out again only when told.
                if (auto* split = qobject_cast<QSplitter*>(panel->parentWidget())) {
                    // The window, whose minimum width was given too (to show its title), grows
                    // by what the splitter lacks: else the splitter squeezes its panels.
                    QWidget* window = split->window();
                    const int lacking = split->minimumSizeHint().width() - split->width();
                    if (lacking > 0 && window != split && window->isVisible())
                        window->setMinimumWidth(std::max(window->minimumWidth(), window->width() + lacking));
                    split->refresh();
                }
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            if (auto* panel = qobject_cast<QWidget*>(watched)) fit(panel);
        return false;
    }
};

// The width of a button's text as the button measures it for the room it asks for.
int buttonTextWidth(const QPushButton* button)
{
    return button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
}

// Whether the button is narrower than the room it asks for, its label one line.
bool buttonCut(const QPushButton* button)
{
    return !button->text().isEmpty() && !button->text().contains(QLatin1Char('\n')) &&
           button->width() < button->sizeHint().width();
}

// The room the button has for its text: its width less what it asks for beside the text.
int buttonTextRoom(const QPushButton* button)
{
    return button->width() - (button->sizeHint().width() - buttonTextWidth(button));
}

class ButtonFitter : public QObject {
public:
    explicit ButtonFitter(QAbstractButton* button) : QObject(button) { setObjectName(QLatin1String(kButtonFitterName)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type first, and the button checked: the last events come while it is destroyed.
        if (event->type() != QEvent::Paint && event->type() != QEvent::ToolTip) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !buttonCut(button)) return false;
        if (event->type() == QEvent::ToolTip) {
            if (!button->toolTip().isEmpty()) return false;
            QString whole = button->text();
            whole.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), whole, button);
            return true;
        }
        // The button as it draws itself, its text cut to the room it has.
        QStyleOptionButton option;
        option.initFrom(button);
        option.features = QStyleOptionButton::None;
        if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
        if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (button->isDown()) option.state |= QStyle::State_Sunken;
        else if (!button->isFlat()) option.state |= QStyle::State_Raised;
        if (button->isChecked()) option.state |= QStyle::State_On;
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        option.text = button->fontMetrics().elidedText(button->text(), Qt::ElideRight, std::max(0, buttonTextRoom(button)),
                                                       Qt::TextShowMnemonic);
        QStylePainter painter(button);
        painter.drawControl(QStyle::CE_PushButton, option);
        return true;
    }
};

}  // namespace

void keepButtonLabelsWhole(QWidget* panel)
{
    if (!panel || panel->findChild<QObject*>(QLatin1String(kButtonRoomName), Qt::FindDirectChildrenOnly)) return;
    panel->installEventFilter(new ButtonRoom(panel));
    ButtonRoom::fit(panel);
}

void fitButtonText(QAbstractButton* button)
{
    if (!button || button->findChild<QObject*>(QLatin1String(kButtonFitterName), Qt::FindDirectChildrenOnly)) return;
    button->installEventFilter(new ButtonFitter(button));
    button->update();
}

bool buttonTextIsCut(const QAbstractButton* button)
{
    auto* push = qobject_cast<const QPushButton*>(button);
    if (!push || !push->findChild<QObject*>(QLatin1String(kButtonFitterName), Qt::FindDirectChildrenOnly)) return false;
    return buttonCut(push);
}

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
    if (const std::optional<StyledText> lines = linesOf(label))
        return cutLines(*lines, label->font(), textRect(label).width()).text != lines->text;
    const std::optional<Line> line = lineOf(label);
    return line && cut(label, *line);
}

QString cutLabelToolTip(const QLabel* label)
{
    if (!labelTextIsCut(label)) return {};
    if (const std::optional<StyledText> lines = linesOf(label)) return wholeLines(*lines);
    return lineOf(label)->text;
}

QString fittedLabelText(const QLabel* label)
{
    if (!label) return {};
    const bool fitted = label->findChild<QObject*>(QLatin1String(kFitterName), Qt::FindDirectChildrenOnly);
    if (const std::optional<StyledText> lines = linesOf(label))
        return fitted ? cutLines(*lines, label->font(), textRect(label).width()).text : lines->text;
    if (const std::optional<Line> line = lineOf(label))
        return fitted ? QFontMetrics(line->font).elidedText(line->text, line->cutAt, textRect(label).width()) : line->text;
    return styledText(label).text;
}

namespace {

// The width a window needs for its title bar to show its whole title, as the desktop shows it,
// never more than the screen it is on.
int titleBarRoom(const QWidget* window)
{
    QString shown = window->windowTitle().remove(QLatin1String("[*]"));
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && shown != program) shown += QStringLiteral(" \u2014 ") + program;
    // The title bar's font is the desktop's: the program's own, a size up, stands in for it; the
    // window's buttons and icon take about as much again as a short title.
    QFont font = window->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    constexpr int kTitleBarButtons = 160;
    int room = QFontMetrics(font).horizontalAdvance(shown) + kTitleBarButtons;
    if (const QScreen* screen = window->screen()) room = std::min(room, screen->availableGeometry().width());
    return room;
}

// Fits the title of every window as it is shown or retitled.
class TitleFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A layout that grows asks again: the window's minimum must keep up with it.
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WindowTitleChange && type != QEvent::LayoutRequest) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || window->windowTitle().isEmpty()) return false;
        const Qt::WindowType kind = window->windowType();
        if ((kind != Qt::Window && kind != Qt::Dialog) || (window->windowFlags() & Qt::FramelessWindowHint)) return false;
        fitWindowTitle(window);
        return false;
    }
};

}  // namespace

void fitWindowTitle(QWidget* window)
{
    if (!window) return;
    const int room = titleBarRoom(window);
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        // A message box sizes itself to its layout as it is shown, whatever minimum it was given:
        // its buttons' row, which spans it, asks for the room.
        if (auto* buttons = box->findChild<QDialogButtonBox*>(QStringLiteral("qt_msgbox_buttonbox"))) {
            int margins = 0;
            if (const QLayout* layout = box->layout())
                margins = layout->contentsMargins().left() + layout->contentsMargins().right();
            buttons->setMinimumWidth(std::max(buttons->minimumWidth(), room - margins));
        }
        return;
    }
    // A minimum set on a window stands in for its layout's own, which then no longer holds the
    // window wide enough for its controls: the minimum given is never less than the layout's.
    int needed = room;
    if (QLayout* layout = window->layout()) needed = std::max(needed, layout->totalMinimumSize().width());
    if (window->minimumWidth() < needed) window->setMinimumWidth(needed);
}

void keepWindowTitlesWhole()
{
    static QPointer<TitleFitter> fitter;
    if (!qApp || fitter) return;
    fitter = new TitleFitter(qApp);
    qApp->installEventFilter(fitter);
}

}  // namespace qb
