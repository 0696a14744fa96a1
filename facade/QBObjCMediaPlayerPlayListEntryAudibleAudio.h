#pragma once
// The wrapper of a clip's sound or a music file's sound.

#include "facade/QBObjCMediaPlayerPlayListEntryAudible.h"

class QBObjCMediaPlayerPlayListEntryAudibleAudio : public QBObjCMediaPlayerPlayListEntryAudible {
public:
    using Wrapper = std::unique_ptr<QBObjCMediaPlayerPlayListEntryAudibleAudio>;
    using QBObjCMediaPlayerPlayListEntryAudible::QBObjCMediaPlayerPlayListEntryAudible;

    // A movie's sound track, or else an audio file's; null when neither reads.
    static Wrapper CreateWithFileName(const std::string& path, unsigned trackIndex);
    // A new file of the archetype's kind in its place and with its settings.
    static Wrapper CreateWithFileName(const std::string& path, unsigned trackIndex,
                                      QBObjCMediaPlayerPlayListEntryAudibleAudio* archetype);
    // Null unless the tree holds a clip-sound or music entry.
    static Wrapper CreateWithSerializationObject(const QBObjCMediaPlayerSerializationObject* tree);
    // True when empty; false for kinds without a file.
    bool fileExistsOnDisk();
};
