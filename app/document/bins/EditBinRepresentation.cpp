/*
 * Builds the clipboard form of an edit-bin entry by one of two routes, which the caller chooses.
 * For a codec clip the current metadata is read from its state parser, wrapped as user data and
 * handed to the clip; any other entry is matched by its class and writes itself with nothing
 * attached. Both routes can answer null, so callers must check before use.
 */
#include "app/document/bins/EditBinRepresentation.h"

#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "facade/QBObjCMediaPlayerImporterUserData.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"

#include <QtGlobal>

namespace qb::document {

std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> codecClipRepresentation(
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD& clip)
{
    const qb::corrections::ZV_QBMetadataStateParser* state = clip.metadataStateParser();
    if (!state) {
        qWarning("No metadata State Parser available ERROR!");
        return nullptr;
    }
    const qb::MetadataDictionary* data = state->currentData();
    // Missing current data, data without metadata and metadata that gives no bytes all end as one
    // case, an empty optional.
    const std::optional<qb::Data> bytes = data && data->haveMetadata() ? data->metaDataData() : std::nullopt;
    if (!bytes) {
        qWarning("No metadata was available in the metadata State Parser ERROR!");
        return nullptr;
    }
    const auto userData = QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&*bytes);
    // A failed wrap gives null without a console line of its own, unlike the two cases above.
    return userData ? clip.clipboardRepresentation(userData.get(), false) : nullptr;
}

std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> plainRepresentation(
    QBObjCMediaPlayerPlayListAssetEditingStoryboard& item)
{
    using VideoClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
    using TitleClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;
    using AudioClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio;
    if (auto* video = dynamic_cast<VideoClip*>(&item)) return video->clipboardRepresentation();
    if (auto* title = dynamic_cast<TitleClip*>(&item)) return title->clipboardRepresentation();
    if (auto* audio = dynamic_cast<AudioClip*>(&item)) return audio->clipboardRepresentation();
    return nullptr;
}

}  // namespace qb::document
