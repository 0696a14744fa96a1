// The storyboard entry chosen for editing, and letting it go.
#include "app/document/ZQSController.h"

#include "app/timeline/SourceTemporalControl.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

void ZQSController::extractAssetEditingFulfillment(void*, int) {}

void ZQSController::releaseAssetEditingPlayListFulfillment()
{
    if (_nleSourceTemporalControlOut) _nleSourceTemporalControlOut->clearPlayListAssetEditingWithDelayedRedraw();
    if (_currentEditItem && _playList) _playList->releaseAssetEditingPlayList(_currentEditItem.get());
    _currentEditItem.reset();
}
