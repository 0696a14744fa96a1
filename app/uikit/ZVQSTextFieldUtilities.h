#pragma once
// Text styling of labels and button titles in the application's fonts and colours. A styled
// text is the plain text with runs of character formats, an alignment and a line-break mode;
// it is kept on the widget (styledText reads it back) and shown through the widget's own means.
//
// The "PFDinTextPro-*" faces are used when installed; otherwise DejaVu Sans of the same
// weight stands in.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QUrl>

#include <optional>

class QAbstractButton;
class QLabel;
class QWidget;

namespace qb {

// Line-break modes as the stored layouts name them. A file name is cut in its middle: its end (a
// clip's number, its extension) is what tells it from its neighbours.
enum class LineBreak { WordWrap = 0, TruncateTail = 4, TruncateMiddle = 5 };

struct StyledText {
    QString text;
    QList<QTextLayout::FormatRange> runs;
    Qt::Alignment alignment = Qt::AlignLeft;
    LineBreak lineBreak = LineBreak::TruncateTail;

    // The format at character `index`, or an empty one when no run covers it.
    QTextCharFormat formatAt(int index) const;
};

// A font by its PostScript name ("PFDinTextPro-Medium") at a size in points.
QFont studioFont(const QString& postScriptName, qreal pointSize);

class ZVQSTextFieldUtilities {
public:
    // The text with, over its whole length, the colour, then the font, then the paragraph
    // settings; the list ends at the first value not given (no colour: no format at all).
    static StyledText attributedStringFrom(const QString& text, const std::optional<QColor>& color,
                                           const std::optional<QFont>& font, Qt::Alignment alignment,
                                           LineBreak lineBreak = LineBreak::TruncateTail);

    // The label's current text restyled (left, truncating; or as given).
    static void setTextFieldColor(QLabel* field, const std::optional<QColor>& color, const std::optional<QFont>& font);
    static void setTextFieldColor(QLabel* field, const std::optional<QColor>& color, const std::optional<QFont>& font,
                                  bool keepingLineBreak);
    static void setTextFieldColor(QLabel* field, const std::optional<QColor>& color, Qt::Alignment alignment,
                                  const std::optional<QFont>& font);
    // White "PFDinTextPro-Regular" of the size; nothing for a null field.
    static void setField(QLabel* field, int fontSize);
    static void setCenteredField(QLabel* field, int fontSize);
    // Always word-wrapped, whatever `wrap` says.
    static void setField(QLabel* field, int fontSize, bool wrap);

    // Title and alternate title (when the button has one) restyled from their first character.
    static void setButtonTextColor(QAbstractButton* button, const QColor& color, const QColor& altColor,
                                   const std::optional<QFont>& font, bool underlineText = false);
    // Two-part titles: characters 0..n-2 in the first style, n.. in the second; the separator
    // at n-1 keeps no format. The title's parts are grey 0.1 and black; the alternate title's
    // are `color` and `altColor`.
    static void setButtonTextColor(QAbstractButton* button, const QColor& color, const QColor& altColor,
                                   const std::optional<QFont>& font, const std::optional<QFont>& secondFont,
                                   int startingAt);

    // Pieces converted one by one and joined: HTML read against `base`, or text whose format
    // (HTML or plain) is detected. `attributes`, when not empty, holds one format per piece,
    // merged over what that piece converted to; a count that differs gives nothing. A piece
    // that is not ASCII fails the whole, with the error text naming it. Nothing for no pieces.
    static std::optional<StyledText> makeAttributedStringFromHtmlBase(const QUrl& base, const QStringList& html,
                                                                      const QList<QTextCharFormat>& attributes,
                                                                      QString* error = nullptr);
    static std::optional<StyledText> makeAttributedStringFromStrings(const QStringList& strings,
                                                                     const QList<QTextCharFormat>& attributes,
                                                                     QString* error = nullptr);
};

// The styled text shown by a label or button (its plain text without runs when never styled).
StyledText styledText(const QWidget* widget);
// A button's alternate title (shown while pressed or on); empty when it has none.
StyledText styledAlternateTitle(const QWidget* button);
void setStyledText(QWidget* widget, const StyledText& text);
// The rich text a label is given to show a styled text with runs.
QString styledTextHtml(const StyledText& text);
void setStyledAlternateTitle(QWidget* button, const StyledText& text);

}  // namespace qb

Q_DECLARE_METATYPE(qb::StyledText)
