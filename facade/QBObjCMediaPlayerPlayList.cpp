/*
 * Wraps one engine playlist and passes calls through to it. setCPPObject fills the wrapper once,
 * getCPPObject lends the playlist, and the destructor deletes it. Callers have two ways in:
 * methods that answer a status and write through out-pointers, and the underscore accessors for
 * bindings, which answer the value, or 0 on failure, and drop the status. Callback requests go
 * through the playlist's Notifications() instead. Getters ask the engine anew on each call.
 */
#include "facade/QBObjCMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"

#include <cstddef>
#include <cstdio>
#include <new>

using namespace QBMediaPlayerStatus;
using PlayList = QBMediaPlayerPlayList;

// Every playlist class is deleted through the playlist's virtual destructor.
QBObjCMediaPlayerPlayList::~QBObjCMediaPlayerPlayList() { delete playList_; }

// A second call answers AlreadyInitialised and leaves the offered playlist with its caller. On
// success the caller's pointer is cleared, so that the wrapper is left as the one owner.
int QBObjCMediaPlayerPlayList::setCPPObject(QBMediaPlayerPlayList** playList)
{
    if (playList_) return int(AlreadyInitialised);
    if (!playList || !*playList) return int(BadArgument);
    playList_ = *playList;
    *playList = nullptr;
    return int(Success);
}

// The wrapper still owns the playlist: the caller must not delete it, nor use it once the wrapper
// is gone.
int QBObjCMediaPlayerPlayList::getCPPObject(QBMediaPlayerPlayList** playList) const
{
    if (!playList_) return int(NotValid);
    if (!playList) return int(BadArgument);
    *playList = playList_;
    return int(Success);
}

// Forms a whole method body. `call` is pasted after the arrow, so its arguments are evaluated only
// when there is a playlist; without one, out-pointers stay unwritten. Null out-pointers are not
// checked here but go to the engine as they come.
#define QB_FORWARD(call)                    \
    if (!playList_) return int(NotValid);   \
    return int(playList_->call);

int QBObjCMediaPlayerPlayList::getNumVisualTracks(unsigned* count) { QB_FORWARD(GetNumVisualTracks(count)) }
int QBObjCMediaPlayerPlayList::getNumAudibleTracks(unsigned* count) { QB_FORWARD(GetNumAudibleTracks(count)) }
int QBObjCMediaPlayerPlayList::getPlayListTrackVisualNumEntries(unsigned track, unsigned* count)
{
    QB_FORWARD(GetNumberOfEntriesInPlayListTrackVisual(track, count))
}
int QBObjCMediaPlayerPlayList::getPlayListTrackAudibleNumEntries(unsigned track, unsigned* count)
{
    QB_FORWARD(GetNumberOfEntriesInPlayListTrackAudible(track, count))
}
// `trackType` must be the number of a PlayList::TrackType value, since the cast checks nothing.
// The third argument of ParsePlayList is fixed to true, so callers have no say in it.
int QBObjCMediaPlayerPlayList::parsePlayListTrackType(int trackType, int trackIndex)
{
    QB_FORWARD(ParsePlayList(static_cast<PlayList::TrackType>(trackType), trackIndex, true))
}
int QBObjCMediaPlayerPlayList::setFrameIndexPointIn(unsigned frame) { QB_FORWARD(SetFrameIndexPointIn(frame)) }
int QBObjCMediaPlayerPlayList::getFrameIndexPointIn(unsigned* frame) { QB_FORWARD(GetFrameIndexPointIn(frame)) }
int QBObjCMediaPlayerPlayList::setFrameIndexPointOut(unsigned frame) { QB_FORWARD(SetFrameIndexPointOut(frame)) }
int QBObjCMediaPlayerPlayList::getFrameIndexPointOut(unsigned* frame) { QB_FORWARD(GetFrameIndexPointOut(frame)) }
int QBObjCMediaPlayerPlayList::setNormalizedPointIn(double point) { QB_FORWARD(SetNormalizedPointIn(point)) }
int QBObjCMediaPlayerPlayList::getNormalizedPointIn(double* point) { QB_FORWARD(GetNormalizedPointIn(point)) }
int QBObjCMediaPlayerPlayList::setNormalizedPointOut(double point) { QB_FORWARD(SetNormalizedPointOut(point)) }
int QBObjCMediaPlayerPlayList::getNormalizedPointOut(double* point) { QB_FORWARD(GetNormalizedPointOut(point)) }
int QBObjCMediaPlayerPlayList::setFrameIndexPlayHeadLocation(unsigned frame, bool notifyingCallbacks)
{
    QB_FORWARD(SetFrameIndexPlayHeadLocation(frame, notifyingCallbacks))
}
int QBObjCMediaPlayerPlayList::getFrameIndexPlayHeadLocation(unsigned* frame)
{
    QB_FORWARD(GetFrameIndexPlayHeadLocation(frame))
}
int QBObjCMediaPlayerPlayList::setNormalizedPlayHeadLocation(double location, bool notifyingCallbacks)
{
    QB_FORWARD(SetNormalizedPlayHeadLocation(location, notifyingCallbacks))
}
int QBObjCMediaPlayerPlayList::getNormalizedPlayHeadLocation(double* location)
{
    QB_FORWARD(GetNormalizedPlayHeadLocation(location))
}
int QBObjCMediaPlayerPlayList::setBackgroundColor(double r, double g, double b, double a)
{
    QB_FORWARD(SetBackgroundColor(r, g, b, a))
}
int QBObjCMediaPlayerPlayList::getBackgroundColor(double* r, double* g, double* b, double* a)
{
    QB_FORWARD(GetBackgroundColor(r, g, b, a))
}
int QBObjCMediaPlayerPlayList::getTotalNumPlayableFrames(unsigned* frames) { QB_FORWARD(GetTotalNumPlayableFrames(frames)) }
int QBObjCMediaPlayerPlayList::getFrameWidthAndHeight(unsigned* width, unsigned* height)
{
    QB_FORWARD(GetFrameDimensions(width, height))
}
int QBObjCMediaPlayerPlayList::getPixelAspectRatio(double* ratio) { QB_FORWARD(GetPixelAspectRatio(ratio)) }
int QBObjCMediaPlayerPlayList::getPlayRateAndPlayScale(unsigned* rate, unsigned* scale)
{
    QB_FORWARD(GetPlayRateAndScale(rate, scale))
}
int QBObjCMediaPlayerPlayList::getAudioSampleRate(unsigned* rate) { QB_FORWARD(GetAudioSampleRate(rate)) }
int QBObjCMediaPlayerPlayList::getNumberOfVideoStreams(unsigned* streams) { QB_FORWARD(GetNumberOfVideoStreams(streams)) }
int QBObjCMediaPlayerPlayList::debugOutput() { QB_FORWARD(DebugOutput()) }
// The pasted call can be a chain: this becomes playList_->Notifications().RemoveAll..., so
// Notifications() is reached only after the null check.
int QBObjCMediaPlayerPlayList::removeAllNormalizedPlayHeadLocationNotificationRequests()
{
    QB_FORWARD(Notifications().RemoveAllNormalizedPlayHeadLocationNotificationRequests())
}
int QBObjCMediaPlayerPlayList::removeAllFrameIndexPlayHeadLocationNotificationRequests()
{
    QB_FORWARD(Notifications().RemoveAllFrameIndexPlayHeadLocationNotificationRequests())
}
int QBObjCMediaPlayerPlayList::removeAllPlayListPropertiesChangedNotificationRequest()
{
    QB_FORWARD(Notifications().RemoveAllPlayListPropertiesChangedNotificationRequest())
}
int QBObjCMediaPlayerPlayList::clearFileNameQueryCallback() { QB_FORWARD(Notifications().ClearFileNameQueryCallback()) }
int QBObjCMediaPlayerPlayList::clearFontPropertiesQueryCallback()
{
    QB_FORWARD(Notifications().ClearFontPropertiesQueryCallback())
}

// The temporary record goes when the call returns; the playlist keeps its own copy.
#define QB_REQUEST(Record, call)                   \
    if (!playList_) return int(NotValid);          \
    if (!target) return int(BadArgument);          \
    const Record record(std::move(target));        \
    return int(playList_->Notifications().call(record));

// QB_REQUEST uses the name `target` itself, so a method built on it must call its parameter that.
// The pointer is moved into the record; a null one is refused before a record is made.
int QBObjCMediaPlayerPlayList::addNormalizedPlayHeadLocationNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_double_Procedure, AddNormalizedPlayHeadLocationNotificationRequest)
}
// Adding answers a status and no handle, so a request is taken back by passing the target again.
// The record type must match the one used for adding, here the one for a double.
int QBObjCMediaPlayerPlayList::removeNormalizedPlayHeadLocationNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_double_Procedure, RemoveNormalizedPlayHeadLocationNotificationRequest)
}
int QBObjCMediaPlayerPlayList::addFrameIndexPlayHeadLocationNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_uint32_t_Procedure, AddFrameIndexPlayHeadLocationNotificationRequest)
}
int QBObjCMediaPlayerPlayList::removeFrameIndexPlayHeadLocationNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_uint32_t_Procedure, RemoveFrameIndexPlayHeadLocationNotificationRequest)
}
int QBObjCMediaPlayerPlayList::addPlayListPropertiesChangedNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallTypeProcedure, AddPlayListPropertiesChangedNotificationRequest)
}
int QBObjCMediaPlayerPlayList::removePlayListPropertiesChangedNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallTypeProcedure, RemovePlayListPropertiesChangedNotificationRequest)
}

unsigned QBObjCMediaPlayerPlayList::getType() { return playList_ ? playList_->GetType() : 0; }
bool QBObjCMediaPlayerPlayList::isValid() { return playList_ && playList_->IsValid(); }
// True both without a playlist and for one that reports itself empty; getCPPObject tells the two
// apart.
bool QBObjCMediaPlayerPlayList::isEmpty() { return !playList_ || playList_->IsEmpty(); }

// Success says only that there was a playlist: nothing the four dump calls may answer reaches the
// caller.
int QBObjCMediaPlayerPlayList::fullDump()
{
    if (!playList_) return int(NotValid);
    std::puts("********* PlayList Full Dump *********");
    std::puts("*** Debug Output");
    playList_->DebugOutput();
    std::puts("*** Entry Addresses");
    playList_->DumpEntryAddresses();
    std::puts("*** Attachment Maps");
    playList_->DumpAttachmentMaps();
    std::puts("*** Association Snap Shot");
    playList_->DumpAssociationSnapShot();
    return int(Success);
}

// The playlist writes itself into a fresh node, which is then offered to the wrapper. Null means
// that there was no playlist, that the node or wrapper could not be made, or that Serialize
// failed.
std::unique_ptr<QBObjCMediaPlayerSerializationObject> QBObjCMediaPlayerPlayList::serialize()
{
    if (!playList_) return nullptr;
    std::unique_ptr<QBMediaPlayerSerializationObject> node(QBMediaPlayerSerializationObject::Create());
    if (!node || playList_->Serialize(node.get()) != Success) return nullptr;
    // Until this release the unique_ptr frees the node on an early return. The wrapper's
    // constructor needs the address of a plain pointer, and the delete below does nothing once
    // that pointer is null.
    QBMediaPlayerSerializationObject* handed = node.release();
    std::unique_ptr<QBObjCMediaPlayerSerializationObject> wrapper(new (std::nothrow)
                                                                      QBObjCMediaPlayerSerializationObject(&handed));
    // Still ours when the wrapper could not be made or did not take it.
    delete handed;
    return wrapper;
}

namespace {

// The binding getters: the engine's value, 0 when empty or on failure.
template <class T>
T read(QBMediaPlayerPlayList* p, unsigned (QBMediaPlayerPlayList::*get)(T*))
{
    // T follows from the getter's out-pointer, a double* giving a double. On failure T{} is
    // answered rather than `value`, which the getter may have written to before failing. A real 0
    // looks the same as a failure; the status methods tell them apart.
    T value{};
    if (!p || (p->*get)(&value) != Success) return T{};
    return value;
}

// One of a pair the engine answers together (width and height, rate and scale).
template <std::size_t I, class T>
T readPair(QBMediaPlayerPlayList* p, unsigned (QBMediaPlayerPlayList::*get)(T*, T*))
{
    T values[2]{};
    if (!p || (p->*get)(&values[0], &values[1]) != Success) return T{};
    return values[I];
}

}  // namespace

unsigned QBObjCMediaPlayerPlayList::_numVisualTracks() { return read(playList_, &PlayList::GetNumVisualTracks); }
unsigned QBObjCMediaPlayerPlayList::_numAudibleTracks() { return read(playList_, &PlayList::GetNumAudibleTracks); }
double QBObjCMediaPlayerPlayList::_normalizedPointIn() { return read(playList_, &PlayList::GetNormalizedPointIn); }
// A binding setter answers nothing, so a point the engine refuses goes unnoticed unless it is read
// back.
void QBObjCMediaPlayerPlayList::set_normalizedPointIn(double point) { setNormalizedPointIn(point); }
double QBObjCMediaPlayerPlayList::_normalizedPointOut() { return read(playList_, &PlayList::GetNormalizedPointOut); }
void QBObjCMediaPlayerPlayList::set_normalizedPointOut(double point) { setNormalizedPointOut(point); }
unsigned QBObjCMediaPlayerPlayList::_frameIndexPlayHeadLocation()
{
    return read(playList_, &PlayList::GetFrameIndexPlayHeadLocation);
}
// notifyingCallbacks is omitted, so the default from the declaration applies.
void QBObjCMediaPlayerPlayList::set_frameIndexPlayHeadLocation(unsigned frame) { setFrameIndexPlayHeadLocation(frame); }
double QBObjCMediaPlayerPlayList::_normalizedPlayHeadLocation()
{
    return read(playList_, &PlayList::GetNormalizedPlayHeadLocation);
}
void QBObjCMediaPlayerPlayList::set_normalizedPlayHeadLocation(double location)
{
    setNormalizedPlayHeadLocation(location);
}

// `index` runs from 0 to 3 in the order r, g, b, a and is not checked; the accessors below pass
// constants.
double QBObjCMediaPlayerPlayList::backgroundComponent(int index)
{
    double c[4] = {0, 0, 0, 0};
    if (!playList_ || playList_->GetBackgroundColor(&c[0], &c[1], &c[2], &c[3]) != Success) return 0.0;
    return c[index];
}

// The engine call takes all four components, so the others are read first and written back:
// setting index 1 to 0.5 turns (0.1, 0.2, 0.3, 1) into (0.1, 0.5, 0.3, 1). When the read fails
// nothing is written, since the zeros in `c` would replace the other three.
void QBObjCMediaPlayerPlayList::setBackgroundComponent(int index, double value)
{
    double c[4] = {0, 0, 0, 0};
    if (!playList_ || playList_->GetBackgroundColor(&c[0], &c[1], &c[2], &c[3]) != Success) return;
    c[index] = value;
    playList_->SetBackgroundColor(c[0], c[1], c[2], c[3]);
}

double QBObjCMediaPlayerPlayList::_backgroundColorR() { return backgroundComponent(0); }
double QBObjCMediaPlayerPlayList::_backgroundColorG() { return backgroundComponent(1); }
double QBObjCMediaPlayerPlayList::_backgroundColorB() { return backgroundComponent(2); }
double QBObjCMediaPlayerPlayList::_backgroundColorA() { return backgroundComponent(3); }
// Changing all four components through these setters sends the engine three half-changed colors on
// the way; setBackgroundColor does it in one call.
void QBObjCMediaPlayerPlayList::set_backgroundColorR(double value) { setBackgroundComponent(0, value); }
void QBObjCMediaPlayerPlayList::set_backgroundColorG(double value) { setBackgroundComponent(1, value); }
void QBObjCMediaPlayerPlayList::set_backgroundColorB(double value) { setBackgroundComponent(2, value); }
void QBObjCMediaPlayerPlayList::set_backgroundColorA(double value) { setBackgroundComponent(3, value); }

unsigned QBObjCMediaPlayerPlayList::_totalNumPlayableFrames()
{
    return read(playList_, &PlayList::GetTotalNumPlayableFrames);
}
unsigned QBObjCMediaPlayerPlayList::_frameWidth() { return readPair<0>(playList_, &PlayList::GetFrameDimensions); }
unsigned QBObjCMediaPlayerPlayList::_frameHeight() { return readPair<1>(playList_, &PlayList::GetFrameDimensions); }
double QBObjCMediaPlayerPlayList::_pixelAspectRatio() { return read(playList_, &PlayList::GetPixelAspectRatio); }
// _playRate and _playScale each make their own engine call; getPlayRateAndPlayScale gets both
// values from one.
unsigned QBObjCMediaPlayerPlayList::_playRate() { return readPair<0>(playList_, &PlayList::GetPlayRateAndScale); }
unsigned QBObjCMediaPlayerPlayList::_playScale() { return readPair<1>(playList_, &PlayList::GetPlayRateAndScale); }
unsigned QBObjCMediaPlayerPlayList::_numberOfVideoStreams()
{
    return read(playList_, &PlayList::GetNumberOfVideoStreams);
}
