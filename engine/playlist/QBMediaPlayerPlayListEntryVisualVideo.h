#pragma once
// The playlist entry for a clip of a movie file: a fixed-length visual source whose length is
// the file's frame count. It keeps the file's name and what the importer reports about it, and
// the clip's importer user data (its codec metadata), which `importerUserDataLock_` guards.

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/media/GlobalCallerCallType.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/media/QBMediaPlayerFileInfo.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QBMediaPlayerPlayListEntryVisualVideo : public QBMediaPlayerPlayListEntryVisualFixedLengthSource {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListEntryVisualVideo";

    QBMediaPlayerPlayListEntryVisualVideo();
    QBMediaPlayerPlayListEntryVisualVideo(const QBMediaPlayerPlayListEntryVisualVideo& other);
    QBMediaPlayerPlayListEntryVisualVideo& operator=(const QBMediaPlayerPlayListEntryVisualVideo& other);
    // Entries that hold user data never compare equal.
    bool operator==(const QBMediaPlayerPlayListEntryVisualVideo& other) const;
    ~QBMediaPlayerPlayListEntryVisualVideo() override;

    // The entry of a movie file, from what the importer managers report about it; null when the
    // file cannot be described, has no frames, no grid or a codec the engine does not decode,
    // or its audio cannot be equalised with its video.
    static QBMediaPlayerPlayListEntryVisualVideo* Create(const std::string& fileName);
    // The entry of a new file that takes the place and settings of `templateEntry` (a missing
    // clip re-pointed, a template filled); null when the file is shorter than the template's
    // length at the new frame rate.
    static QBMediaPlayerPlayListEntryVisualVideo* Create(const std::string& fileName,
                                                         const QBMediaPlayerPlayListEntryVisualVideo& templateEntry);
    // Why `fileName` cannot take this entry's place as Create(fileName, *this) would make it:
    // a file no reader describes, a codec the engine does not decode, a movie for a one-frame
    // still (or the other way round), another rate or size, or too few frames. A movie that
    // could take it but starts at another time code than the clip's is told apart as well.
    GlobalCallerReplacementFault ReplacementFault(const std::string& fileName) const;
    // The step both factories take once the file is described: `codecSupported` tells whether
    // the engine decodes the codec, `audio` (may be null) lists the file's audio tracks.
    static QBMediaPlayerPlayListEntryVisualVideo* CreateFromFileInfo(const std::string& fileName,
                                                                     const QBMediaPlayerFileInfoVideoEx& info,
                                                                     bool codecSupported,
                                                                     const std::vector<QBMediaPlayerFileInfoAudioTrack>* audio);
    static QBMediaPlayerPlayListEntryVisualVideo* CreateFromFileInfo(
        const std::string& fileName, const QBMediaPlayerFileInfoVideoEx& info, bool codecSupported,
        const std::vector<QBMediaPlayerFileInfoAudioTrack>* audio,
        const QBMediaPlayerPlayListEntryVisualVideo& templateEntry);

    Type GetType() const override { return TypeVideo; }
    unsigned SetFrameIndexPointIn(unsigned frame) override;
    unsigned SetFrameIndexPointInStoryboardStyleTransitionAbstracted(unsigned frame) override;
    unsigned SetNormalizedPointIn(double point) override;
    unsigned SetNormalizedPointInStoryboardStyleTransitionAbstracted(double point) override;

    unsigned GetFileName(std::string* name);
    unsigned GetCodecFourCC(unsigned* code);
    unsigned GetStartingUniqueFrameNumber(unsigned* number);
    unsigned GetVideoEncodeFormat(unsigned* format);
    unsigned GetSwapChannels(bool* swap);
    unsigned SetSwapChannels(bool swap);
    virtual unsigned SetTemplateSourceIgnoresImporterUserData(bool ignores);
    virtual bool TemplateSourceIgnoresImporterUserData();
    virtual bool TemplateSourceIgnoresImporterUserDataConditional();
    unsigned TruncateFileNameToShortName();
    // Whether the file can still be made into an entry (described, with frames, a grid and a
    // codec the engine decodes). The entry's own validity is not looked at.
    virtual bool FileExistsOnDisk();
    // The same, with the movie's frame count when it can.
    bool MovieOnDisk(unsigned* frames);
    // A file not found when the entry was read, the entry kept by its stored name for the
    // project's sake: the file is never opened (a name that is not a whole path would be looked
    // for where the program runs), so the entry plays and shows nothing. Not stored.
    void SetFileMissing() { fileMissing_ = true; }
    bool FileMissing() const { return fileMissing_; }

    unsigned SetImporterUserData(const QBMediaPlayerImporterUserData* data);
    unsigned GetImporterUserData(QBMediaPlayerImporterUserData* data, int* subtype);
    unsigned SetImporterUserDataIsTrivial();
    bool ImporterUserDataIsTrivial();
    // A copy of the held user data (null without), for the render information.
    QBMediaPlayerImporterUserData* CopyImporterUserData();
    // Where the keyframes of the clip's corrections lie along its played span, as fractions of
    // it (0 its first frame played, 1 its last), in order; keyframes trimmed off are left out.
    unsigned GetKeyframeLocations(unsigned rate, unsigned scale, std::vector<double>* locations);

    unsigned AssumeTemplatedProperties(QBMediaPlayerPlayListEntry* templateEntry, unsigned playRate,
                                       unsigned playScale, ReplaceType replaceType) override;
    // The source frame at the entry's in point, decoded with the clip's codec user data.
    unsigned GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                          QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, QBMediaPlayerImage* image,
                          bool lock) override;
    unsigned GetEntryVisualizationAsset(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                        QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, bool withThumbnail,
                                        QBMediaPlayerPlayListEntryVisualizationAsset* asset) override;
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;

protected:
    // The file, the source frame and a copy of the user data, taken under the entry's locks.
    unsigned PrepareThumbnailDecode(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                    QBMediaPlayerEnums::BitDepth bd, ThumbnailDecode* decode) override;

private:
    std::string fileName_;
    unsigned codecFourCC_ = 0;
    bool swapChannels_ = false;
    unsigned startingUniqueFrameNumber_ = 1;
    unsigned videoEncodeFormat_ = 0;
    QBMediaPlayerCrossPlatformGUID videoGuid_;
    // The camera time code on the movie's first frame when the entry was made: which clip's
    // movie it plays, for telling a movie found in its place apart. Empty when not known.
    std::string cameraTimeCode_;
    bool fileMissing_ = false;
    std::unique_ptr<QBMediaPlayerImporterUserData> importerUserData_;
    bool importerUserDataIsTrivial_ = false;
    mutable std::mutex importerUserDataLock_;
    bool templateSourceIgnoresImporterUserData_ = false;
};
