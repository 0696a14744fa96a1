// View modes of the edit room's pictures: the tables behind the popups, the stereo settings and
// the override they write, and where the second picture goes as screens come and go.
#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/edit/ViewModes.h"

#include <QStyle>
#include <QStyleOptionComboBox>
#include "app/uikit/QBOpenGLView.h"
#include "app/document/ZQSController.h"
#include "app/document/edit/MonitorOutputs.h"
#include "libs/metadata/MetadataDictionary.h"
#include "libs/metadata/OverrideUpdate.h"
#include "platform/gl/EGLBackend.h"

#include "ui_ZQSProjectDocument.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QWindow>

#include <thread>

using qb::Dictionary;
using qb::Value;
using qb::platform::GLRect;

namespace {

std::optional<std::int64_t> tagOf(const Dictionary& tags, const char* key)
{
    const auto it = tags.find(key);
    return it == tags.end() ? std::nullopt : it->second.toInt64();
}

Dictionary overrideTags()
{
    std::error_code ec;
    const auto md = qb::MetadataDictionary::initFromOverride(ec);
    return md ? md->metadata() : Dictionary{};
}

}  // namespace

TEST(ViewModeTable, TagGivesPlayerKindAndRenderType)
{
    struct Row {
        int tag, kind;
        std::uint32_t render;
    };
    const Row rows[] = {{-1, 0, 0},     {0, 0, 0},      {1, 2, 0x8},     {2, 2, 0x10},    {3, 2, 0x10000},
                        {4, 2, 0x8000}, {5, 3, 0x1000}, {6, 2, 0x20},    {7, 2, 0x100},   {8, 2, 0x40},
                        {9, 2, 0x400},  {10, 2, 0x2000}, {11, 2, 0x4000}, {12, 1, 0},      {13, 1, 0x20000},
                        {14, 2, 0x80},  {15, 2, 0x200}, {16, 2, 0x800},  {17, 0, 0},      {1000, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tag);
        EXPECT_EQ(qb::document::MonitorOutputs::playerTypeFromTag(r.tag), r.kind);
        EXPECT_EQ(std::uint32_t(qb::document::MonitorOutputs::renderTypeFromTag(r.tag)), r.render);
    }
    // The whole-screen picture falls back on the plain player where a tag has none.
    EXPECT_EQ(qb::document::wholeScreenViewMode(0).playerKind, 1);
    EXPECT_EQ(qb::document::wholeScreenViewMode(5).playerKind, 3);
    EXPECT_EQ(qb::document::wholeScreenViewMode(17).playerKind, 1);
}

TEST(ViewModeTable, OverrideStereoStateSelectsThePopupTag)
{
    struct Row {
        std::optional<int> cact, cmix, tag;
    };
    const Row rows[] = {
        {1, {}, 1},  {2, {}, 2},  {3, {}, {}},  {{}, 16, {}}, {{}, {}, {}}, {1, 16, 6},  {3, 1, 4},
        {3, 2, 3},   {3, 3, 5},   {3, 4, 10},   {3, 5, 11},   {3, 6, 12},   {3, 7, 13},  {3, 17, 8},
        {3, 18, 7},  {3, 20, 9},  {3, 22, 14},  {3, 9, {}},   {3, 0, {}},   {3, 19, {}}, {3, 21, {}},
        {3, 23, {}},
    };
    for (const Row& r : rows) {
        Dictionary tags;
        if (r.cact) tags["CACT"] = Value(*r.cact);
        if (r.cmix) tags["CMIX"] = Value(*r.cmix);
        SCOPED_TRACE(testing::Message() << "CACT " << r.cact.value_or(-1) << " CMIX " << r.cmix.value_or(-1));
        EXPECT_EQ(qb::document::popupTagForOverride(tags), r.tag);
    }
    // A value of another type counts as missing.
    EXPECT_EQ(qb::document::popupTagForOverride({{"CACT", Value("1")}}), std::nullopt);
}

TEST(ViewModeScreens, SecondPictureGoesToTheScreenTheWindowDoesNotUse)
{
    const std::vector<GLRect> one{{0, 0, 1920, 1080}};
    const std::vector<GLRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const std::vector<GLRect> left{{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
    using qb::document::screenOfWindow;
    using qb::document::secondScreenFor;

    EXPECT_EQ(screenOfWindow(two, {100, 100, 800, 600}), 0u);
    EXPECT_EQ(screenOfWindow(two, {2000, 100, 800, 600}), 1u);
    EXPECT_EQ(screenOfWindow(left, {-1000, 100, 800, 600}), 1u);
    // Centre off every screen: the screen it overlaps most; none at all: the first.
    EXPECT_EQ(screenOfWindow(two, {1700, 900, 1000, 400}), 1u);
    EXPECT_EQ(screenOfWindow(two, {5000, 5000, 10, 10}), 0u);

    struct Row {
        const std::vector<GLRect>* screens;
        std::size_t windowScreen;
        int kind;
        std::optional<std::size_t> screen;
        bool covers;
    };
    const Row rows[] = {
        {&one, 0, 2, {}, false},  // one screen: nothing, nothing hidden
        {&two, 0, 0, {}, false},  // a tag without a player
        {&two, 0, 2, 1, false},   // window on the first screen: the second
        {&two, 1, 3, 0, true},    // window on the second: the first, over its panels
    };
    for (const Row& r : rows) {
        const auto choice = secondScreenFor(*r.screens, r.windowScreen, r.kind);
        EXPECT_EQ(choice.screen, r.screen);
        EXPECT_EQ(choice.coversFirstScreen, r.covers);
    }
    EXPECT_EQ(qb::document::wholeScreenPlacement(0), 1);
    EXPECT_EQ(qb::document::wholeScreenPlacement(1), 2);
}

TEST(ViewModeSettings, TheAgentsSettingsGiveEachTagItsOverrideTags)
{
    const std::filesystem::path agent = QB_THREED_SETTINGS;
    EXPECT_EQ(qb::document::overrideTagsForViewMode(agent, 0), Dictionary{});
    EXPECT_EQ(qb::document::overrideTagsForViewMode(agent, 1), (Dictionary{{"CACT", Value(1)}}));
    EXPECT_EQ(qb::document::overrideTagsForViewMode(agent, 6), (Dictionary{{"CACT", Value(3)}, {"CMIX", Value(16)}}));
    EXPECT_EQ(qb::document::overrideTagsForViewMode(agent, 99), Dictionary{});

    QTemporaryDir dir;
    const QString notAList = dir.filePath("broken.plist");
    QFile f(notAList);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a property list");
    f.close();
    EXPECT_EQ(qb::document::overrideTagsForViewMode(notAList.toStdString(), 6), std::nullopt);
    EXPECT_EQ(qb::document::overrideTagsForViewMode(dir.filePath("missing.plist").toStdString(), 6), std::nullopt);
}

class ViewModesTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The stereo agent's installed settings, where the agent finds them.
        ASSERT_TRUE(QDir().mkpath(dataHome() + "/StereoMenuAgent"));
        ASSERT_TRUE(QFile::copy(QB_THREED_SETTINGS, dataHome() + "/StereoMenuAgent/ThreeDSettings.plist"));
        qb::platform::EGLBackend::instance().setScreens({kFirst});
        document = std::make_unique<ZQSController>();
        document->windowControllerDidLoadNib();
    }
    void TearDown() override
    {
        document.reset();
        qb::platform::EGLBackend::instance().setScreens({kFirst});
        DocumentFixture::TearDown();
    }
    QComboBox* popup(bool main) const { return main ? ui()._mainStereoMode : ui()._secondStereoMode; }
    Ui::ZQSProjectDocument& ui() const { return *document->ui(); }
    void choose(bool main, int tag)
    {
        QComboBox* p = popup(main);
        const int i = p->findData(tag);
        ASSERT_GE(i, 0) << tag;
        p->setCurrentIndex(i);
        document->projectWindow().monitorOutputs().viewModeChanged(p);
    }

    static constexpr GLRect kFirst{0, 0, 1920, 1080};
    static constexpr GLRect kSecond{1920, 0, 1280, 1024};
    std::unique_ptr<ZQSController> document;
};

// A view mode chosen in the main popup writes its stereo state into the override through the
// override's lock, while another program bumps a tag of its own: neither change is lost.
TEST_F(ViewModesTest, ViewModeWriteAndAnotherWritersTagBothSurvive)
{
    std::error_code ec;
    ASSERT_TRUE(qb::updateOverride([](qb::MetadataDictionary& md) { md.addObject(Value(1), "TOOL"); }, ec));
    constexpr int kBumps = 200;
    std::thread agent([] {
        for (int i = 0; i < kBumps; ++i) {
            std::error_code e;
            qb::updateOverride(
                [](qb::MetadataDictionary& md) {
                    md.addObject(Value(tagOf(md.metadata(), "CMVL").value_or(0) + 1), "CMVL");
                },
                e);
        }
    });
    const int modes[] = {6, 3, 1, 5, 16};
    for (int round = 0; round < 40; ++round) choose(true, modes[round % 5]);
    agent.join();

    const Dictionary tags = overrideTags();
    EXPECT_EQ(tagOf(tags, "CMVL"), kBumps);
    EXPECT_EQ(tagOf(tags, "TOOL"), 1);
    // The last mode chosen (tag 16): its set, nothing left of the earlier ones.
    EXPECT_EQ(tagOf(tags, "CACT"), 3);
    EXPECT_EQ(tagOf(tags, "CMIX"), 21);
    EXPECT_EQ(document->projectWindow().monitorOutputs().primaryViewTag(), 16);

    // A single eye has no CMIX: the stereo mode's goes.
    choose(true, 2);
    EXPECT_EQ(tagOf(overrideTags(), "CACT"), 2);
    EXPECT_EQ(tagOf(overrideTags(), "CMIX"), std::nullopt);
    EXPECT_EQ(tagOf(overrideTags(), "TOOL"), 1);
}

TEST_F(ViewModesTest, PopupsOfferTheTagsAndFollowTheOverride)
{
    // The main picture has no "Off"; the second screen's starts off.
    EXPECT_EQ(popup(true)->findData(0), -1);
    EXPECT_EQ(popup(true)->count(), 16);
    EXPECT_EQ(popup(false)->count(), 17);
    EXPECT_EQ(popup(false)->currentData().toInt(), 0);
    // Each box is as wide as its longest choice: "Anaglyph Amber/Blue" is not cut to "…/Bl".
    for (QComboBox* box : {popup(true), popup(false)}) {
        int longest = 0;
        for (int i = 0; i < box->count(); ++i)
            longest = std::max(longest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        QStyleOptionComboBox option;
        option.initFrom(box);
        const int needed =
            box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(longest, box->fontMetrics().height()), box).width();
        // Asked for: given where the row has room (the window's least width stays within a laptop's).
        EXPECT_GE(box->sizeHint().width(), needed) << box->objectName().toStdString();
    }

    std::error_code ec;
    ASSERT_TRUE(qb::updateOverride([](qb::MetadataDictionary& md) {
        md.addObject(Value(3), "CACT");
        md.addObject(Value(18), "CMIX");
    }, ec));
    document->projectWindow().monitorOutputs().displayFormatChanged();
    EXPECT_EQ(popup(true)->currentData().toInt(), 7);
    // Only the selection follows: the picture's mode and the override stay as they were.
    EXPECT_NE(document->projectWindow().monitorOutputs().primaryViewTag(), 7);
    EXPECT_EQ(tagOf(overrideTags(), "CMIX"), 18);

    ASSERT_TRUE(qb::updateOverride([](qb::MetadataDictionary& md) { md.addObject(Value(9), "CMIX"); }, ec));
    document->projectWindow().monitorOutputs().displayFormatChanged();
    EXPECT_EQ(popup(true)->currentData().toInt(), 7) << "CMIX 9 selects nothing";
}

TEST_F(ViewModesTest, SecondScreenPictureFollowsTheScreens)
{
    // One screen: no choice, nothing shown.
    document->projectWindow().monitorOutputs().didChangeScreenParameters();
    EXPECT_TRUE(popup(false)->isHidden());
    EXPECT_TRUE(ui()._secondStereoModeTitle->isHidden());
    choose(false, 6);
    EXPECT_FALSE(document->projectWindow().monitorOutputs().secondScreenWindow());
    EXPECT_FALSE(document->projectWindow().monitorOutputs().secondScreenCoversFirstScreen());

    // A second screen: the choice comes back and the picture goes there, borderless.
    qb::platform::EGLBackend::instance().setScreens({kFirst, kSecond});
    document->projectWindow().monitorOutputs().didChangeScreenParameters();
    EXPECT_FALSE(popup(false)->isHidden());
    choose(false, 5);
    ASSERT_TRUE(document->projectWindow().monitorOutputs().secondScreenWindow());
    EXPECT_EQ(document->projectWindow().monitorOutputs().secondaryViewTag(), 5);
    EXPECT_EQ(document->projectWindow().monitorOutputs().secondScreenWindow()->geometry(), QRect(1920, 0, 1280, 1024));
    EXPECT_TRUE(document->projectWindow().monitorOutputs().secondScreenWindow()->flags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(document->projectWindow().monitorOutputs().secondScreenCoversFirstScreen());

    // The project window moved to the second screen: the picture goes to the first, over its panels.
    document->window()->move(2100, 100);
    document->projectWindow().monitorOutputs().windowDidChangeScreen();
    ASSERT_TRUE(document->projectWindow().monitorOutputs().secondScreenWindow());
    EXPECT_TRUE(document->projectWindow().monitorOutputs().secondScreenCoversFirstScreen());
    document->window()->move(100, 100);
    document->projectWindow().monitorOutputs().windowDidChangeScreen();
    EXPECT_FALSE(document->projectWindow().monitorOutputs().secondScreenCoversFirstScreen());

    // "Off" takes it away.
    choose(false, 0);
    EXPECT_FALSE(document->projectWindow().monitorOutputs().secondScreenWindow());

    // Unplugging the screen hides the choice and turns the picture off.
    choose(false, 6);
    ASSERT_TRUE(document->projectWindow().monitorOutputs().secondScreenWindow());
    qb::platform::EGLBackend::instance().setScreens({kFirst});
    document->projectWindow().monitorOutputs().didChangeScreenParameters();
    EXPECT_TRUE(popup(false)->isHidden());
    EXPECT_EQ(popup(false)->currentData().toInt(), 0);
    EXPECT_EQ(document->projectWindow().monitorOutputs().secondaryViewTag(), 0);
    EXPECT_FALSE(document->projectWindow().monitorOutputs().secondScreenWindow());
}
