#include "app/corrections/dialogs/PresetItem.h"

#include "libs/corrections/PresetSettings.h"
#include "app/corrections/dialogs/PresetStore.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerImage.h"
#include "facade/QBObjCMediaPlayerImporterUserData.h"
#include "libs/metadata/MetadataDictionary.h"

namespace qb::corrections {

namespace {

// The codec's processing switches for the preset's groups, as the clip state sets them for its
// own: without them the decoder leaves white balance, primaries and framing off, and every
// tile would show the plain frame.
std::int64_t processingFor(const Dictionary& settings)
{
    std::int64_t word = 0xF5D1;
    if (presetFlagOn(settings, "applyWB")) word |= 0x4;
    if (presetFlagOn(settings, "applyPrimaries")) word |= 0x22;
    if (presetFlagOn(settings, "applyLooks")) word |= 0x8;
    if (presetFlagOn(settings, "applyFraming") || presetFlagOn(settings, "applyVignette")) word |= 0x800;
    if (presetFlagOn(settings, "apply3DCorrections")) word |= 0x200;
    return word;
}

}  // namespace

std::optional<PresetItem> PresetItem::make(const std::optional<std::string>& name, const Dictionary& settings)
{
    PresetItem item;
    if (name) {
        item.name_ = *name;
    } else {
        const auto it = settings.find(kPresetNameKey);
        if (it == settings.end() || !it->second.isText()) return std::nullopt;
        item.name_ = *it->second.text();
    }
    item.settings_ = settings;
    MetadataDictionary tags;
    tags.setMetadata(presetTags(settings));
    item.metadataSet_.mainEye = tags.metadata();
    (void)tags.addObject(Value(processingFor(settings)), "PRCS");
    // A value too large for the stream leaves the tiles plain; the tags still apply when picked.
    item.metadata_ = tags.metaDataData().value_or(Data{});
    item.thumbnail_ = QImage(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGBA8888);
    item.thumbnail_.fill(Qt::transparent);
    return item;
}

void PresetItem::setFrameNumber(int frame)
{
    if (filePath_.empty()) {
        thumbnail_ = QImage();
        return;
    }
    thumbnail_ = QImage();
    frameNumber_ = frame;
    const auto userData = QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&metadata_);
    if (!userData || frame < 0) return;
    const auto picture = QBObjCMediaPlayer::CreateThumbnailFromFile(filePath_, unsigned(frame), kThumbnailWidth,
                                                                    kThumbnailHeight, 3, 8, userData.get());
    if (!picture) return;
    const QImage rgba(picture->pixels(), int(picture->width()), int(picture->height()), qsizetype(picture->pitch()),
                      QImage::Format_RGBA8888);
    // The engine's picture is the codec's own thumbnail size; the tile is always the same size.
    thumbnail_ = rgba.copy().scaled(kThumbnailWidth, kThumbnailHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace qb::corrections
