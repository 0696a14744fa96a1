#include "BinClipboardAccess.h"
#include "DocumentFixture.h"

#include "app/document/ZQSController.h"
#include "app/uikit/StudioApplication.h"
#include "ui_ZQSProjectDocument.h"

#include "app/document/EditBinClipboard.h"
#include "app/timeline/TimelineHostViews.h"
#include "engine/storyboard/tests/StoryboardFixtures.h"
#include "engine/timeline/tests/TimelineTestSupport.h"
#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <QClipboard>
#include <QMimeData>

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QStackedWidget>

using DocumentGLTest = DocumentFixture;

// The set-up window on a real X screen; the picture goes to the build tree for a person to look at.
TEST_F(DocumentGLTest, WindowShowsOnAnXScreen)
{
    qb::applyStudioLook();
    ZQSController document;
    document.setSavedWindowRect(QRect(40, 40, 1400, 860));
    document.windowControllerDidLoadNib();
    EXPECT_TRUE(document.window()->isVisible());
    const QString folder = qEnvironmentVariable("QB_TEST_PICTURES");
    for (int page = 0; page < 3; ++page) {
        document.ui()->_pages->setCurrentIndex(page);
        const QImage picture = document.window()->grab().toImage();
        ASSERT_FALSE(picture.isNull());
        if (!folder.isEmpty() && QDir().mkpath(folder))
            picture.save(folder + QString("/document-window-page%1.png").arg(page));
    }
}

namespace {

using Access = BinClipboardTestAccess;
using Facade = QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;

// The document's edit room around a real timeline control drawing on an EGL surface: a
// storyboard of three clips of 100 frames, the storyboard shown.
class DocumentTimelineTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        scroll.resize(640, 200);
        view.rect = {0, 0, 640, 200};
        args.setExternalNSView(&view);
        facade = Facade::Create(&args, "/res/icons", &scroll, &mainThread);
        ASSERT_TRUE(facade);
        scroll.clipView()->setUIControl(facade);
        std::unique_ptr<storyboard_test::Storyboard> s = timeline_test::storyboard();
        for (int i = 0; i < 3; ++i) storyboard_test::appendPair(*s, 100, "/clips/C" + std::to_string(i) + ".mov");
        Access::playList(document) = QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(s.release());
        ASSERT_EQ(facade->setPlayListWithoutNewEntrySelection(Access::playList(document).get()), 0);
        Access::UIControl(document) = facade;
        Access::UIControlView(document) = &scroll;
        Access::monitorState(document) = 3;
        Access::startHistory(document);
        document.pushUndoStateForcingPush(true);
        pump();
    }
    void TearDown() override
    {
        Access::UIControl(document).reset();
        facade->setPlayList(nullptr);
        facade->prepareForTermination();
        pump();
        DocumentFixture::TearDown();
    }

    // The storyboard's clips by file name, in order.
    std::string names()
    {
        QBMediaPlayerPlayList* p = nullptr;
        EXPECT_EQ(Access::playList(document)->getCPPObject(&p), 0);
        unsigned n = 0;
        p->GetNumVisualTrackEntries(0, &n);
        std::string all;
        for (unsigned i = 0; i < n; ++i) {
            std::string file;
            static_cast<storyboard_test::Video*>(storyboard_test::visualAt(*p, 0, i))->GetFileName(&file);
            all += std::filesystem::path(file).stem().string() + " ";
        }
        return all;
    }
    // The edit bin's clipboard item for clips named `names`.
    static std::string editBinData(const std::vector<std::string>& names)
    {
        qb::document::EditBinClipboardItem item;
        for (const auto& name : names) {
            auto v = storyboard_test::video(100, name);
            auto a = storyboard_test::clip(100, name);
            auto* r = QBMediaPlayerClipboardRepresentationPlayListEntry::Create(v.get(), a.get());
            QBObjCMediaPlayerClipboardRepresentationPlayListEntry w(&r);
            item.primaryArray.push_back(qb::Value(*w.serialize()->array()));
        }
        return qb::document::editBinClipboardData(item).value();
    }

    timeline_test::IconAccess icons;
    qb::platform::GLOffscreenView view;
    ZV_StudioNSScrollViewPlayListUIControlOpenGL scroll{&mainThread};
    QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow args;
    std::shared_ptr<Facade> facade;
    ZQSController document;
};

}  // namespace

TEST_F(DocumentTimelineTest, EditBinClipsPasteAtThePlayHeadAsOneUndoStepThatUndoRemoves)
{
    ASSERT_EQ(facade->selectEntryOfType(10, 0, 1, true), 0);
    const std::string data = editBinData({"/clips/New.mov", "/clips/Other.mov"});
    auto* mime = new QMimeData;
    mime->setData(qb::document::kEditBinDropDataMimeType, QByteArray(data.data(), qsizetype(data.size())));
    QGuiApplication::clipboard()->setMimeData(mime);
    document.paste(nullptr);
    pump();
    const std::string pasted = names();
    EXPECT_NE(pasted.find("New Other"), std::string::npos) << pasted;
    EXPECT_EQ(std::count(pasted.begin(), pasted.end(), ' '), 5);

    // One state for the paste: one undo brings the three clips back, a second finds the start.
    auto& history = *Access::undoStack(document);
    document.undo(nullptr);
    pump();
    EXPECT_EQ(names(), "C0 C1 C2 ");
    EXPECT_TRUE(history.canUndo()) << "the state before the paste, then the empty start";
    document.redo(nullptr);
    pump();
    EXPECT_EQ(names(), pasted);
    EXPECT_FALSE(history.canRedo());

    // While a clip is shown, the same data pastes no entries.
    Access::monitorState(document) = 1;
    document.paste(nullptr);
    pump();
    EXPECT_EQ(names(), pasted);
}

TEST_F(DocumentTimelineTest, StoryboardObjectsCopiedAndPastedAreOneUndoStep)
{
    ASSERT_EQ(facade->selectEntryOfType(10, 0, 0, true), 0);
    document.window()->show();
    scroll.setFocus();
    document.copy(nullptr);
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(qb::facade::kPasteboardArrayMimeType));
    document.paste(nullptr);
    pump();
    EXPECT_EQ(names().size(), std::string("C0 C0 C1 C2 ").size()) << names();
    document.undo(nullptr);
    pump();
    EXPECT_EQ(names(), "C0 C1 C2 ");
}

TEST_F(DocumentTimelineTest, UndoSelectsTheEntryBeingEditedElseTheOneRecordedWithTheState)
{
    auto& board = Access::playList(document);
    const auto selectedIndex = [&]() -> int {
        const auto picked = facade->control()->PickedObjects();
        QBMediaPlayerPlayList* p = nullptr;
        board->getCPPObject(&p);
        for (int i = 0; i < 3 && !picked.empty(); ++i)
            if (picked.front().entry == storyboard_test::visualAt(*p, 0, unsigned(i))) return i;
        return -1;
    };
    // Edits the clip at `index` of the current storyboard.
    const auto editClip = [&](unsigned index) {
        auto editor = std::make_shared<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo>();
        QBMediaPlayerPlayList* p = nullptr;
        ASSERT_EQ(board->getCPPObject(&p), 0);
        ASSERT_EQ(board->extractAssetEditingPlayList(editor.get(), 10, storyboard_test::visualAt(*p, 0, index)), 0);
        Access::currentEditItem(document) = editor;
    };

    // A state recorded while the third clip was edited, then a re-timing.
    editClip(2);
    document.pushUndoStateForcingPush(true);
    board->releaseAssetEditingPlayList(Access::currentEditItem(document).get());
    Access::currentEditItem(document).reset();
    board = QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(board.get(), 1920, 1080, 1, 50, 48000, 1.0);
    ASSERT_EQ(facade->setPlayListWithoutNewEntrySelection(board.get()), 0);
    document.pushUndoStateForcingPush(true);

    // Undo while the second clip is edited: that clip stays selected, and is no longer edited.
    editClip(1);
    document.undo(nullptr);
    pump();
    EXPECT_EQ(selectedIndex(), 1);
    EXPECT_FALSE(Access::currentEditItem(document));
    // Redo selects what its state recorded: nothing was edited then, so nothing.
    document.redo(nullptr);
    pump();
    EXPECT_EQ(selectedIndex(), -1);
    // Undo with nothing edited: the clip recorded with the state.
    document.undo(nullptr);
    pump();
    EXPECT_EQ(selectedIndex(), 2);
}
