// The edit room from the keyboard: the order Tab takes through its controls, and the frames that
// show when the player's picture or the storyboard has the keys.
#include "app/document/edit/EditRoomPlayer.h"

#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/KeyboardFocus.h"
#include "ui_ZQSProjectDocument.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

namespace qb::document {

void EditRoomPlayer::orderEditRoomTabs()
{
    auto& ui = s_.ui;
    // As the room's columns read, each from the top: the edit bin; the picture, the controls
    // under it and the storyboard; the correction panels and the settings under them. Without
    // this the views made or moved after the form (the picture, the storyboard, the panels of
    // the edited clip, everything back from full screen) would come last, in the order made.
    std::vector<QWidget*> order = {ui._qbMovClipTable,
                                   ui._importConvertedFile,
                                   ui._addTitle,
                                   s_.pictureContainer.data(),
                                   ui._nleViewSizeButton,
                                   ui._resetSplit,
                                   ui._splitSlider,
                                   ui._mainStereoMode,
                                   ui._secondStereoMode,
                                   ui._nleFastReverseButton,
                                   ui._nleReverseSingleStepFrameButton,
                                   ui._nlePlayPauseButton,
                                   ui._nleForwardSingleStepFrameButton,
                                   ui._nleFastForwardButton,
                                   ui._nlePreviousButton,
                                   ui._nleNextButton,
                                   ui._nleSplitEntryButton,
                                   ui._inButton,
                                   ui._outButton,
                                   ui._loopButton,
                                   ui._timelineFullScreenButton,
                                   ui._timelineVolumeDown,
                                   ui._timelineVolumeSlider,
                                   ui._timelineVolumeUp,
                                   s_.storyboardView ? s_.storyboardView->viewport() : nullptr};
    // Each panel's controls in its own order (its form's, row by row).
    for (QTableWidget* table : {ui._videoSettingsTable, ui._avSettingsTable, ui._audioSettingsTable, ui._titleSettingsTable})
        for (int row = 0; row < table->rowCount(); ++row)
            for (QWidget* stop : qb::tabStops(table->cellWidget(row, 0))) order.push_back(stop);
    for (QWidget* w : std::initializer_list<QWidget*>{ui._databaseChoice, ui._decodeResolution, ui._resetAllButton,
                                                      ui.presetCollectionView, ui._presetSize})
        order.push_back(w);
    qb::chainTabOrder(order);
}

void EditRoomPlayer::frameKeyboardFocus(QWidget* around, QWindow* window) { new qb::WindowFocusFrame(around, window); }

}  // namespace qb::document
