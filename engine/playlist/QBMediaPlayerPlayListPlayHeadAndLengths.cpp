// The playlist's play head and its in and out points, its lengths in frames and in time, and
// their time-code text.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"

#include <algorithm>
#include <cmath>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

// ---- Play head and points ----

unsigned QBMediaPlayerPlayList::SetFrameIndexPlayHeadLocation(unsigned frame, bool notify)
{
    if (!valid_) return NotValid;
    double normalized;
    {
        // The play head's lock is taken first and a track lock inside it;
        // SetNormalizedPlayHeadLocation uses the same order. Taking them the other way round
        // elsewhere could deadlock.
        std::lock_guard<std::mutex> g(playHeadLock_);
        const unsigned total = readLocked(visualTracksMapLock_, totalPlayableFrames_);
        playHeadFrameIndex_ = frame;
        // The fraction is of the total, not of the last frame's index: frame 50 of 200 gives 0.25.
        // An empty playlist gives 0.0 instead of dividing by zero.
        normalizedPlayHeadLocation_ = total == 0 ? 0.0 : double(frame) / double(total);
        // Copied out so that the notification can be sent with this call's values after the lock
        // is gone.
        normalized = normalizedPlayHeadLocation_;
    }
    // Sent after the lock is released: a handler may ask for the play head, which takes the same
    // non-recursive mutex and would hang if it were still held.
    if (notify) notifications_.PlayHeadLocationNotify(normalized, frame);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetFrameIndexPlayHeadLocation(unsigned* frame)
{
    if (!valid_) return NotValid;
    if (!frame) return BadArgument;
    std::lock_guard<std::mutex> g(playHeadLock_);
    *frame = playHeadFrameIndex_;
    return Success;
}

unsigned QBMediaPlayerPlayList::SetNormalizedPlayHeadLocation(double x, bool notify)
{
    if (!valid_) return NotValid;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(x >= 0.0 && x <= 1.0)) return BadArgument;
    unsigned frame;
    {
        std::lock_guard<std::mutex> g(playHeadLock_);
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        normalizedPlayHeadLocation_ = x;
        // Cut down to a whole frame: with 200 frames, 0.25 gives 50 and 0.999 gives 199 (from
        // 199.8). 1.0 gives 200, the total itself. The given x is stored unrounded, so reading it
        // back returns the exact value.
        playHeadFrameIndex_ = unsigned(double(totalPlayableFrames_) * x);
        frame = playHeadFrameIndex_;
    }
    if (notify) notifications_.PlayHeadLocationNotify(x, frame);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetNormalizedPlayHeadLocation(double* x)
{
    if (!valid_) return NotValid;
    if (!x) return BadArgument;
    std::lock_guard<std::mutex> g(playHeadLock_);
    *x = normalizedPlayHeadLocation_;
    return Success;
}

// Defines the four accessors of one point. A point is stored as a fraction, so it keeps its
// relative place when the playlist's length changes. The frame setter divides by total - 1, unlike
// the play head, so that the last frame is exactly 1.0: of 101 frames, frame 50 gives 0.5 and
// frame 100 gives 1.0. With one frame the divisor would be zero, hence the 0.0; with none, `frame
// >= total` refuses every index. The total is read and its lock released before pointsLock_ is
// taken, so the two are not nested.
#define QB_FRAME_POINT(Name, Field)                                                         \
    unsigned QBMediaPlayerPlayList::SetFrameIndex##Name(unsigned frame)                     \
    {                                                                                       \
        if (!valid_) return NotValid;                                                       \
        const unsigned total = readLocked(visualTracksMapLock_, totalPlayableFrames_);      \
        if (frame >= total) return BadArgument;                                             \
        std::lock_guard<std::mutex> g(pointsLock_);                                         \
        Field = total < 2 ? 0.0 : double(frame) / double(total - 1);                        \
        return Success;                                                                     \
    }                                                                                       \
    unsigned QBMediaPlayerPlayList::GetFrameIndex##Name(unsigned* frame)                    \
    {                                                                                       \
        if (!valid_) return NotValid;                                                       \
        if (!frame) return BadArgument;                                                     \
        const unsigned total = readLocked(visualTracksMapLock_, totalPlayableFrames_);      \
        std::lock_guard<std::mutex> g(pointsLock_);                                         \
        *frame = QBMediaPlayerMath::PointToFrame(Field, total);                             \
        return Success;                                                                     \
    }                                                                                       \
    unsigned QBMediaPlayerPlayList::SetNormalized##Name(double x)                           \
    {                                                                                       \
        if (!valid_) return NotValid;                                                       \
        if (!(x >= 0.0 && x <= 1.0)) return BadArgument;                                    \
        std::lock_guard<std::mutex> g(pointsLock_);                                         \
        Field = x;                                                                          \
        return Success;                                                                     \
    }                                                                                       \
    unsigned QBMediaPlayerPlayList::GetNormalized##Name(double* x)                          \
    {                                                                                       \
        if (!valid_) return NotValid;                                                       \
        if (!x) return BadArgument;                                                         \
        std::lock_guard<std::mutex> g(pointsLock_);                                         \
        *x = Field;                                                                         \
        return Success;                                                                     \
    }
// Yields SetFrameIndexPointIn, GetFrameIndexPointIn, SetNormalizedPointIn and
// GetNormalizedPointIn. The text getters below pass the frame getters on as member pointers, so
// the pasted names matter. Neither setter compares the in point with the out point.
QB_FRAME_POINT(PointIn, normalizedPointIn_)
QB_FRAME_POINT(PointOut, normalizedPointOut_)
#undef QB_FRAME_POINT

// ---- Lengths and time-code text ----

unsigned QBMediaPlayerPlayList::GetTotalNumPlayableFrames(unsigned* frames)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    // Visual lock before audible lock, as in SetNormalizedPlayHeadLocation. ParseUnsynced is then
    // called with both held.
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    // Tracks waiting for a parse make the stored total out of date, so they are parsed here on
    // demand. If that fails, its status is returned and `frames` is not written.
    if (!visualTracksRequiringParse_.empty() || !audibleTracksRequiringParse_.empty())
        if (unsigned s = ParseUnsynced(TrackBoth, -1)) return s;
    *frames = totalPlayableFrames_;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetTotalNumPlayableNontrivialVideoFrames(unsigned* frames)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    if (!visualTracksRequiringParse_.empty() || !audibleTracksRequiringParse_.empty())
        if (unsigned s = ParseUnsynced(TrackBoth, -1)) return s;
    // The longest visual track decides, so audio running on past the picture does not count.
    // Without visual tracks the answer is 0.
    unsigned best = 0;
    for (auto& [index, record] : visualTracksFastSearch_) best = std::max(best, record.totalPlayableFrames);
    *frames = best;
    return Success;
}

unsigned QBMediaPlayerPlayList::GetPlayListDurationSeconds(double* seconds)
{
    if (!valid_) return NotValid;
    if (!seconds) return BadArgument;
    unsigned total, rate, scale;
    // This call takes both track locks itself, so none of them may be held here. It also brings
    // the total up to date.
    if (unsigned s = GetTotalNumPlayableFrames(&total)) return s;
    GetPlayRateAndScale(&rate, &scale);
    // Guards the division below. `rate` over `scale` is the length of one frame in seconds: with
    // rate 1001 and scale 30000, 300 frames last 300 * 1001 / 30000 = 10.01 seconds.
    if (scale == 0) return NotValid;
    *seconds = double(total) * double(rate) / double(scale);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetPlayListDurationMilliseconds(unsigned* ms)
{
    // From the exact duration: rounding the frame duration first drifts by seconds per hour
    // at 29.97 frames per second.
    if (!ms) return valid_ ? BadArgument : NotValid;
    double seconds;
    // The seconds getter repeats the validity test and does the parse; its failure is passed on
    // with `ms` unwritten. The half added below rounds to the nearest millisecond, so 1.0016
    // seconds becomes 1002.
    if (unsigned s = GetPlayListDurationSeconds(&seconds)) return s;
    *ms = unsigned(seconds * 1000.0 + 0.5);
    return Success;
}

unsigned QBMediaPlayerPlayList::GetTotalNumLiveAreaFrames(unsigned* frames)
{
    if (!valid_) return NotValid;
    if (!frames) return BadArgument;
    unsigned total;
    // Fetched before pointsLock_ is taken, so a parse does not run while the points are locked.
    if (unsigned s = GetTotalNumPlayableFrames(&total)) return s;
    double in, out;
    {
        // Both points are read under one lock, so they belong to the same moment with respect to
        // the setters.
        std::lock_guard<std::mutex> g(pointsLock_);
        in = normalizedPointIn_;
        out = normalizedPointOut_;
    }
    // The live area is the fraction between the points times the total: 200 frames from 0.25 to
    // 0.75 give 100. With 100 frames from 0.0 to 0.29 the floating-point product falls just short
    // of 29, which is why near-whole results are rounded below instead of being cut to 28.
    const double f = double(total) * (out - in);
    // Catches an empty playlist, points that coincide and an out point before the in point: the
    // answer is then 0 frames with Success.
    if (!(f > 0)) {
        *frames = 0;
        return Success;
    }
    // Products within 1e-9 of a whole number count as that number, from either side.
    const double nearestWhole = std::floor(f + 0.5);
    *frames = std::fabs(f - nearestWhole) <= 1e-9 ? unsigned(nearestWhole) : unsigned(f);
    return Success;
}

// The time-code text, on the playlist's grid, of the frame `measure` names.
template <class Measure>
unsigned QBMediaPlayerPlayList::TimeCodeText(unsigned format, std::string* text, Measure measure)
{
    if (!valid_) return NotValid;
    if (format < 1 || format > 4 || !text) return BadArgument;
    // Starts at 0 because the callers' lambdas do not pass on a failure of the point or play head
    // getter; the text would then be that of frame 0.
    unsigned frame = 0;
    // Called with no lock held, since the measures take the locks they need. On failure `text`
    // keeps its old content.
    if (unsigned s = measure(&frame)) return s;
    unsigned rate, scale;
    GetPlayRateAndScale(&rate, &scale);
    *text = QBMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, frame, false, 0, 0, 0, 0, ':');
    return Success;
}

namespace {

// The frame of a point, read after a parse so that it falls on the current length.
auto pointAfterParse(QBMediaPlayerPlayList* p, unsigned (QBMediaPlayerPlayList::*getPoint)(unsigned*))
{
    return [p, getPoint](unsigned* frame) -> unsigned {
        unsigned total;
        // The total itself is not used: the call is made for the parse it triggers, since the
        // point getter scales its fraction by the stored total and does not parse.
        if (unsigned s = p->GetTotalNumPlayableFrames(&total)) return s;
        (p->*getPoint)(frame);
        return Success;
    };
}

}  // namespace

unsigned QBMediaPlayerPlayList::GetPointIn(unsigned format, std::string* text)
{
    return TimeCodeText(format, text, pointAfterParse(this, &QBMediaPlayerPlayList::GetFrameIndexPointIn));
}

unsigned QBMediaPlayerPlayList::GetPointOut(unsigned format, std::string* text)
{
    return TimeCodeText(format, text, pointAfterParse(this, &QBMediaPlayerPlayList::GetFrameIndexPointOut));
}

unsigned QBMediaPlayerPlayList::GetTotalNumPlayableFrames(unsigned format, std::string* text)
{
    // The count is passed as if it were a frame index, so 250 frames read as the time code of
    // frame 250, the position just after the last frame.
    return TimeCodeText(format, text, [this](unsigned* frames) { return GetTotalNumPlayableFrames(frames); });
}

unsigned QBMediaPlayerPlayList::GetTotalNumLiveAreaFrames(unsigned format, std::string* text)
{
    return TimeCodeText(format, text, [this](unsigned* frames) { return GetTotalNumLiveAreaFrames(frames); });
}

unsigned QBMediaPlayerPlayList::GetPlayHeadLocation(unsigned format, std::string* text)
{
    return TimeCodeText(format, text, [this](unsigned* frame) -> unsigned {
        // Unlike the points, the play head is stored as a frame, so no parse is needed first. The
        // getter's two refusals, an invalid playlist and a null pointer, are ruled out by
        // TimeCodeText before this runs.
        GetFrameIndexPlayHeadLocation(frame);
        return Success;
    });
}
