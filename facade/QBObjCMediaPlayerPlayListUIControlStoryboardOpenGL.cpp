// The timeline control's wrapper: forwarding, callback records and termination.
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/media/GlobalCallerCallType.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationCollection.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "facade/StoryboardNotificationNames.h"
#include "libs/display/OpenGLWindow.h"
#include "platform/executor/Executor.h"

using Self = QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;
using Control = QBMediaPlayerPlayListUIControlStoryboardOpenGLMac;

namespace {
// Answered when there is no control, which is the case again once the termination task has emptied
// control_. Methods that return bool or nothing cannot report it and fall back to false or to
// doing nothing.
constexpr int kNoControl = 1;
constexpr int kBadArgument = 2;
}  // namespace

// Does not delete the control. That is done by the task prepareForTermination posts, so an owner
// calls that method before it drops the last reference.
Self::~QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL() = default;

// Needs all four arguments. The result is a shared_ptr because prepareForTermination calls
// shared_from_this, which works only on an object that a shared_ptr owns. The executor is kept as
// a plain pointer, so it must still exist when termination posts to it.
std::shared_ptr<Self> Self::Create(QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow* args,
                                   const char* applicationResourcePath, QBMediaPlayerPlayListUIControlHost* host,
                                   qb::platform::Executor* mainThread)
{
    if (!args || !applicationResourcePath || !host || !mainThread) return nullptr;
    qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow window{args->externalNSWindow(), args->externalNSView()};
    std::unique_ptr<Control> control = Control::Create(&window, applicationResourcePath, host);
    if (!control) return nullptr;
    auto wrapper = std::make_shared<Self>();
    // The unique_ptr lets go only after make_shared has succeeded; if that throws, the control is
    // still freed.
    wrapper->control_ = control.release();
    wrapper->mainThread_ = mainThread;
    return wrapper;
}

const char* Self::scanPlayListAndUpdatePlayListPropertiesAsNeededNotificationString()
{
    return qb::facade::kScanPlayListAndUpdatePlayListPropertiesAsNeededNotification;
}

// Lends the control: the wrapper goes on owning it, so the pointer must not be deleted, nor used
// once the termination task has run. The out-pointer is written only on success.
int Self::getCPPObject(QBMediaPlayerPlayListUIControl** control) const
{
    if (!control) return kBadArgument;
    Control* c = control_.load();
    if (!c) return kNoControl;
    *control = c;
    return 0;
}

// Returns from the enclosing method when there is no control. The pointer is loaded once into `c`,
// so the test and the later call see the same value even if termination empties control_ in
// between. This does not keep the control alive: it is deleted in a task on the main-thread
// executor.
#define QB_CONTROL                        \
    Control* c = control_.load();         \
    if (!c) return kNoControl;
// Makes up a whole method body, closing semicolon included, so its uses carry none. The arguments
// of `call` are evaluated only after the control has been found, and its result is returned as an
// int.
#define QB_FORWARD(call) \
    QB_CONTROL           \
    return int(c->call);

namespace {
// A null wrapper is a valid request and gives status 0 with a null storyboard, which setPlayList
// then passes to the control. A wrapper that is there but holds no storyboard is an error: either
// getCPPObject reports it, or the cast yields null and the answer is 2.
int storyboardOf(QBObjCMediaPlayerPlayListStoryboard* wrapper, QBMediaPlayerPlayListStoryboard** storyboard)
{
    *storyboard = nullptr;
    if (!wrapper) return 0;
    QBMediaPlayerPlayList* p = nullptr;
    if (const int s = wrapper->getCPPObject(&p)) return s;
    *storyboard = dynamic_cast<QBMediaPlayerPlayListStoryboard*>(p);
    if (!*storyboard) return kBadArgument;
    return 0;
}
}  // namespace

int Self::setPlayList(QBObjCMediaPlayerPlayListStoryboard* storyboard)
{
    QB_CONTROL
    QBMediaPlayerPlayListStoryboard* s = nullptr;
    if (const int status = storyboardOf(storyboard, &s)) return status;
    // The flag is the sole difference from setPlayListWithoutNewEntrySelection, which passes
    // false.
    return int(c->SetPlayList(s, true));
}

int Self::setPlayListWithoutNewEntrySelection(QBObjCMediaPlayerPlayListStoryboard* storyboard)
{
    QB_CONTROL
    QBMediaPlayerPlayListStoryboard* s = nullptr;
    if (const int status = storyboardOf(storyboard, &s)) return status;
    return int(c->SetPlayList(s, false));
}

// The two overloads reach different engine calls: this one sets width and height together, the
// next passes the width alone.
int Self::setEntryVisualVideoWidth(unsigned width, unsigned height) { QB_FORWARD(SetEntryVisualVideoSize(width, height)) }
int Self::setEntryVisualVideoWidth(unsigned width) { QB_FORWARD(SetEntryVisualVideoWidth(width)) }
int Self::setSecondaryEntryHeight(unsigned height) { QB_FORWARD(SetSecondaryEntryHeight(height)) }
int Self::setTransitionHeight(unsigned height) { QB_FORWARD(SetTransitionHeight(height)) }
int Self::setTrackSeparation(unsigned separation) { QB_FORWARD(SetTrackSeparation(separation)) }
int Self::setTrackHeaderTrayWidth(unsigned width) { QB_FORWARD(SetTrackHeaderTrayWidth(width)) }
int Self::setBackgroundColorTop(const float* top, const float* bottom) { QB_FORWARD(SetBackgroundColors(top, bottom)) }
int Self::setStandaloneAudioColorFill(const float* fill, const float* stroke)
{
    QB_FORWARD(SetStandaloneAudioColors(fill, stroke))
}
int Self::setTitleColorFill(const float* fill, const float* stroke) { QB_FORWARD(SetTitleColors(fill, stroke)) }
int Self::setTrackColorFill(const float* color) { QB_FORWARD(SetTrackColor(color)) }
int Self::setPlayHeadColorFill(const float* color) { QB_FORWARD(SetPlayHeadColor(color)) }
int Self::setMonitorState(int state) { QB_FORWARD(SetMonitorState(state)) }

int Self::getMonitorState(int* state)
{
    QB_CONTROL
    if (!state) return kBadArgument;
    return int(c->GetMonitorState(state));
}

int Self::getFullPlayListVisualizationWidth(unsigned* width, unsigned* height)
{
    QB_FORWARD(GetFullPlayListVisualizationSize(width, height, true))
}
int Self::getFullPlayListVisualizationForScrollWidth(unsigned* width, unsigned* height)
{
    QB_FORWARD(GetFullPlayListVisualizationSizeForScroll(width, height, true))
}

// The 0 says only that there was a control to ask; no drawing status is reported. Callers who need
// one use visualizeSync.
int Self::visualize()
{
    QB_CONTROL
    c->Visualize(QBMediaPlayerPlayListUIControl::ScrollingThresholdNone);
    return 0;
}
// This and visualizeSyncWithBackPlateRefresh use different engine calls, not one call with another
// flag: this one is subject to the media player's state.
int Self::visualizeSync() { QB_FORWARD(VisualizeCurrentStateSubjectToMediaPlayerState(false, true)) }
int Self::visualizeWithBackPlateRefresh() { QB_FORWARD(VisualizeWithBackPlateRefresh()) }
int Self::visualizeSyncWithBackPlateRefresh() { QB_FORWARD(VisualizeCurrentState(true, true)) }

int Self::mouseDownWithButton(int button, float x, float y)
{
    // The button number is cast, not translated, so callers must pass the values of MouseButton.
    // The thresholds and move types below are handled in the same way.
    QB_FORWARD(MouseDown(QBMediaPlayerPlayListUIControl::MouseButton(button), x, y))
}
int Self::mouseUp() { QB_FORWARD(MouseUp()) }
int Self::mouseMoved(float x, float y) { QB_FORWARD(MouseMoved(x, y)) }

int Self::playHeadToThresholdScrollConditional(int threshold)
{
    QB_FORWARD(PlayHeadToThresholdScrollConditional(QBMediaPlayerPlayListUIControl::ScrollingThreshold(threshold),
                                                    nullptr, nullptr, nullptr, true))
}
int Self::selectPlayListEntryUnderPlayHead() { QB_FORWARD(SelectPlayListEntryUnderPlayHead(true)) }

// Reads false once the control is gone. The flag lives in the control, and a paste through
// setPasteboardArray that completes also sets it.
bool Self::playListBeingEditedHasChanged()
{
    Control* c = control_.load();
    return c && c->PlayListBeingEditedHasChanged();
}
void Self::clearPlayListBeingEditedHasChanged()
{
    if (Control* c = control_.load()) c->ClearPlayListBeingEditedHasChanged();
}
void Self::setPlayListBeingEditedHasChanged(bool changed)
{
    if (Control* c = control_.load()) c->SetPlayListBeingEditedHasChanged(changed);
}
int Self::setModifierKeyFlags(int flags) { QB_FORWARD(SetModifierKeyFlags(flags)) }

int Self::dragEnteredX(float x, float y, const qb::Array* pasteboardArray)
{
    QB_CONTROL
    if (!pasteboardArray) return kBadArgument;
    // Both start at 0 because the result of the call below is not looked at; they hold defined
    // values even if it writes nothing. The pasteboard data is converted with the playlist's own
    // rate and scale.
    unsigned rate = 0, scale = 0;
    c->GetPlayListRateAndScale(&rate, &scale);
    std::vector<Control::DropData*> items;
    // Each item moves to the heap because DragEntered takes raw pointers. An array that yields no
    // items still reaches the control, as an empty list.
    for (Control::DropData& d : qb::facade::dropDataFromPasteboardArray(*pasteboardArray, rate, scale))
        items.push_back(new Control::DropData(std::move(d)));
    // The control takes the items over, also when it refuses them.
    return int(c->DragEntered(x, y, std::move(items)));
}
// The dragged items go in with dragEnteredX alone. Continuing passes just a position and
// completing passes nothing, so both depend on an earlier enter.
int Self::dragContinuedX(float x, float y) { QB_FORWARD(DragContinued(x, y)) }
int Self::dragExited() { QB_FORWARD(DragExited()) }
int Self::dragCompleted() { QB_FORWARD(DragCompleted()) }
int Self::deleteSelected() { QB_FORWARD(DeleteSelected()) }
int Self::splitSelectedEntry() { QB_FORWARD(SplitSelectedEntry()) }
int Self::addTransitionAfterSelectedEntry() { QB_FORWARD(AddTransitionAfterSelectedEntry()) }
int Self::moveTo(int type) { QB_FORWARD(MoveTo(Control::MoveToType(type), true)) }
int Self::selectEntryOfType(int type, unsigned track, unsigned index, bool forcingPlayheadMove)
{
    QB_FORWARD(SelectEntry(type, track, index, forcingPlayheadMove))
}
int Self::clickSelectAssetEditingPlayListSourceVisualAtNormalizedFrameLocationX(double x, double y, int renderType)
{
    // renderType is converted without a range check: 2 stays 2, while -1 would arrive as
    // 4294967295 where unsigned has 32 bits.
    QB_FORWARD(ClickSelectAssetEditingPlayListSourceVisual(x, y, unsigned(renderType)))
}
int Self::giveFirstReplacementRequiredEntryFocus()
{
    QB_FORWARD(GiveFirstReplacementRequiredEntryFocus(true, QBMediaPlayerPlayListUIControl::ScrollingThresholdCentered,
                                                      true))
}
int Self::scanPlayListAndUpdatePlayListPropertiesAsNeeded()
{
    QB_CONTROL
    return c->ScanPlayListAndUpdatePlayListPropertiesAsNeeded(true) ? 1 : 0;
}

// Gives the selection as one array element per node, or nothing at all: a single node that cannot
// be turned into an array makes the whole result empty, so a partial copy never gets onto the
// pasteboard. An empty selection also gives no value.
std::optional<qb::Array> Self::pasteboardArray()
{
    Control* c = control_.load();
    if (!c) return std::nullopt;
    std::vector<QBMediaPlayerSerializationObject*> nodes;
    // Nodes already filled in when the call fails belong to this method, so they are deleted
    // before it returns.
    if (c->SerializeSelectedObjects(&nodes) != 0 || nodes.empty()) {
        for (auto* n : nodes) delete n;
        return std::nullopt;
    }
    qb::Array array;
    bool whole = true;
    // The loop runs by reference so that a wrapper can clear the slot of the node it takes. With
    // three nodes of which the second fails, the first two are freed by their wrappers, the third
    // is skipped and deleted by the loop below, and the result is empty.
    for (QBMediaPlayerSerializationObject*& node : nodes) {
        if (!whole || !node) {
            whole = false;
            continue;
        }
        // The wrapper lives for one turn of the loop and frees its node at the end of it, so the
        // element must be fetched and moved into the array before then.
        QBObjCMediaPlayerSerializationObject wrapper(&node);
        std::optional<qb::Array> element = wrapper.array();
        if (!element) {
            whole = false;
            continue;
        }
        array.push_back(qb::Value(std::move(*element)));
    }
    // Nodes the wrappers did not take.
    for (auto* n : nodes) delete n;
    if (!whole) return std::nullopt;
    return array;
}

namespace {
// Common part of both paste methods. The array becomes a clipboard collection, `paste` puts it
// into the playlist and names the entry it placed, that entry gets the focus, and the playlist is
// marked as changed. A nonzero status from `paste` ends the call before focus or flag are touched.
template <class Paste>
int pasteArray(Control* c, const qb::Array& array, Paste paste)
{
    QBMediaPlayerClipboardRepresentationCollection collection;
    qb::facade::clipboardCollectionFromPasteboardArray(array, &collection);
    QBMediaPlayerPlayListEntry* placed = nullptr;
    if (const unsigned s = paste(&collection, &placed)) return int(s);
    // `placed` stays null when the control names no entry; there is then nothing to focus, and the
    // paste still counts as done.
    if (placed)
        if (const unsigned s = c->GiveEntryFocus(placed, Control::PrimaryDescriptiveFrame, true,
                                                 QBMediaPlayerPlayListUIControl::ScrollingThresholdBothEntryWidth, true))
            return int(s);
    c->SetPlayListBeingEditedHasChanged(true);
    return 0;
}
}  // namespace

int Self::setPasteboardArray(const qb::Array* pasteboardArray, float x, float y)
{
    QB_CONTROL
    if (!pasteboardArray) return kBadArgument;
    // Capturing by reference is fine here because pasteArray calls the lambda before it returns
    // and does not store it.
    return pasteArray(c, *pasteboardArray, [&](QBMediaPlayerClipboardRepresentationCollection* collection,
                                               QBMediaPlayerPlayListEntry** placed) {
        return c->SetClipboardRepresentationCollection(collection, x, y, placed);
    });
}

// Pastes without a position, so the place is left to the control; the other overload passes a
// point.
int Self::setPasteboardArray(const qb::Array* pasteboardArray)
{
    QB_CONTROL
    if (!pasteboardArray) return kBadArgument;
    return pasteArray(c, *pasteboardArray, [&](QBMediaPlayerClipboardRepresentationCollection* collection,
                                               QBMediaPlayerPlayListEntry** placed) {
        return c->SetClipboardRepresentationCollection(collection, placed);
    });
}

// The temporary record goes when the call returns; the control keeps its own copy.
#define QB_RECORD(Record, kind, call)            \
    QB_CONTROL                                   \
    if (!target) return kBadArgument;            \
    const Record record(std::move(target), kind); \
    return int(c->call(record));

// The target moves into a record together with a kind, and the record's type fixes what the
// callback receives. Type and kind must fit the engine method named last, so the three are changed
// together. A null target gives 2.
int Self::addPlayListChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_RECORD(GlobalCallerCallType_voidptr_Procedure, GlobalCallerPlayListChanged, AddPlayListChangedNotificationRequest)
}
// The control gets nothing but a fresh record to find the request by. It must therefore be built
// with the same type, kind and target as the one that was added.
int Self::removePlayListChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_RECORD(GlobalCallerCallType_voidptr_Procedure, GlobalCallerPlayListChanged,
              RemovePlayListChangedNotificationRequest)
}
int Self::removeAllPlayListChangedNotificationRequests() { QB_FORWARD(RemoveAllPlayListChangedNotificationRequests()) }
int Self::addCursorChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_RECORD(GlobalCallerCallType_uint32_t_Procedure, GlobalCallerCursorChanged, AddCursorChangedNotificationRequest)
}
int Self::removeCursorChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_RECORD(GlobalCallerCallType_uint32_t_Procedure, GlobalCallerCursorChanged,
              RemoveCursorChangedNotificationRequest)
}
int Self::removeAllCursorChangedNotificationRequests() { QB_FORWARD(RemoveAllCursorChangedNotificationRequests()) }
// Set and clear, unlike the add and remove pairs above: clearing names no target.
int Self::setExtractAssetEditingPlayListNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_RECORD(GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure,
              GlobalCallerExtractAssetEditingPlayList, SetExtractAssetEditingPlayListNotificationRequest)
}
int Self::clearExtractAssetEditingPlayListNotificationRequest()
{
    QB_FORWARD(ClearExtractAssetEditingPlayListNotificationRequest())
}
int Self::setReleaseAssetEditingPlayListNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_RECORD(GlobalCallerCallTypeProcedure, GlobalCallerReleaseAssetEditingPlayList,
              SetReleaseAssetEditingPlayListNotificationRequest)
}
int Self::clearReleaseAssetEditingPlayListNotificationRequest()
{
    QB_FORWARD(ClearReleaseAssetEditingPlayListNotificationRequest())
}
int Self::setQuorbeamMetadataToDefaultNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_RECORD(GlobalCallerCallTypeProcedure, GlobalCallerSetQuorbeamMetadataToDefault,
              SetQuorbeamMetadataToDefaultNotificationRequest)
}
int Self::clearQuorbeamMetadataToDefaultNotificationRequest()
{
    QB_FORWARD(ClearQuorbeamMetadataToDefaultNotificationRequest())
}

int Self::updateContext() { QB_FORWARD(UpdateContext()) }
// The wrapper keeps no count of locks, so a caller that locks has to see to the matching unlock on
// all its paths, early returns included.
int Self::lockVisualization() { QB_FORWARD(LockVisualization()) }
int Self::unlockVisualization() { QB_FORWARD(UnlockVisualization()) }

// Only marks the back plate as dirty and draws nothing itself; visualizeWithBackPlateRefresh is
// the call that also draws.
int Self::refreshBackPlate()
{
    QB_CONTROL
    c->SetBackPlateDirty();
    return 0;
}

int Self::parsePlayListBoundingBox() { QB_FORWARD(ParsePlayListBoundingBox()) }

bool Self::currentMouseDownSelectedDeletables()
{
    Control* c = control_.load();
    return c && c->CurrentMouseDownSelectedDeletables();
}

// Without a control this answers 0, not the 1 of the forwarding methods, so a late call during
// shutdown does not look like an error.
int Self::renderSelectedItemsAsPendingDeletion(bool pending)
{
    Control* c = control_.load();
    return c ? int(c->RenderSelectedItemsAsPendingDeletion(pending)) : 0;
}

void Self::setSuspendPlaybackUpdate(char suspend)
{
    // Any nonzero char counts as true, so 1 and 2 both suspend.
    if (Control* c = control_.load()) c->SetSuspendPlaybackUpdate(suspend != 0);
}

int Self::scrolledByHost(int x, int y) { QB_FORWARD(ScrolledByHost(x, y)) }

// Only posts the work: the control may still be there when this returns. Posting twice is
// harmless, because the exchange gives the pointer to the first task and null to the second.
void Self::prepareForTermination()
{
    if (!control_.load() || !mainThread_) return;
    // Held by the task: a window that drops its last reference before the task runs must not
    // leave the control behind.
    mainThread_->post([self = shared_from_this()] {
        // The render thread calls the control's overrides: stop it before any destructor runs.
        if (auto* control = self->control_.exchange(nullptr)) {
            // control_ is already null at this point, so methods called from now on find no
            // control while the rendering is being stopped.
            control->PrepareBaseClassForTermination();
            delete control;
        }
    });
}
