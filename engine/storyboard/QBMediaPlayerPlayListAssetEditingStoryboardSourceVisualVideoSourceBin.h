#pragma once
// The editor of one clip of the edit bin: a video editor without a storyboard that owns copies
// of the clip's entries and persists as a node of its own around its playlist's node.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"

class QBMediaPlayerClipboardRepresentationPlayListEntry;

class QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin";

    QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin();
    ~QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin() override;
    // An item editing copies of `video` and its sound (optional); null when one has a
    // transition and the other has none. The caller keeps its entries.
    static QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin* Create(
        QBMediaPlayerPlayListEntryVisualVideo* video, Audible* audible);

    bool IsValid() const override { return sourceBinValid_; }
    bool RepresentsSourceBinAsset() override { return true; }

    // The item's node, with its playlist's node under key 1 and the held clip and sound under
    // 1025 and 1026 (for their ramps and fades); 1 when the item is not valid.
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    // Reads the playlist under key 1 and takes its entries, trimmed to its points, as the held
    // ones, with the ramps and fades of readable entries under 1025 and 1026 (nodes without them
    // read as before). The item is valid exactly when this succeeds.
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    static unsigned DeserializeAs(QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin* item,
                                  QBMediaPlayerSerializationObject* node);

    // The clip (with its sound when held) for the clipboard, owned by the caller; null when the
    // item is not valid.
    virtual QBMediaPlayerClipboardRepresentationPlayListEntry* ClipboardRepresentation();
    // The same with other decoder settings, marked trivial when `trivial` is true.
    virtual QBMediaPlayerClipboardRepresentationPlayListEntry* ClipboardRepresentation(
        const QBMediaPlayerImporterUserData* data, bool trivial);

private:
    void DeleteHeldEntries();

    bool sourceBinValid_ = false;
};
