#pragma once
// The edit-bin clips the document's tests make, and the choices a person makes over them, taken
// the way the program takes them: rows selected, a clip chosen for editing in the edit room, the
// monitor switched by the timeline's notice, and the paste-special window found where it opened.

#include "app/corrections/dialogs/specialCutPasteFilter.h"
#include "app/document/ZQSController.h"
#include "libs/corrections/testing/CorrectionsTestSupport.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "ui_ZQSProjectDocument.h"

#include <QApplication>
#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

// `clip` added to the edit bin and its row clicked in the edit room (shown first if it was not),
// which edits the clip alone on the monitor.
inline void chooseInEditBin(ZQSController& d, std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip)
{
    if (d.activePage() != qb::document::Page::EditRoom) d.projectWindow().openPage(qb::document::Page::EditRoom);
    d.bins().addClip(clip);
    const auto& bin = d.bins().editBinItems();
    const auto found = std::find(bin.begin(), bin.end(), clip);
    ASSERT_NE(found, bin.end()) << "the edit bin refused the clip";
    selectRows(d.ui()->_qbMovClipTable, {int(found - bin.begin())});
}

// A clip of a made-up kind, which addClip refuses, put straight at the end of the edit bin's list
// and table.
inline void putInEditBin(ZQSController& d, std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip)
{
    d.bins().editBinItems().push_back(std::move(clip));
    d.ui()->_qbMovClipTable->setColumnCount(1);
    d.ui()->_qbMovClipTable->setRowCount(int(d.bins().editBinItems().size()));
}
// As above, then its row clicked on the edit room's page, which edits it.
inline void editMadeUpClip(ZQSController& d, std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip)
{
    d.projectWindow().openPage(qb::document::Page::EditRoom);
    putInEditBin(d, clip);
    d.ui()->_qbMovClipTable->selectRow(d.ui()->_qbMovClipTable->rowCount() - 1);
    ASSERT_EQ(d.projectWindow().editRoom().editedItem(), clip);
}

// The monitor switched to `state` by the timeline's notice, as the program switches it. An item
// alone needs one in hand; from the edit bin's clip that notice keeps the clip, so the storyboard
// is shown on the way.
inline void showOnMonitor(ZQSController& d, qb::document::MonitorState state)
{
    using qb::document::MonitorState;
    if (state == MonitorState::EditedItem && d.currentMonitorState() == MonitorState::EditBinClip)
        d.projectWindow().editRoom().updateMonitorState(MonitorState::Storyboard);
    d.projectWindow().editRoom().updateMonitorState(state);
    EXPECT_EQ(d.currentMonitorState(), state) << "the monitor refused the notice";
}

// The paste-special window open over the document's window, as a person finds it; null when none is.
inline qb::corrections::specialCutPasteFilter* pasteSpecialWindow(ZQSController& d)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* filter = qobject_cast<qb::corrections::specialCutPasteFilter*>(w);
            filter && filter->isVisible() && filter->parentWidget() == d.window())
            return filter;
    return nullptr;
}

}  // namespace bintest
