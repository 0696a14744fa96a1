// The dialogs as a person sees them, in the studio's look: every control shown whole inside its
// window, and the preset browser laying its tiles out side by side. The pictures go to
// $QB_TEST_PICTURES when set, so that a person can look at them.
#include "app/corrections/dialogs/ManageDatabaseController.h"
#include "app/corrections/dialogs/ManagePresetWindowController.h"
#include "app/corrections/dialogs/PresetFilterController.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/dialogs/specialCutPasteFilter.h"
#include "app/uikit/StudioApplication.h"

#include "codec/testing/MovieFixtures.h"
#include "libs/common/testing/TempDir.h"
#include "libs/metadata/CodecPreferences.h"
#include "platform/PreferenceDomain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace qb::corrections;
namespace fs = std::filesystem;

// Builds the dialogs for real, shows them and measures widget rectangles, so a layout fault fails
// without comparing images. Both tests apply the studio look first, so that sizes come from the
// styled widgets. Each dialog goes through one helper that sizes, shows, measures and then
// pictures it, while the tile test renders a generated movie into a preset model and asks the list
// view where each item lies. That same model then goes to the manager window. No assertion reads
// the pictures.
void keepPicture(QWidget& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("QB_TEST_PICTURES");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    window.grab().save(folder + "/" + name + ".png");
}

// Every visible button lies inside the window, as wide as its text needs.
void expectControlsWhole(QWidget& window, const QString& name)
{
    window.adjustSize();
    window.show();
    // A fatal failure leaves only this helper: the calling test goes on to its next window, and no
    // picture is kept of this one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect inside = window.rect();
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&window)) continue;
        SCOPED_TRACE(name.toStdString() + ": " + b->text().toStdString());
        // A button's own position is relative to its direct parent, so it is mapped to the
        // window's coordinates to hold for nested groups too.
        const QRect r(b->mapTo(&window, QPoint(0, 0)), b->size());
        EXPECT_TRUE(inside.contains(r)) << "outside its window";
        EXPECT_GE(b->width(), b->minimumSizeHint().width()) << "text cut off";
    }
    keepPicture(window, name);
}

TEST(DialogLook, EveryControlIsShownWhole)
{
    qb::applyStudioLook();
    qb::test::TempDir dir("dialoglook");
    qb::platform::PreferenceDomain domain{std::string(qb::CodecPreferences::kDomain)};
    std::error_code ec;
    // The preference and the folders are in place before the database window is built, so anything
    // it reads while being constructed is already there.
    ASSERT_TRUE(domain.setValue(qb::CodecPreferences::kLUTsPathKey, qb::Value((dir.path / "LUTs").string()), ec));
    for (const char* name : {"db", "Day 2 grade", "Festival copy"}) fs::create_directories(dir.path / "LUTs" / name);

    ManageDatabaseController databases;
    expectControlsWhole(databases, "database-manager");
    specialCutPasteFilter filter("Paste");
    filter.box("eyeView")->click();  // the eye settings disabled, as a person sees them then
    expectControlsWhole(filter, "paste-filter");
    PresetFilterController naming({{"applyWB", qb::Value(true)}});
    expectControlsWhole(naming, "preset-naming");
}

TEST(DialogLook, PresetTilesSitSideBySideWithTheirNames)
{
    qb::applyStudioLook();
    qb::test::TempDir dir("dialoglook");
    const std::string movie = (dir.path / "clip.mov").string();
    qbfixture::MovieSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.frames = 1;
    ASSERT_TRUE(qbfixture::writeMovie(movie, spec));
    PresetListModel model;
    model.loadList({{"none", qb::Value(qb::Dictionary{})},
                    {"Warm", qb::Value(qb::Dictionary{{"applyWB", qb::Value(true)}, {"wbR", qb::Value(1.6)}})},
                    {"Bright", qb::Value(qb::Dictionary{{"applyPrimaries", qb::Value(true)},
                                                        {"exposure", qb::Value(1.8)}})}});
    model.renderTiles(movie, 0);

    std::unique_ptr<QListView> browser(makePresetBrowser(&model));
    // Three tiles of 240 take 720 of the 820 pixels, which leaves 100 for spacing and the view's
    // frame.
    browser->resize(820, 220);
    browser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
    QRect previous;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QRect tile = browser->visualRect(model.index(row));
        // The 1920x1080 frame divided by 8 is 240x135, the least room a tile's picture needs.
        EXPECT_GE(tile.width(), 240);
        EXPECT_GE(tile.height(), 135 + browser->fontMetrics().height()) << "room for the name";
        if (row > 0) {
            EXPECT_EQ(tile.top(), previous.top()) << "one row at this width";
            // QRect::right() is left + width - 1, so tiles that touch still pass: one at 0 with
            // width 240 ends at 239, and the next may start at 240.
            EXPECT_GT(tile.left(), previous.right()) << "tiles do not overlap";
        }
        previous = tile;
    }
    keepPicture(*browser, "preset-browser");

    ManagePresetWindowController manager;
    manager.setPresetModel(&model);
    expectControlsWhole(manager, "preset-manager");
    // Below 40 pixels a row cannot hold the 135-pixel picture, though the model still offers it.
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_LT(manager.presetList()->visualRect(model.index(row)).height(), 40) << "a list of names, not of tiles";
}

}  // namespace
