#pragma once
// The wrapper of the editor of one music item, on a secondary sound track or in the edit bin:
// the music file's facts, its clipboard payload and the edit-bin factory.

#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength.h"

#include <memory>

class QBObjCMediaPlayerPlayListEntryAudible;

class QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio
    : public QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength {
public:
    // An editor of a copy of the edit-bin music entry, timed against a picture of that size and
    // grid; null for anything but a music entry or when the editor is not valid.
    static std::unique_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio> CreateFromSourceBinAssetAudio(
        QBObjCMediaPlayerPlayListEntryAudible* audio, unsigned width, unsigned height, unsigned rate, unsigned scale);

    // 1 empty, 2 null out, 5 another editor class or no text.
    int getFileName(std::string* name);
    // 1 empty, 5 another editor class, else the engine's status (written only on success).
    int getDataFormat(unsigned* format);
    int getTrackIndex(unsigned* index);
    int getAudioSampleRate(unsigned* rate);
    // Edit-bin music only; null otherwise.
    std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> clipboardRepresentation();

    // ---- Binding accessors: empty text or 0 on any failure ----
    std::string _fileName();
    unsigned _dataFormat();
    unsigned _trackIndex();
    unsigned _audioSampleRate();
    std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> _clipboardRepresentation()
    {
        return clipboardRepresentation();
    }
};
