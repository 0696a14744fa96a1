#pragma once
// The editor of one music item (standalone audio): of the storyboard (type 15), and of the
// edit bin, where it owns a copy of the item's entry and is kept as a node of its own.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"

class QBMediaPlayerClipboardRepresentationPlayListEntry;
class QBMediaPlayerPlayListEntryAudibleStandaloneAudio;

class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength {
public:
    QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground();
    // Null for a null entry or a failed initialisation.
    static QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground* Create(
        Audible* previous, QBMediaPlayerPlayListEntryAudibleStandaloneAudio* music, unsigned width, unsigned height,
        unsigned rate, unsigned scale);

    unsigned GetType() const override { return 15; }
    bool IsValid() const override { return audioValid_; }

    // The music's file, format, track in the file and sample rate; 5 without a music entry.
    virtual unsigned GetFileName(std::string* name);
    virtual unsigned GetDataFormat(unsigned* format);
    virtual unsigned GetTrackIndex(unsigned* index);
    unsigned GetAudioSampleRate(unsigned* rate) override;

protected:
    QBMediaPlayerPlayListEntryAudibleStandaloneAudio* Music();

private:
    bool audioValid_ = false;
};

class QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin
    : public QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground {
public:
    static constexpr const char* kClassName =
        "QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin";

    QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin();
    ~QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin() override;
    // An item editing a copy of `music`; the caller keeps its entry.
    static QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin* Create(
        QBMediaPlayerPlayListEntryAudibleStandaloneAudio* music, unsigned width, unsigned height, unsigned rate,
        unsigned scale);

    bool RepresentsSourceBinAsset() override { return true; }
    // Usable: made by Create, or read successfully.
    bool IsUsable() const { return usable_; }
    // The item's node with its playlist's node under key 1 and the item's entry under 1025 (for
    // its gain ramp and fades, which the playlist's preview copy does not keep); 1 when not
    // usable.
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    // Reads the playlist under key 1; a readable entry under 1025 gives back the gain ramp and
    // fades, and nodes without one read as before.
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    static unsigned DeserializeAs(QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin* item,
                                  QBMediaPlayerSerializationObject* node);

    // The music for the clipboard, owned by the caller; null when not usable.
    virtual QBMediaPlayerClipboardRepresentationPlayListEntry* ClipboardRepresentation();

private:
    void DeleteHeldEntry();

    bool usable_ = true;
};
