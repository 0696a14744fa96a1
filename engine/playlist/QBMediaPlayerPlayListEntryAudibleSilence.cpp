/*
 * Builds, copies, compares and stores stretches of silence, whose length is a sample count at a
 * sample rate, with no media behind it. A silence is made either from a number of video frames,
 * which also records the frame grid, or from a bare sample count, which leaves the grid at zero.
 * The inherited valid_ flag carries the outcome of construction and of reading a node, so it has
 * to be consulted after both. The placeholder flag travels with copies, comparisons and stored
 * nodes.
 */
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"

#include <memory>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

QBMediaPlayerPlayListEntryAudibleSilence::QBMediaPlayerPlayListEntryAudibleSilence()
{
    originalLength_ = 0;
    audioSampleRate_ = 0;
    videoFrameRate_ = 0;
    videoFrameScale_ = 0;
    pointIn_ = 0.0;
    pointOut_ = 1.0;
}

QBMediaPlayerPlayListEntryAudibleSilence::QBMediaPlayerPlayListEntryAudibleSilence(unsigned rate, unsigned scale,
                                                                                   unsigned frames,
                                                                                   unsigned sampleRate)
    : QBMediaPlayerPlayListEntryAudibleSilence()
{
    if (!valid_) return;
    // Dropped until the sample count is known, so a failed conversion leaves an entry that is not
    // valid, with length, rate and grid still zero.
    valid_ = false;
    unsigned samples = 0;
    if (GetNumAudioSamplesInVideoSegment(rate, scale, sampleRate, frames, &samples) != Success) return;
    originalLength_ = samples;
    audioSampleRate_ = sampleRate;
    videoFrameRate_ = rate;
    videoFrameScale_ = scale;
    valid_ = true;
}

QBMediaPlayerPlayListEntryAudibleSilence::QBMediaPlayerPlayListEntryAudibleSilence(
    const QBMediaPlayerPlayListEntryAudibleSilence& other)
    : QBMediaPlayerPlayListEntryAudibleVariableLengthSource(other), systemOwnedPlaceholder(other.systemOwnedPlaceholder)
{
}

QBMediaPlayerPlayListEntryAudibleSilence& QBMediaPlayerPlayListEntryAudibleSilence::operator=(
    const QBMediaPlayerPlayListEntryAudibleSilence& other)
{
    if (this == &other) return *this;
    // Assigns through the Audible base directly, bypassing the variable-length class between; a
    // field added there would have to be copied here too.
    QBMediaPlayerPlayListEntryAudible::operator=(other);
    systemOwnedPlaceholder = other.systemOwnedPlaceholder;
    return *this;
}

bool QBMediaPlayerPlayListEntryAudibleSilence::operator==(const QBMediaPlayerPlayListEntryAudibleSilence& o) const
{
    return QBMediaPlayerPlayListEntryAudible::operator==(o) && systemOwnedPlaceholder == o.systemOwnedPlaceholder;
}

QBMediaPlayerPlayListEntryAudibleSilence* QBMediaPlayerPlayListEntryAudibleSilence::CreateUsingNumberOfVideoFrames(
    unsigned rate, unsigned scale, unsigned frames, unsigned sampleRate)
{
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> s(
        new (std::nothrow) QBMediaPlayerPlayListEntryAudibleSilence(rate, scale, frames, sampleRate));
    // An entry that failed to convert its frames is deleted here; otherwise the caller owns the
    // result.
    return s && s->IsValid() ? s.release() : nullptr;
}

QBMediaPlayerPlayListEntryAudibleSilence* QBMediaPlayerPlayListEntryAudibleSilence::Create(unsigned samples,
                                                                                           unsigned sampleRate)
{
    std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> s(new (std::nothrow)
                                                                    QBMediaPlayerPlayListEntryAudibleSilence());
    if (!s || !s->IsValid()) return nullptr;
    // Neither value is checked, so zeros are accepted. Create(48000, 48000) gives one second of
    // silence with frame rate and scale both 0.
    s->originalLength_ = samples;
    s->audioSampleRate_ = sampleRate;
    return s.release();
}

unsigned QBMediaPlayerPlayListEntryAudibleSilence::GetEntryVisualizationAsset(
    unsigned, unsigned, QBMediaPlayerEnums::ColorSpace, QBMediaPlayerEnums::BitDepth, unsigned, bool,
    QBMediaPlayerPlayListEntryVisualizationAsset* asset)
{
    if (!valid_) return NotValid;
    if (!asset) return BadArgument;
    asset->Clear();
    asset->kind = TypeSilence;
    asset->numberOfStreams = 1;
    asset->notAPlaceholder = !systemOwnedPlaceholder;
    return Success;
}

unsigned QBMediaPlayerPlayListEntryAudibleSilence::Serialize(Node* node)
{
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    // Deserialize looks up the same numbers, 1 for the shared audible part and 1025 for the flag,
    // and compares the class name, so they must change together.
    w.Child(1, [this](Node* c) { return AudibleSerialize(c); });
    w.Bool(1025, systemOwnedPlaceholder);
    return w.Commit(node, kClassName);
}

unsigned QBMediaPlayerPlayListEntryAudibleSilence::Deserialize(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    QBMediaPlayerNodeReader r(node);
    bool ok = r.Ok() && r.Check(r.Has(1) && SelectiveDeserialize(this, r.Find(1)) == Success && valid_);
    bool placeholder = false;
    ok = ok && r.Bool(1025, &placeholder);
    if (ok) systemOwnedPlaceholder = placeholder;
    // A silence's master gain is not stored: one read from a node plays at full gain.
    normalizedMasterGain_ = 1.0;
    // Bad contents still return Success and show only here; BadArgument is kept for a null node or
    // another class's node, which leaves the entry untouched.
    valid_ = ok;
    return Success;
}
