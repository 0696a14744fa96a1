// What lies under a point: the back plate's traversal run against the pick square in software,
// so that the main thread needs no OpenGL context; and queries on the selection.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/playlist/QBMediaPlayerPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlCanvas.h"

#include <algorithm>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

// Replays the drawing code on a software canvas, then turns the name that canvas chooses into the
// record stored for it in `pickNameMap_`. With a non-null `out`, 0 means a record was copied there
// and 26 means the pass ran through but met nothing.
unsigned Self::MouseHitDetectPoint(int sx, int sy, float x, float y, Pickable* out)
{
    if (!valid_) return 1;
    if (!out) return 0;
    *out = Pickable();
    int w = 0, h = 0;
    if (!window_.getSize(&w, &h)) return 5;
    // A point outside the window is pulled to the nearest edge: in a window 800 wide, x = 900
    // becomes 800 and x = -5 becomes 0.
    x = std::clamp(x, 0.0f, float(w));
    y = std::clamp(y, 0.0f, float(h));
    std::lock_guard lp(playListMutex_);
    // Without a play list the frame stays 0, and the playhead is still tested there.
    unsigned frame = 0;
    if (playList_) {
        if (const unsigned s = playList_->GetFrameIndexPlayHeadLocation(&frame)) return s;
    }
    const float sensitivity = M(metrics_.mousePickSensitivity);
    qbtimeline::Canvas canvas(x, y, sensitivity, sensitivity);
    // `canvas_` now points at a local, so every path from here must reach the reset at the end; an
    // early return would leave it dangling.
    canvas_ = &canvas;
    // Names start at 1 because a choice of 0 is read below as no hit.
    nextPickName_ = 1;
    pickNameMap_.clear();
    unsigned status = RenderBackPlate(sx, sy, MousePick, false);
    if (!status) {
        canvas.Push();
        canvas.LoadIdentity();
        PerformWindowingEqualizationTranslation();
        // The inner push confines the vertical scroll to the track headers. Both pops must run
        // before the playhead is tested, since it takes neither translation from here.
        canvas.Push();
        PerformScrollVerticalTranslation(sy);
        DrawTrackHeaderPick();
        canvas.Pop();
        canvas.Pop();
        status = DrawPlayHeadInPositionPick(sx, frame);
    }
    if (!status) {
        const unsigned name = canvas.Choice();
        const auto found = name ? pickNameMap_.find(name) : pickNameMap_.end();
        if (found == pickNameMap_.end())
            status = 26;
        else
            *out = found->second;
    }
    pickNameMap_.clear();
    canvas_ = nullptr;
    return status;
}

unsigned Self::MouseHitDetectArea(int, int, float, float, float, float, std::vector<Pickable>*)
{
    return valid_ ? 0 : 1;
}

// Finds the record by running the pick pass again and searching its name map. Pass `lock` as false
// only when already holding all three mutexes, as `std::mutex` cannot be locked twice by one
// thread.
unsigned Self::SelectObject(QBMediaPlayerPlayListEntry* entry, Pickable::ObjectType type, Pickable* out, bool lock)
{
    if (!valid_) return 1;
    if (!entry || !out) return 2;
    // The traversal draws on the canvas the interaction lock guards.
    std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock),
        ls(selectionMutex_, std::defer_lock);
    if (lock) {
        // Code that takes more than one of these mutexes must keep this order, or two threads can
        // deadlock.
        li.lock();
        lp.lock();
        ls.lock();
    }
    int sx = 0, sy = 0;
    if (const unsigned s = GetScroll(&sx, &sy)) return s;
    // The pass only fills the name map; the square at the origin decides nothing.
    qbtimeline::Canvas canvas(0, 0, 1, 1);
    canvas_ = &canvas;
    nextPickName_ = 1;
    pickNameMap_.clear();
    unsigned status = CalculatePlayListBoundingBox(false);
    if (!status) status = RenderBackPlate(sx, sy, MousePick, false);
    // An entry the pass does not meet (its cell out of view) has no record to give: `out` stays as
    // it was, and that is no failure. A control of no size yet fails the pass itself.
    if (!status) {
        for (const auto& [name, record] : pickNameMap_) {
            // `subPart` is not compared, so if several records share entry and type, the first one
            // the map yields wins.
            if (record.entry == entry && record.objectType == type) {
                *out = record;
                break;
            }
        }
    }
    pickNameMap_.clear();
    canvas_ = nullptr;
    return status;
}

// The outputs are written only when all picked objects agree in both type and subpart. An empty or
// mixed selection returns 5 and leaves them untouched.
unsigned Self::HomogeneousPickedObjectsInfo(Pickable::ObjectType* type, unsigned* subPart, bool lock)
{
    if (!valid_) return 1;
    if (!type || !subPart) return 2;
    std::unique_lock<std::mutex> ls(selectionMutex_, std::defer_lock);
    if (lock) ls.lock();
    if (pickedObjects_.empty()) return 5;
    const Pickable& first = pickedObjects_.front();
    for (const Pickable& p : pickedObjects_)
        if (p.objectType != first.objectType || p.subPart != first.subPart) return 5;
    *type = first.objectType;
    *subPart = first.subPart;
    return 0;
}

unsigned Self::ConvertEntryAndPickedObjectTypeToPlayListType(QBMediaPlayerPlayListEntry* entry,
                                                             Pickable::ObjectType type, int* playListType, bool lock)
{
    if (!valid_) return 1;
    if (!playListType) return 2;
    if (type == Pickable::Transition) {
        *playListType = 17;
        return 0;
    }
    // Other non-entry types succeed with 0, so `entry` may be null for them, as for transitions.
    if (type != Pickable::Entry) {
        *playListType = 0;
        return 0;
    }
    if (!entry) return 2;
    switch (entry->GetType()) {
    case QBMediaPlayerPlayListEntry::TypeVideo:
        *playListType = 10;
        return 0;
    case QBMediaPlayerPlayListEntry::TypeTitle: {
        // Only titles depend on their track, so this is the one case that needs the play list and
        // its lock.
        std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
        if (lock) lp.lock();
        if (!playList_) return 5;
        unsigned track = 0, index = 0;
        if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
            return s;
        // A title on track 0 gives 12, on track 1 or 2 gives 11; track 3 returns 5 with
        // `playListType` unwritten.
        if (track == 0) *playListType = 12;
        else if (track == 1 || track == 2) *playListType = 11;
        else return 5;
        return 0;
    }
    case QBMediaPlayerPlayListEntry::TypeSolidColor:
        *playListType = 13;
        return 0;
    case QBMediaPlayerPlayListEntry::TypeStandaloneAudio:
        *playListType = 15;
        return 0;
    default:
        return 5;
    }
}
