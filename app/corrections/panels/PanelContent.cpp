/*
 * Gives correction panels one view of storyboard items, as string keys with readable and writable
 * values. Small builders turn a getter and a setter into an accessor, the content classes register
 * those accessors in their constructors, and the functions that make a content return null for a
 * null item. A write enters setValue, which tries the table of accessors, then the fallback, and
 * announces the key when the value was taken. The contents hold bare pointers to their items, and
 * two of the destructors still call the item to unhook an observer, so the item has to be alive
 * until then.
 */
#include "PanelContent.h"

#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"

#include <cmath>

namespace qb::panels {

// The table wins over the fallback: once a key is found there, its getter's answer is final, even
// when that answer is nothing.
std::optional<Value> KeyedContent::valueForKey(std::string_view key) const
{
    // Every accessor needs a getter, since calling an empty std::function throws.
    if (auto it = keys_.find(key); it != keys_.end()) return it->second.get();
    if (fallbackGet_) return fallbackGet_(key);
    return std::nullopt;
}

// A value is announced after it has been stored, so a listener that reads the key back from within
// the signal gets the new value.
KeyStatus KeyedContent::setValue(const Value& value, std::string_view key)
{
    KeyStatus status = KeyStatus::unknownKey;
    if (auto it = keys_.find(key); it != keys_.end()) {
        // A key in the table without a setter keeps the status unknownKey, and the fallback is not
        // asked about it.
        if (it->second.set) status = it->second.set(value) ? KeyStatus::ok : KeyStatus::wrongKind;
    } else if (fallbackSet_) {
        status = fallbackSet_(value, key);
    }
    // A string_view need not end in a null character, so the length is passed along.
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
                // NaN and infinity are refused before the setter runs, so the item keeps its old
                // number and the caller gets wrongKind.
                if (!d || !std::isfinite(*d)) return false;
                set(*d);
                return true;
            }};
}

// Takes a boolean as it is and a number as on when it differs from zero: 0 is off, 1 and 0.5 are
// on. Text that yields no number is refused.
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

// A change made here is told to the item's delegate, as a change through the item's own keys is:
// the player picture, the trim bar and the timeline follow it (a new speed changes the clip's
// length on the storyboard, so the timeline lays its cells out anew).
KeyedContent::Accessor told(QBObjCMediaPlayerPlayListAssetEditing* item, const char* key, KeyedContent::Accessor a)
{
    // An accessor without a setter is left as it is; wrapping it would make a read-only key look
    // writable. The old setter is moved into the new one, which calls it first. The key is kept as
    // a bare pointer, so it must be a string that lives as long as the accessor, such as a
    // literal.
    if (a.set)
        a.set = [item, key, set = std::move(a.set)](const Value& v) {
            // A refused value leaves the item unchanged, so there is nothing to tell.
            if (!set(v)) return false;
            // The setter has already stored the value; this call names the key and passes a
            // default-made argument in place of a value.
            item->setValueForKey(key, {});
            return true;
        };
    return a;
}

// A template because audible and video sources both offer these members. The source must also
// convert to the item type that told() takes.
template <class Source>
void addFadesAndGain(KeyedContent& c, Source* s)
{
    c.add("_gainFadeInDurationSeconds", told(s, "_gainFadeInDurationSeconds",
                                             number([s] { return s->_gainFadeInDurationSeconds(); },
                                                    [s](double d) { s->set_gainFadeInDurationSeconds(d); })));
    c.add("_gainFadeOutDurationSeconds", told(s, "_gainFadeOutDurationSeconds",
                                              number([s] { return s->_gainFadeOutDurationSeconds(); },
                                                     [s](double d) { s->set_gainFadeOutDurationSeconds(d); })));
    c.add("_normalizedMasterGain", told(s, "_normalizedMasterGain",
                                        number([s] { return s->_normalizedMasterGain(); },
                                               [s](double d) { s->set_normalizedMasterGain(d); })));
}

// Adds the play head and speed keyframe calls to the table of keys. Values go through the
// accessors, while navigation goes straight to the video.
class VideoContent : public KeyedContent {
public:
    explicit VideoContent(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* v) : video_(v)
    {
        auto* s = v;
        addFadesAndGain(*this, s);
        // Registers and tells under one name, so the two cannot drift apart. It captures this but
        // is used within the constructor alone; the stored accessors hold the source pointer.
        const auto addTold = [this, s](const char* key, Accessor a) { add(key, told(s, key, std::move(a))); };
        addTold("_opacity", number([s] { return s->_opacity(); }, [s](double d) { s->set_opacity(d); }));
        addTold("_opacityFadeInDurationSeconds", number([s] { return s->_opacityFadeInDurationSeconds(); },
                                                        [s](double d) { s->set_opacityFadeInDurationSeconds(d); }));
        addTold("_opacityFadeOutDurationSeconds", number([s] { return s->_opacityFadeOutDurationSeconds(); },
                                                         [s](double d) { s->set_opacityFadeOutDurationSeconds(d); }));
        addTold("_speedMultiplier",
                number([s] { return s->_speedMultiplier(); }, [s](double d) { s->set_speedMultiplier(d); }));
        addTold("_playbackBeginsInForwardDirection", flag([s] { return s->_playbackBeginsInForwardDirection(); },
                                                          [s](bool b) { s->set_playbackBeginsInForwardDirection(b); }));
        // The empty setter makes the count read-only: a write to it comes back as unknownKey.
        add("_rampedSpeedNodeCount", {[s] { return std::optional<Value>(Value(s->_rampedSpeedNodeCount())); }, {}});
    }

    bool isVideoSource() const override { return true; }
    std::optional<double> locationOfNextSpeedNode(int direction) override
    {
        double location = 0;
        // A result other than 0 means no node was found that way, and the location is then not to
        // be used.
        if (video_->usingDirectionGetPlaybackLocationOfNextSpeedNodeUnequivocal(direction, &location) != 0)
            return std::nullopt;
        return location;
    }
    void moveNormalizedPlayHead(double location) override { video_->setNormalizedPlayHeadLocation(location, true); }
    bool playHeadIsOnSpeedKeyframe() override { return video_->currentPlayheadLocationIsSpeedKeyframeUnequivocal(); }

private:
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* video_;
};

// The order red, green, blue, alpha must match colorFrom(), which reads the components back by
// position.
std::optional<Value> colorValue(const std::optional<QBObjCMediaPlayerColor>& c)
{
    if (!c) return std::nullopt;
    return Value(Array{Value(c->red), Value(c->green), Value(c->blue), Value(c->alpha)});
}

// Takes a colour whole or not at all. Components are not clamped: 1, 0, 0, 1 is taken, while 1, 0,
// 0, 1.2 is refused and the item keeps its colour.
std::optional<QBObjCMediaPlayerColor> colorFrom(const Value& v)
{
    const Array* a = v.array();
    if (!a || a->size() != 4) return std::nullopt;
    double c[4];
    for (int i = 0; i < 4; ++i) {
        const auto d = (*a)[std::size_t(i)].toDouble();
        if (!d || !std::isfinite(*d) || *d < 0 || *d > 1) return std::nullopt;
        c[i] = *d;
    }
    return QBObjCMediaPlayerColor{c[0], c[1], c[2], c[3]};
}

// Unlike number(), this passes on the setter's own verdict, so text of the right kind can still be
// refused by the item.
template <class Get, class Set>
KeyedContent::Accessor text(Get get, Set set)
{
    return {[get] { return std::optional<Value>(get()); },
            [set](const Value& v) {
                const std::string* t = v.text();
                return t && set(*t);
            }};
}

// The title's keys are registered without told(). Changes made outside the panel come in through
// the title's value observer instead.
class TitleContent : public KeyedContent {
public:
    explicit TitleContent(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle* t) : title_(t)
    {
        auto* s = t;
        // The title answers 0 when it takes the string; any other answer reaches the caller as
        // wrongKind.
        add("_titleString", text([s] { return Value(s->_titleString()); },
                                 [s](const std::string& v) { return s->setTitleString(v) == 0; }));
        // With no font name set, the key still answers, with a default Value, so it does not look
        // like a missing key.
        add("_fontName", text([s] { return s->_fontName() ? Value(*s->_fontName()) : Value(); },
                              [s](const std::string& v) {
                                  s->set_fontName(v);
                                  return true;
                              }));
        add("_OSSpecificFontToken", text([s] { return s->_OSSpecificFontToken() ? Value(*s->_OSSpecificFontToken()) : Value(); },
                                         [s](const std::string& v) {
                                             s->set_OSSpecificFontToken(v);
                                             return true;
                                         }));
        // Narrowed to float on the way in, as are outline, kerning and baseline offset: 0.1 is
        // handed over as about 0.100000001.
        add("_pixelHeight", number([s] { return s->_pixelHeight(); }, [s](double d) { s->set_pixelHeight(float(d)); }));
        add("_pixelWidthOutline",
            number([s] { return s->_pixelWidthOutline(); }, [s](double d) { s->set_pixelWidthOutline(float(d)); }));
        add("_kerningInPixels",
            number([s] { return s->_kerningInPixels(); }, [s](double d) { s->set_kerningInPixels(float(d)); }));
        add("_baselineOffset", number([s] { return s->_baselineOffset(); }, [s](double d) { s->set_baselineOffset(float(d)); }));
        add("_parallax", number([s] { return s->_parallax(); }, [s](double d) { s->set_parallax(d); }));
        add("_opacity", number([s] { return s->_opacity(); }, [s](double d) { s->set_opacity(d); }));
        add("_opacityFadeInDurationSeconds", number([s] { return s->_opacityFadeInDurationSeconds(); },
                                                    [s](double d) { s->set_opacityFadeInDurationSeconds(d); }));
        add("_opacityFadeOutDurationSeconds", number([s] { return s->_opacityFadeOutDurationSeconds(); },
                                                     [s](double d) { s->set_opacityFadeOutDurationSeconds(d); }));
        add("_renderExplicitColorBackplate", flag([s] { return s->_renderExplicitColorBackplate(); },
                                                  [s](bool b) { s->set_renderExplicitColorBackplate(b); }));
        auto colour = [](auto get, auto set) {
            return Accessor{[get] { return colorValue(get()); },
                            [set](const Value& v) {
                                const auto c = colorFrom(v);
                                if (c) set(*c);
                                return bool(c);
                            }};
        };
        add("_innerColor", colour([s] { return s->_innerColor(); }, [s](const QBObjCMediaPlayerColor& c) { s->set_innerColor(c); }));
        add("_outlineColor",
            colour([s] { return s->_outlineColor(); }, [s](const QBObjCMediaPlayerColor& c) { s->set_outlineColor(c); }));
        // This getter returns a plain colour, so it is wrapped in an optional to fit colorValue().
        add("_explicitColorBackplateColor",
            colour([s] { return std::optional(s->_explicitColorBackplateColor()); },
                   [s](const QBObjCMediaPlayerColor& c) { s->set_explicitColorBackplateColor(c); }));
        // Colour components set elsewhere reach the panel as a change of the whole colour.
        t->setValueObserver([this](const std::string& key, bool didChange) {
            // Reports that changed nothing are dropped here, which spares the panel a reload.
            if (didChange) emit valueChanged(QString::fromStdString(key));
        });
    }
    // The observer holds this content's address, so it is cleared before the content goes; the
    // title may live on and report again.
    ~TitleContent() override { title_->setValueObserver({}); }

private:
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle* title_;
};

}  // namespace

std::unique_ptr<PanelContent> contentForTitle(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle* title)
{
    if (!title) return nullptr;
    return std::make_unique<TitleContent>(title);
}

std::unique_ptr<PanelContent> contentForVideo(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo* video)
{
    if (!video) return nullptr;
    return std::make_unique<VideoContent>(video);
}

namespace {

// A codec clip's keys are also set by the clip itself: the play head brings the keyframes'
// values and flags of its new frame, a key at a time. The panels hear of those once, after the
// move, as one change of anything.
class CodecClipContent : public VideoContent {
public:
    // The base constructor has filled the table by now, so the speed, fade and gain keys stay with
    // its accessors and the fallback sees just the other keys.
    explicit CodecClipContent(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD* clip)
        : VideoContent(clip), clip_(clip)
    {
        setFallback([clip](std::string_view key) { return clip->valueForKey(key); },
                    [clip](const Value& v, std::string_view key) { return clip->setValueForKey(v, key); });
        observer_ = clip->addValueObserver([this](std::string_view) {
            // The first flag drops reports caused by a write made through this content, the second
            // merges a burst: ten keys reported in one play head move queue a single announcement.
            if (settingOwnKey_ || announcing_) return;
            announcing_ = true;
            // Queued, so it runs once control is back in the event loop. With this content as the
            // context object, Qt discards the call if the content is destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the signal, so that a change reported while the listeners
                    // react can queue an announcement of its own.
                    announcing_ = false;
                    emit valueChanged(QString());
                },
                Qt::QueuedConnection);
        });
    }
    ~CodecClipContent() override { clip_->removeValueObserver(observer_); }

    KeyStatus setValue(const Value& value, std::string_view key) override
    {
        // The content announces its own key itself, at once.
        settingOwnKey_ = true;
        // The base stores the value and announces the key. Without the flag around it, the clip's
        // own report of the same write would queue a second announcement, of anything, and reload
        // all the controls.
        const KeyStatus status = VideoContent::setValue(value, key);
        settingOwnKey_ = false;
        return status;
    }

private:
    QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD* clip_;
    int observer_ = 0;
    bool settingOwnKey_ = false;
    bool announcing_ = false;
};

}  // namespace

std::unique_ptr<PanelContent> contentForCodecClip(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD* clip)
{
    if (!clip) return nullptr;
    return std::make_unique<CodecClipContent>(clip);
}

// Audio needs no class of its own: a plain KeyedContent with the two fades and the gain will do,
// and the navigation calls keep their defaults for items that are not video.
std::unique_ptr<PanelContent> contentForAudio(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible* audio)
{
    if (!audio) return nullptr;
    auto c = std::make_unique<KeyedContent>();
    addFadesAndGain(*c, audio);
    return c;
}

}  // namespace qb::panels
