#pragma once
// What the bin, clipboard and undo tests reach inside the document: its lists, the storyboard,
// the undo history and the edit-room state a real window would have set up.

#include "app/document/ZQSController.h"

struct BinClipboardTestAccess {
    static auto& sourceItems(ZQSController& d) { return d._sourceItems; }
    static auto& editBin(ZQSController& d) { return d._qbMovItems; }
    static auto& editBinCells(ZQSController& d) { return d._qbMovThumbnails; }
    static auto& currentEditItem(ZQSController& d) { return d._currentEditItem; }
    static auto& playList(ZQSController& d) { return d._playList; }
    static auto& undoStack(ZQSController& d) { return d._undoStack; }
    static auto& UIControl(ZQSController& d) { return d.UIControl; }
    static auto& UIControlView(ZQSController& d) { return d.UIControlView; }
    static int& monitorState(ZQSController& d) { return d.monitorState; }
    static int& activePage(ZQSController& d) { return d._activePage; }
    static bool modified(ZQSController& d) { return d._modified; }
    static QPointer<qb::corrections::specialCutPasteFilter> pasteFilter(ZQSController& d) { return d._cutPasteFilter; }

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
