// The title panel: sizes between the list, the field and the title's pixel height; the font
// chooser; the outline switch; colours through the chooser hook; row resets; text both ways;
// and letting the previous title go.
#include "PanelTestSupport.h"

#include "app/corrections/dialogs/ZVFontUtils.h"
#include "app/corrections/panels/StudioNleFontExpandableFraming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qb::panels {
namespace {

using test::RecordingContent;
using test::RecordingOwner;

std::unique_ptr<StudioNleFontExpandableFraming> titlePanel()
{
    // The form is found by name, and each call builds a fresh panel owned by the caller, so no
    // size, colour or remembered outline width passes from one test to the next.
    return expandablePanel::expandablePanelWithNib<StudioNleFontExpandableFraming>(
        QStringLiteral("StudioNleFontExpandableFraming"), true, 0);
}

QFont dejaVu(float points)
{
    // The style is named as well as the family, so that the file path and the pixel heights
    // computed from this font belong to one particular face. The tests that want the bold face
    // change only the style name.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleName(QStringLiteral("Book"));
    f.setPointSizeF(points);
    return f;
}

// A title in DejaVu Sans at 36 points, with an outline of 4 pixels.
void fillTitle(RecordingContent& c)
{
    // The one font object supplies both the stored file path and the stored height, so the two
    // agree. The title holds no point size: the panel has to work its way back from the pixel
    // height to 36 points.
    const QFont f = dejaVu(36);
    c.values["_titleString"] = Value("Day one");
    c.values["_fontName"] = Value(ZVFontUtils::fontPathFromFont(f).toStdString());
    c.values["_OSSpecificFontToken"] = Value("DejaVuSans");
    c.values["_pixelHeight"] = Value(double(ZVFontUtils::pixelHeightFromPoints(36, f)));
    c.values["_pixelWidthOutline"] = Value(4.0);
    // Components run red, green, blue, alpha, so this is opaque red. The colour test relies on it
    // when it checks which colour the chooser is first offered.
    c.values["_innerColor"] = Value(Array{Value(1.0), Value(0.0), Value(0.0), Value(1.0)});
}

// Gives the newest value written under a key, or null if none was. The pointer refers into the
// recorder's vector, so it must be used before the panel writes again or the record is cleared.
const Value* lastSent(const RecordingContent& c, const std::string& key)
{
    // Searching from the back matters because one action may write a key more than once, and
    // earlier actions in a test leave their writes in the list.
    for (auto it = c.sent.rbegin(); it != c.sent.rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

TEST(TitlePanel, OpensWithTheTitlesFontAndSize)
{
    // Checked first because the remaining expectations compare against this face. On a machine
    // without it they would fail in ways that say nothing about the panel, so the test stops here
    // with a clear message.
    ASSERT_FALSE(ZVFontUtils::fontPathFromFont(dejaVu(12)).isEmpty()) << "DejaVu Sans is not installed";
    auto panel = titlePanel();
    ASSERT_NE(panel, nullptr);
    // No title: the default face at 72 points, and "72" chosen in the list.
    EXPECT_FLOAT_EQ(panel->usersChosenFontSize(), 72.0f);
    auto* list = panel->outlet<QListWidget>("_fontSizeTableViewOutlet");
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems()[0]->text(), QStringLiteral("72"));

    RecordingContent content;
    fillTitle(content);
    panel->setContent(&content);
    // The size comes from a pixel height converted back to points, so it is compared with a small
    // tolerance and not for equality.
    EXPECT_NEAR(panel->usersChosenFontSize(), 36.0f, 0.01f);
    EXPECT_EQ(panel->usersChosenFont()->family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(panel->outlet<QPlainTextEdit>("_nleFontEditedTextView")->toPlainText(), QStringLiteral("Day one"));
    EXPECT_TRUE(panel->outlet<QCheckBox>("_outlineCheckboxOutlet")->isChecked());
    EXPECT_TRUE(panel->outlet<QLabel>("_ttcFontWarningText")->text().isEmpty());
    // The label is checked at both ends only, leaving the style name between them free. The size
    // is shown with one decimal even when whole, so 36 reads "36.0".
    EXPECT_TRUE(panel->outlet<QPushButton>("_fontPanelButton")->text().startsWith(QStringLiteral("A\tDejaVu Sans")));
    EXPECT_TRUE(panel->outlet<QPushButton>("_fontPanelButton")->text().endsWith(QStringLiteral("  36.0 pts")));
    // Loading writes nothing back.
    EXPECT_TRUE(content.sent.empty());
}

TEST(TitlePanel, MissingFontKeepsTheStoredName)
{
    auto panel = titlePanel();
    RecordingContent content;
    fillTitle(content);
    // Token and path are both made useless, so neither can lead to an installed font. The token is
    // then the name reported, in preference to the path.
    content.values["_OSSpecificFontToken"] = Value("NoSuchFont-Regular");
    content.values["_fontName"] = Value("/nonexistent/NoSuch.ttf");
    panel->setContent(&content);
    EXPECT_TRUE(panel->usersChosenFont().has_value());
    EXPECT_GT(panel->usersChosenFontSize(), 0.0f);
    EXPECT_TRUE(content.sent.empty());
    // The panel says which font is missing.
    EXPECT_EQ(panel->missingFontName(), QStringLiteral("NoSuchFont-Regular"));
    const QString said = panel->outlet<QLabel>("_ttcFontWarningText")->text();
    EXPECT_TRUE(said.contains(QStringLiteral("NoSuchFont-Regular")) && said.contains(QStringLiteral("not installed")))
        << said.toStdString();

    // A title that names only its file: the file's name is what is missing.
    RecordingContent byFile;
    fillTitle(byFile);
    // With the token gone the path is all that identifies the font, and it is reported whole,
    // folders included.
    byFile.values.erase("_OSSpecificFontToken");
    byFile.values["_fontName"] = Value("/Library/Fonts/No Such Typeface.ttf");
    // Detaching first means the second title is loaded from a panel without content, so the name
    // reported next cannot be a leftover of the first title.
    panel->setContent(nullptr);
    panel->setContent(&byFile);
    EXPECT_EQ(panel->missingFontName(), QStringLiteral("/Library/Fonts/No Such Typeface.ttf"));

    // Choosing an installed font puts it in the title and the message goes.
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setStyleName(QStringLiteral("Bold"));
    // The panel still holds the second title, so the new token must land there. This is the point
    // at which the stored name is finally replaced; loading alone left it untouched.
    panel->changeFont(chosen);
    EXPECT_TRUE(panel->missingFontName().isEmpty());
    EXPECT_TRUE(panel->outlet<QLabel>("_ttcFontWarningText")->text().isEmpty());
    ASSERT_NE(lastSent(byFile, "_OSSpecificFontToken"), nullptr);
    EXPECT_EQ(*lastSent(byFile, "_OSSpecificFontToken")->text(), "DejaVuSans-Bold");

    // A title in an installed font shows no message.
    RecordingContent installed;
    fillTitle(installed);
    panel->setContent(nullptr);
    panel->setContent(&installed);
    EXPECT_TRUE(panel->missingFontName().isEmpty());
}

TEST(TitlePanel, SizesSelectOnlyWholeSizesOfTheList)
{
    auto panel = titlePanel();
    auto* list = panel->outlet<QListWidget>("_fontSizeTableViewOutlet");
    // The first pair fixes the element type and the braced ones convert to it. Order counts too,
    // as all cases share one panel: 72.5 follows 9, so it passes only if the earlier selection is
    // cleared. 288.004 must still pick "288", since sizes derived from pixel heights are rarely
    // exact.
    for (const auto& [size, row] : {std::pair{72.0f, QStringLiteral("72")}, {9.0f, QStringLiteral("9")},
                                    {72.5f, QString()}, {15.0f, QString()}, {288.004f, QStringLiteral("288")}}) {
        panel->chooseClosestFontSizeTableSelection(size);
        const auto selected = list->selectedItems();
        EXPECT_EQ(selected.isEmpty() ? QString() : selected[0]->text(), row) << size;
    }
}

TEST(TitlePanel, SizeChangesWriteThePixelHeight)
{
    auto panel = titlePanel();
    RecordingContent content;
    fillTitle(content);
    panel->setContent(&content);
    // Copied before any change, because the same point size gives different pixel heights in
    // different faces. The expected values below are computed with this face.
    const QFont face = *panel->usersChosenFont();

    auto* list = panel->outlet<QListWidget>("_fontSizeTableViewOutlet");
    // Setting the current row also selects it, which stands in for a click in the list. The panel
    // must then update both the title and the text field.
    list->setCurrentRow(10);  // "64"
    ASSERT_NE(lastSent(content, "_pixelHeight"), nullptr);
    EXPECT_NEAR(*lastSent(content, "_pixelHeight")->toDouble(), ZVFontUtils::pixelHeightFromPoints(64, face), 1e-3);
    EXPECT_EQ(panel->outlet<QLineEdit>("_fontsizeTextFieldOutlet")->text(), QStringLiteral("64"));

    auto* field = panel->outlet<QLineEdit>("_fontsizeTextFieldOutlet");
    field->setText(QStringLiteral("20.5"));
    // Setting the text from code does not emit this signal, so the test does it by hand, as Return
    // or leaving the field would.
    emit field->editingFinished();
    EXPECT_NEAR(*lastSent(content, "_pixelHeight")->toDouble(), ZVFontUtils::pixelHeightFromPoints(20.5f, face), 1e-3);
    // The list has no row for 20.5, so the earlier "64" must not stay selected.
    EXPECT_TRUE(list->selectedItems().isEmpty());

    // A size that gives no height is refused and the field shows the size again.
    for (const char* bad : {"0", "-3", "big"}) {
        // Cleared for each input, so that a single write caused by this one is enough to fail. The
        // three cover zero, a negative number and text that is no number.
        content.sent.clear();
        field->setText(QString::fromLatin1(bad));
        emit field->editingFinished();
        EXPECT_TRUE(content.sent.empty()) << bad;
        EXPECT_EQ(field->text(), QStringLiteral("20.5")) << bad;
    }
}

TEST(TitlePanel, ChosenFaceIsStoredAsFileNameAndHeight)
{
    auto panel = titlePanel();
    RecordingContent content;
    fillTitle(content);
    panel->setContent(&content);
    content.sent.clear();

    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setStyleName(QStringLiteral("Bold"));
    // The font passed in carries no chosen size. The panel is expected to keep its own, which is
    // why the size is copied into the local font only afterwards, for computing the expected path
    // and height.
    panel->changeFont(bold);
    bold.setPointSizeF(panel->usersChosenFontSize());
    ASSERT_NE(lastSent(content, "_fontName"), nullptr);
    EXPECT_EQ(*lastSent(content, "_fontName")->text(), ZVFontUtils::fontPathFromFont(bold).toStdString());
    EXPECT_EQ(*lastSent(content, "_OSSpecificFontToken")->text(), "DejaVuSans-Bold");
    EXPECT_NEAR(*lastSent(content, "_pixelHeight")->toDouble(),
                ZVFontUtils::pixelHeightFromPoints(panel->usersChosenFontSize(), bold), 1e-3);

    // The chooser comes up on the current family.
    panel->changeFontClicked();
    EXPECT_TRUE(panel->fontPanel()->isVisible());
    EXPECT_EQ(panel->outlet<QFontComboBox>("_fontFamilyChooser")->currentFont().family(), QStringLiteral("DejaVu Sans"));
    // Taking the title away must also close the font chooser, which would otherwise stay open with
    // no title to change.
    panel->setContent(nullptr);
    EXPECT_FALSE(panel->fontPanel()->isVisible());
}

TEST(TitlePanel, OutlineSwitchRemembersTheWidth)
{
    auto panel = titlePanel();
    RecordingContent content;
    fillTitle(content);
    panel->setContent(&content);
    auto* box = panel->outlet<QCheckBox>("_outlineCheckboxOutlet");
    auto* slider = panel->outlet<QWidget>("_oulineSliderOutlet");

    // The switch has no key of its own here: off is stored as a width of 0. The former 4 is
    // therefore no longer in the title, and the panel itself has to remember it for the next
    // click.
    box->click();  // off
    EXPECT_EQ(*content.values["_pixelWidthOutline"].toDouble(), 0.0);
    // isHidden() tells whether the slider itself was hidden, so the check holds even while the
    // panel is not on screen, where isVisible() would be false either way.
    EXPECT_TRUE(slider->isHidden());
    box->click();  // on again
    EXPECT_EQ(*content.values["_pixelWidthOutline"].toDouble(), 4.0);
    EXPECT_FALSE(slider->isHidden());

    // A title that never had an outline gets the default width, not an invisible 0.
    RecordingContent plain;
    fillTitle(plain);
    plain.values["_pixelWidthOutline"] = Value(0.0);
    // The same panel is reused on purpose. It remembered 4 for the first title, and that width
    // must not carry over: switching on here has to give 10.
    panel->setContent(&plain);
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_EQ(*plain.values["_pixelWidthOutline"].toDouble(), 10.0);
}

TEST(TitlePanel, ColoursComeFromTheChooserHook)
{
    auto panel = titlePanel();
    RecordingContent content;
    fillTitle(content);
    panel->setContent(&content);
    std::vector<std::pair<QColor, bool>> asked;
    std::optional<QColor> answer = QColor::fromRgbF(0, 0.5f, 1, 0.25f);
    // The hook replaces the colour dialog, so the test never waits for a user. It captures the
    // answer by reference, which lets the later reset act as a cancel without installing a second
    // hook.
    panel->setColorChooser([&](const QColor& initial, bool alpha) {
        asked.emplace_back(initial, alpha);
        return answer;
    });

    panel->outlet<QPushButton>("_fontColorWellOutlet")->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, QColor(Qt::red));  // the title's colour
    EXPECT_FALSE(asked[0].second);
    const Array* inner = content.values["_innerColor"].array();
    ASSERT_NE(inner, nullptr);
    EXPECT_NEAR(*(*inner)[2].toDouble(), 1.0, 1e-6);
    // The answer had an alpha of 0.25, yet 1 is stored, matching the request made without alpha.
    EXPECT_EQ(*(*inner)[3].toDouble(), 1.0);  // the fill ignores alpha

    panel->outlet<QCheckBox>("_useBackplateOpacityOutlet")->click();
    EXPECT_EQ(content.values["_renderExplicitColorBackplate"], Value(true));
    panel->outlet<QPushButton>("_backplateColorWellOutlet")->click();
    EXPECT_TRUE(asked.back().second);
    // Unlike the fill, the backplate asks for alpha and keeps it. The tolerance is needed because
    // QColor holds 16-bit channels, so 0.25 does not come back exactly.
    EXPECT_NEAR(*(*content.values["_explicitColorBackplateColor"].array())[3].toDouble(), 0.25, 1e-3);

    answer.reset();  // cancelled
    content.sent.clear();
    panel->outlet<QPushButton>("_outlineColorWellOutlet")->click();
    EXPECT_TRUE(content.sent.empty());
}

TEST(TitlePanel, RowResetsAndText)
{
    auto panel = titlePanel();
    RecordingContent content;
    RecordingOwner owner;
    fillTitle(content);
    panel->setDelegate(&owner);
    panel->setContent(&content);
    const std::pair<const char*, std::pair<const char*, float>> resets[] = {
        {"_opacityButton", {"_opacity", 1.0f}},
        {"_opacityFadeInDurationSecondsButton", {"_opacityFadeInDurationSeconds", 3.0f}},
        {"_opacityFadeOutDurationSecondsButton", {"_opacityFadeOutDurationSeconds", 3.0f}},
        {"_kerningPixelsButton", {"_kerningInPixels", 1.0f}},
        {"_baselineOffsetInPixelsButton", {"_baselineOffset", 1.1f}},
        {"_parallaxOffsetInPixelsButton", {"_parallax", 0.0f}},
    };
    for (const auto& [button, expected] : resets) {
        content.sent.clear();
        panel->outlet<QPushButton>(button)->click();
        ASSERT_FALSE(content.sent.empty()) << button;
        // The first write is examined, so a reset must send its own key before anything else it
        // may send.
        EXPECT_EQ(content.sent[0].first, expected.first);
        EXPECT_EQ(content.sent[0].second, Value(expected.second)) << button;
    }
    content.sent.clear();
    // These two tags must leave the title alone, in contrast to the row buttons above.
    panel->buttonClicked(5);
    panel->buttonClicked(7);
    EXPECT_TRUE(content.sent.empty());

    // Typing goes to the title, and a title changed elsewhere shows in the editor.
    owner.refreshes.clear();
    auto* editor = panel->outlet<QPlainTextEdit>("_nleFontEditedTextView");
    // Replacing the text emits the editor's change signal just as typing does. The owner is told
    // under the name "Title", not under the key the value is stored by.
    editor->setPlainText(QStringLiteral("Day two"));
    EXPECT_EQ(content.values["_titleString"], Value("Day two"));
    EXPECT_FALSE(owner.refreshes.empty());
    EXPECT_EQ(owner.refreshes.back(), std::optional<std::string>("Title"));
    // This changes the stored value and signals it without passing through setValue, so the editor
    // can only learn of it by listening to the content.
    content.changeElsewhere("_titleString", Value("Day three"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Day three"));
}

TEST(TitlePanel, LetsThePreviousTitleGo)
{
    auto panel = titlePanel();
    RecordingOwner owner;
    panel->setDelegate(&owner);
    // Held by pointer so that it can be destroyed in the middle of the test, while the panel is
    // still in use.
    auto first = std::make_unique<RecordingContent>();
    RecordingContent second;
    fillTitle(*first);
    fillTitle(second);
    second.values["_titleString"] = Value("Second");
    panel->setContent(first.get());
    // Switched directly, with no null content between, so this call alone has to disconnect the
    // first title.
    panel->setContent(&second);
    auto* editor = panel->outlet<QPlainTextEdit>("_nleFontEditedTextView");
    // Loading may itself ask for refreshes. Clearing them leaves only what the stale change below
    // would cause, which must be nothing.
    owner.refreshes.clear();
    first->changeElsewhere("_titleString", Value("Stale"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Second"));
    EXPECT_TRUE(owner.refreshes.empty());
    first.reset();
    // With the first title destroyed, an edit must reach the second one and touch nothing kept
    // from the first.
    editor->setPlainText(QStringLiteral("Kept"));
    EXPECT_EQ(second.values["_titleString"], Value("Kept"));
}

}  // namespace
}  // namespace qb::panels
