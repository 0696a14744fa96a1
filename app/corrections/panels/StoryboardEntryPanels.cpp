/*
 * Sets up the audio and video timing panels and carries out their buttons. Each initWithNib runs
 * the base version first, then gives the number fields their formats and limits, styles the
 * buttons and reloads the view controller. A pressed button is decoded from its tag into a group
 * and an index: a foreign group goes to the base class, the panel's own group to a table (audio)
 * or a switch (video). Video actions and speed changes run between a suspend and a resume
 * notification, which have to stay paired.
 */
#include "StoryboardEntryPanels.h"

#include "PanelStyles.h"

#include "libs/corrections/ValueTransformers.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "facade/StoryboardNotificationNames.h"
#include "platform/notify/NotificationCenter.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLabel>
#include <QLineEdit>
#include <QtDebug>

namespace qb::panels {

namespace {

// The tag group each panel handles itself. A button of another group falls through to
// expandablePanel::buttonPressed.
constexpr int kAudioGroup = 9;
constexpr int kVideoGroup = 11;

// Each row gives a button index, the content key to set and the value. Rows may share an index:
// index 0 has three rows and so resets both fades to 0 and the gain to 1, while index 2 resets the
// fade-out alone.
constexpr ButtonAction kAudioButtons[] = {
    {0, "_gainFadeInDurationSeconds", 0}, {0, "_gainFadeOutDurationSeconds", 0}, {0, "_normalizedMasterGain", 1},
    {1, "_gainFadeInDurationSeconds", 0}, {2, "_gainFadeOutDurationSeconds", 0}, {3, "_normalizedMasterGain", 1},
};

// Replaces the field's whole formatter, including limits it already had, so limits must be set
// after this call. The formatter is returned for that purpose; null means the field has none, and
// callers then skip the limits.
NumberFormatter* setFormat(expandablePanel& p, const char* field, const char* pattern)
{
    auto* f = p.formatterOf(p.outlet<QLineEdit>(field));
    if (f) *f = NumberFormatter(QString::fromLatin1(pattern));
    return f;
}

}  // namespace

// ---- audio

bool expandableAudio::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    for (const char* f : {"_fadeInText", "_fadeOutText"}) {
        if (auto* fmt = setFormat(*this, f, "0.00;-0.00"))
            setMinMaxOnNumberFormatter(*fmt, outlet<QAbstractSlider>("_fadeInSlider"));
    }
    if (auto* fmt = setFormat(*this, "_audioGainText", "0.0;-0.0"))
        setMinMaxOnNumberFormatter(*fmt, outlet<QAbstractSlider>("_audioGainSlider"));
    setButtonColor(outlet<QAbstractButton>("_resetAll"), QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f));
    for (const char* b : {"_resetFadeIn", "_resetFadeOut", "_resetAudioGain"})
        setButtonColor(outlet<QAbstractButton>(b), grey06());
    applyStyle(resetStyle(), {outlet<QAbstractButton>("_resetFadeIn"), outlet<QAbstractButton>("_resetFadeOut"),
                              outlet<QAbstractButton>("_resetAudioGain")});
    // A list with a legacy scroller starts 16 narrower (nothing while scrollers overlay).
    squeezeControls(outlet<QWidget>("_fadeInSlider"), outlet<QWidget>("_fadeInText"), outlet<QWidget>("_fadeInStepper"), 16);
    squeezeControls(outlet<QWidget>("_fadeOutSlider"), outlet<QWidget>("_fadeOutText"), outlet<QWidget>("_fadeOutStepper"), 16);
    squeezeControls(outlet<QWidget>("_audioGainSlider"), outlet<QWidget>("_audioGainText"),
                    outlet<QWidget>("_audioGainStepper"), 16);
    viewController()->reload();
    return true;
}

void expandableAudio::squeezeIfNeeded()
{
    squeezeSliderRows({{outlet<QWidget>("_fadeInSlider"), outlet<QWidget>("_fadeInText"), outlet<QWidget>("_fadeInStepper")},
                       {outlet<QWidget>("_fadeOutSlider"), outlet<QWidget>("_fadeOutText"), outlet<QWidget>("_fadeOutStepper")},
                       {outlet<QWidget>("_audioGainSlider"), outlet<QWidget>("_audioGainText"),
                        outlet<QWidget>("_audioGainStepper")}});
}

void expandableAudio::buttonPressed(QObject* sender)
{
    const int tag = buttonTag(sender);
    if (tagGroup(tag) != kAudioGroup) {
        expandablePanel::buttonPressed(sender);
        return;
    }
    runButtonTable(kAudioButtons, tagIndex(tag));
}

// ---- video

bool expandableVideo::initWithNib(const QString& nibName, bool overlay, int applicationType)
{
    if (!expandablePanel::initWithNib(nibName, overlay, applicationType)) return false;
    for (const char* f : {"_fadeInText", "_fadeOutText"}) {
        if (auto* fmt = setFormat(*this, f, "0.00;-0.00"))
            setMinMaxOnNumberFormatter(*fmt, outlet<QAbstractSlider>("_fadeInSlider"));
    }
    // The limits here are the shared speed constants, not those of a slider as for the fades.
    // shownSpeed parses the field with this same formatter, so the pattern also decides which text
    // can be read back as a factor.
    if (auto* fmt = setFormat(*this, "_videoSpeedMultiplierText", "0%;-0%"))
        setMinMaxOnNumberFormatter(*fmt, corrections::kMinimumSpeed, corrections::kMaximumSpeed);
    squeezeIfNeeded();
    setButtonColor(outlet<QAbstractButton>("_resetAll"), QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f));
    for (const char* b : {"_resetFadeIn", "_resetFadeOut", "_resetVideoSpeedMultiplier"})
        setButtonColor(outlet<QAbstractButton>(b), grey06());
    applyStyle(resetStyle(), {outlet<QAbstractButton>("_resetFadeIn"), outlet<QAbstractButton>("_resetFadeOut"),
                              outlet<QAbstractButton>("_resetVideoSpeedMultiplier"),
                              outlet<QAbstractButton>("_reverseButton"), outlet<QAbstractButton>("_ignoreSpeedRampButton")});
    applyStyle({calibratedWhite(1, 0.8), calibratedWhite(1, 0.8), "PFDinTextPro-Regular", 11},
               {outlet<QAbstractButton>("_doubleClipSpeed"), outlet<QAbstractButton>("_halfClipSpeed")});
    ZVQSTextFieldUtilities::setTextFieldColor(outlet<QLabel>("_directionLabel"), calibratedWhite(1, 0.49),
                                              panelFont(QStringLiteral("PFDinTextPro-Regular"), 11));
    // The two speed buttons are wired by name to their own handlers, which compute a new speed
    // from the one on show instead of writing a fixed value.
    if (auto* b = outlet<QAbstractButton>("_doubleClipSpeed"))
        connect(b, &QAbstractButton::clicked, this, [this] { doubleClipSpeedClicked(); });
    if (auto* b = outlet<QAbstractButton>("_halfClipSpeed"))
        connect(b, &QAbstractButton::clicked, this, [this] { halfClipSpeedClicked(); });
    viewController()->reload();
    return true;
}

void expandableVideo::squeezeIfNeeded()
{
    squeezeSliderRows({{outlet<QWidget>("_fadeInSlider"), outlet<QWidget>("_fadeInText"), outlet<QWidget>("_fadeInStepper")},
                       {outlet<QWidget>("_fadeOutSlider"), outlet<QWidget>("_fadeOutText"), outlet<QWidget>("_fadeOutStepper")},
                       {outlet<QWidget>("_viodepSpeedMultiplierSlider"), outlet<QWidget>("_videoSpeedMultiplierText"),
                        outlet<QWidget>("_videoSpeedMultiplierStepper")}});
}

void expandableVideo::post(const char* name) { platform::NotificationCenter::defaultCenter().post(name, this); }

// Between the two undo notifications each case must leave by break: an early return would skip the
// resume and leave the owner's automatic undo steps suspended. A foreign tag is passed on before
// the suspend is posted, so that path needs no resume.
void expandableVideo::buttonPressed(QObject* sender)
{
    const int tag = buttonTag(sender);
    if (tagGroup(tag) != kVideoGroup) {
        expandablePanel::buttonPressed(sender);
        return;
    }
    post(kZV_Notification_SuspendAutoPushingUndoState);
    switch (tagIndex(tag)) {
    // Resets the whole panel: both fades go to 0, the speed to 1 and the direction to forward.
    case 0:
        sendToContent("_opacityFadeInDurationSeconds", Value(0));
        sendToContent("_opacityFadeOutDurationSeconds", Value(0));
        sendToContent("_unsignedSpeed", Value(1));
        sendToContent("_reverseUnsignedSpeed", Value(false));
        break;
    case 1:
        sendToContent("_speedMultiplier", Value(1));
        sendToContent("_playbackBeginsInForwardDirection", Value(true));
        changeMoreThanOneKeyframeExists();
        break;
    case 2:
        changeMoreThanOneKeyframeExists();
        sendToContent("_speedMultiplier", Value(1));
        sendToContent("_playbackBeginsInForwardDirection", Value(true));
        break;
    case 3:
        sendToContent("_opacityFadeInDurationSeconds", Value(0));
        break;
    case 4:
        sendToContent("_opacityFadeOutDurationSeconds", Value(0));
        break;
    // One branch serves both keyframe arrows: index 5 searches with direction -1 and index 6 with
    // 1. Content that is not a video source is left alone.
    case 5:
    case 6:
        if (auto* c = content(); c && c->isVideoSource()) {
            // Without a node in that direction the play head stays where it is.
            if (const auto location = c->locationOfNextSpeedNode(tagIndex(tag) == 5 ? -1 : 1)) {
                c->moveNormalizedPlayHead(*location);
                refreshMedia();
            }
            changeMoreThanOneKeyframeExists();
        }
        break;
    case 9:
        sendToContent("_unsignedSpeed", Value(1));
        sendToContent("_reverseUnsignedSpeed", Value(false));
        changeMoreThanOneKeyframeExists();
        break;
    default:
        break;
    }
    // Posted before the resume, so whatever the play list scan changes while it is being notified
    // still falls inside the suspended stretch.
    post(facade::kScanPlayListAndUpdatePlayListPropertiesAsNeededNotification);
    post(kZV_Notification_ResumeAutoPushingUndoState);
}

// The field comes first, so doubling or halving starts from the number the user sees, even if the
// content holds another. Text that does not parse falls back to the content's "_speedMultiplier",
// and a missing or non-numeric value there to 1.
float expandableVideo::shownSpeed() const
{
    auto* field = outlet<QLineEdit>("_videoSpeedMultiplierText");
    const NumberFormatter* f = formatterOf(field);
    if (field && f) {
        if (const auto v = f->parse(field->text())) return float(*v);
    }
    const auto v = content() ? content()->valueForKey("_speedMultiplier") : std::nullopt;
    const auto d = v ? v->toDouble() : std::nullopt;
    return d ? float(*d) : 1.0f;
}

// The suspend and resume pair encloses the single write, as in buttonPressed, so keep all three
// calls together.
void expandableVideo::setClipSpeed(float speed)
{
    post(kZV_Notification_SuspendAutoPushingUndoState);
    sendToContent("_speedMultiplier", Value(speed));
    post(kZV_Notification_ResumeAutoPushingUndoState);
}

void expandableVideo::doubleClipSpeedClicked() { setClipSpeed(corrections::doubledClipSpeed(shownSpeed())); }
void expandableVideo::halfClipSpeedClicked() { setClipSpeed(corrections::halvedClipSpeed(shownSpeed())); }

// The flag is derived from the node count and does not follow it by itself, so code that may
// change the nodes calls this again. A missing count is taken as 0: counts of 0 and 1 give false,
// 2 gives true.
void expandableVideo::changeMoreThanOneKeyframeExists()
{
    const auto n = contentInteger("_rampedSpeedNodeCount").value_or(0);
    sendToContent("_keyframesExist", Value(n >= 2));
}

// The base class must take the content first, because the flag is read from and sent to the
// current content. With null there is nothing to send it to.
void expandableVideo::setContent(PanelContent* content)
{
    expandablePanel::setContent(content);
    if (content) changeMoreThanOneKeyframeExists();
}

// The flag is brought up to date whether or not the play head rests on a keyframe; only the redraw
// depends on that.
void expandableVideo::updateExpandableVideoKeysForKVO()
{
    auto* c = content();
    if (!c || !c->isVideoSource()) return;
    if (c->playHeadIsOnSpeedKeyframe())
        refreshMedia();
    else
        qInfo("Not on keyframe");
    changeMoreThanOneKeyframeExists();
}

}  // namespace qb::panels
