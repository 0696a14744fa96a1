#pragma once
// The plain extractable playlist: the extraction protocol without the storyboard's pair rules.
// It persists as its own node around the playlist's node; a failed read shows only in IsValid.

#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"

class QBMediaPlayerPlayListStandard : public QBMediaPlayerPlayListExtractable {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListStandard";

    QBMediaPlayerPlayListStandard();
    // An empty playlist on the given grid; null when width, height, rate or scale is 0.
    static QBMediaPlayerPlayListStandard* Create(unsigned width, unsigned height, unsigned rate, unsigned scale,
                                                 unsigned audioSampleRate, double pixelAspectRatio);
    // A copy of `source` re-timed to the given grid; null for a missing or invalid source.
    static QBMediaPlayerPlayListStandard* Create(QBMediaPlayerPlayList* source, unsigned width, unsigned height,
                                                 unsigned rate, unsigned scale, unsigned audioSampleRate,
                                                 double pixelAspectRatio);

    unsigned GetType() const override { return 1; }
    bool IsValid() const override { return standardValid_; }

    // The standard node, with the playlist's node under key 1. No validity test.
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    // 2 for a null node or another class, nothing changed; otherwise 0 in every case, and the
    // valid flag tells whether the read succeeded.
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    // Reads this class's own node into `playlist`, as the deserializer of the playlist does.
    static unsigned DeserializeAs(QBMediaPlayerPlayListStandard* playlist, QBMediaPlayerSerializationObject* node);
    // The same for a reader already holding the extraction mutex.
    static unsigned DeserializeHeld(QBMediaPlayerPlayListStandard* playlist, QBMediaPlayerSerializationObject* node);

    using QBMediaPlayerPlayList::ReplacePlayListEntryAudible;
    using QBMediaPlayerPlayList::ReplacePlayListEntryVisual;
    // The playlist's replace with no expected GUID.
    virtual unsigned ReplacePlayListEntryVisual(Visual* target, Visual* source);
    virtual unsigned ReplacePlayListEntryAudible(Audible* target, Audible* source);

private:
    bool standardValid_ = false;
};
