// The timeline control's wrapper on a control drawing into an EGL surface: copy and paste
// through the pasteboard array, drags, and termination on the main-thread executor.
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "engine/timeline/testing/TimelineTestSupport.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/executor/ManualExecutor.h"

#include <gtest/gtest.h>

using Facade = QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;
using Control = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {

// Three clips of 100 frames in a 640 × 200 control.
struct Wrapped {
    // Members are destroyed in reverse order, so the icons, host, view and executor declared here
    // outlive the facade that was given them.
    timeline_test::IconAccess icons;
    timeline_test::RecordingHost host;
    qb::platform::GLOffscreenView view;
    qb::platform::ManualExecutor main;
    QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow args;
    std::shared_ptr<Facade> facade;
    QBObjCMediaPlayerPlayListStoryboard::Wrapper board;
    // Borrowed: the wrapper in board takes over the engine storyboard, and this pointer only lets
    // the tests look inside it.
    storyboard_test::Storyboard* s = nullptr;

    Wrapped()
    {
        view.rect = {0, 0, 640, 200};
        args.setExternalNSView(&view);
        facade = Facade::Create(&args, "/res/icons", &host, &main);
        EXPECT_TRUE(facade);
        std::unique_ptr<storyboard_test::Storyboard> engine = timeline_test::storyboard();
        for (int i = 0; i < 3; ++i) storyboard_test::appendPair(*engine, 100, "/clips/C" + std::to_string(i) + ".mov");
        // Has to come before release(), after which the unique_ptr is null.
        s = engine.get();
        board = QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(engine.release());
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(facade->setPlayListWithoutNewEntrySelection(board.get()), 0);
    }
    // The playlist is detached while board still exists, and the executor is run so that the
    // queued deletion happens before main is destroyed. A test that moved the facade out has
    // already done this, hence the early return.
    ~Wrapped()
    {
        if (!facade) return;
        facade->setPlayList(nullptr);
        facade->prepareForTermination();
        main.runUntilIdle();
    }
    unsigned clips()
    {
        unsigned n = 0;
        s->GetNumVisualTrackEntries(0, &n);
        return n;
    }
    std::string name(unsigned index)
    {
        std::string file;
        static_cast<storyboard_test::Video*>(storyboard_test::visualAt(*s, 0, index))->GetFileName(&file);
        return std::filesystem::path(file).filename().string();
    }
};

}  // namespace

TEST(TimelineFacade, CopyAndPasteGoThroughTheClipboardData)
{
    Wrapped w;
    EXPECT_FALSE(w.facade->pasteboardArray()) << "nothing selected";
    // Picks the middle clip, so the name C1.mov tells the copy from its neighbours.
    ASSERT_EQ(w.facade->selectEntryOfType(10, 0, 1, true), 0);
    const std::optional<qb::Array> copied = w.facade->pasteboardArray();
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), 1u);

    // Through the clipboard's bytes and back, pasted at the play head.
    qb::Array pasted;
    ASSERT_EQ(qb::facade::pasteboardArrayFromData(*qb::facade::pasteboardData(*copied), &pasted), 0);
    // Clears the flag first, so that the true expected below can only come from the paste.
    w.facade->clearPlayListBeingEditedHasChanged();
    ASSERT_EQ(w.facade->setPasteboardArray(&pasted), 0);
    ASSERT_EQ(w.clips(), 4u);
    // Each comparison adds 0 or 1; the original and its pasted copy make 2.
    unsigned copies = 0;
    for (unsigned i = 0; i < 4; ++i) copies += w.name(i) == "C1.mov";
    EXPECT_EQ(copies, 2u);
    EXPECT_TRUE(w.facade->playListBeingEditedHasChanged());

    // Nothing usable: the control is asked with nothing and the storyboard stays.
    const qb::Array foreign{qb::Value("not a representation"), qb::Value(qb::Array{qb::Value(1)})};
    // Neither element describes a clip: one is a plain string, the other an array holding a
    // number. The clip count has to stay at the 4 left by the paste.
    w.facade->setPasteboardArray(&foreign);
    EXPECT_EQ(w.clips(), 4u);
    EXPECT_EQ(w.facade->setPasteboardArray(nullptr), 2);
    EXPECT_EQ(w.facade->setPasteboardArray(nullptr, 10, 10), 2);
    EXPECT_EQ(w.facade->dragEnteredX(10, 10, nullptr), 2);
}

TEST(TimelineFacade, ADragDescribesTheArrayToTheControl)
{
    Wrapped w;
    ASSERT_EQ(w.facade->selectEntryOfType(10, 0, 0, true), 0);
    const qb::Array copied = w.facade->pasteboardArray().value();
    // Two elements go in, the copied clip and a bare 7, but the summary must have one: the foreign
    // element is passed over without spoiling the drag.
    qb::Array withForeign = copied;
    withForeign.push_back(qb::Value(7));
    w.facade->dragEnteredX(300, 150, &withForeign);
    const auto summary = w.facade->control()->DropDataSummary();
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].kind, Control::Video);
    EXPECT_TRUE(summary[0].external);
    EXPECT_EQ(summary[0].frameCount, 100u);
    w.facade->dragExited();
    EXPECT_EQ(w.clips(), 3u);
}

TEST(TimelineFacade, TerminationRunsOnTheMainThreadAndKeepsTheWrapperUntilThen)
{
    Wrapped w;
    // Watches the wrapper without owning it, so the checks below see its real lifetime.
    std::weak_ptr<Facade> watched = w.facade;
    QBMediaPlayerPlayListUIControl* lent = nullptr;
    ASSERT_EQ(w.facade->getCPPObject(&lent), 0);
    EXPECT_EQ(w.facade->getCPPObject(nullptr), 2);
    w.facade->setPlayList(nullptr);
    w.facade->prepareForTermination();
    EXPECT_EQ(w.facade->visualize(), 0) << "still there until the main thread runs";
    // Moving empties w.facade, and the reset then drops the test's last reference. What is left is
    // the reference held by the queued task, and the fixture's destructor finds nothing to do.
    std::shared_ptr<Facade> held = std::move(w.facade);
    held.reset();
    EXPECT_FALSE(watched.expired()) << "the queued deletion holds the wrapper";
    // One task was queued; running it releases the last reference.
    EXPECT_EQ(w.main.runUntilIdle(), 1u);
    EXPECT_TRUE(watched.expired());

    // Without a control the calls answer 1, an empty optional or false, and termination must cope
    // with having nothing to delete.
    Facade empty;
    EXPECT_EQ(empty.visualize(), 1);
    EXPECT_EQ(empty.getCPPObject(&lent), 1);
    EXPECT_FALSE(empty.pasteboardArray());
    EXPECT_FALSE(empty.playListBeingEditedHasChanged());
    empty.prepareForTermination();
}
