/*
 * Keeps a styled text on a label or button as a dynamic property and shows it there: as HTML for a
 * label with runs, as plain text in the first run's font and colour for a button. The restyling
 * methods read the current text with styledText, build new runs over it and give the result to
 * setStyledText, which also records the string the widget received. A later read compares that
 * record with the widget's own text, so a direct setText wins over the stored one. Apart from
 * this, pieces of HTML or plain text are converted through QTextDocument and joined into one
 * styled text.
 */
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include "app/uikit/FittingText.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>

namespace qb {
namespace {

// Held as widget properties, the texts go away with their widget and need no table beside it.
constexpr const char* kStyledTextProperty = "qbStyledText";
constexpr const char* kAlternateTitleProperty = "qbAlternateTitle";
// What the widget was given to show for its styled text, to notice a text set behind our back.
constexpr const char* kShownProperty = "qbStyledShown";

// A style not listed, such as "Regular" or the empty one of a name without a dash, gives the
// normal weight.
QFont::Weight weightOf(const QString& style)
{
    if (style.compare(QLatin1String("Light"), Qt::CaseInsensitive) == 0) return QFont::Light;
    if (style.compare(QLatin1String("Medium"), Qt::CaseInsensitive) == 0) return QFont::Medium;
    if (style.compare(QLatin1String("Bold"), Qt::CaseInsensitive) == 0) return QFont::Bold;
    return QFont::Normal;
}

// The installed family whose name, without spaces, is the PostScript family; empty when none.
QString installedFamily(const QString& psFamily)
{
    for (const QString& family : QFontDatabase::families()) {
        QString squeezed = family;
        squeezed.remove(QLatin1Char(' '));
        if (squeezed.compare(psFamily, Qt::CaseInsensitive) == 0) return family;
    }
    return QString();
}

QString escapeHtml(const QString& s)
{
    QString out = s.toHtmlEscaped();
    // Done after escaping, which would otherwise turn the tag itself into visible text. A bare
    // newline would collapse to a space in HTML.
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return out;
}

// Labels show their runs as rich text; each run's font and colour become a span.
QString toHtml(const StyledText& t)
{
    // With "10/20" and runs over characters 0-1 and 3-4, this writes a span for "10", the bare
    // "/", then a span for "20". Runs must not overlap: each writes its whole stretch, so shared
    // characters would appear twice.
    QString html;
    int pos = 0;
    auto plain = [&](int to) {
        if (to > pos) html += escapeHtml(t.text.mid(pos, to - pos));
        pos = std::max(pos, to);
    };
    // The walk goes from left to right with pos as the end of what is written, while runs may be
    // stored in any order; the copy is sorted and the caller's text stays as it was.
    QList<QTextLayout::FormatRange> runs = t.runs;
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    for (const auto& r : runs) {
        plain(r.start);
        const QTextCharFormat& f = r.format;
        QString style;
        // Colour and font are written just when the run carries them, so what it leaves open is
        // inherited from the label.
        if (f.hasProperty(QTextFormat::ForegroundBrush))
            style += QStringLiteral("color:%1;").arg(f.foreground().color().name(QColor::HexArgb));
        if (f.hasProperty(QTextFormat::FontFamilies)) {
            const QFont font = f.font();
            style += QStringLiteral("font-family:'%1';font-size:%2pt;font-weight:%3;")
                         .arg(font.family())
                         .arg(font.pointSizeF())
                         .arg(int(font.weight()));
        }
        if (f.fontUnderline()) style += QStringLiteral("text-decoration:underline;");
        // The form of arg that takes all values at once fills both places in one pass, so a "%1"
        // within the text itself is not replaced.
        const QString span =
            QStringLiteral("<span style=\"%1\">%2</span>").arg(style, escapeHtml(t.text.mid(r.start, r.length)));
        if (f.isAnchor() && !f.anchorHref().isEmpty())
            html += QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>").arg(f.anchorHref().toHtmlEscaped(), style, span);
        else
            html += span;
        pos = r.start + r.length;
    }
    // The text after the last run, or the whole text when there are no runs.
    plain(int(t.text.size()));
    return html;
}

QTextCharFormat formatFrom(const std::optional<QColor>& color, const std::optional<QFont>& font)
{
    QTextCharFormat f;
    if (!color) return f;
    f.setForeground(*color);
    // Writes all of the font's properties, including those it never set explicitly. The code that
    // shows a run looks for the font families property before it uses the font.
    if (font) f.setFont(*font, QTextCharFormat::FontPropertiesAll);
    return f;
}

StyledText restyledFromFirst(const StyledText& old, const QColor& color, const std::optional<QFont>& font,
                             bool underline)
{
    // Whatever else the first character's format holds, such as a link, is kept and spread over
    // the whole title; the formats of later runs are lost. The underline is set either way, so
    // false removes an existing one.
    QTextCharFormat f = old.formatAt(0);
    f.setForeground(color);
    if (font) f.setFont(*font, QTextCharFormat::FontPropertiesAll);
    f.setFontUnderline(underline);
    // The copy carries the alignment and line break over.
    StyledText out = old;
    out.runs = {{0, int(old.text.size()), f}};
    return out;
}

StyledText twoPart(const StyledText& old, const QColor& first, const std::optional<QFont>& font,
                   const QColor& second, const std::optional<QFont>& secondFont, int n)
{
    // Both parts start from the first character's format, so properties not set here are the same
    // in each.
    QTextCharFormat a = old.formatAt(0);
    QTextCharFormat b = a;
    a.setForeground(first);
    if (font) a.setFont(*font, QTextCharFormat::FontPropertiesAll);
    b.setForeground(second);
    if (secondFont) b.setFont(*secondFont, QTextCharFormat::FontPropertiesAll);
    StyledText out = old;
    out.runs.clear();
    const int len = int(old.text.size());
    // Out-of-range indexes are clamped rather than styling characters that do not exist.
    const int firstLen = std::clamp(n - 1, 0, len);
    if (firstLen > 0) out.runs.append({0, firstLen, a});
    const int secondStart = std::clamp(n, 0, len);
    if (secondStart < len) out.runs.append({secondStart, len - secondStart, b});
    return out;
}

}  // namespace

QTextCharFormat StyledText::formatAt(int index) const
{
    // The end is exclusive: a run of length 2 at 0 covers characters 0 and 1. Where runs overlap,
    // the first in the list wins. A run over an empty text has length 0 and covers nothing, so its
    // format is not found again here.
    for (const auto& r : runs)
        if (index >= r.start && index < r.start + r.length) return r.format;
    return {};
}

QFont studioFont(const QString& postScriptName, qreal pointSize)
{
    // "PFDinTextPro-Medium" splits into the family "PFDinTextPro" and the style "Medium"; a name
    // without a dash is all family.
    const int dash = int(postScriptName.indexOf(QLatin1Char('-')));
    const QString family = dash < 0 ? postScriptName : postScriptName.left(dash);
    const QString style = dash < 0 ? QString() : postScriptName.mid(dash + 1);
    QString installed = installedFamily(family);
    QFont font(installed.isEmpty() ? QStringLiteral("DejaVu Sans") : installed);
    font.setWeight(weightOf(style));
    font.setPointSizeF(pointSize);
    return font;
}

StyledText ZVQSTextFieldUtilities::attributedStringFrom(const QString& text, const std::optional<QColor>& color,
                                                        const std::optional<QFont>& font, Qt::Alignment alignment,
                                                        LineBreak lineBreak)
{
    // Starts left-aligned and cut at the tail. Centring a label with a colour but no font
    // therefore still makes it left-aligned.
    StyledText t;
    t.text = text;
    if (color) {
        t.runs.append({0, int(text.size()), formatFrom(color, font)});
        // The paragraph settings come after the font; without a font they are not applied.
        if (font) {
            t.alignment = alignment;
            t.lineBreak = lineBreak;
        }
    }
    return t;
}

void ZVQSTextFieldUtilities::setTextFieldColor(QLabel* field, const std::optional<QColor>& color,
                                               const std::optional<QFont>& font)
{
    setTextFieldColor(field, color, font, false);
}

void ZVQSTextFieldUtilities::setTextFieldColor(QLabel* field, const std::optional<QColor>& color,
                                               const std::optional<QFont>& font, bool keepingLineBreak)
{
    if (!field) return;
    // Just the characters are taken from the label; its former runs, alignment and line break are
    // replaced. Wrapping takes effect only when a font is given as well.
    setStyledText(field, attributedStringFrom(styledText(field).text, color, font, Qt::AlignLeft,
                                              keepingLineBreak ? LineBreak::WordWrap : LineBreak::TruncateTail));
}

void ZVQSTextFieldUtilities::setTextFieldColor(QLabel* field, const std::optional<QColor>& color,
                                               Qt::Alignment alignment, const std::optional<QFont>& font)
{
    if (!field) return;
    setStyledText(field, attributedStringFrom(styledText(field).text, color, font, alignment));
}

void ZVQSTextFieldUtilities::setField(QLabel* field, int fontSize)
{
    if (!field) return;
    setTextFieldColor(field, QColor(Qt::white), studioFont(QStringLiteral("PFDinTextPro-Regular"), fontSize));
}

void ZVQSTextFieldUtilities::setCenteredField(QLabel* field, int fontSize)
{
    if (!field) return;
    setTextFieldColor(field, QColor(Qt::white), Qt::AlignHCenter,
                      studioFont(QStringLiteral("PFDinTextPro-Regular"), fontSize));
}

void ZVQSTextFieldUtilities::setField(QLabel* field, int fontSize, bool)
{
    if (!field) return;
    setTextFieldColor(field, QColor(Qt::white), studioFont(QStringLiteral("PFDinTextPro-Regular"), fontSize), true);
}

void ZVQSTextFieldUtilities::setButtonTextColor(QAbstractButton* button, const QColor& color, const QColor& altColor,
                                                const std::optional<QFont>& font, bool underlineText)
{
    if (!button) return;
    setStyledText(button, restyledFromFirst(styledText(button), color, font, underlineText));
    const StyledText alt = styledAlternateTitle(button);
    // An empty alternate title means the button has none, and it is left that way.
    if (!alt.text.isEmpty()) setStyledAlternateTitle(button, restyledFromFirst(alt, altColor, font, underlineText));
}

void ZVQSTextFieldUtilities::setButtonTextColor(QAbstractButton* button, const QColor& color, const QColor& altColor,
                                                const std::optional<QFont>& font,
                                                const std::optional<QFont>& secondFont, int startingAt)
{
    if (!button) return;
    setStyledText(button, twoPart(styledText(button), QColor::fromRgbF(0.1f, 0.1f, 0.1f), font, QColor(Qt::black),
                                  secondFont, startingAt));
    const StyledText alt = styledAlternateTitle(button);
    if (!alt.text.isEmpty())
        setStyledAlternateTitle(button, twoPart(alt, color, font, altColor, secondFont, startingAt));
}

namespace {

// A converted document's text and the formats of its fragments; blocks are joined by newlines.
StyledText fromDocument(const QTextDocument& doc)
{
    StyledText out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // The newline goes between blocks, with none after the last.
        if (block != doc.begin()) out.text += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            // The run has to be recorded before its text is appended, since the length so far is
            // its start.
            out.runs.append({int(out.text.size()), int(fragment.text().size()), fragment.charFormat()});
            out.text += fragment.text();
        }
    }
    return out;
}

bool isAscii(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 128; });
}

std::optional<StyledText> joinPieces(const QStringList& pieces, const QList<QTextCharFormat>& attributes,
                                     QString* error, const QString& failure, bool html, const QUrl& base)
{
    // This refusal and the next leave the error text untouched; a piece that is not ASCII is what
    // sets it.
    if (!attributes.isEmpty() && attributes.size() != pieces.size()) return std::nullopt;
    if (pieces.isEmpty()) return std::nullopt;
    StyledText joined;
    for (int i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (!isAscii(piece)) {
            if (error)
                *error = attributes.isEmpty() ? failure.arg(piece)
                                              : QStringLiteral("String :%1 failed conversion").arg(piece);
            return std::nullopt;
        }
        // A new document for each piece keeps the formats of one from reaching the next.
        QTextDocument doc;
        doc.setBaseUrl(base);
        if (html || Qt::mightBeRichText(piece))
            doc.setHtml(piece);
        else
            doc.setPlainText(piece);
        StyledText converted = fromDocument(doc);
        if (!attributes.isEmpty())
            for (auto& r : converted.runs) r.format.merge(attributes[i]);
        // Runs count from the start of their own piece and are shifted to the joined text: after
        // "ab", the run {0, 2} of "cd" becomes {2, 2}. The offset is taken before the piece is
        // appended, and no separator is put between pieces.
        const int offset = int(joined.text.size());
        for (auto r : converted.runs) {
            r.start += offset;
            joined.runs.append(r);
        }
        joined.text += converted.text;
    }
    return joined;
}

}  // namespace

std::optional<StyledText> ZVQSTextFieldUtilities::makeAttributedStringFromHtmlBase(
    const QUrl& base, const QStringList& html, const QList<QTextCharFormat>& attributes, QString* error)
{
    return joinPieces(html, attributes, error, QStringLiteral("HTML string: %1 failed conversion!"), true, base);
}

std::optional<StyledText> ZVQSTextFieldUtilities::makeAttributedStringFromStrings(
    const QStringList& strings, const QList<QTextCharFormat>& attributes, QString* error)
{
    return joinPieces(strings, attributes, error, QStringLiteral("NSString: %1 failed conversion!"), false, QUrl());
}

StyledText styledText(const QWidget* widget)
{
    // The widget must not be null. One that was never styled has no such property, so the
    // conversion test fails and its plain text is used.
    const QVariant v = widget->property(kStyledTextProperty);
    if (v.canConvert<StyledText>()) {
        StyledText t = v.value<StyledText>();
        // A text changed behind our back is taken as the new plain text.
        QString shown;
        if (auto* label = qobject_cast<const QLabel*>(widget))
            shown = label->text();
        else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            shown = button->text();
        if (shown == widget->property(kShownProperty).toString()) return t;
        // The old runs were measured on another text and are dropped; alignment and line break
        // still hold.
        return StyledText{shown, {}, t.alignment, t.lineBreak};
    }
    StyledText t;
    if (auto* label = qobject_cast<const QLabel*>(widget)) t.text = label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) t.text = button->text();
    return t;
}

StyledText styledAlternateTitle(const QWidget* button)
{
    // A property that was never set yields a default StyledText, whose empty text callers read as
    // no alternate title.
    return button->property(kAlternateTitleProperty).value<StyledText>();
}

void setStyledText(QWidget* widget, const StyledText& text)
{
    widget->setProperty(kStyledTextProperty, QVariant::fromValue(text));
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // The call replaces both directions at once, so the vertical centring has to be given
        // along with the horizontal alignment.
        label->setAlignment(text.alignment | Qt::AlignVCenter);
        label->setWordWrap(text.lineBreak == LineBreak::WordWrap);
        const QString shown = text.runs.isEmpty() ? text.text : toHtml(text);
        // Named explicitly each time: under the label's automatic detection a plain text
        // containing tags could be taken for markup.
        label->setTextFormat(text.runs.isEmpty() ? Qt::PlainText : Qt::RichText);
        label->setText(shown);
        // For a label with runs this is the HTML, not the bare text, because that is what
        // label->text() returns when styledText compares the two.
        widget->setProperty(kShownProperty, shown);
        // A line that would run past the label is cut with an ellipsis, whole in the tool tip.
        if (text.lineBreak != LineBreak::WordWrap) fitLabelText(label);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text.text);
        widget->setProperty(kShownProperty, text.text);
        // A plain button shows the first run's font and colour; painted buttons draw every run.
        const QTextCharFormat f = text.formatAt(0);
        // A property missing from the first run leaves the button's present font or colour alone.
        if (f.hasProperty(QTextFormat::FontFamilies)) button->setFont(f.font());
        if (f.hasProperty(QTextFormat::ForegroundBrush)) {
            // The disabled colours stay the palette's, so a disabled button still looks it.
            QPalette p = button->palette();
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                p.setColor(group, QPalette::ButtonText, f.foreground().color());
                p.setColor(group, QPalette::WindowText, f.foreground().color());
            }
            button->setPalette(p);
        }
    }
    // Needed for widgets that paint from the stored property, as no setter may have triggered a
    // repaint.
    widget->update();
}

QString styledTextHtml(const StyledText& text) { return toHtml(text); }

void setStyledAlternateTitle(QWidget* button, const StyledText& text)
{
    // Just stored, with a repaint requested; the button's own text stays the normal title.
    button->setProperty(kAlternateTitleProperty, QVariant::fromValue(text));
    button->update();
}

}  // namespace qb
