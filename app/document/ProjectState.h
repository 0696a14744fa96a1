#pragma once
// What the pages of a project share: the document keeps it and hands it to its window, which
// makes the pages and hands each its part. The document alone replaces the storyboard (it follows
// the one it holds) and the undo history; the window keeps the page shown.

#include "app/document/PageAndMonitor.h"
#include "app/document/SharedAcrossThreads.h"
#include "app/document/bins/ProjectBins.h"
#include "engine/storyboard/QBMediaPlayerUndo.h"

#include <QFont>
#include <QIcon>
#include <QUrl>

#include <atomic>
#include <memory>

class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListStoryboard;

namespace qb::document {

// Destroyed bottom-up: the bins last of all, after the storyboards their rows show.
struct ProjectState {
    // The source bin and the edit bin, which the other pages and the package read; the window
    // makes them first of the pages.
    std::unique_ptr<ProjectBins> bins;
    // Shared, so that a lent storyboard outlives the player and the timeline until they hold the
    // next.
    SharedAcrossThreads<QBObjCMediaPlayerPlayListStoryboard> playList;
    // The storyboard entry or edit-bin clip taken out for editing.
    SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard> editedItem;
    std::unique_ptr<QBMediaPlayerUndo> undoStack;
    // Read by the storyboard's properties callback on the thread that changed it.
    std::atomic<bool> autoPushingUndoState = false;
    std::atomic<MonitorState> monitorState = MonitorState::Nothing;
    Page activePage = Page::ImportAndConversion;

    // Load flags: the project has a file; a storyboard was read or a template loaded; the
    // window has not yet been shown since the project was read.
    bool namedFile = false;
    bool loadedPlaylist = false;
    bool justLoaded = true;
    QUrl fileURL;

    // Images and fonts made during window set-up.
    std::unique_ptr<QIcon> playImage, pauseImage;
    std::unique_ptr<QFont> frameTimeFont, inOutFont;
};

}  // namespace qb::document
