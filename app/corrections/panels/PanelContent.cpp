#include "PanelContent.h"

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"

#include <cmath>

namespace qb::panels {

std::optional<Value> KeyedContent::valueForKey(std::string_view key) const
{
    if (auto it = keys_.find(key); it != keys_.end()) return it->second.get();
    if (fallbackGet_) return fallbackGet_(key);
    return std::nullopt;
}

KeyStatus KeyedContent::setValue(const Value& value, std::string_view key)
{
    KeyStatus status = KeyStatus::unknownKey;
    if (auto it = keys_.find(key); it != keys_.end()) {
        if (it->second.set) status = it->second.set(value) ? KeyStatus::ok : KeyStatus::wrongKind;
    } else if (fallbackSet_) {
        status = fallbackSet_(value, key);
    }
    if (status == KeyStatus::ok) emit valueChanged(QString::fromUtf8(key.data(), qsizetype(key.size())));
    return status;
}

namespace {

// A number accessor over a getter and a setter of the facade; booleans count as 0 and 1, as
// the controls send them.
template <class Get, class Set>
KeyedContent::Accessor number(Get get, Set set)
{
    return {[get] { return std::optional<Value>(Value(double(get()))); },
            [set](const Value& v) {
                const auto d = v.toDouble();
                if (!d || !std::isfinite(*d)) return false;
                set(*d);
                return true;
            }};
}

template <class Get, class Set>
KeyedContent::Accessor flag(Get get, Set set)
{
    return {[get] { return std::optional<Value>(Value(bool(get()))); },
            [set](const Value& v) {
                if (const bool* b = v.boolean()) {
                    set(*b);
                    return true;
                }
                const auto d = v.toDouble();
                if (!d) return false;
                set(*d != 0);
                return true;
            }};
}

template <class Source>
void addFadesAndGain(KeyedContent& c, Source* s)
{
    c.add("_gainFadeInDurationSeconds", number([s] { return s->_gainFadeInDurationSeconds(); },
                                               [s](double d) { s->set_gainFadeInDurationSeconds(d); }));
    c.add("_gainFadeOutDurationSeconds", number([s] { return s->_gainFadeOutDurationSeconds(); },
                                                [s](double d) { s->set_gainFadeOutDurationSeconds(d); }));
    c.add("_normalizedMasterGain", number([s] { return s->_normalizedMasterGain(); },
                                          [s](double d) { s->set_normalizedMasterGain(d); }));
}

class VideoContent : public KeyedContent {
public:
    explicit VideoContent(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* v) : video_(v)
    {
        auto* s = v;
        addFadesAndGain(*this, s);
        add("_opacity", number([s] { return s->_opacity(); }, [s](double d) { s->set_opacity(d); }));
        add("_opacityFadeInDurationSeconds", number([s] { return s->_opacityFadeInDurationSeconds(); },
                                                    [s](double d) { s->set_opacityFadeInDurationSeconds(d); }));
        add("_opacityFadeOutDurationSeconds", number([s] { return s->_opacityFadeOutDurationSeconds(); },
                                                     [s](double d) { s->set_opacityFadeOutDurationSeconds(d); }));
        add("_speedMultiplier",
            number([s] { return s->_speedMultiplier(); }, [s](double d) { s->set_speedMultiplier(d); }));
        add("_playbackBeginsInForwardDirection", flag([s] { return s->_playbackBeginsInForwardDirection(); },
                                                      [s](bool b) { s->set_playbackBeginsInForwardDirection(b); }));
        add("_rampedSpeedNodeCount", {[s] { return std::optional<Value>(Value(s->_rampedSpeedNodeCount())); }, {}});
    }

    bool isVideoSource() const override { return true; }
    std::optional<double> locationOfNextSpeedNode(int direction) override
    {
        double location = 0;
        if (video_->usingDirectionGetPlaybackLocationOfNextSpeedNodeUnequivocal(direction, &location) != 0)
            return std::nullopt;
        return location;
    }
    void moveNormalizedPlayHead(double location) override { video_->setNormalizedPlayHeadLocation(location, true); }
    bool playHeadIsOnSpeedKeyframe() override { return video_->currentPlayheadLocationIsSpeedKeyframeUnequivocal(); }

private:
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* video_;
};

}  // namespace

std::unique_ptr<PanelContent> contentForVideo(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* video)
{
    if (!video) return nullptr;
    return std::make_unique<VideoContent>(video);
}

std::unique_ptr<PanelContent> contentForCodecClip(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD* clip)
{
    if (!clip) return nullptr;
    auto c = std::make_unique<VideoContent>(clip);
    c->setFallback([clip](std::string_view key) { return clip->valueForKey(key); },
                   [clip](const Value& v, std::string_view key) { return clip->setValueForKey(v, key); });
    return c;
}

std::unique_ptr<PanelContent> contentForAudio(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible* audio)
{
    if (!audio) return nullptr;
    auto c = std::make_unique<KeyedContent>();
    addFadesAndGain(*c, audio);
    return c;
}

}  // namespace qb::panels
