// The export target's settings, progress notifications and preview visualizers.
#include "engine/export/QBMediaPlayerExporterEncoderFileWriter.h"

#include "engine/render/QBMediaPlayer3DDisplayTypeUtilities.h"
#include "engine/render/QBMediaPlayerVisualizer.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

using namespace QBMediaPlayerStatus;

// The setters pass their change through here, so it is made under the state mutex and only between
// exports. An invalid target answers NotValid before the lock is taken. RunningLocked needs that
// lock held, which also keeps Start from copying the settings halfway through a change.
template <class F>
unsigned QBMediaPlayerExporterEncoderFileWriter::Set(F&& apply)
{
    if (!valid_) return NotValid;
    std::lock_guard lock(stateMutex_);
    if (RunningLocked()) return WorkerRunning;
    apply();
    return Success;
}

unsigned QBMediaPlayerExporterEncoderFileWriter::SetFileName(const std::string& name)
{
    return Set([&] { settings_.fileName = name; });
}
unsigned QBMediaPlayerExporterEncoderFileWriter::SetResolution(QBMediaPlayerEnums::Resolution resolution)
{
    return Set([&] { settings_.resolution = resolution; });
}
unsigned QBMediaPlayerExporterEncoderFileWriter::SetRenderRequirements(std::uint32_t requirements)
{
    return Set([&] { settings_.renderRequirements = requirements; });
}
unsigned QBMediaPlayerExporterEncoderFileWriter::SetSwapChannels(bool swap)
{
    return Set([&] { settings_.swapChannels = swap; });
}
unsigned QBMediaPlayerExporterEncoderFileWriter::SetExportStartingPlayListFrameIndex(unsigned index)
{
    return Set([&] { settings_.startingFrameIndex = index; });
}
unsigned QBMediaPlayerExporterEncoderFileWriter::SetExpectedExportLengthInPlayListFrameIndices(unsigned length)
{
    // The validity test comes first so that an invalid target falls through to Set and answers
    // NotValid, not BadArgument. Zero is refused because the writing thread divides by this length
    // to get the normalized progress.
    if (valid_ && length == 0) return BadArgument;
    return Set([&] { settings_.expectedLength = length; });
}
unsigned QBMediaPlayerExporterEncoderFileWriter::SetFrameDimensions(unsigned width, unsigned height)
{
    if (valid_ && (width == 0 || height == 0)) return BadArgument;
    // Both sizes go in under one lock, so an export that starts meanwhile sees the old pair or the
    // new one, never a mix.
    return Set([&] {
        settings_.width = width;
        settings_.height = height;
    });
}
unsigned QBMediaPlayerExporterEncoderFileWriter::SetPlayRateAndScale(unsigned rate, unsigned scale)
{
    if (valid_ && (rate == 0 || scale == 0)) return BadArgument;
    return Set([&] {
        settings_.playRate = rate;
        settings_.playScale = scale;
    });
}
unsigned QBMediaPlayerExporterEncoderFileWriter::SetAudioSampleRate(unsigned rate)
{
    if (valid_ && rate == 0) return BadArgument;
    return Set([&] { settings_.audioSampleRate = rate; });
}
unsigned QBMediaPlayerExporterEncoderFileWriter::SetPixelAspectRatio(double ratio)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negative ratios.
    if (valid_ && !(ratio > 0)) return BadArgument;
    return Set([&] { settings_.pixelAspectRatio = ratio; });
}
unsigned QBMediaPlayerExporterEncoderFileWriter::SetExportAudio(bool yes)
{
    return Set([&] { settings_.exportAudio = yes; });
}

unsigned QBMediaPlayerExporterEncoderFileWriter::GetFileName(std::string* name)
{
    if (!valid_) return NotValid;
    if (!name) return BadArgument;
    // The string is copied under the state mutex because SetFileName may be assigning it from
    // another thread.
    std::lock_guard lock(stateMutex_);
    *name = settings_.fileName;
    return Success;
}
unsigned QBMediaPlayerExporterEncoderFileWriter::GetResolution(QBMediaPlayerEnums::Resolution* resolution)
{
    return CopyOut(valid_, resolution, settings_.resolution);
}
unsigned QBMediaPlayerExporterEncoderFileWriter::GetRenderRequirements(std::uint32_t* requirements)
{
    return CopyOut(valid_, requirements, settings_.renderRequirements);
}
unsigned QBMediaPlayerExporterEncoderFileWriter::GetSwapChannels(bool* swap) { return CopyOut(valid_, swap, settings_.swapChannels); }

unsigned QBMediaPlayerExporterEncoderFileWriter::SetNormalizedExportProgressNotificationSet(const DoubleRecords* records)
{
    if (!valid_) return NotValid;
    // The record pointers have a mutex of their own, so a running export does not refuse this
    // call. Only the pointer is kept; the set stays the caller's.
    std::lock_guard lock(recordsMutex_);
    normalizedRecords_ = records;
    return Success;
}

unsigned QBMediaPlayerExporterEncoderFileWriter::SetFrameIndexExportProgressNotificationSet(const FrameRecords* records)
{
    if (!valid_) return NotValid;
    std::lock_guard lock(recordsMutex_);
    frameRecords_ = records;
    return Success;
}

unsigned QBMediaPlayerExporterEncoderFileWriter::SetMediaPlayerVisualizerSet(
    const std::vector<QBMediaPlayerVisualizer*>* visualizers)
{
    if (!valid_) return NotValid;
    std::lock_guard lock(visualizersMutex_);
    // The list is copied, so the caller's vector may change or go afterwards, but the visualizers
    // it points to are still borrowed.
    if (visualizers)
        visualizers_ = *visualizers;
    else
        visualizers_.clear();
    return Success;
}

unsigned QBMediaPlayerExporterEncoderFileWriter::ClearAllCallbacksOpenGLPlayersAndVisualizers()
{
    {
        // The two locks are taken one after the other and never together, so no lock order arises
        // between them. There is no validity test: an invalid target lets go of its borrowed
        // pointers too.
        std::lock_guard lock(recordsMutex_);
        normalizedRecords_ = nullptr;
        frameRecords_ = nullptr;
    }
    std::lock_guard lock(visualizersMutex_);
    visualizers_.clear();
    return Success;
}

void QBMediaPlayerExporterEncoderFileWriter::NormalizedProgressNotification(double progress)
{
    // The pointer is read under the lock and raised after it is released. A callback that sets or
    // clears a record set would otherwise lock the same mutex twice on one thread.
    const DoubleRecords* records = nullptr;
    {
        std::lock_guard lock(recordsMutex_);
        records = normalizedRecords_;
    }
    // The exporter keeps its sets alive until the export has ended.
    if (records) records->Raise([progress](GlobalCallerCallType_double_Procedure& r) { r.payload = progress; });
}

void QBMediaPlayerExporterEncoderFileWriter::FrameIndexProgressNotification(unsigned frame)
{
    const FrameRecords* records = nullptr;
    {
        std::lock_guard lock(recordsMutex_);
        records = frameRecords_;
    }
    if (records) records->Raise([frame](GlobalCallerCallType_uint32_t_Procedure& r) { r.payload = frame; });
}

void QBMediaPlayerExporterEncoderFileWriter::ClearViews()
{
    // Works on a copy of the list so that the mutex is not held while the visualizers clear
    // themselves.
    std::vector<QBMediaPlayerVisualizer*> visualizers;
    {
        std::lock_guard lock(visualizersMutex_);
        visualizers = visualizers_;
    }
    for (QBMediaPlayerVisualizer* v : visualizers) v->Clear();
}

unsigned QBMediaPlayerExporterEncoderFileWriter::DrawToViews(QBMediaPlayerImageSet* set)
{
    if (!set) return BadArgument;
    // The display-type mask covers bits 3 to 18, and the eye swap is bit 20, outside it.
    // Requirements of 0x100008 therefore match the mask through the 8, and the swap bit is taken
    // off before the image is looked up.
    constexpr std::uint32_t kPair = 2, kPlain = 1, kDisplayTypes = 0x7FFF8, kEyeSwap = 0x100000;
    const auto image = [set](std::uint32_t type) {
        QBMediaPlayerImage* found = nullptr;
        // A failed lookup counts as a missing image whatever it left in the pointer, so the
        // fallbacks below need only test for null.
        if (set->GetImage(QBMediaPlayerEnums::ImageTypes(type), &found) != Success) found = nullptr;
        return found;
    };
    // Held through all the draws, so a call that replaces or clears the list waits until the frame
    // being drawn here is done with the old visualizers.
    std::lock_guard lock(visualizersMutex_);
    for (QBMediaPlayerVisualizer* v : visualizers_) {
        const std::uint32_t wants = v->GetDecodeRequirements();
        QBMediaPlayerImage* left = image(QBMediaPlayerEnums::ImageTypeLeftEye);
        if (wants == kPair) {
            // A stereo view needs at least the left eye. When only the right one is missing, the
            // left image is shown to both eyes.
            if (!left) continue;
            QBMediaPlayerImage* right = image(QBMediaPlayerEnums::ImageTypeRightEye);
            v->Draw(left, right ? right : left);
        } else if (wants == kPlain) {
            // The set's primary image is preferred and the left eye stands in for it. With
            // neither, the view is not drawn and keeps what it had from this method.
            QBMediaPlayerImage* principal = image(set->GetPrimaryImageType());
            if (principal || left) v->Draw(principal ? principal : left, nullptr);
        } else if (wants & kDisplayTypes) {
            // Asks for exactly the display type wanted, without the swap bit: 0x100008 looks up
            // image type 8. The left eye is again the fallback. Requirements that match none of
            // the three branches draw nothing.
            QBMediaPlayerImage* shown = image(wants & ~kEyeSwap);
            if (shown || left) v->Draw(shown ? shown : left, nullptr);
        }
    }
    return Success;
}

std::uint32_t QBMediaPlayerExporterEncoderFileWriter::TranslateOpenGLPlayerExplicitCodecSettings(int setting)
{
    // The same reading as the viewer's visualizer.
    return QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::ExplicitCodecSettingToDisplayType(setting);
}
