// The stereo pairing window on the offscreen platform: slot choice, the checks that keep OK
// disabled, swapping, stepping, choosing a file, and the modal run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/import/ImportChooser.h"
#include "app/import/ZQSClipMatcher.h"
#include "app/import/tests/ImportFixtures.h"
#include "app/uikit/QBMovieView.h"

namespace {

namespace fs = std::filesystem;
using namespace qb;
using importtest::media;

// A clip with no movie behind it: the path is just a name, and length, size and rate are the
// numbers passed in, so a mismatch can be set up without media files.
std::shared_ptr<ZQSImportItem> clip(const std::string& path, int frames, int width = 1920, int height = 1080,
                                    double rate = 29.97) {
    auto c = std::make_shared<ZQSImportItem>();
    c->setGroup(0, 0, {path});
    c->setMovies({}, {}, std::nullopt, {}, frames, width, height, rate, false, 1001, 0);
    return c;
}

// Clips made here name files that do not exist: the window's relink asks, and nobody answers.
struct NoRelink {
    int asked = 0;
    NoRelink() {
        // The chooser holds this object's address, so a NoRelink is declared before the windows
        // that may ask and outlives them.
        setFileChooser([this](const FileChoice&) {
            ++asked;
            return std::optional<std::string>();
        });
    }
    // An empty chooser takes the place of the one that points here; otherwise a later request
    // would count into a destroyed object.
    ~NoRelink() { setFileChooser({}); }
};

bool red(const QLabel* l) { return l->palette().color(QPalette::WindowText) == QColor(Qt::red); }

TEST(ClipMatcher, SlotChoice) {
    NoRelink relink;
    struct Case {
        std::vector<std::string> names;
        std::string right, left;
    };
    const std::vector<Case> table = {
        {{"/c/3D_R0001.MP4", "/c/3D_L0001.MP4"}, "3D_R0001", "3D_L0001"},
        {{"/c/3D_L0001.MP4", "/c/3D_R0001.MP4"}, "3D_R0001", "3D_L0001"},
        // A third right eye replaces the left clip.
        {{"/c/3D_R0001.MP4", "/c/3D_L0001.MP4", "/c/3D_R0002.MP4"}, "3D_R0001", "3D_R0002"},
        {{"/c/3D_L0001.MP4", "/c/3D_R0001.MP4", "/c/3D_L0002.MP4"}, "3D_L0002", "3D_L0001"},
        // Plain clips fill the right slot, then the left; a third is ignored.
        {{"/c/A.MP4", "/c/B.MP4", "/c/C.MP4"}, "A", "B"},
        // The eye mark counts in the name only, not in the folder.
        {{"/3D_L/A.MP4"}, "A", ""},
    };
    for (const auto& c : table) {
        ZQSClipMatcher window;
        for (const auto& n : c.names) window.addClip(clip(n, 10));
        // An empty slot has a null item and gives an empty string, so it can be compared with the
        // table like a name. The stem drops folder and extension.
        auto name = [](const std::shared_ptr<ZQSImportItem>& i) {
            return i ? fs::path(i->paths()[0]).stem().string() : std::string();
        };
        EXPECT_EQ(name(window.rightItem()), c.right) << c.names.back();
        EXPECT_EQ(name(window.leftItem()), c.left) << c.names.back();
    }
}

TEST(ClipMatcher, MismatchesKeepOKDisabled) {
    NoRelink relink;
    struct Case {
        const char* name;
        std::shared_ptr<ZQSImportItem> left, right;
        bool ok, sizeRed, rateRed, lengthRed;
    };
    const std::vector<Case> table = {
        {"1800/1844", clip("/l.mp4", 1800), clip("/r.mp4", 1844), true, false, false, false},
        {"1800/1845", clip("/l.mp4", 1800), clip("/r.mp4", 1845), false, false, false, true},
        {"1845/1800", clip("/l.mp4", 1845), clip("/r.mp4", 1800), false, false, false, true},
        {"sizes", clip("/l.mp4", 1800, 1280, 720), clip("/r.mp4", 1800), false, true, false, false},
        {"rates", clip("/l.mp4", 1800, 1920, 1080, 29.97), clip("/r.mp4", 1800, 1920, 1080, 29.98), false, false, true,
         false},
    };
    // The length limit is a difference in frames and holds in both directions: 1844 - 1800 = 44
    // still passes, 45 does not. Rates get no such margin here: 29.97 against 29.98 is enough to
    // disable OK.
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        ZQSClipMatcher window;
        // The clips go straight into the slots, past the choice addClip makes from the names.
        // Labels and OK are read after the display has been updated from both.
        window.setLeftItem(c.left);
        window.setRightItem(c.right);
        window.updateDisplayFromItems();
        EXPECT_EQ(window.button(ZQSClipMatcher::kOK)->isEnabled(), c.ok);
        EXPECT_EQ(red(window.leftDimensions()), c.sizeRed);
        EXPECT_EQ(red(window.rightDimensions()), c.sizeRed);
        EXPECT_EQ(red(window.leftFrameRate()), c.rateRed);
        EXPECT_EQ(red(window.rightFrameRate()), c.rateRed);
        EXPECT_EQ(red(window.leftDuration()), c.lengthRed);
        EXPECT_EQ(red(window.rightDuration()), c.lengthRed);
        EXPECT_EQ(window.leftDimensions()->text(), QString("%1 x %2").arg(c.left->width()).arg(c.left->height()));
        EXPECT_EQ(window.leftFrameRate()->text(), QString::asprintf("%2.2f fps", c.left->frameRate()));
    }
    // A single plain clip takes the right slot, and without a left one OK stays disabled. 1800
    // frames at 29.97 fps last 60.06 s, which the label shows as one minute.
    ZQSClipMatcher one;
    one.addClip(clip("/r.mp4", 1800));
    EXPECT_FALSE(one.button(ZQSClipMatcher::kOK)->isEnabled());
    EXPECT_EQ(one.rightDuration()->text(), "00:01:00");
    EXPECT_EQ(one.rightPath()->text(), "/r.mp4");
    EXPECT_FALSE(one.rightView()->movie());
    // The count covers the table's windows and this last one together, so it tells that the
    // chooser was reached, not by which clip.
    EXPECT_GT(relink.asked, 0);
}

TEST(ClipMatcher, SwapTwiceRestores) {
    NoRelink relink;
    ZQSClipMatcher window;
    auto l = clip("/c/3D_L0001.MP4", 10), r = clip("/c/3D_R0001.MP4", 10);
    window.addClip(l);
    window.addClip(r);
    // Swapping goes by slot, not by name: the clip marked L ends up on the right. Items are
    // compared as pointers, so the same objects must change places.
    window.button(ZQSClipMatcher::kSwap)->click();
    EXPECT_EQ(window.leftItem(), r);
    EXPECT_EQ(window.rightItem(), l);
    EXPECT_EQ(window.leftPath()->text(), "/c/3D_R0001.MP4");
    window.button(ZQSClipMatcher::kSwap)->click();
    EXPECT_EQ(window.leftItem(), l);
    EXPECT_EQ(window.rightItem(), r);
    window.matchwindowButtonClick(4711);  // no such button: nothing happens
    EXPECT_EQ(window.leftItem(), l);
}

// Half a second a step on both previews; the buttons stop at either end.
TEST(ClipMatcher, SteppingStopsAtTheEnds) {
    qb::test::TempDir dir("matcher");
    cameratest::CameraMovie m;
    m.frames = 45;
    m.audio = false;
    for (const char* name : {"3D_R0001.MOV", "3D_L0001.MOV"}) ASSERT_TRUE(cameratest::makeCameraMovie((dir.path / name).string(), m));
    ZQSClipMatcher window;
    for (const char* name : {"3D_R0001.MOV", "3D_L0001.MOV"})
        window.addClip(ZQSImportItem::fromDescriptions(qb::sources::MovieSource().descriptionFor(dir.path / name)));
    ASSERT_TRUE(window.leftView()->movie() && window.rightView()->movie());
    auto* back = window.button(ZQSClipMatcher::kStepBack);
    auto* forward = window.button(ZQSClipMatcher::kStepForward);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    forward->click();
    EXPECT_EQ(window.leftView()->currentFrame(), 14);
    EXPECT_EQ(window.rightView()->currentFrame(), 14);
    EXPECT_TRUE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    // Three steps of 14 frames would end on 42, but the view must stand on 44, the last of 45
    // frames counted from 0. The distance of the first step can therefore not simply be repeated.
    forward->click();
    forward->click();
    EXPECT_EQ(window.rightView()->currentFrame(), 44);
    EXPECT_FALSE(forward->isEnabled());
    back->click();
    EXPECT_TRUE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    // With the click before, this makes four steps back after three forward. A disabled button
    // ignores click(), so a surplus one leaves the view on frame 0.
    back->click();
    back->click();
    back->click();
    EXPECT_EQ(window.leftView()->currentFrame(), 0);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(window.leftView()->movie()->frameAtTime(0).isNull());
}

// A chosen file becomes the clip of its slot on the main thread; one chosen as the window
// closes is dropped. The modal run answers the pair on OK and nothing on Cancel.
TEST(ClipMatcher, ChoosingAndTheModalRun) {
    ASSERT_TRUE(media().made);
    // Without a value the chooser answers that no file was picked, so the first click must leave
    // the slot empty.
    std::optional<std::string> answer;
    std::vector<FileChoice> asked;
    setFileChooser([&](const FileChoice& c) {
        asked.push_back(c);
        return answer;
    });
    ZQSClipMatcher window;
    window.button(ZQSClipMatcher::kChooseLeft)->click();
    window.finishChoosing();
    EXPECT_FALSE(window.leftItem());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].extensions, (std::vector<std::string>{"MP4", "JPG"}));

    answer = media().left.string();
    window.button(ZQSClipMatcher::kChooseLeft)->click();
    window.finishChoosing();
    ASSERT_TRUE(window.leftItem());
    EXPECT_EQ(window.leftItem()->paths()[0], media().left.string());
    EXPECT_TRUE(window.leftView()->movie());

    answer = media().right.string();
    window.button(ZQSClipMatcher::kChooseRight)->click();
    // The window closes between the click and finishChoosing, so the path already picked must not
    // reach the right slot. The same choice made again below does.
    window.done(ZQSClipMatcher::kCancel);
    window.finishChoosing();
    EXPECT_FALSE(window.rightItem());

    window.button(ZQSClipMatcher::kChooseRight)->click();
    window.finishChoosing();
    ASSERT_TRUE(window.rightItem());
    EXPECT_TRUE(window.button(ZQSClipMatcher::kOK)->isEnabled());
    // The chooser's lambda refers to locals of this test, so it is taken out once the last choice
    // is finished.
    setFileChooser({});

    // processMatch does not return until the window is closed, so the click is queued beforehand
    // and delivered by the event loop of the modal run.
    QTimer::singleShot(0, &window, [&] { window.button(ZQSClipMatcher::kOK)->click(); });
    auto pair = window.processMatch();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->groupType(), 1);
    // The pair lists the right eye first, whichever slot was filled first; here the left one was.
    EXPECT_EQ(pair->paths(), (std::vector<std::string>{media().right.string(), media().left.string()}));
    EXPECT_FALSE(window.leftView()->movie());
    EXPECT_FALSE(window.isVisible());

    window.updateDisplayFromItems();
    QTimer::singleShot(0, &window, [&] { window.button(ZQSClipMatcher::kCancel)->click(); });
    EXPECT_FALSE(window.processMatch());
}

}  // namespace
