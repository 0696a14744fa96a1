/*
 * Maps a view mode tag to a player kind, a render type and a title through two tables indexed by
 * the tag, and works back from the codec override to a tag. The screen functions are plain
 * geometry over rectangles, and their results are indexes into the caller's screen list. A mode
 * change takes two steps: overrideTagsForViewMode reads the tag's set from the settings file, then
 * applyViewModeTags puts that set into the override. The listener at the end is separate from
 * these and only forwards a bus signal to its callback.
 */
#include "app/document/edit/ViewModes.h"

#include "libs/common/FileUtil.h"
#include "libs/common/ValuePlist.h"
#include "libs/display/OpenGLWindow.h"
#include "libs/metadata/MetadataDictionary.h"
#include "libs/metadata/StereoNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStandardPaths>

#include <array>
#include <span>
#include <string>

namespace qb::document {
namespace {

// The index is the tag, so rows must keep their order and match kTitles: tag 5 is {3, 0x1000} here
// and "Interlaced" there.
constexpr std::array<ViewMode, kViewModeCount> kViewModes{{
    {0, 0},
    {2, 0x8},
    {2, 0x10},
    {2, 0x10000},
    {2, 0x8000},
    {3, 0x1000},
    {2, 0x20},
    {2, 0x100},
    {2, 0x40},
    {2, 0x400},
    {2, 0x2000},
    {2, 0x4000},
    {1, 0},
    {1, 0x20000},
    {2, 0x80},
    {2, 0x200},
    {2, 0x800},
}};

// The macro only marks the text for translation; viewModeTitle looks it up later, and must use the
// same "ViewModes" context to find it.
constexpr std::array<const char*, kViewModeCount> kTitles{{
    QT_TRANSLATE_NOOP("ViewModes", "Off"),
    QT_TRANSLATE_NOOP("ViewModes", "Left Eye"),
    QT_TRANSLATE_NOOP("ViewModes", "Right Eye"),
    QT_TRANSLATE_NOOP("ViewModes", "Side by Side"),
    QT_TRANSLATE_NOOP("ViewModes", "Mixed Rows"),
    QT_TRANSLATE_NOOP("ViewModes", "Interlaced"),
    QT_TRANSLATE_NOOP("ViewModes", "Anaglyph Red/Cyan"),
    QT_TRANSLATE_NOOP("ViewModes", "Anaglyph Amber/Blue"),
    QT_TRANSLATE_NOOP("ViewModes", "Anaglyph Red/Cyan Grey"),
    QT_TRANSLATE_NOOP("ViewModes", "Anaglyph Green/Magenta"),
    QT_TRANSLATE_NOOP("ViewModes", "Onion Skin"),
    QT_TRANSLATE_NOOP("ViewModes", "Difference"),
    QT_TRANSLATE_NOOP("ViewModes", "2D"),
    QT_TRANSLATE_NOOP("ViewModes", "Free View"),
    QT_TRANSLATE_NOOP("ViewModes", "Anaglyph Optimised"),
    QT_TRANSLATE_NOOP("ViewModes", "Anaglyph Amber/Blue Grey"),
    QT_TRANSLATE_NOOP("ViewModes", "Anaglyph Green/Magenta Grey"),
}};

// CMIX value -> main popup tag.
constexpr std::array<std::pair<int, int>, 12> kMixTags{{
    {1, 4}, {2, 3}, {3, 5}, {4, 10}, {5, 11}, {6, 12}, {7, 13}, {16, 6}, {17, 8}, {18, 7}, {20, 9}, {22, 14},
}};

// A tag's integer value; a value of another type counts as missing.
std::optional<std::int64_t> number(const Dictionary& tags, std::string_view key)
{
    const auto it = tags.find(key);
    if (it == tags.end() || !it->second.isNumber()) return std::nullopt;
    return it->second.toInt64();
}

double overlap(const platform::GLRect& a, const platform::GLRect& b)
{
    // The shared width and height; either one at zero or below means no overlap, so screens that
    // only touch the window count as 0.
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

ViewMode viewModeForTag(int tag)
{
    // Tested before the cast below, which would turn a negative tag into a huge index.
    if (tag < 0 || tag >= kViewModeCount) return {};
    return kViewModes[std::size_t(tag)];
}

QString viewModeTitle(int tag)
{
    if (tag < 0 || tag >= kViewModeCount) return {};
    return QCoreApplication::translate("ViewModes", kTitles[std::size_t(tag)]);
}

std::optional<int> popupTagForOverride(const Dictionary& overrideTags)
{
    const auto cact = number(overrideTags, "CACT");
    const auto cmix = number(overrideTags, "CMIX");
    if (cact && cmix) {
        // CMIX 16 gives tag 6. A mix outside the table gives nothing, even when CACT is 1 or 2.
        for (const auto& [mix, tag] : kMixTags)
            if (*cmix == mix) return tag;
        return std::nullopt;
    }
    if (cact && (*cact == 1 || *cact == 2)) return int(*cact);
    return std::nullopt;
}

std::size_t screenOfWindow(const std::vector<platform::GLRect>& screens, const platform::GLRect& window)
{
    // The far edges are excluded below, so a centre at x 1920 belongs to the screen starting
    // there, not to a 1920-wide one at 0.
    const double cx = window.x + window.width / 2, cy = window.y + window.height / 2;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const auto& s = screens[i];
        if (cx >= s.x && cx < s.x + s.width && cy >= s.y && cy < s.y + s.height) return i;
    }
    std::size_t best = 0;
    double most = 0;
    // Only a larger overlap replaces the best, so a tie goes to the earlier screen. An empty list
    // also returns 0, which is then no valid index.
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (const double o = overlap(screens[i], window); o > most) most = o, best = i;
    return best;
}

SecondScreenChoice secondScreenFor(const std::vector<platform::GLRect>& screens, std::size_t windowScreen,
                                   int playerKind)
{
    if (screens.size() < 2 || playerKind == 0) return {};
    if (windowScreen == 0) return {1, false};
    return {0, true};
}

int wholeScreenPlacement(std::size_t windowScreen)
{
    return windowScreen == 0 ? display::kOpenGLWindowPlacementFullScreenMain : display::kOpenGLWindowPlacementFullScreenSecond;
}

ViewMode wholeScreenViewMode(int tag)
{
    // Tag 0 and tags out of range fall through to 12, the plain player without a render type.
    if (tag >= 1 && tag < kViewModeCount) return viewModeForTag(tag);
    return viewModeForTag(12);
}

QString threeDSettingsPath()
{
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("StereoMenuAgent/ThreeDSettings.plist"));
}

std::optional<Dictionary> overrideTagsForViewMode(const std::filesystem::path& settings, int tag)
{
    std::error_code ec;
    const auto bytes = readWholeFile(settings, ec, 1u << 20);
    if (!bytes) return std::nullopt;
    const auto plist = valueFromPlist(std::span<const std::uint8_t>(*bytes));
    if (!plist || !plist->isDictionary()) return std::nullopt;
    const Value* translate = plist->find("Translate");
    // Two lookups: tag 5 is sought as "5" under "Translate", and the text found there names a
    // top-level entry holding the tags.
    const Value* name = translate ? translate->find(std::to_string(tag)) : nullptr;
    const Value* set = name && name->isText() ? plist->find(*name->text()) : nullptr;
    if (!set || !set->isDictionary()) return Dictionary{};
    return *set->dictionary();
}

void applyViewModeTags(MetadataDictionary& overrideTags, const Dictionary& set)
{
    // Both go before the set comes in, so a set without CMIX leaves no old mix behind.
    overrideTags.removeObject("CACT");
    overrideTags.removeObject("CMIX");
    for (const auto& [key, value] : set) overrideTags.addObject(value, key);
}

StereoStateListener::StereoStateListener(std::function<void()> changed) : changed_(std::move(changed))
{
    // No service and no signature: every sender's signal, whatever arguments it carries.
    connected_ = QDBusConnection::sessionBus().connect(QString(), QString::fromLatin1(stereo::kBusPath),
                                                       QString::fromLatin1(stereo::kBusInterface),
                                                       QString::fromLatin1(stereo::kStereoStateChanged), this,
                                                       SLOT(stateChanged(QDBusMessage)));
}

StereoStateListener::~StereoStateListener()
{
    // The match arguments repeat those of the constructor, since a disconnect has to name the same
    // connection.
    if (connected_)
        QDBusConnection::sessionBus().disconnect(QString(), QString::fromLatin1(stereo::kBusPath),
                                                 QString::fromLatin1(stereo::kBusInterface),
                                                 QString::fromLatin1(stereo::kStereoStateChanged), this,
                                                 SLOT(stateChanged(QDBusMessage)));
}

void StereoStateListener::stateChanged(const QDBusMessage&)
{
    if (changed_) changed_();
}

}  // namespace qb::document
