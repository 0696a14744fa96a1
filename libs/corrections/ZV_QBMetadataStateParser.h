#pragma once
// The correction state of one clip of the intermediate codec: its metadata layers (the camera's
// tags from the movie's samples, the clip's own corrections and the two eyes), the key-value
// properties the correction panels bind to, write-back through the owner, undo, keyframes,
// overlays and the facts of the clip's movie.
//
// One per codec clip, owned by its storyboard source (the ClipStateOwner). Used on the main
// thread, except for the dictionary load, which fills a state on a worker before it reports.
//
// The definition is spread by concern: ZV_QBMetadataStateParser.cpp (key table, layers, write-
// back, undo), …Loading.cpp (movie, camera metadata, loads), …Keyframes.cpp, …Overlays.cpp,
// …ClipFacts.cpp (time codes, identity, outline, dictionary forms), …Media.cpp (frames, audio).

#include "ClipProperties.h"
#include "ClipStateOwner.h"
#include "EyeMetadataSet.h"
#include "KeyframeDescriptor.h"
#include "overlayInfo.h"

#include "libs/common/Value.h"
#include "libs/metadata/LookFileRef.h"
#include "libs/metadata/MetadataDictionary.h"
#include "libs/metadata/MyGUID.h"
#include "platform/periodic/Clock.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct CQuickTimeVideoReader;
class QBObjCMediaPlayerPlayList;

namespace qb::platform {
class Executor;
class Semaphore;
}  // namespace qb::platform

namespace qb::corrections {

// A first-frame thumbnail: 8-bit RGBA rows of rowBytes (a multiple of 64).
struct Thumbnail {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rowBytes = 0;
    std::vector<std::uint8_t> rgba;
};

// No tags, bound to the clip's identifier so that the next edit creates its database entry.
MetadataDictionary emptyEntryFor(const myGUID& guid);

// Load statuses of the dictionary initialiser.
enum LoadStatus : std::int32_t {
    kLoadOK = 0,
    kLoadNoMovieOrMetadata = -1,
    kLoadNoGUID = -2,
    kLoadGUIDMismatch = -3,
};

// Asks the user where a missing movie went (the old path and the message); nothing: cancelled.
using RelinkChooser = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& missing,
                                                                         const std::string& message)>;

class ZV_QBMetadataStateParser {
public:
    explicit ZV_QBMetadataStateParser(platform::Clock& clock = platform::SteadyClock::instance());
    ~ZV_QBMetadataStateParser();
    ZV_QBMetadataStateParser(const ZV_QBMetadataStateParser&) = delete;
    ZV_QBMetadataStateParser& operator=(const ZV_QBMetadataStateParser&) = delete;

    // ---- initialisers (loading)
    // Owner and delegate both `d` (the delegate only when `d` is one).
    static std::unique_ptr<ZV_QBMetadataStateParser> init(ClipStateOwner* d);
    // False in `*hasDelegate` when the owner is no delegate (the state is made all the same).
    static std::unique_ptr<ZV_QBMetadataStateParser> initWithParent(ClipStateOwner* owner, bool* hasDelegate);
    // A source-bin clip: camera metadata from the movie, corrections from the database.
    static std::unique_ptr<ZV_QBMetadataStateParser> initFromFile(const std::filesystem::path& movie,
                                                                 ClipStateOwner* owner);
    // A storyboard clip: corrections from its codec user data.
    static std::unique_ptr<ZV_QBMetadataStateParser> initWithData(const std::optional<Data>& userData,
                                                                 ClipStateOwner* owner);
    // A movie opened by path; a missing movie is offered to `chooser` once (when given) and the
    // folder it found is recorded in `searchPaths` under the old folder. Nothing when the movie
    // is not of the codec or carries no camera metadata.
    static std::unique_ptr<ZV_QBMetadataStateParser> initWithPath(const std::filesystem::path& movie,
                                                                 std::vector<LookFileRef> lookFiles,
                                                                 std::map<std::string, std::string>* searchPaths =
                                                                     nullptr,
                                                                 const RelinkChooser& chooser = {});
    // A clip of a project file (see asDictionary): answers at once, or nothing when the movie is
    // missing. The load runs on the shared task pool once `semaphore` admits it; then the
    // semaphore is signalled and `callback(clipIndex, status)` runs on `mainThread`. The state
    // must not be used before the callback.
    static std::shared_ptr<ZV_QBMetadataStateParser> initWithDictionary(
        const Dictionary& dictionary, std::optional<Thumbnail> thumbnail,
        std::shared_ptr<platform::Semaphore> semaphore, std::int32_t clipIndex,
        std::function<void(std::int32_t clipIndex, std::int32_t status)> callback, platform::Executor& mainThread);
    // The same for a clip that comes with its editing playlist; nothing is made from the
    // playlist (the step is not offered), which is logged.
    static std::shared_ptr<ZV_QBMetadataStateParser> initWithDictionary(
        const Dictionary& dictionary, std::optional<Thumbnail> thumbnail,
        std::shared_ptr<platform::Semaphore> semaphore, std::int32_t clipIndex,
        std::function<void(std::int32_t clipIndex, std::int32_t status)> callback, platform::Executor& mainThread,
        const QBObjCMediaPlayerPlayList* assetEditingPlaylist);

    // ---- key-value coding
    KeyStatus setValue(const Value& value, std::string_view key);
    std::optional<Value> valueForKey(std::string_view key) const;
    // valueForKey as a number; 0 for an unknown key.
    double doubleForKey(std::string_view key) const;
    // Told the key of every change made through setValue.
    void setListener(std::function<void(std::string_view key)> listener) { listener_ = std::move(listener); }
    // Validation entry of the bindings: true for "fidoA" and "fidoB-"; otherwise false with a
    // message in `*error` when given.
    bool validateValue(const Value& value, std::string_view key, std::string* error) const;
    const ClipProperties& properties() const { return p_; }

    // ---- links
    ClipStateOwner* parent() const { return parent_; }
    void setParent(ClipStateOwner* owner) { parent_ = owner; }
    ClipStateDelegate* delegate() const { return delegate_; }
    void setDelegate(ClipStateDelegate* delegate) { delegate_ = delegate; }
    void setClock(platform::Clock& clock) { clock_ = &clock; }
    void setReadMetadata(bool read) { p_.readMetadata = read; }
    void keyFrameTweeningStateChanged(bool tweening) { p_.keyFrameTweening = tweening; }

    // ---- metadata layers
    const MetadataDictionary* currentData() const { return currentData_ ? &*currentData_ : nullptr; }
    void setCurrentData(std::optional<MetadataDictionary> data) { currentData_ = std::move(data); }
    const MetadataDictionary* cameraMetaData() const { return cameraMetaData_ ? &*cameraMetaData_ : nullptr; }
    void setCameraMetaData(std::optional<MetadataDictionary> data) { cameraMetaData_ = std::move(data); }
    const MetadataDictionary* currentDataLeft() const { return currentDataLeft_ ? &*currentDataLeft_ : nullptr; }
    const MetadataDictionary* currentDataRight() const { return currentDataRight_ ? &*currentDataRight_ : nullptr; }

    EyeMetadataSet currentMetadata() const;
    EyeMetadataSet currentMetadataWithDefaults() const;
    void setCurrentMetadata(EyeMetadataSet set);
    // Applies pasted or preset settings; one undo step; `set` is not changed.
    void mergeMetadata(const EyeMetadataSet& set);
    static EyeMetadataSet clipDefaults();

    double metadataForKey(std::string_view tag, double fallback) const;
    double mainMetadataForKey(std::string_view tag, double fallback) const { return metadataForKey(tag, fallback); }
    double mainMetadataForKey(std::string_view tag, std::uint32_t index, double fallback) const;
    static double singleValueFrom(const Dictionary* d, std::string_view tag, double fallback);
    static double arrayValueFrom(const Dictionary* d, std::string_view tag, std::uint32_t index, double fallback);

    // Write-back: folds the eyes into the current data and has the owner store it.
    bool writeCurrent();
    // The clip's database entry; false (and an alert) when it cannot be written, or the clip has
    // no identifier.
    bool writeToDB();
    void databaseHasChanged();
    bool metaDataHasChanged();
    std::optional<std::filesystem::path> pathToMetadata() const;

    bool canUndo() const { return !undoStates_.empty(); }
    bool canRedo() const { return !redoStates_.empty(); }
    void undo();
    void redo();
    std::size_t undoCount() const { return undoStates_.size(); }
    std::size_t redoCount() const { return redoStates_.size(); }

    // ---- loading
    bool GetTrackAndMediaFor(const std::filesystem::path& movie);
    bool VerifyTrackAndMediaFor(const std::filesystem::path& movie);
    std::optional<MetadataDictionary> cameraMetadataAndThumbnail(bool wantThumbnail);
    std::optional<MetadataDictionary> cameraMetadata() { return cameraMetadataAndThumbnail(true); }
    // Stereo test of one sample (its first channel announces two).
    static bool sampleIsStereo(std::span<const std::uint8_t> sample);
    void loadCameraAndGlobalMetadataForPath(const std::filesystem::path& movie);
    void loadFromCameraData();
    void loadFromCurrent();
    void loadForEye(std::int32_t eye);
    // The whole frame rate of a time scale and frame duration; nothing for a 0.
    static std::optional<std::int32_t> wholeFrameRate(std::uint32_t scale, std::uint32_t duration);

    // ---- keyframes
    void refreshKeyframesFromMetadata();
    bool packKeyframeIntoCurrent();
    void setKeyframeOffset(std::uint32_t offset) { p_keyframeOffset_ = offset; }
    std::uint32_t keyframeOffset() const { return p_keyframeOffset_; }
    std::uint32_t keyFrameIndicatorOfType(std::uint32_t type, std::uint32_t frame);
    std::unique_ptr<GroupKeyframe> keyFrameValuesOfType(std::uint32_t type, std::uint32_t frame);
    std::int32_t indexOfFrameOfType(std::uint32_t type, std::uint32_t frame) const;
    std::uint32_t previousKeyframeOfType(std::uint32_t type, std::uint32_t frame);
    std::uint32_t nextKeyFrameOfType(std::uint32_t type, std::uint32_t frame);
    std::vector<std::uint32_t> keyFrameFramesOfType(std::uint32_t type);
    void refreshKeyframeValues();
    void addKeyframe(std::uint32_t type);
    void removeKeyframe(std::uint32_t type);
    void navigateKeyframe(std::uint32_t type, bool forward);
    void clearKeyFramesOfType(std::uint32_t type);
    void clearAllKeyframes();
    void setHaveKeyframes(std::uint32_t type, bool have);
    const GroupKeyframe* activeKeyframe(std::uint32_t type) const;

    // ---- overlays and notes
    overlayInfo& addOverlay();
    // Nothing past the end.
    overlayInfo* overlayAtIndex(std::uint32_t index);
    std::uint32_t indexOfOverlay(const overlayInfo* overlay) const;
    bool removeOverlayAtIndex(std::uint32_t index);
    bool moveOverlayAtIndex(std::uint32_t index, std::int32_t by);
    void updateOverlayFile();
    std::uint32_t indexOfItemWithKey(std::string_view name, bool freeform) const;
    std::uint32_t count() const { return std::uint32_t(overlays_.size()); }
    // The user tag's name ("Note:L-n" or "Gfx:L-n" with n free in the tag dictionary).
    std::string addNote(const Value& note);
    std::string addGraphic(const Value& graphic);
    void removeNote(std::string_view name);
    void removeGraphic(std::string_view name) { removeNote(name); }

    // ---- time codes, identity, outline
    std::string startTimeCodeString();
    std::string currentTimeCodeStringAt(std::uint32_t frame) const;
    std::string timeStringForFrames(std::int32_t frames) const;
    std::string runningTimeString() const { return timeStringForFrames(std::int32_t(p_.frameCount)); }
    bool dropFrameTimecode() const { return dropTimecode_; }
    std::int32_t timeBase() const { return fps_ ? fps_ : 24; }
    std::int32_t inPoint() const { return inFrame_; }
    std::int32_t outPoint() const { return outFrame_; }
    void setInPoint(std::int32_t f) { inFrame_ = f; }
    void setOutPoint(std::int32_t f) { outFrame_ = f; }
    std::string inTC() const { return currentTimeCodeStringAt(std::uint32_t(inFrame_)); }
    std::string outTC() const { return currentTimeCodeStringAt(std::uint32_t(outFrame_)); }
    std::string reelName() const;
    const std::optional<Thumbnail>& thumbnail() const { return thumbnail_; }
    // Nothing for a clip without an identifier (or with the all-zero one).
    std::optional<myGUID> GUID() const;
    bool isGUID(const myGUID& guid) const;
    // Empty for a clip without an identifier.
    std::string GUIDString() const;
    // Group → entry → [label, value].
    const Dictionary& cameraMetaDataOutline();
    // Decodes the next frame with the look-export tag "LKEX" set to `value`, so that the decoder
    // exports the clip's look; the play position is left as it was. False when nothing was decoded.
    bool WriteLookFile(const std::string& value);
    // Reads a start time code's frame number at the clip's rate; nothing for bad text.
    std::optional<std::uint32_t> frameNumberOfTimeCode(std::string_view text) const;

    // ---- dictionary forms
    // The clip's record in a project's main file: only values JSON holds.
    Dictionary asDictionary() const;
    Dictionary presetDictionary() const;
    bool matchesDictionary(const Dictionary& d) const;
    // Takes the keys of a project dictionary into the clip's fields (no movie is read); keys of
    // the wrong kind and bad text are left out.
    void readDictionaryKeys(const Dictionary& d);

    // ---- frames and audio
    void moveToFrame(std::uint32_t frame);
    std::uint32_t frameNumber() const { return lastFrame_; }
    std::uint32_t startFrame() const { return p_keyframeOffset_; }
    bool ReadNextFrame();
    std::span<const std::uint8_t> frameBuffer() const { return frameBuffer_; }
    std::uint32_t frameSize() const { return std::uint32_t(frameBuffer_.size()); }
    std::uint32_t frameDuration() const { return duration_; }
    std::uint32_t frameScale() const { return scale_; }
    std::uint32_t frameWidth() const;
    std::uint32_t frameHeight() const;
    std::int64_t timeForFrame(std::uint32_t frame, std::uint32_t scale) const;
    std::uint32_t frameNumberAt(std::int64_t time, std::uint32_t scale) const;
    std::int32_t clipMode() const { return clipMode_; }
    void setClipMode(std::int32_t mode);
    std::uint32_t audioTrackCount() const { return audioTrackCount_; }
    double audioSampleRate() const { return audioRate_; }
    std::uint32_t audioNumberOfChannels() const { return audioChannels_; }
    std::uint32_t audioBitDepth() const { return audioBitDepth_; }
    std::uint32_t audioFlags() const { return audioFlags_; }
    std::uint32_t audioFormatID() const;
    void audioSetStartDelay(std::int32_t delay, std::int32_t length);
    bool ReadNextAudioBuffer(std::uint32_t track);
    std::span<const std::uint8_t> AudioBuffer() const { return audioBuffer_; }
    std::uint32_t AudioSampleCount(std::uint32_t /*track*/) const { return samplesRead_; }

    // ---- correction groups (each setter is what the key of the same name does)
    // White balance.
    // 0 red, 1 green, 2 blue.
    void setGain(int which, double v);
    void setRed(double v);
    void setGreen(double v);
    void setBlue(double v);
    void setTemperatureView(double& field, double v);
    void setKelvin(double v);
    void setTint(double v);
    void setEnableWB(bool on);
    void setResetWB(std::int32_t v);
    void updateWhiteBalance();
    void updateKelvinFromRGB();
    void updateRGBFromKelvin();
    // Measures the point (pixels of the full-size frame) of the current frame and sets the
    // gains that make it neutral; nothing for a point outside the frame or a black window.
    void setWhiteBalanceAt(float x, float y);
    // Rewrites "PRCS" from the group switches; true when it changed.
    bool updatePRCS();
    // 3D, eyes and orientation. Index: horizontal, vertical, diff zoom, rotation, keystone,
    // depth tilt, mask left, mask right.
    void set3DValue(std::size_t index, double v);
    template <std::size_t I>
    void set3D(double v) { set3DValue(I, v); }
    void update3D(double v, std::string_view tag);
    void setEnable3DCorrection(bool on);
    void setAutoZoom3D(bool on);
    void setSwapEyes(bool on);
    void setClipIsPreformatted(std::int32_t v);
    void setFlip(std::int64_t bit, bool on);
    void setFlipHorizontal(bool on);
    void setFlipVertical(bool on);
    void setRotateImage(bool on);
    // False (nothing changed) for a choice other than 0, 1 and 2.
    bool setEyeChoice(std::int32_t choice);
    void setEyeRadio(std::int32_t choice, bool on);
    void setSplitFrame(float x);
    float splitFrame() const;
    void setReset3D(std::size_t index);
    void setReset3DCorrection();
    // Primaries. Scalar: 0 contrast, 1 exposure, 2 saturation. Group: 0 gain, 1 gamma, 2 lift.
    void setPrimaryScalar(int which, double v);
    template <int W>
    void setScalar(double v) { setPrimaryScalar(W, v); }
    void setSharpness(double v);
    void setMaster(int group, double v);
    template <int G>
    void setMasterOf(double v) { setMaster(G, v); }
    void setChannel(int group, int channel, double v);
    template <int G, int C>
    void setChannelOf(double v) { setChannel(G, C, v); }
    void fixMaster(int group, double d);
    void updatePrimaries();
    void setEnablePrimaries(bool on);
    void setBaseMatrix(std::int32_t tag);
    void setResetBaseMatrix();
    void setEncodeCurve(std::int32_t tag);
    void setDecodeCurve(std::int32_t tag);
    void setPrimaryCurve(std::int32_t value);
    void setSaturationClip(double v);
    void setDebayerAlgorithm(std::int32_t tag);
    void setResetScalar(int which);
    void setResetSharpness();
    void setResetGroup(int group, std::int32_t segment);
    void setResetGroupAlt(int group);
    void setResetGroupComponent(int group);
    void setResetPrimaries(std::int32_t v);
    // Look and framing. Framing index: horizontal, vertical, zoom, rotation, horizontal zoom,
    // dynamic zoom.
    // False for a look that is not among the look files (CRC 0 is always "None").
    bool setLook(std::uint32_t crc);
    void setEnableLook(bool on);
    void setEnableFraming(bool on);
    void setFraming(std::size_t index, double v);
    template <std::size_t I>
    void setFramingOf(double v) { setFraming(I, v); }
    void setVignetteStart(double v);
    void setVignetteWidth(double v);
    void setVignetteGain(double v);
    void setFrameFormat(std::int32_t tag);
    void setResetFramingValue(std::size_t index);
    void setResetFraming(std::int32_t v);

    // Look files the look property picks from.
    void setLookFileReferences(std::vector<LookFileRef> refs) { lookFileReferences_ = std::move(refs); }

private:
    friend struct KeyTable;

    // Sets a property as a load or a keyframe push does: through the owner (never captured for
    // undo); without an owner nothing is set.
    void route(std::string_view key, const Value& value);
    KeyStatus setDirect(std::string_view key, const Value& value);
    void pushUndo(std::vector<EyeMetadataSet>& stack) { stack.push_back(currentMetadata()); }
    void sendChanged();
    MetadataDictionary& current();
    std::optional<MetadataDictionary> databaseEntry(const myGUID& guid, bool* unreadable) const;
    std::optional<MetadataDictionary> eyeFromCurrent(const char* tag, unsigned eye) const;
    void loadOverlaysAndEyes();
    bool hasGUID() const;
    bool openMovie(const std::filesystem::path& movie, bool verify);
    void closeMovie();
    std::optional<MetadataDictionary> sampleMetadata(std::span<const std::uint8_t> sample) const;
    void loadCurrent3D(std::string_view tag, std::string_view key, double fallback);
    void loadFromDictionaryOnWorker(std::int32_t* status);

    std::vector<std::unique_ptr<GroupKeyframe>>* listOf(std::uint32_t type);
    const std::vector<std::unique_ptr<GroupKeyframe>>* listOf(std::uint32_t type) const;
    const GroupKeyframe** activeOf(std::uint32_t type);
    void pushGroupValues(std::uint32_t type, const GroupKeyframe& k);
    void setGroupFlags(std::uint32_t type, std::uint32_t indicator, bool haveList);
    std::string addUserTag(const char* prefix, const Value& value);

    // Group helpers (…Groups.cpp).
    bool showingOnly() const { return loading_ || updatingKeyframes_; }
    GroupKeyframe* activeAtPlayHead(std::uint32_t type);
    MetadataDictionary& eyeData(std::int32_t eye);
    void switchOn(std::string_view key, bool isOn);
    // The edit rule of the groups: the keyframe under the play head when there is one (its
    // values by index), else the clip's own tags; the group switched on; one write-back.
    // The temperature and tint typed for the gains shown, noted beside the gains where they are
    // stored (the eye's data, the white-balance keyframes at the play head, the clip's own data);
    // nothing when no note is what set them.
    std::optional<std::pair<double, double>> typedTemperature() const;
    void editGroup(std::uint32_t type, std::string_view enableKey, bool enabled,
                   std::initializer_list<std::pair<std::size_t, double>> keyed,
                   std::initializer_list<std::pair<std::string_view, double>> own);
    void writeOverride(const std::function<void(MetadataDictionary&)>& change);

    ClipProperties p_;
    std::function<void(std::string_view)> listener_;
    ClipStateOwner* parent_ = nullptr;
    ClipStateDelegate* delegate_ = nullptr;
    platform::Clock* clock_;

    // editing and undo
    bool loading_ = false;
    bool batchUpdate_ = false;
    bool doingMerge_ = false;
    int routing_ = 0;  // > 0 while the state sets its own properties
    std::string lastKey_;
    std::optional<platform::Clock::TimePoint> lastChange_;
    std::vector<EyeMetadataSet> undoStates_, redoStates_;

    // metadata layers
    std::optional<MetadataDictionary> cameraMetaData_;
    std::optional<MetadataDictionary> currentData_;
    std::optional<MetadataDictionary> currentDataLeft_, currentDataRight_;
    std::optional<Dictionary> currentSelectedEye_;
    std::optional<Dictionary> cameraOutline_;
    std::optional<Data> clipGUID_;
    std::optional<Data> storedGUID_;  // the identifier a project file gave
    std::vector<LookFileRef> lookFileReferences_;
    bool cameraColorMatrix_ = false;
    // The database entry could not be read: the load must not replace it.
    bool databaseEntryUnreadable_ = false;

    // movie
    struct MovieCloser {
        void operator()(CQuickTimeVideoReader* reader) const;
    };
    std::unique_ptr<CQuickTimeVideoReader, MovieCloser> movie_;
    std::uint32_t dataFormat_ = 0, scale_ = 0, duration_ = 0;
    std::int32_t fps_ = 24;
    std::optional<std::string> startTimeCode_, startQTTimecode_, reelName_;
    bool dropTimecode_ = false;
    std::uint32_t startFrameNumber_ = 0;
    std::int32_t inFrame_ = 0, outFrame_ = 0;
    std::uint32_t lastFrame_ = 0, currentVideoFrame_ = 0;
    std::int32_t clipMode_ = 0;
    std::optional<Thumbnail> thumbnail_;
    std::vector<std::uint8_t> frameBuffer_, audioBuffer_;
    std::uint32_t audioTrackCount_ = 0, audioBitDepth_ = 0, audioChannels_ = 0, audioFlags_ = 0,
                  audioFormat_ = 0, samplesRead_ = 0;
    double audioRate_ = 0;
    std::array<std::int64_t, 16> currentAudioTime_{};
    std::int64_t audioFirstValid_ = 0, audioLastValid_ = 0;

    // keyframes
    bool updatingKeyframes_ = false;
    std::vector<std::unique_ptr<GroupKeyframe>> primaryKeyFrames_, keyFrames3D_, RGBKeyFrames_, framingKeyFrames_;
    std::uint32_t lastFrameNumber_ = 2147483647;
    std::uint32_t p_keyframeOffset_ = 0;
    const GroupKeyframe* activePrimaryKF_ = nullptr;
    const GroupKeyframe* activeRGBKF_ = nullptr;
    const GroupKeyframe* activeFramingKF_ = nullptr;
    const GroupKeyframe* active3DKF_ = nullptr;

    // overlays
    std::vector<std::unique_ptr<overlayInfo>> overlays_;
};

}  // namespace qb::corrections
