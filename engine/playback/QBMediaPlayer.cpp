// The player's control: construction, play speed changes, the playlist and its play head,
// visualizers and their drawing threads, the audio output, notifications, UI controls and the
// white-balance sampling. Pacing during playback is in QBMediaPlayerPacing.cpp.

#include "engine/playback/QBMediaPlayer.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playback/QBMediaPlayerAudiblizer.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/playback/QBMediaPlayerPlayListUIControl.h"
#include "engine/playback/QBMediaPlayerVisualizationThread.h"
#include "engine/render/QBMediaPlayerVisualizer.h"
#include "engine/playback/QBMediaPlayerVisualizerOpenGL.h"
#include "platform/periodic/PeriodicWorker.h"

#include <cmath>
#include <vector>

using namespace QBMediaPlayerStatus;
using Enums = QBMediaPlayerEnums;

// Uses the shared steady clock; the other constructor accepts a different time source.
QBMediaPlayer::QBMediaPlayer() : QBMediaPlayer(qb::platform::SteadyClock::instance()) {}

QBMediaPlayer::QBMediaPlayer(qb::platform::Clock& clock)
    : clock_(clock), visual_(this, QBMediaPlayerRendererVisual::RenderQualityBilinear)
{
    // A constructor cannot return Init's status, so a failure shows up later as NotValid from the
    // methods that check valid_.
    Init();
}

// Sets valid_ last, so the player counts as usable only after the renderer has been checked. A
// second call on a valid player is refused without resetting anything, while a failed one may be
// tried again.
unsigned QBMediaPlayer::Init()
{
    if (valid_) return Refused;
    if (!visual_.IsValid()) return Failed;
    accumulator_ = audioFrameDelta_ = 0;
    valid_ = true;
    return Success;
}

QBMediaPlayer::~QBMediaPlayer()
{
    if (!valid_) return;
    // Returns at once if an automated stop is already running, which is why the join below is
    // needed before anything is torn down.
    SetPlaySpeed(0);
    {
        // An automated stop may have been under way; it ends playback itself.
        std::lock_guard lock(shutdownMutex_);
        if (shutdown_.joinable()) shutdown_.join();
    }
    // SetPlaySpeed(0) skips its halt when the speed is already 0, so the timers are ended
    // explicitly here.
    KillTimers();
    // The drawing threads give their visualizers' contexts up before the visualizers go.
    std::lock_guard lock(visualizersMutex_);
    visualizers_.clear();
}

// ---- Play speed and play head ----

unsigned QBMediaPlayer::SetPlaySpeed(std::int32_t speed)
{
    if (!valid_) return NotValid;
    // Held through the halt and the restart, so two callers cannot interleave their changes of
    // speed and timers.
    std::lock_guard lock(speedMutex_);
    // While an automated stop is under way the request is dropped, yet the caller sees Success.
    // Success therefore does not prove that the new speed was taken.
    if (shutdownRunning_) return Success;
    const std::int32_t old = speed_;
    if (old == speed) return Success;
    // Stored before the early return below, so running pacing can pick it up. The casts there turn
    // -1 into 4294967295, leaving 0 and 1 as the only values under 2: a change from 2 to -1 keeps
    // the timers, while 1 to 2 restarts them.
    speed_ = speed;
    // Only leaving or entering 0 or 1 restarts; other changes act at the next presentation.
    if (std::uint32_t(old) >= 2 && std::uint32_t(speed) >= 2) return Success;
    // Old timers must end before new ones start, or two sets would pace the same playback. For
    // speed 0 the halt is the whole job.
    HaltPacing();
    if (speed != 0) StartTimers();
    return Success;
}

unsigned QBMediaPlayer::GetPlaySpeed(std::int32_t* speed)
{
    if (!valid_) return NotValid;
    if (!speed) return BadArgument;
    *speed = speed_;
    return Success;
}

unsigned QBMediaPlayer::SetPlayList(QBMediaPlayerPlayList* playlist)
{
    if (!valid_) return NotValid;
    if (speed_ != 0) return RefusedWhilePlaying;
    {
        // The player and both renderers switch under one lock, so code that holds it cannot find
        // them on different playlists. Only the pointer is stored and the destructor does not
        // delete it, so the caller must keep the playlist alive while it is set.
        std::lock_guard lock(playlistMutex_);
        playlist_ = playlist;
        visual_.SetPlayList(playlist);
        audible_.SetPlayList(playlist);
    }
    // Runs after the block has released the playlist lock, because the call takes that lock
    // itself. With a null playlist the listeners are told frame 0 and location 0.
    CallPlayHeadLocationCallbacks();
    RefreshPlayListUIControls();
    return Success;
}

unsigned QBMediaPlayer::GetPlayListRateAndScale(unsigned* rate, unsigned* scale)
{
    if (!valid_) return NotValid;
    if (!rate || !scale) return BadArgument;
    std::lock_guard lock(playlistMutex_);
    // Having no playlist is a failure here because there is no rate to report; the play head calls
    // below treat it as nothing to do.
    if (!playlist_) return Failed;
    return playlist_.load()->GetPlayRateAndScale(rate, scale);
}

unsigned QBMediaPlayer::GetPlayListFrameDimensions(unsigned* width, unsigned* height)
{
    if (!valid_) return NotValid;
    if (!width || !height) return BadArgument;
    std::lock_guard lock(playlistMutex_);
    if (!playlist_) return Failed;
    return playlist_.load()->GetFrameDimensions(width, height);
}

unsigned QBMediaPlayer::SetNormalizedPlayHeadLocation(double location, bool stopFirst)
{
    if (!valid_) return NotValid;
    if (stopFirst) {
        // Stopping comes before the playlist lock is taken, and a failed stop leaves the play head
        // where it was. With stopFirst false the head moves during playback.
        if (unsigned s = SetPlaySpeed(0)) return s;
    }
    std::lock_guard lock(playlistMutex_);
    return playlist_ ? playlist_.load()->SetNormalizedPlayHeadLocation(location, true) : Success;
}

unsigned QBMediaPlayer::GetNormalizedPlayHeadLocation(double* location)
{
    if (!valid_) return NotValid;
    if (!location) return BadArgument;
    std::lock_guard lock(playlistMutex_);
    // Without a playlist this returns Success and leaves the caller's variable unwritten, so
    // initialise it before the call.
    return playlist_ ? playlist_.load()->GetNormalizedPlayHeadLocation(location) : Success;
}

unsigned QBMediaPlayer::SetFrameIndexPlayHeadLocation(unsigned frame, bool stopFirst)
{
    if (!valid_) return NotValid;
    if (stopFirst) {
        if (unsigned s = SetPlaySpeed(0)) return s;
    }
    std::lock_guard lock(playlistMutex_);
    return playlist_ ? playlist_.load()->SetFrameIndexPlayHeadLocation(frame, true) : Success;
}

unsigned QBMediaPlayer::SetLoopType(QBMediaPlayerLoopType type)
{
    if (!valid_) return NotValid;
    std::lock_guard lock(loopMutex_);
    loop_ = type;
    return Success;
}

unsigned QBMediaPlayer::GetLoopType(QBMediaPlayerLoopType* type)
{
    if (!valid_) return NotValid;
    if (!type) return BadArgument;
    std::lock_guard lock(loopMutex_);
    *type = loop_;
    return Success;
}

// ---- Renderer settings ----

unsigned QBMediaPlayer::SetResolution(Enums::Resolution resolution)
{
    return valid_ ? visual_.SetRenderResolution(resolution) : NotValid;
}

unsigned QBMediaPlayer::SetBitDepth(Enums::BitDepth bitDepth)
{
    return valid_ ? visual_.SetRenderBitDepth(bitDepth) : NotValid;
}

unsigned QBMediaPlayer::SetBitDepthAudio(Enums::BitDepth bitDepth)
{
    return valid_ ? audible_.SetBitDepth(bitDepth) : NotValid;
}

unsigned QBMediaPlayer::SetEndianAudio(Enums::Endian endian) { return valid_ ? audible_.SetEndian(endian) : NotValid; }

unsigned QBMediaPlayer::CloseAllFiles()
{
    if (!valid_) return NotValid;
    if (speed_ != 0) return RefusedWhilePlaying;
    // The single | makes both closes run even if the first fails. The result is zero only when
    // both succeeded; two failures blend their bits, for example 1 | 2 = 3, so test it against
    // zero and do not read it as one code.
    return visual_.ImporterManager()->CloseAllFiles() | audible_.CloseAllFiles();
}

unsigned QBMediaPlayer::FlushAvailableImages()
{
    if (!valid_) return NotValid;
    if (speed_ != 0) return RefusedWhilePlaying;
    return visual_.ImagePool()->FlushAllAvailableImages();
}

unsigned QBMediaPlayer::PrepareTitles() { return valid_ ? visual_.PrepareTitles() : NotValid; }
unsigned QBMediaPlayer::ClearTitles() { return valid_ ? visual_.ClearTitles() : NotValid; }
unsigned QBMediaPlayer::ClearTitle(const std::string& guid) { return valid_ ? visual_.ClearTitle(guid) : NotValid; }
unsigned QBMediaPlayer::SetMaxPrerenderedTitles(unsigned n) { return valid_ ? visual_.SetMaxPrerenderedTitles(n) : NotValid; }
unsigned QBMediaPlayer::GetMaxPrerenderedTitles(unsigned* n) { return valid_ ? visual_.GetMaxPrerenderedTitles(n) : NotValid; }

unsigned QBMediaPlayer::SetAsyncRenderPipelineQueueDepth(unsigned depth)
{
    if (!valid_) return NotValid;
    if (speed_ != 0) return RefusedWhilePlaying;
    queueDepth_ = depth;
    // With no queue to feed, the idle pool images are given up as well. The status of that flush
    // is not passed on.
    if (depth == 0) visual_.ImagePool()->FlushAllAvailableImages();
    return Success;
}

unsigned QBMediaPlayer::SetImageManagerTargetImageQuantity(unsigned quantity)
{
    if (!valid_) return NotValid;
    if (speed_ != 0) return RefusedWhilePlaying;
    return visual_.ImagePool()->SetTargetImageQuantity(quantity);
}

unsigned QBMediaPlayer::GetRecommendedImageManagerTargetImageQuantity(unsigned* quantity)
{
    if (!valid_) return NotValid;
    if (speed_ != 0) return RefusedWhilePlaying;
    return visual_.ImagePool()->GetRecommendedTargetImageQuantity(quantity);
}

unsigned QBMediaPlayer::SetAsyncFailureCancelThreshold(unsigned misses)
{
    return valid_ ? visual_.SetAsyncFailureCancelThreshold(misses) : NotValid;
}

// ---- Outputs ----

void QBMediaPlayer::UpdateRenderRequirements()
{
    // The caller must hold visualizersMutex_, as adding and removing a visualizer do. The result
    // is the union of the needs, so flags 1 and 16 give 17, and with no visualizers left it falls
    // to 0.
    std::uint32_t flags = 0;
    for (auto& [visualizer, thread] : visualizers_) flags |= visualizer->GetDecodeRequirements();
    // The renderer is told only when the union changes; a second output with the same needs causes
    // no call.
    if (flags != renderRequirements_) {
        renderRequirements_ = flags;
        visual_.SetExplicitRenderRequirementsFlagField(flags);
    }
}

unsigned QBMediaPlayer::AddMediaPlayerVisualizer(QBMediaPlayerVisualizer* visualizer)
{
    if (!valid_) return NotValid;
    if (!visualizer) return BadArgument;
    std::lock_guard lock(visualizersMutex_);
    // Checked before a drawing thread takes the visualizer's context.
    if (visualizers_.count(visualizer)) return Failed;
    // Set while the calling thread still owns the visualizer: its drawing thread reads it.
    visualizer->CallerWantsExplicitFlushWorkflow(true);
    // Comes after the duplicate check and the flush setting, since from here on a drawing thread
    // may be using the visualizer. A null result leaves the visualizer unregistered.
    std::unique_ptr<QBMediaPlayerVisualizationThread> thread(QBMediaPlayerVisualizationThread::Create(visualizer));
    if (!thread) return Failed;
    // The map owns the drawing thread but holds the visualizer as a bare pointer, so the
    // visualizer must stay alive until it is removed or the player is destroyed.
    visualizers_.emplace(visualizer, std::move(thread));
    UpdateRenderRequirements();
    return Success;
}

unsigned QBMediaPlayer::RemoveMediaPlayerVisualizer(QBMediaPlayerVisualizer* visualizer)
{
    if (!valid_) return NotValid;
    if (!visualizer) return BadArgument;
    std::lock_guard lock(visualizersMutex_);
    auto it = visualizers_.find(visualizer);
    // Removing a visualizer that was not added, or was already removed, counts as success.
    if (it == visualizers_.end()) return Success;
    visualizers_.erase(it);  // stops and joins its drawing thread
    // Must follow the erase, or the departed visualizer's flags would still be part of the union.
    UpdateRenderRequirements();
    return Success;
}

unsigned QBMediaPlayer::SetMediaPlayerAudiblizer(QBMediaPlayerAudiblizer* output)
{
    if (!valid_) return NotValid;
    // Held across the check and the swap, so playback cannot start between them. The audio lock is
    // then taken as well because RefreshAudio uses audio_ under that lock alone.
    std::lock_guard lock(speedMutex_);
    if (speed_ != 0) return RefusedWhilePlaying;
    std::lock_guard a(audioMutex_);
    audio_ = output;
    return Success;
}

unsigned QBMediaPlayer::Draw(QBMediaPlayerImageSet* set)
{
    if (!valid_) return NotValid;
    // Stops playback first, so a picture supplied by hand is not replaced by the next paced one.
    // DrawProc does the drawing without touching the speed.
    if (speed_ != 0) SetPlaySpeed(0);
    return DrawProc(set);
}

unsigned QBMediaPlayer::DrawProc(QBMediaPlayerImageSet* set)
{
    if (!valid_) return NotValid;
    if (!set) return BadArgument;
    std::lock_guard lock(visualizersMutex_);
    unsigned status = Success;
    // Drawing goes one visualizer at a time, with the wait inside the loop. A thread that does not
    // accept the set is skipped and its refusal is not reported.
    for (auto& [visualizer, thread] : visualizers_)
        if (thread->Draw(set) == Success) {
            if (unsigned s = thread->Wait(); s && !status) status = s;
        }
    // Flushes are started on every thread that needs one before the first wait, so they can
    // overlap instead of adding up. Only threads that accepted the flush are listed, because the
    // others have no result to wait for.
    std::vector<QBMediaPlayerVisualizationThread*> flushing;
    for (auto& [visualizer, thread] : visualizers_)
        if (visualizer->ExplicitFlushRequired() && thread->Flush() == Success) flushing.push_back(thread.get());
    // Waits for each listed thread even after a failure; status keeps the first error, including
    // one from drawing.
    for (auto* thread : flushing)
        if (unsigned s = thread->Wait(); s && !status) status = s;
    return status;
}

unsigned QBMediaPlayer::ClearVideo()
{
    if (!valid_) return NotValid;
    std::lock_guard lock(visualizersMutex_);
    // The clears are started together and waited for afterwards, like the flushes in DrawProc.
    std::vector<QBMediaPlayerVisualizationThread*> clearing;
    for (auto& [visualizer, thread] : visualizers_)
        if (thread->Clear() == Success) clearing.push_back(thread.get());
    unsigned status = Success;
    for (auto* thread : clearing)
        if (unsigned s = thread->Wait(); s && !status) status = s;
    return status;
}

unsigned QBMediaPlayer::RefreshVideo(bool refuseWhilePlaying)
{
    if (!valid_) return NotValid;
    // Locked only when playback must be refused, and then held until the function returns, so
    // playback cannot start halfway through the refresh.
    std::unique_lock speed(speedMutex_, std::defer_lock);
    if (refuseWhilePlaying) {
        speed.lock();
        if (speed_ != 0) return RefusedWhilePlaying;
    }
    // The lock order here is speed, then playlist, then visualizers inside DrawProc or ClearVideo.
    // RefreshAudio takes audio before playlist. New code that needs several of these locks should
    // follow the same order to avoid a deadlock.
    std::lock_guard lock(playlistMutex_);
    QBMediaPlayerPlayList* playlist = playlist_;
    if (!playlist) return ClearVideo();
    QBMediaPlayerImageSet set;
    set.SetPrimaryImageType(Enums::ImageTypeLeftEye);
    unsigned status = Success;
    // Playlists with subframe rendering are asked for a normalized position, which can fall
    // between frames; others give a whole frame index.
    if (playlist->SupportsSubframeRendering()) {
        double location = 0;
        status = playlist->GetNormalizedPlayHeadLocation(&location);
        if (!status) status = visual_.GetSubframeImageSetSync(location, &set);
    } else {
        unsigned frame = 0;
        status = playlist->GetFrameIndexPlayHeadLocation(&frame);
        if (!status) status = visual_.GetImageSetSync(frame, &set);
    }
    // If rendering or drawing fails the outputs are blanked, and the status becomes that of the
    // blanking. Success can therefore mean that an empty picture is showing.
    if (status || DrawProc(&set)) status = ClearVideo();
    // Reached after failures too, so images already placed in the set go back to the renderer.
    visual_.ReleaseImages(&set);
    return status;
}

unsigned QBMediaPlayer::RefreshAudio(bool refuseWhilePlaying)
{
    if (!valid_) return NotValid;
    if (refuseWhilePlaying && speed_ != 0) return RefusedWhilePlaying;
    std::lock_guard a(audioMutex_);
    // With no audio output there is nothing to refresh and that is fine; an output without a
    // playlist is a failure.
    if (!audio_) return Success;
    std::lock_guard lock(playlistMutex_);
    QBMediaPlayerPlayList* playlist = playlist_;
    if (!playlist) return Failed;
    unsigned frame = 0;
    if (unsigned s = playlist->GetFrameIndexPlayHeadLocation(&frame)) return s;
    QBMediaPlayerAudioChunk* chunk = nullptr;
    if (unsigned s = audible_.GetAudioChunkSync(frame, &chunk, true)) return s;
    // The renderer can report success and still deliver no chunk, so the pointer has its own
    // check.
    if (!chunk) return Failed;
    const unsigned status = audio_->QueueAudioChunk(chunk);
    // The chunk is given back whether or not the output accepted it; returning early on a queue
    // error would leak it.
    audible_.ReleaseAudioChunk(chunk);
    return status;
}

unsigned QBMediaPlayer::GetLargestVisualizerRenderedImageDimensions(unsigned* width, unsigned* height,
                                                                   bool lockPlayList, bool lockVisualizers)
{
    if (!valid_) return NotValid;
    if (!width || !height) return BadArgument;
    // The flags let a caller that already holds a lock avoid taking it twice. Pass false only
    // while holding that lock, since the playlist and the visualizer map are both used below.
    std::unique_lock playlistLock(playlistMutex_, std::defer_lock);
    std::unique_lock visualizersLock(visualizersMutex_, std::defer_lock);
    if (lockPlayList) playlistLock.lock();
    if (lockVisualizers) visualizersLock.lock();
    QBMediaPlayerPlayList* playlist = playlist_;
    if (!playlist) return Refused;
    unsigned fw = 0, fh = 0;
    if (unsigned s = playlist->GetFrameDimensions(&fw, &fh)) return s;
    if (visualizers_.empty()) return Refused;
    unsigned keptW = 0, keptH = 0, status = Success;
    for (auto& [visualizer, thread] : visualizers_) {
        unsigned vw = 0, vh = 0;
        status = visualizer->GetImageVisualizationDimensions(fw, fh, &vw, &vh);
        // Compares areas: 1920 × 1080 = 2073600 beats 1000 × 2000 = 2000000, and on a tie the
        // earlier one stays. The product is 64-bit because 65536 × 65536 would wrap to 0 in 32
        // bits.
        if (status == Success && std::uint64_t(vw) * vh > std::uint64_t(keptW) * keptH) {
            keptW = vw;
            keptH = vh;
        }
    }
    if (status) return status;
    if (keptW == 0 || keptH == 0) return Failed;
    *width = keptW;
    *height = keptH;
    return Success;
}

// ---- Notifications ----

unsigned QBMediaPlayer::AddNormalizedPlayHeadLocationNotificationRequest(const GlobalCallerCallType_double_Procedure& r)
{
    if (!valid_) return NotValid;
    return normalizedRecords_.Add(r) ? Success : Failed;
}

unsigned QBMediaPlayer::AddFrameIndexPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& r)
{
    if (!valid_) return NotValid;
    return frameIndexRecords_.Add(r) ? Success : Failed;
}

unsigned QBMediaPlayer::AddPlaybackStoppedInternallyNotificationRequest(const GlobalCallerCallTypeProcedure& r)
{
    if (!valid_) return NotValid;
    return stoppedRecords_.Add(r) ? Success : Failed;
}

unsigned QBMediaPlayer::RemoveNormalizedPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_double_Procedure& r)
{
    if (!valid_) return NotValid;
    // The outcome of the removal is ignored, so removing a request that was not registered also
    // returns Success.
    normalizedRecords_.Remove(r);
    return Success;
}

unsigned QBMediaPlayer::RemoveFrameIndexPlayHeadLocationNotificationRequest(
    const GlobalCallerCallType_uint32_t_Procedure& r)
{
    if (!valid_) return NotValid;
    frameIndexRecords_.Remove(r);
    return Success;
}

unsigned QBMediaPlayer::RemovePlaybackStoppedInternallyNotificationRequest(const GlobalCallerCallTypeProcedure& r)
{
    if (!valid_) return NotValid;
    stoppedRecords_.Remove(r);
    return Success;
}

unsigned QBMediaPlayer::RemoveAllNormalizedPlayHeadLocationNotificationRequests()
{
    if (!valid_) return NotValid;
    normalizedRecords_.RemoveAll();
    return Success;
}

unsigned QBMediaPlayer::RemoveAllFrameIndexPlayHeadLocationNotificationRequests()
{
    if (!valid_) return NotValid;
    frameIndexRecords_.RemoveAll();
    return Success;
}

unsigned QBMediaPlayer::RemoveAllPlaybackStoppedInternallyNotificationRequests()
{
    if (!valid_) return NotValid;
    stoppedRecords_.RemoveAll();
    return Success;
}

unsigned QBMediaPlayer::CallPlayHeadLocationCallbacks()
{
    if (!valid_) return NotValid;
    unsigned frame = 0;
    double location = 0;
    {
        // The position is copied under the lock and the listeners are raised after it is released,
        // so a listener can call back into the player without this function holding the playlist.
        std::lock_guard lock(playlistMutex_);
        if (QBMediaPlayerPlayList* playlist = playlist_) {
            playlist->GetFrameIndexPlayHeadLocation(&frame);
            playlist->GetNormalizedPlayHeadLocation(&location);
        }
    }
    // The lambda puts the position into a record's payload, which is how a listener receives it.
    normalizedRecords_.Raise([&](GlobalCallerCallType_double_Procedure& r) { r.payload = location; });
    frameIndexRecords_.Raise([&](GlobalCallerCallType_uint32_t_Procedure& r) { r.payload = frame; });
    return Success;
}

unsigned QBMediaPlayer::AddPlayListUIControl(QBMediaPlayerPlayListUIControl* control)
{
    if (!valid_) return NotValid;
    // A null control is ignored and counts as success, unlike a null visualizer, which is a bad
    // argument.
    if (!control) return Success;
    std::lock_guard lock(controlsMutex_);
    control->SetMediaPlayer(this);
    controls_.insert(control);
    return Success;
}

unsigned QBMediaPlayer::RemovePlayListUIControl(QBMediaPlayerPlayListUIControl* control)
{
    if (!valid_) return NotValid;
    std::lock_guard lock(controlsMutex_);
    // The control is touched only if it was registered. That also covers null, which
    // AddPlayListUIControl does not insert.
    if (controls_.erase(control)) control->SetMediaPlayer(nullptr);
    return Success;
}

unsigned QBMediaPlayer::RemoveAllPlayListUIControls()
{
    if (!valid_) return NotValid;
    std::lock_guard lock(controlsMutex_);
    // The controls lose their pointer to the player before the set forgets them; afterwards there
    // would be no way to reach them.
    for (auto* control : controls_) control->SetMediaPlayer(nullptr);
    controls_.clear();
    return Success;
}

unsigned QBMediaPlayer::RefreshPlayListUIControls(bool)
{
    if (!valid_) return NotValid;
    // One copy of the speed decides the direction for all controls, even if it changes during the
    // loop: -1 scrolls left, 2 scrolls right and 0 neither way.
    const std::int32_t speed = speed_;
    const auto threshold = speed < 0   ? QBMediaPlayerPlayListUIControl::ScrollingThresholdLeft
                           : speed > 0 ? QBMediaPlayerPlayListUIControl::ScrollingThresholdRight
                                       : QBMediaPlayerPlayListUIControl::ScrollingThresholdNone;
    std::lock_guard lock(controlsMutex_);
    for (auto* control : controls_) control->Visualize(threshold);
    return Success;
}

// ---- White balance ----

unsigned QBMediaPlayer::GetNormalizedRGB(double x, double y, unsigned side, std::uint32_t requirements, double* r,
                                         double* g, double* b, bool linear)
{
    if (!valid_) return NotValid;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(x >= 0 && x <= 1) || !(y >= 0 && y <= 1) || !r || !g || !b || side == 0) return BadArgument;
    constexpr std::uint32_t kSwap = QBMediaPlayerRendererVisual::kEyeSwapBit;
    unsigned type = Enums::ImageTypeLeftEye;
    // Picks the eye to sample: 1 asks the renderer for its primary eye, 16 means the right eye and
    // other values stay with the left. The swap bit is applied afterwards, so 16 with the swap bit
    // ends up on the left.
    if (requirements == 1 || requirements == (1 | kSwap)) {
        std::set<Enums::ImageTypes> types;
        Enums::ImageTypes primary{};
        if (unsigned s = visual_.GetImageTypesRequired(&types, &primary)) return s;
        type = primary == Enums::ImageTypeRightEye ? Enums::ImageTypeRightEye : Enums::ImageTypeLeftEye;
    } else if (requirements == 16 || requirements == (16 | kSwap)) {
        type = Enums::ImageTypeRightEye;
    }
    if (requirements & kSwap) type = type == Enums::ImageTypeLeftEye ? Enums::ImageTypeRightEye : Enums::ImageTypeLeftEye;

    unsigned frame = 0;
    {
        // The lock covers only the reading of the frame index, so the playlist is not held by this
        // function while the picture renders.
        std::lock_guard lock(playlistMutex_);
        QBMediaPlayerPlayList* playlist = playlist_;
        if (!playlist) return Failed;
        if (playlist->GetFrameIndexPlayHeadLocation(&frame)) return Failed;
    }
    QBMediaPlayerImage* image = nullptr;
    if (unsigned s = visual_.AcquireAvailableImage(&image)) return s;
    // Returns the pool image on every way out below. Its destructor runs after the return value is
    // ready, so the pixel pointer stays usable to the end of the function.
    struct GiveBack {
        QBMediaPlayerRendererVisual& renderer;
        QBMediaPlayerImage* image;
        ~GiveBack() { renderer.ReleaseImage(image); }
    } giveBack{visual_, image};
    if (unsigned s = visual_.GetImageForWhiteBalance(frame, image, Enums::ImageTypes(type), linear)) return s;

    void* pixels = nullptr;
    unsigned long long size = 0;
    unsigned W = 0, H = 0, A = 0, C = 0;
    Enums::ColorSpace cs{};
    Enums::BitDepth D{};
    if (image->GetPixelsPtr(&pixels, &size) || image->GetWidth(&W) || image->GetHeight(&H) ||
        image->GetColorSpace(&cs) || image->GetNumAC(&A) || image->GetBitDepth(&D))
        return Failed;
    // The sample positions worked out below cover colour spaces 2 to 7 and no others.
    if (cs < 2 || cs > 7) return 3;
    if (QBMediaPlayerImage::GetNumberOfColorChannelsInColorSpace(cs, &C)) return Failed;
    // An empty picture has nothing to average.
    if (W == 0 || H == 0 || !pixels) return Failed;
    // Bytes per sample. Depths of 10, 12, 13 and 16 bits each occupy a 16-bit word.
    unsigned datum = 0;
    if (D == 8)
        datum = 1;
    else if (D == 10 || D == 12 || D == 13 || D == 16)
        datum = 2;
    else
        return Failed;
    const std::uint64_t samplesPerPixel = C + A;
    // Every row read lies inside the buffer.
    if (std::uint64_t(W) * H * samplesPerPixel * datum > size) return Failed;
    // Sample positions of red, green and blue within a pixel. Spaces 4 and 7 have another sample
    // in front, which moves the colours up by one; 5, 6 and 7 store them in reverse.
    unsigned pr = 0, pg = 1, pb = 2;
    if (cs == 4) pr = 1, pg = 2, pb = 3;
    if (cs == 5 || cs == 6) pr = 2, pg = 1, pb = 0;
    if (cs == 7) pr = 3, pg = 2, pb = 1;
    // Spaces 4 and 7 need four samples per pixel. If the image reports three, position 3 would
    // read into the next pixel, so it is refused.
    if (std::max({pr, pg, pb}) >= samplesPerPixel) return Failed;

    // Scaling by W - 1 makes x = 1 hit the last column. For W = 1920, x = 0.5 gives 959.5, which
    // llround takes to 960. The zero check above matters here, since W - 1 is unsigned and would
    // wrap.
    const long long cx = std::llround((W - 1) * x), cy = std::llround((H - 1) * y);
    // Away from the picture's edges, side 5 covers cx - 2 to cx + 2. An even side has no middle
    // pixel and gives up one at the far end, so side 4 covers cx - 2 to cx + 1.
    const long long half = side / 2;
    const bool even = side % 2 == 0;
    const long long x0 = std::max(0LL, cx - half);
    const long long x1 = std::min<long long>(W - 1, cx + half - (even && cx + half != 0 ? 1 : 0));
    const long long y0 = std::max(0LL, cy - half);
    const long long yMin = std::min<long long>(H - 1, cy + half);
    const long long y1 = yMin - (even && yMin != 0 ? 1 : 0);
    // An empty window would make count zero and the averages a division by zero.
    if (x1 < x0 || y1 < y0) return Failed;

    // 32-bit sums would overflow: 65535 × 65537 is exactly their maximum, and a 257 × 257 window
    // already has 66049 pixels.
    std::uint64_t sums[3] = {0, 0, 0};
    for (long long row = y0; row <= y1; ++row)
        for (long long col = x0; col <= x1; ++col) {
            // Counts samples, not bytes, and assumes rows follow one another without padding, as
            // the size check above does.
            const std::uint64_t at = (std::uint64_t(row) * W + std::uint64_t(col)) * samplesPerPixel;
            const unsigned positions[3] = {pr, pg, pb};
            for (int c = 0; c < 3; ++c) {
                const std::uint64_t i = at + positions[c];
                sums[c] += datum == 1 ? static_cast<const std::uint8_t*>(pixels)[i]
                                      : static_cast<const std::uint16_t*>(pixels)[i];
            }
        }
    const double count = double((x1 - x0 + 1) * (y1 - y0 + 1));
    // The depth's value is its number of bits, so 8 gives 255 and 10 gives 1023. Dividing by it
    // brings the averages to the range 0 to 1.
    const double maximum = double((1u << D) - 1);
    *r = double(sums[0]) / count / maximum;
    *g = double(sums[1]) / count / maximum;
    *b = double(sums[2]) / count / maximum;
    return Success;
}

unsigned QBMediaPlayer::GetWBFromNormalizedRGB(double r, double g, double b, double* wr, double* wg, double* wb)
{
    for (double v : {r, g, b})
        if (!(v >= 0 && v <= 1)) return BadArgument;
    if (!wr || !wg || !wb) return BadArgument;
    // Must come before the test for zero: pure black has three equal channels and gets gains of 1
    // instead of a failure.
    if (r == g && g == b) {
        *wr = *wg = *wb = 1;
        return Success;
    }
    // A black channel has no gain that would make it grey.
    if (r == 0 || g == 0 || b == 0) return Failed;
    // The strongest channel keeps a gain of 1 and the others are raised to meet it, so no gain is
    // below 1. For 0.5, 1 and 0.25 the gains are 2, 1 and 4.
    const double largest = std::max({r, g, b});
    *wr = largest / r;
    *wg = largest / g;
    *wb = largest / b;
    if (r == largest)
        *wr = 1;
    else if (g == largest)
        *wg = 1;
    else
        *wb = 1;
    return Success;
}

// Does not look at valid_, so the result does not depend on whether Init succeeded.
unsigned QBMediaPlayer::AcquireStatics() { return QBMediaPlayerRendererVisual::AcquireStatics(); }
unsigned QBMediaPlayer::ReleaseStatics() { return QBMediaPlayerRendererVisual::ReleaseStatics(); }

// Uses no player state; which settings are accepted is decided by the OpenGL visualizer's
// translation.
std::uint32_t QBMediaPlayer::TranslateOpenGLPlayerExplicitCodecSettings(int setting)
{
    return QBMediaPlayerVisualizerOpenGL::TranslateFromOpenGLPlayerExplicitCodecSettings(setting);
}
