#pragma once
// What the bin, clipboard and undo tests reach inside the document (its lists, the storyboard,
// the undo history and the edit-room state a real window would have set up), and the edit-bin
// clips and table selections they make.

#include "app/document/ZQSController.h"
#include "libs/corrections/tests/CorrectionsTestSupport.h"
#include "engine/storyboard/tests/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"

#include <QTableWidget>

#include <memory>
#include <string>
#include <vector>

struct BinClipboardTestAccess {
    static auto& sourceItems(ZQSController& d) { return d.bins().sourceItems(); }
    static auto& editBin(ZQSController& d) { return d.bins().editBinItems(); }
    static auto& editBinCells(ZQSController& d) { return d.bins().editBinCells(); }
    static auto& currentEditItem(ZQSController& d) { return d._currentEditItem; }
    static auto& playList(ZQSController& d) { return d._playList; }
    static auto& undoStack(ZQSController& d) { return d._undoStack; }
    static auto& timeline(ZQSController& d) { return d.player().engine().timeline; }
    static auto& storyboardView(ZQSController& d) { return d.player().engine().storyboardView; }
    static auto& monitorState(ZQSController& d) { return d.monitorState; }
    static ZQSController::Page& activePage(ZQSController& d) { return d._activePage; }
    static bool modified(ZQSController& d) { return d._modified; }
    static QPointer<qb::corrections::specialCutPasteFilter> pasteFilter(ZQSController& d) { return d._cutPasteFilter; }
    static int& playerMouseAction(ZQSController& d) { return d.player().engine().mouseAction; }
    static auto& playerView(ZQSController& d) { return d.player().engine().pictureView; }

    // The history as a new document starts it: one state without a storyboard.
    static void startHistory(ZQSController& d)
    {
        if (d._undoStack) return;
        d._undoStack = QBMediaPlayerUndo::CreateWithMaxDepth(50);
        d._undoStack->pushState(QBMediaPlayerUndoState::CreateWithState(
            std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(),
            QBMediaPlayerUndoStatePlayListStateIdentifier::CreateWithPlayListType(0, 0, 0)));
    }
};

namespace bintest {

// An edit-bin clip of a plain movie of 100 frames with its sound.
inline std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo> plainClip(
    const std::string& name)
{
    QBMediaPlayerPlayListEntryVisual* v = storyboard_test::video(100, name).release();
    QBMediaPlayerPlayListEntryAudible* a = storyboard_test::clip(100, name).release();
    QBObjCMediaPlayerPlayListEntryVisual video(&v);
    QBObjCMediaPlayerPlayListEntryAudible audio(&a);
    return QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo::CreateFromSourceBinAssetVideo(&video,
                                                                                                        &audio);
}

// An edit-bin clip of a codec movie written at `path`, its corrections in the colour database.
inline std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD> codecClip(
    const std::string& path, std::uint8_t guidByte, qb::platform::Executor& mainThread)
{
    ctest::ClipSpec spec;
    spec.camera.guidBytes[15] = guidByte;
    EXPECT_TRUE(ctest::writeClip(path, spec));
    QBMediaPlayerPlayListEntryVisual* v =
        storyboard_test::Video::CreateFromFileInfo(path, storyboard_test::movie(spec.frames), true, nullptr);
    QBObjCMediaPlayerPlayListEntryVisual entry(&v);
    return QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD::CreateFromSourceBinAssetVideo(
        &entry, nullptr, mainThread);
}

// Exactly `rows` selected, as a user's clicks would leave them.
inline void selectRows(QTableWidget* table, const std::vector<int>& rows)
{
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->clearSelection();
    for (int row : rows) table->selectRow(row);
}

}  // namespace bintest
