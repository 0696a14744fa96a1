#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"

#include "facade/QBObjCMediaPlayerNormalization.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisual.h"
#include "facade/StoryboardNotificationNames.h"
#include "libs/metadata/AlertHook.h"
#include "platform/executor/Executor.h"
#include "platform/notify/NotificationCenter.h"

#include <cmath>
#include <vector>

using Self = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using Plain = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using qb::corrections::KeyStatus;

// The engine's kind-2 record target. It holds the editor weakly: a report that arrives after the
// editor went finds nobody and is dropped.
struct Self::PlayHeadTarget : GlobalCallerCallTarget, GlobalCallerFrameIndexLocationDelegate {
    PlayHeadTarget(std::weak_ptr<Life> life, qb::platform::Executor& mainThread)
        : life(std::move(life)), mainThread(mainThread)
    {
    }
    // On the engine's thread: hand over and return at once.
    void frameIndexPlayListLocationUpdated(unsigned frame) override
    {
        mainThread.post([life = life, frame] {
            if (auto l = life.lock()) l->source->frameIndexPlayListLocationUpdatedFulfillment(frame);
        });
    }
    std::weak_ptr<Life> life;
    qb::platform::Executor& mainThread;
};

namespace {

constexpr std::uint32_t fourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16 |
           std::uint32_t(std::uint8_t(c)) << 8 | std::uint8_t(d);
}

// A new state starts where the play head already is: the engine told the play head to the
// editor before there was a state to move, and will not tell it again until it moves.
void stateToPlayHead(Self& source)
{
    unsigned playbackFrame = 0, sourceFrame = 0;
    if (auto* state = source.metadataStateParser(); state && source.getFrameIndexPlayHeadLocation(&playbackFrame) == 0 &&
                                                    source.mapFullSpanPlaybackFrameIndexToSourceFrameIndex(playbackFrame, &sourceFrame) == 0)
        state->moveToFrame(sourceFrame);
}

}  // namespace

bool Self::supportsCodecFourCC(std::uint32_t code)
{
    return code == fourCC('Q', 'B', 'H', 'D') || code == fourCC('D', 'H', 'B', 'Q') || code == fourCC('d', 'h', 'b', 'q');
}

Self::QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD(qb::platform::Executor& mainThread)
    : mainThread_(mainThread), life_(std::make_shared<Life>(Life{this}))
{
    target_ = std::make_shared<PlayHeadTarget>(life_, mainThread_);
}

Self::~QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD()
{
    state_.reset();
    unregisterPlayHead();
    life_.reset();
}

void Self::registerPlayHead()
{
    if (!registered_) registered_ = addFrameIndexPlayHeadLocationNotificationRequest(target_) == 0;
}

void Self::unregisterPlayHead()
{
    if (registered_) removeFrameIndexPlayHeadLocationNotificationRequest(target_);
    registered_ = false;
}

std::unique_ptr<Self::State> Self::stateFromUserData()
{
    std::unique_ptr<QBObjCMediaPlayerImporterUserData> userData;
    std::optional<qb::Data> bytes;
    if (getImporterUserData(&userData) == 0 && userData) bytes = userData->data();
    auto state = State::initWithData(bytes, this);
    if (state) state->setKeyframeOffset(_startingUniqueFrameNumber());
    return state;
}



std::unique_ptr<Self> Self::CreateByStealingContentsOfAEPLVideo(Plain* editor, qb::platform::Executor& mainThread)
{
    unsigned code = 0;
    if (!editor || editor->getType() != 10 || editor->getCodecFourCC(&code) != 0 || !supportsCodecFourCC(code))
        return nullptr;
    auto source = std::make_unique<Self>(mainThread);
    QBMediaPlayerPlayList* playList = editor->takeCPPObject();
    if (!playList || source->QBObjCMediaPlayerPlayList::setCPPObject(&playList) != 0) {
        if (playList) editor->QBObjCMediaPlayerPlayList::setCPPObject(&playList);
        return nullptr;
    }
    source->registerPlayHead();
    source->setDelegate(editor->delegate());
    source->state_ = source->stateFromUserData();
    source->adopting_ = nullptr;
    if (!source->state_) {
        // The editor is not left empty: it gets its playlist back.
        source->unregisterPlayHead();
        QBMediaPlayerPlayList* back = source->takeCPPObject();
        editor->QBObjCMediaPlayerPlayList::setCPPObject(&back);
        return nullptr;
    }
    stateToPlayHead(*source);
    return source;
}

std::unique_ptr<Self> Self::CreateFromSourceBinAssetVideo(QBObjCMediaPlayerPlayListEntryVisual* video,
                                                          QBObjCMediaPlayerPlayListEntryAudible* audio,
                                                          qb::platform::Executor& mainThread)
{
    std::string fileName;
    if (!video || video->getFileName(&fileName) != 0 || fileName.empty()) return nullptr;
    auto plain = Plain::CreateFromSourceBinAssetVideo(video, audio);
    if (!plain) return nullptr;
    auto source = std::make_unique<Self>(mainThread);
    QBMediaPlayerPlayList* playList = plain->takeCPPObject();
    if (source->QBObjCMediaPlayerPlayList::setCPPObject(&playList) != 0) {
        delete playList;
        return nullptr;
    }
    source->registerPlayHead();
    source->state_ = State::initFromFile(fileName, source.get());
    source->adopting_ = nullptr;
    if (!source->state_) return nullptr;
    source->state_->setKeyframeOffset(source->_startingUniqueFrameNumber());
    stateToPlayHead(*source);
    return source;
}

int Self::setCPPObject(QBMediaPlayerPlayList** playList)
{
    const int status = QBObjCMediaPlayerPlayList::setCPPObject(playList);
    if (status != 0) return status;
    registerPlayHead();
    state_.reset();
    adopting_ = nullptr;
    state_ = stateFromUserData();
    adopting_ = nullptr;
    stateToPlayHead(*this);
    return state_ ? 0 : 5;
}

// ---- play head

void Self::frameIndexPlayListLocationUpdatedFulfillment(unsigned playbackFrame)
{
    unsigned sourceFrame = 0;
    if (mapFullSpanPlaybackFrameIndexToSourceFrameIndex(playbackFrame, &sourceFrame) != 0) return;
    // Mirror the engine's speed first; mirroring writes nothing back.
    updatingKeyframes_ = true;
    setOnKeyframe(currentPlayheadLocationIsSpeedKeyframeUnequivocal());
    setSpeedKeyframeAtCurrentPlayheadLocation(_speedKeyframeAtCurrentPlayheadLocationUnequivocal());
    updatingKeyframes_ = false;
    if (state_) state_->moveToFrame(sourceFrame);
}

int Self::setFrameIndexPlayHeadLocation(unsigned frame, bool notifyingCallbacks)
{
    unsigned sourceFrame = 0;
    if (const int s = mapFullSpanPlaybackFrameIndexToSourceFrameIndex(frame, &sourceFrame); s != 0) return s;
    if (state_) state_->moveToFrame(sourceFrame);
    return Plain::setFrameIndexPlayHeadLocation(frame, notifyingCallbacks);
}

int Self::setNormalizedPlayHeadLocation(double location, bool notifyingCallbacks)
{
    unsigned sourceFrame = 0;
    if (notifyingCallbacks) {
        // The trim bar's call: the play head's frame of the playable span.
        unsigned n = 0;
        if (const int s = getTotalNumPlayableFrames(&n); s != 0) return s;
        const unsigned index = QBObjCMediaPlayerNormalization::denormalizeToIndex(location, n);
        if (const int s = mapFullSpanPlaybackFrameIndexToSourceFrameIndex(index, &sourceFrame); s != 0) return s;
    } else if (const int s = mapFullSpanPlaybackLocationToSourceFrameIndexAllowingSubframes(location, &sourceFrame);
               s != 0) {
        return s;
    }
    if (state_) state_->moveToFrame(sourceFrame);
    return Plain::setNormalizedPlayHeadLocation(location, notifyingCallbacks);
}

// ---- speed

int Self::setSpeed(double speed)
{
    if (const int s = Plain::setSpeed(speed); s != 0) return s;
    if (isEditingEntryExtractedFromTemplateLockedPlayList()) post(qb::facade::kRefreshNeededNotification);
    return 0;
}

double Self::_unsignedSpeed()
{
    const double s = _speed();
    return s == kNoSpeed ? kNoSpeed : std::abs(s);
}

void Self::set_unsignedSpeed(double magnitude)
{
    const double s = _speed();
    setSpeed(s != kNoSpeed && s < 0 ? -std::abs(magnitude) : magnitude);
}

bool Self::_reverseUnsignedSpeed()
{
    const double s = _speed();
    return s != kNoSpeed && s < 0;
}

void Self::set_reverseUnsignedSpeed(bool reverse)
{
    const double s = _speed();
    if (s == kNoSpeed) return;
    setSpeed(reverse ? -std::abs(s) : std::abs(s));
}

void Self::setSpeedKeyframeAtCurrentPlayheadLocation(double speed)
{
    speedAtPlayHead_ = speed;
    if (updatingKeyframes_) return;
    double L = 0, I = 0, O = 1;
    getNormalizedPlayHeadLocation(&L);
    getNormalizedPointIn(&I);
    getNormalizedPointOut(&O);
    double sl = 0, si = 0, so = 0;
    mapFullSpanPlaybackLocationToSourceLocation(L, &sl);
    mapFullSpanPlaybackLocationToSourceLocation(I, &si);
    mapFullSpanPlaybackLocationToSourceLocation(O, &so);
    setSpeed(speed);
    double l = L, i = I, o = O;
    mapFullSpanSourceLocationToNormalizedPlaybackLocation(sl, &l);
    mapFullSpanSourceLocationToNormalizedPlaybackLocation(si, &i);
    mapFullSpanSourceLocationToNormalizedPlaybackLocation(so, &o);
    setNormalizedPointIn(i);
    setNormalizedPointOut(o);
    double d = l;
    if (isEditingEntryExtractedFromTemplateLockedPlayList()) {
        // A template entry keeps its play head two frames before the out point.
        double out = o;
        getNormalizedPointOut(&out);
        unsigned n = 0;
        getTotalNumPlayableFrames(&n);
        const double f = n ? out - 2.0 / n : out;
        if (l > f) d = f < i ? i : f;
    }
    setNormalizedPlayHeadLocation(d, true);
    post(qb::facade::kRefreshNeededNotification);
    post(qb::facade::kScanPlayListAndUpdatePlayListPropertiesAsNeededNotification);
}

// ---- keys

KeyStatus Self::setValueForKey(const qb::Value& value, std::string_view key)
{
    KeyStatus status = KeyStatus::ok;
    auto number = [&](auto apply) {
        const auto d = value.toDouble();
        if (!d || !std::isfinite(*d)) {
            status = KeyStatus::wrongKind;
            return;
        }
        apply(*d);
    };
    auto flag = [&](auto apply) {
        if (const bool* b = value.boolean())
            apply(*b);
        else if (const auto d = value.toDouble())
            apply(*d != 0);
        else
            status = KeyStatus::wrongKind;
    };
    QBObjCMediaPlayerPlayListAssetEditing::setValueForKey(std::string(key), [&] {
        if (key == "_unsignedSpeed")
            number([&](double d) { set_unsignedSpeed(d); });
        else if (key == "_reverseUnsignedSpeed")
            flag([&](bool b) { set_reverseUnsignedSpeed(b); });
        else if (key == "speedKeyframeAtCurrentPlayheadLocation")
            number([&](double d) { setSpeedKeyframeAtCurrentPlayheadLocation(d); });
        else if (key == "onKeyframe")
            flag([&](bool b) { setOnKeyframe(b); });
        else if (key == "_keyframesExist")
            flag([&](bool b) { set_keyframesExist(b); });
        else if (State* s = state_ ? state_.get() : adopting_)
            status = s->setValue(value, key);
        else
            status = KeyStatus::unknownKey;
    });
    if (status == KeyStatus::ok && !observers_.empty()) {
        // Each looked up as it is told: an observer may come or go meanwhile.
        std::vector<int> tokens;
        for (const auto& entry : observers_) tokens.push_back(entry.first);
        for (const int token : tokens)
            if (const auto it = observers_.find(token); it != observers_.end()) {
                const ValueObserver observer = it->second;
                observer(key);
            }
    }
    return status;
}

int Self::addValueObserver(ValueObserver observer)
{
    const int token = nextObserver_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void Self::removeValueObserver(int token) { observers_.erase(token); }

std::optional<qb::Value> Self::valueForKey(std::string_view key) const
{
    if (key == "_unsignedSpeed") return qb::Value(mutableSelf()->_unsignedSpeed());
    if (key == "_reverseUnsignedSpeed") return qb::Value(mutableSelf()->_reverseUnsignedSpeed());
    if (key == "speedKeyframeAtCurrentPlayheadLocation") return qb::Value(speedAtPlayHead_);
    if (key == "onKeyframe") return qb::Value(onKeyframe_);
    if (key == "_keyframesExist") return qb::Value(keyframesExist_);
    if (const State* s = state_ ? state_.get() : adopting_) return s->valueForKey(key);
    return std::nullopt;
}

// ---- the state's owner

void Self::metadataStateHasChanged(bool changed)
{
    State* s = state_ ? state_.get() : adopting_;
    if (!changed || !s) return;
    const auto* current = s->currentData();
    const auto bytes = current ? current->metaDataData() : std::nullopt;
    auto userData = bytes ? QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&*bytes) : nullptr;
    if (representsSourceBinAsset()) {
        // The clip's corrections live in the database; its own picture and a movie of it are
        // decoded with the item's settings, which follow them.
        s->writeToDB();
        if (!userData || setImporterUserData(userData.get()) != 0) {
            qb::showAlert("The corrections of this clip were saved, but its picture and a movie of it could not "
                          "be brought up to date with them.");
            return;
        }
    } else if (!userData || setImporterUserData(userData.get()) != 0) {
        // The item keeps the corrections it had rather than losing them all.
        qb::showAlert("The corrections of this clip could not be stored in the storyboard; it keeps its earlier "
                      "corrections.");
        return;
    }
    post(qb::facade::kRefreshNeededNotification);
}

void Self::refreshMedia(State&, std::string_view key)
{
    if (auto* d = delegate()) d->refreshMedia(this, std::string(key));
}

std::uint32_t Self::frameWidth() const { return mutableSelf()->_frameWidth(); }
std::uint32_t Self::frameHeight() const { return mutableSelf()->_frameHeight(); }
std::uint32_t Self::visualNumberOfStreams() const { return mutableSelf()->_visualNumberOfStreams(); }

int Self::getVideoEncodeFormat(std::int32_t* format) const
{
    int f = 0;
    const int s = mutableSelf()->Plain::getVideoEncodeFormat(&f);
    if (s == 0 && format) *format = f;
    return s;
}

std::optional<std::uint32_t> Self::startingUniqueFrameNumber() const
{
    return mutableSelf()->_startingUniqueFrameNumber();
}

bool Self::representsSourceBinAsset() const
{
    return mutableSelf()->QBObjCMediaPlayerPlayListAssetEditingStoryboard::representsSourceBinAsset();
}

bool Self::mapFullSpanSourceFrameIndex(std::uint32_t frame, double* location)
{
    return mapFullSpanSourceFrameIndexToNormalizedPlaybackLocation(frame, location) == 0;
}

void Self::post(const char* name) { qb::platform::NotificationCenter::defaultCenter().post(name, this); }
