// Styled labels and button titles: the runs they carry read back as set.
#include "app/uikit/FittingText.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTextLayout>
#include <QSplitter>
#include <QToolTip>

#include <gtest/gtest.h>

namespace qb {
namespace {

using U = ZVQSTextFieldUtilities;

TEST(TextStyling, FieldsInTheApplicationFont)
{
    U::setField(nullptr, 12);  // nothing happens
    QLabel label("Clip 0001");
    U::setField(&label, 12);
    StyledText t = styledText(&label);
    EXPECT_EQ(t.text, "Clip 0001");
    ASSERT_EQ(t.runs.size(), 1);
    EXPECT_EQ(t.runs[0].start, 0);
    EXPECT_EQ(t.runs[0].length, 9);
    EXPECT_EQ(t.runs[0].format.foreground().color(), QColor(Qt::white));
    EXPECT_EQ(t.runs[0].format.font().pointSizeF(), 12.0);
    EXPECT_EQ(t.alignment, Qt::AlignLeft);
    EXPECT_EQ(t.lineBreak, LineBreak::TruncateTail);
    EXPECT_FALSE(label.wordWrap());

    U::setCenteredField(&label, 14);
    EXPECT_EQ(styledText(&label).alignment, Qt::AlignHCenter);
    U::setField(&label, 10, false);  // wraps whatever the flag says
    EXPECT_EQ(styledText(&label).lineBreak, LineBreak::WordWrap);
    EXPECT_TRUE(label.wordWrap());

    // No colour: no attributes at all; a colour without a font: the colour alone.
    U::setTextFieldColor(&label, std::nullopt, studioFont("PFDinTextPro-Bold", 16));
    EXPECT_TRUE(styledText(&label).runs.isEmpty());
    EXPECT_EQ(label.text(), "Clip 0001");
    U::setTextFieldColor(&label, QColor(Qt::red), std::nullopt);
    t = styledText(&label);
    ASSERT_EQ(t.runs.size(), 1);
    EXPECT_FALSE(t.runs[0].format.hasProperty(QTextFormat::FontFamilies));
}

TEST(TextStyling, StudioFontFallsBackToDejaVuOfTheSameWeight)
{
    const QFont medium = studioFont("PFDinTextPro-Medium", 11);
    EXPECT_EQ(medium.weight(), QFont::Medium);
    EXPECT_EQ(medium.pointSizeF(), 11.0);
    EXPECT_EQ(studioFont("PFDinTextPro-Light", 12).weight(), QFont::Light);
    EXPECT_EQ(studioFont("PFDinTextPro-Bold", 12).weight(), QFont::Bold);
    EXPECT_TRUE(QFontInfo(studioFont("PFDinTextPro-Regular", 12)).family().contains("DejaVu") ||
                QFontInfo(studioFont("PFDinTextPro-Regular", 12)).family().contains("PF"));
}

TEST(TextStyling, ButtonTitlesAndTwoPartTitles)
{
    ZQSGradientButton button("CAMERA FIRMWARE");
    setStyledAlternateTitle(&button, StyledText{"CAMERA FIRMWARE", {}});
    const QFont regular = studioFont("PFDinTextPro-Regular", 14);
    U::setButtonTextColor(&button, Qt::white, Qt::yellow, regular, true);
    StyledText title = styledText(&button);
    ASSERT_EQ(title.runs.size(), 1);
    EXPECT_EQ(title.runs[0].format.foreground().color(), QColor(Qt::white));
    EXPECT_TRUE(title.runs[0].format.fontUnderline());
    EXPECT_EQ(styledAlternateTitle(&button).runs[0].format.foreground().color(), QColor(Qt::yellow));

    const QFont bold = studioFont("PFDinTextPro-Bold", 14);
    U::setButtonTextColor(&button, Qt::white, Qt::yellow, regular, bold, 7);
    title = styledText(&button);
    ASSERT_EQ(title.runs.size(), 2);
    EXPECT_EQ(title.runs[0].start, 0);
    EXPECT_EQ(title.runs[0].length, 6);
    EXPECT_EQ(title.runs[0].format.foreground().color(), QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    EXPECT_EQ(title.runs[1].start, 7);
    EXPECT_EQ(title.runs[1].length, 8);
    EXPECT_EQ(title.runs[1].format.foreground().color(), QColor(Qt::black));
    EXPECT_EQ(title.runs[1].format.font().weight(), QFont::Bold);
    EXPECT_TRUE(title.formatAt(6).properties().isEmpty());  // the separator keeps no format
    const StyledText alternate = styledAlternateTitle(&button);
    EXPECT_EQ(alternate.runs[0].format.foreground().color(), QColor(Qt::white));
    EXPECT_EQ(alternate.runs[1].format.foreground().color(), QColor(Qt::yellow));

    // An index beyond the title styles no character that does not exist.
    U::setButtonTextColor(&button, Qt::white, Qt::yellow, regular, bold, 100);
    EXPECT_EQ(styledText(&button).runs.size(), 1);

    // A plain button takes the first run's font and colour.
    QCheckBox box("Skip all");
    U::setButtonTextColor(&box, Qt::green, Qt::green, bold);
    EXPECT_EQ(box.palette().color(QPalette::ButtonText), QColor(Qt::green));
    EXPECT_EQ(box.font().weight(), QFont::Bold);
}

}  // namespace
}  // namespace qb

namespace qb {
namespace {

TEST(TextStyling, JoiningConvertedPieces)
{
    using U = ZVQSTextFieldUtilities;
    QString error;
    auto joined = U::makeAttributedStringFromHtmlBase(QUrl("file:///base/"), {"<b>Bold</b>", "plain"}, {}, &error);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->text, "Boldplain");
    EXPECT_EQ(joined->formatAt(0).fontWeight(), QFont::Bold);
    EXPECT_NE(joined->formatAt(4).fontWeight(), QFont::Bold);

    // Two pieces with one format: nothing is converted.
    QTextCharFormat red;
    red.setForeground(Qt::red);
    EXPECT_FALSE(U::makeAttributedStringFromHtmlBase(QUrl(), {"a", "b"}, {red}, &error));
    EXPECT_FALSE(U::makeAttributedStringFromStrings({}, {}, &error));

    // One format per piece, merged over that piece.
    joined = U::makeAttributedStringFromStrings({"one", "<i>two</i>"}, {red, QTextCharFormat()}, &error);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->text, "onetwo");
    EXPECT_EQ(joined->formatAt(0).foreground().color(), QColor(Qt::red));
    EXPECT_TRUE(joined->formatAt(4).fontItalic());

    error.clear();
    EXPECT_FALSE(U::makeAttributedStringFromStrings({"ok", QString::fromUtf8("caf\u00e9")}, {}, &error));
    EXPECT_EQ(error, QString::fromUtf8("NSString: caf\u00e9 failed conversion!"));
    EXPECT_FALSE(U::makeAttributedStringFromHtmlBase(QUrl(), {QString::fromUtf8("\u00e9")}, {}, &error));
    EXPECT_EQ(error, QString::fromUtf8("HTML string: \u00e9 failed conversion!"));
    EXPECT_FALSE(U::makeAttributedStringFromStrings({QString::fromUtf8("\u00e9")}, {red}, &error));
    EXPECT_EQ(error, QString::fromUtf8("String :\u00e9 failed conversion"));
}

// A styled line narrower than its label shows the start of the text and an ellipsis, as a label
// of that shortened text would, and the whole text in its tool tip; a line that fits is its own.
TEST(TextStyling, ALineTooLongForItsLabelIsCutWithAnEllipsisAndToldWhole)
{
    const QFont font = studioFont("PFDinTextPro-Medium", 9);
    const QColor grey(255, 255, 255, 125);
    QWidget row;
    row.resize(200, 40);
    auto* status = new QLabel("COMPLETED", &row);
    U::setTextFieldColor(status, grey, font);
    const int whole = QFontMetrics(font).horizontalAdvance("COMPLETED");
    status->setGeometry(0, 0, whole / 2, 14);
    row.show();

    EXPECT_TRUE(labelTextIsCut(status));
    auto* plain = new QLabel(QFontMetrics(font).elidedText("COMPLETED", Qt::ElideRight, status->width()), &row);
    plain->setFont(font);
    QPalette palette = plain->palette();
    palette.setColor(QPalette::WindowText, grey);
    plain->setPalette(palette);
    plain->setAlignment(status->alignment());
    plain->setGeometry(0, 20, status->width(), 14);
    EXPECT_EQ(status->grab().toImage(), plain->grab().toImage());

    QHelpEvent ask(QEvent::ToolTip, QPoint(2, 2), status->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(status, &ask);
    EXPECT_EQ(QToolTip::text(), "COMPLETED");
    QToolTip::hideText();

    // Room enough: the label is left to show its text.
    status->setGeometry(0, 0, whole + 10, 14);
    EXPECT_FALSE(labelTextIsCut(status));
    // Text of several lines is the label's own.
    U::setTextFieldColor(status, grey, font, true);
    status->setGeometry(0, 0, 10, 14);
    EXPECT_FALSE(labelTextIsCut(status));
}

// The queue's buttons under a splitter's side panel whose width was fixed from its first titles:
// retitled later in a larger font, each keeps the room its label needs and the panel grows.
TEST(TextStyling, ButtonsRetitledKeepTheRoomTheirLabelsNeed)
{
    QSplitter split;
    split.addWidget(new QWidget);
    auto* panel = new QWidget;
    auto* row = new QHBoxLayout(panel);
    row->setSpacing(3);
    QList<QPushButton*> buttons;
    for (const char* title : {"Convert", "Remove", "Clear", "Details"}) buttons << new QPushButton(title, panel);
    for (QPushButton* b : buttons) row->addWidget(b);
    split.addWidget(panel);
    split.setStretchFactor(0, 1);
    split.setStretchFactor(1, 0);
    panel->setMinimumWidth(panel->sizeHint().width());
    keepButtonLabelsWhole(panel);
    split.resize(900, 60);
    split.show();
    QCoreApplication::processEvents();

    for (const char* title : {"STOP CONVERSION", "REMOVE CLIP"}) {
        SCOPED_TRACE(title);
        buttons[1]->setText(title);
        buttons[1]->setFont(studioFont("PFDinTextPro-Medium", 12));
        QCoreApplication::processEvents();
        for (QPushButton* b : buttons)
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 6) << b->text().toStdString() << " is cut";
        EXPECT_LE(panel->geometry().right(), split.width() - 1);
    }
}

// A button whose width is fixed (the title panel's font line) shows a long title cut with an
// ellipsis and whole in its tool tip; a title that fits is drawn as the button draws it.
TEST(TextStyling, AFixedButtonCutsALongTitleAndTellsItWhole)
{
    QWidget panel;
    panel.resize(300, 60);
    auto* line = new QPushButton(&panel);
    line->setGeometry(6, 6, 160, 28);
    auto* plain = new QPushButton(&panel);
    plain->setGeometry(6, 30, 160, 28);
    fitButtonText(line);
    panel.show();

    const QString name = QStringLiteral("A\tAn Uncommonly Long Family Name Bold Condensed  48.0 pts");
    line->setText(name);
    EXPECT_TRUE(buttonTextIsCut(line));
    QHelpEvent ask(QEvent::ToolTip, QPoint(2, 2), line->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(line, &ask);
    EXPECT_EQ(QToolTip::text().toStdString(), name.toStdString());
    QToolTip::hideText();
    // Not a plain button's drawing, which centres the whole text and loses both its ends.
    plain->setText(name);
    EXPECT_NE(line->grab().toImage(), plain->grab().toImage()) << "the title is cut at both ends";

    line->setText(QStringLiteral("A\tSans  48.0 pts"));
    EXPECT_FALSE(buttonTextIsCut(line));
    plain->setText(line->text());
    EXPECT_EQ(line->grab().toImage(), plain->grab().toImage());
}

// A styled text of several lines cuts each line that runs past the label on its own, keeping its
// runs: it draws as a label given the cut lines would, and tells the lines whole in its tool tip.
TEST(TextStyling, EachLineOfSeveralIsCutOnItsOwnInItsRuns)
{
    const auto run = [](int start, int length, const QFont& font, qreal alpha) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = length;
        range.format.setFont(font);
        range.format.setForeground(QColor::fromRgbF(1, 1, 1, float(alpha)));
        return range;
    };
    const QFont nameFont = studioFont("PFDinTextPro-Medium", 12), detailFont = studioFont("PFDinTextPro-Regular", 9);
    const QString name = QStringLiteral("ZORV0001_a_long_clip_name.MP4"), details = QStringLiteral("1920 x 1080");
    StyledText styled;
    styled.text = QStringLiteral("\n") + name + QStringLiteral("\n\n") + details;
    styled.alignment = Qt::AlignLeft | Qt::AlignTop;
    styled.runs = {run(1, int(name.size()), nameFont, 1.0), run(int(name.size()) + 3, int(details.size()), detailFont, 0.49)};
    QWidget row;  // dark, as the bins are, for the white runs to show their opacities
    QPalette dark = row.palette();
    dark.setColor(QPalette::Window, Qt::black);
    row.setPalette(dark);
    row.setAutoFillBackground(true);
    row.resize(300, 200);
    auto* label = new QLabel(&row);
    setStyledText(label, styled);
    label->setGeometry(0, 0, QFontMetrics(nameFont).horizontalAdvance(name) / 2, 90);
    row.show();

    ASSERT_TRUE(labelTextIsCut(label));
    const QStringList lines = fittedLabelText(label).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    const QString kept = lines[1].chopped(1);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)) && name.startsWith(kept)) << lines[1].toStdString();
    EXPECT_LE(QFontMetrics(nameFont).horizontalAdvance(lines[1]), label->width());
    EXPECT_EQ(lines[3], details) << "a line that fits is whole";

    StyledText cut = styled;
    cut.text = QStringLiteral("\n") + lines[1] + QStringLiteral("\n\n") + details;
    cut.runs = {run(1, int(lines[1].size()), nameFont, 1.0), run(int(lines[1].size()) + 3, int(details.size()), detailFont, 0.49)};
    auto* shownCut = new QLabel(&row);
    setStyledText(shownCut, cut);
    shownCut->setGeometry(0, 100, label->width(), 90);
    EXPECT_FALSE(labelTextIsCut(shownCut));
    // The cut line is drawn as the label draws it; the lines below may sit a fraction of a pixel
    // apart from the label's own layout, with the same ink.
    const QImage drawn = label->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    const QImage expected = shownCut->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(drawn.size(), expected.size());
    const auto ink = [](const QImage& image, int y) {
        long sum = 0;
        for (int x = 0; x < image.width(); ++x) sum += image.constScanLine(y)[x];
        return sum;
    };
    int nameEnd = 0;  // the first dark row under the name
    while (nameEnd < expected.height() && ink(expected, nameEnd) == 0) ++nameEnd;
    while (nameEnd < expected.height() && ink(expected, nameEnd) > 0) ++nameEnd;
    ASSERT_LT(nameEnd, expected.height());
    EXPECT_EQ(drawn.copy(0, 0, drawn.width(), nameEnd), expected.copy(0, 0, expected.width(), nameEnd));
    long drawnBelow = 0, expectedBelow = 0;
    for (int y = nameEnd; y < drawn.height(); ++y) {
        drawnBelow += ink(drawn, y);
        expectedBelow += ink(expected, y);
    }
    EXPECT_GT(expectedBelow, 0);
    EXPECT_NEAR(double(drawnBelow), double(expectedBelow), expectedBelow * 0.03);

    QHelpEvent ask(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(label, &ask);
    EXPECT_EQ(QToolTip::text(), name + QStringLiteral("\n") + details);
    QToolTip::hideText();

    label->resize(QFontMetrics(nameFont).horizontalAdvance(name) + 10, 90);
    EXPECT_FALSE(labelTextIsCut(label));
    EXPECT_EQ(fittedLabelText(label), styled.text);
}

// A card's clips start alike and differ in their numbers: cut in the middle for a narrow bin, each
// name keeps its number whole while the room holds it (150 clips never all read "Z…1.MP4"): the
// start takes what room is left, and in less room the extension is cut before the number.
TEST(TextStyling, NamesCutInTheMiddleKeepTheNumberThatTellsThemApart)
{
    const QFont nameFont = studioFont("PFDinTextPro-Medium", 12);
    const QFontMetrics metrics(nameFont);
    QStringList names;
    for (int i = 1; i <= 150; ++i) names << QStringLiteral("ZORV%1.MP4").arg(i, 4, 10, QLatin1Char('0'));
    QWidget row;
    row.resize(400, 100);
    auto* label = new QLabel(&row);
    row.show();
    const auto shownAt = [&](const QString& name, int width) {
        StyledText styled;
        styled.text = QStringLiteral("\n") + name + QStringLiteral("\n\n1920 x 1080");
        styled.alignment = Qt::AlignLeft | Qt::AlignTop;
        styled.lineBreak = LineBreak::TruncateMiddle;
        QTextLayout::FormatRange range;
        range.start = 1;
        range.length = int(name.size());
        range.format.setFont(nameFont);
        styled.runs = {range};
        setStyledText(label, styled);
        label->setGeometry(0, 0, width, 90);
        return fittedLabelText(label).split(QLatin1Char('\n')).value(1);
    };
    const QString ellipsis(QChar(0x2026));
    const struct {
        QString room;
        bool extension;  // the extension shown after the number
    } rooms[] = {{ellipsis + "0111" + ellipsis, false},
                 {ellipsis + "0111.MP4", true},
                 {"Z" + ellipsis + "0111.MP4", true},
                 {"ZO" + ellipsis + "0111.MP4", true}};
    for (const auto& r : rooms) {
        const int width = metrics.horizontalAdvance(r.room) + 1;
        SCOPED_TRACE(r.room.toStdString());
        ASSERT_LT(width, metrics.horizontalAdvance(QStringLiteral("ZORV0111.MP4"))) << "the names fit whole";
        QSet<QString> seen;
        for (const QString& name : names) {
            const QString shown = shownAt(name, width);
            EXPECT_TRUE(shown.contains(ellipsis)) << shown.toStdString();
            EXPECT_TRUE(shown.contains(name.mid(4, 4))) << name.toStdString() << " shows " << shown.toStdString();
            if (r.extension) EXPECT_TRUE(shown.endsWith(name.mid(4))) << name.toStdString() << " shows " << shown.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
            seen.insert(shown);
        }
        EXPECT_EQ(seen.size(), names.size()) << "names that read alike";
    }
    // Too narrow for the number: its end, as much as fits.
    const QString narrow = shownAt(QStringLiteral("ZORV0111.MP4"), metrics.horizontalAdvance(ellipsis + "011") + 1);
    EXPECT_TRUE(narrow.startsWith(ellipsis) && QStringLiteral("ZORV0111.MP4").endsWith(narrow.mid(1))) << narrow.toStdString();
}

}  // namespace
}  // namespace qb
