#pragma once
// Audible entries that play audio from a file: the sound of a video clip (timed against the
// clip's grid and as long as its video) and standalone audio such as music.

#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/media/QBMediaPlayerFileInfo.h"

#include <string>
#include <vector>

class QBMediaPlayerPlayListEntryAudibleFileBasedAudio : public QBMediaPlayerPlayListEntryAudibleFixedLengthSource {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryAudibleFileBasedAudio";

    QBMediaPlayerPlayListEntryAudibleFileBasedAudio() = default;
    QBMediaPlayerPlayListEntryAudibleFileBasedAudio(const QBMediaPlayerPlayListEntryAudibleFileBasedAudio&) = default;
    QBMediaPlayerPlayListEntryAudibleFileBasedAudio& operator=(const QBMediaPlayerPlayListEntryAudibleFileBasedAudio& other);
    bool operator==(const QBMediaPlayerPlayListEntryAudibleFileBasedAudio& other) const;

    virtual unsigned GetFileName(std::string* name);
    virtual unsigned GetDataFormat(unsigned* format);
    virtual unsigned GetTrackIndex(unsigned* index);
    // Whether the audio importer can still describe the file; any failure counts as absent.
    // The entry's own validity is not looked at.
    virtual bool FileExistsOnDisk();
    // A file not found when the entry was read, the entry kept by its stored name for the
    // project's sake: the file is never opened (a name that is not a whole path would be looked
    // for where the program runs), so the entry plays and shows nothing. Not stored.
    void SetFileMissing() { fileMissing_ = true; }
    bool FileMissing() const { return fileMissing_; }
    unsigned TruncateFileNameToShortName();
    unsigned GetEntryVisualizationAsset(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                        QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, bool withThumbnail,
                                        QBMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

    // The index of the track that lasts the least time (length ÷ sample rate), scanning every
    // track; a leading track of length 0 is passed over. -1 for no tracks.
    static int ShortestTrack(const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks);
    static bool TrackIsUsable(const QBMediaPlayerFileInfoAudioTrack& track);

protected:
    unsigned FileBasedSerialize(QBMediaPlayerSerializationObject* node);
    unsigned FileBasedDeserialize(QBMediaPlayerSerializationObject* node);
    // The node of a kind that keeps nothing of its own: the file-based part as child 1 under
    // the kind's class name.
    unsigned SerializeFileBasedAs(QBMediaPlayerSerializationObject* node, const char* className);
    unsigned DeserializeFileBasedAs(QBMediaPlayerSerializationObject* node, const char* className);
    void SetSource(const std::string& fileName, const QBMediaPlayerFileInfoAudioTrack& track, unsigned trackIndex,
                   unsigned samples);
    // Fits this new entry's length to the archetype's and takes over its settings and identity;
    // false when the new audio is too short. `frameRule` keeps a length within one video frame.
    bool TakeOver(const QBMediaPlayerPlayListEntryAudibleFileBasedAudio& archetype, bool frameRule);

    std::string fileName_;
    unsigned dataFormat_ = 0;
    unsigned trackIndex_ = 0;
    bool fileMissing_ = false;
};

class QBMediaPlayerPlayListEntryAudibleClipAudio : public QBMediaPlayerPlayListEntryAudibleFileBasedAudio {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryAudibleClipAudio";

    Type GetType() const override { return TypeClipAudio; }
    // One entry per usable audio track of a movie, each as long as the equalised video; empty
    // when the file cannot be described or the lengths cannot be equalised. The caller owns
    // the entries.
    static std::vector<QBMediaPlayerPlayListEntryAudibleClipAudio*> Create(const std::string& fileName);
    // The entry of one track; null when the track does not exist or is not usable.
    static QBMediaPlayerPlayListEntryAudibleClipAudio* Create(const std::string& fileName, unsigned trackIndex);
    // The entry of a new file that replaces `archetype` (keeping its identity and settings);
    // null when the new audio is shorter than the archetype's.
    static QBMediaPlayerPlayListEntryAudibleClipAudio* Create(const std::string& fileName, unsigned trackIndex,
                                                              const QBMediaPlayerPlayListEntryAudibleClipAudio& archetype);
    // The steps the factories take once the file is described.
    static std::vector<QBMediaPlayerPlayListEntryAudibleClipAudio*> CreateFromFileInfo(
        const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks,
        const QBMediaPlayerFileInfoVideoEx& video);
    // The entry of one track; null when the track does not exist or is not usable.
    static QBMediaPlayerPlayListEntryAudibleClipAudio* CreateFromFileInfo(
        const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks,
        const QBMediaPlayerFileInfoVideoEx& video, unsigned trackIndex);
    // The entry of a new file that replaces `archetype` (keeping its identity and settings);
    // null when the new audio is shorter than the archetype's.
    static QBMediaPlayerPlayListEntryAudibleClipAudio* CreateFromFileInfo(
        const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks,
        const QBMediaPlayerFileInfoVideoEx& video, unsigned trackIndex,
        const QBMediaPlayerPlayListEntryAudibleClipAudio& archetype);
    unsigned GetEntryVisualizationAsset(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                        QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, bool withThumbnail,
                                        QBMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
};

class QBMediaPlayerPlayListEntryAudibleStandaloneAudio : public QBMediaPlayerPlayListEntryAudibleFileBasedAudio {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryAudibleStandaloneAudio";

    Type GetType() const override { return TypeStandaloneAudio; }
    // One entry per usable audio track of a file, each cut to the shortest track's duration;
    // empty when the file cannot be described.
    static std::vector<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*> Create(const std::string& fileName);
    static QBMediaPlayerPlayListEntryAudibleStandaloneAudio* Create(const std::string& fileName, unsigned trackIndex);
    // The entry of a new file that replaces `archetype`, on the archetype's grid; null when the
    // new audio is shorter than the archetype's.
    static QBMediaPlayerPlayListEntryAudibleStandaloneAudio* Create(
        const std::string& fileName, unsigned trackIndex, const QBMediaPlayerPlayListEntryAudibleStandaloneAudio& archetype);
    // The steps the factories take once the file is described.
    static std::vector<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*> CreateFromFileInfo(
        const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks);
    static QBMediaPlayerPlayListEntryAudibleStandaloneAudio* CreateFromFileInfo(
        const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks, unsigned trackIndex);
    static QBMediaPlayerPlayListEntryAudibleStandaloneAudio* CreateFromFileInfo(
        const std::string& fileName, const std::vector<QBMediaPlayerFileInfoAudioTrack>& tracks, unsigned trackIndex,
        const QBMediaPlayerPlayListEntryAudibleStandaloneAudio& archetype);
    // Stores the grid only when both values are non-zero; 0 either way.
    virtual unsigned SetVideoFrameRateAndScale(unsigned rate, unsigned scale);
    unsigned GetEntryVisualizationAsset(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                        QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, bool withThumbnail,
                                        QBMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
};
