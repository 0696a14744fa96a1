// Start-up, the status item, the override and the menu of the agent.
#include "StereoMenuAgentAppDelegate.h"

#include "StereoStates.h"
#include "libs/metadata/CodecPreferences.h"
#include "libs/metadata/MetadataDictionary.h"
#include "libs/metadata/OverrideUpdate.h"
#include "libs/metadata/StereoNotification.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QNetworkReply>

#include <cstdio>

namespace qb::agent {
namespace {

platform::PreferenceDomain codecDomain() { return platform::PreferenceDomain(std::string(CodecPreferences::kDomain)); }

// A preference of the codec domain as a boolean; nothing when missing or of another type.
std::optional<bool> boolPreference(const char* key)
{
    const auto v = codecDomain().copyValue(key);
    if (!v || !v->isBool()) return std::nullopt;
    return *v->boolean();
}

// A failed store is reported on stderr only; the caller goes on as if it had succeeded.
void setPreference(const char* key, const Value& value)
{
    std::error_code ec;
    if (!codecDomain().setValue(key, value, ec))
        std::fprintf(stderr, "cannot store the preference %s: %s\n", key, ec.message().c_str());
}

// A missing tag and one that is no number look the same to the caller, which supplies its own
// default.
std::optional<std::int64_t> tagNumber(const Dictionary& tags, const char* key)
{
    auto it = tags.find(key);
    if (it == tags.end() || !it->second.isNumber()) return std::nullopt;
    return it->second.toInt64();
}

// The position is the state number and also the menu tag: 3 is "Side by Side". Reordering the
// titles would attach them to other states.
const char* const kStateTitles[kStateCount] = {
    "2D",
    "Left Eye",
    "Right Eye",
    "Side by Side",
    "Top and Bottom",
    "Interlaced Fields",
    "Anaglyph Red/Cyan",
    "Anaglyph Blue/Yellow",
    "Anaglyph Black and White",
    "Anaglyph Green/Magenta",
    "Onion Skin",
    "Difference",
    "Difference Luma",
    "Vertical Fields",
    "Anaglyph Red/Cyan Optimised",
    "Anaglyph Blue/Yellow Optimised",
    "Anaglyph Green/Magenta Optimised",
};

}  // namespace

// The menu is built first because checkOverride() reaches its items through item(). Changes in the
// watched folder or file do not read the override at once but start a 200 ms timer, which gathers
// the several events one write can cause into a single check.
StereoMenuAgentAppDelegate::StereoMenuAgentAppDelegate(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    buildMenu();
    overrideSettle_.setSingleShot(true);
    overrideSettle_.setInterval(200);
    connect(&overrideSettle_, &QTimer::timeout, this, [this] {
        // The watch is renewed before the file is read, so a write that lands between the two is
        // still reported and leads to another check.
        watchOverride();
        checkOverride();
    });
    auto settle = [this] {
        // A running timer is not restarted, so steady writes cannot put the check off: events at
        // 0, 50 and 150 ms give one check at about 200 ms.
        if (!overrideSettle_.isActive()) overrideSettle_.start();
    };
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, settle);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, settle);
}

StereoMenuAgentAppDelegate::~StereoMenuAgentAppDelegate()
{
    if (versionReply_) versionReply_->abort();
}

// Each tagged item is kept in items_ and carries its tag as data, which is how
// stereoStateChanged() recognises it. The two untagged commands have handlers of their own.
void StereoMenuAgentAppDelegate::buildMenu()
{
    auto add = [this](int tag, const QString& title, bool checkable, bool on) {
        QAction* a = statusMenu_.addAction(title);
        a->setCheckable(checkable);
        a->setChecked(on);
        a->setData(tag);
        items_[tag] = a;
        // triggered() comes from a user's choice and not from setChecked(), so checkOverride() can
        // set the ticks without causing a write.
        connect(a, &QAction::triggered, this, [this, a] { stereoStateChanged(a); });
        return a;
    };
    for (int s = 0; s < kStateCount; ++s) add(s, kStateTitles[s], true, false);
    statusMenu_.addSeparator();
    add(kSwapEyes, "Swap Eyes", true, false);
    add(kFastRender, "Fast Render", true, false);
    statusMenu_.addSeparator();
    add(kWhiteBalance, "White Balance", true, true);
    add(kPrimaries, "Primaries", true, true);
    add(kLook, "Look", true, true);
    add(kOrientation, "Orientation", true, true);
    add(kFraming, "Framing", true, true);
    add(kImageFlips, "Image Flips", true, true);
    add(kOverlays, "Overlays", true, false);
    add(kTools, "Tools", true, false);
    statusMenu_.addSeparator();
    connect(statusMenu_.addAction("Check for Updates…"), &QAction::triggered, this, [this] { checkVersion(true); });
    connect(statusMenu_.addAction("Quit"), &QAction::triggered, qApp, &QApplication::quit);
    connect(&statusMenu_, &QMenu::aboutToShow, this, &StereoMenuAgentAppDelegate::validateMenuItem);
}

// Null for an unknown tag. Callers here use the result unchecked, as they pass only tags that
// buildMenu() has added.
QAction* StereoMenuAgentAppDelegate::item(int tag) const
{
    auto it = items_.find(tag);
    return it == items_.end() ? nullptr : it->second;
}

// The override folder and the settings path are set before the steps that use them:
// watchOverride() needs the folder, and updateMenu() writes states only with the settings path.
void StereoMenuAgentAppDelegate::applicationDidFinishLaunching()
{
    scheduleNextCheck(true);
    std::error_code ec;
    overrideFolder_ = MetadataDictionary::overridePath().parent_path();
    // The folder is made so that it can be watched before anyone writes the override.
    std::filesystem::create_directories(overrideFolder_, ec);
    if (ec) std::fprintf(stderr, "cannot make the override folder: %s\n", ec.message().c_str());
    threeDSettingsPath_ = threeDSettingsPath();
    if (!threeDSettingsPath_) std::fprintf(stderr, "no ThreeDSettings.plist in the data folders; states are not written\n");
    statusMenuVisibilityChanged();
    // Needed when the preference hides the status item: statusMenuVisibilityChanged() then reads
    // nothing, and the state and ticks would stay unset.
    checkOverride();
    watchOverride();
    if (!QDBusConnection::sessionBus().connect(QString(), stereo::kBusPath, stereo::kBusInterface,
                                               stereo::kStatusMenuViewChanged, this,
                                               SLOT(onStatusMenuViewChanged(QString))))
        std::fprintf(stderr, "no session bus: other programs cannot show or hide the status item\n");
}

// Can be called repeatedly: it adds only the watches that are missing. The file may not exist yet;
// the folder's watch then reports its creation, and the next call adds the file.
void StereoMenuAgentAppDelegate::watchOverride()
{
    const QString folder = QString::fromStdString(overrideFolder_.string());
    const QString file = QString::fromStdString((overrideFolder_ / "override.colr").string());
    // A replaced file drops its watch; the folder's watch sees the rename, this one in-place writes.
    if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
    if (!watcher_.files().contains(file) && QFileInfo::exists(file)) watcher_.addPath(file);
}

// The argument is ignored; the stored preference decides, so the sender must store it before it
// signals.
void StereoMenuAgentAppDelegate::onStatusMenuViewChanged(const QString&) { statusMenuVisibilityChanged(); }

void StereoMenuAgentAppDelegate::connectStatusMenu() { services_.statusItem->show(&statusMenu_); }

void StereoMenuAgentAppDelegate::statusMenuVisibilityChanged()
{
    // A missing preference is not equal to false, so the item is shown by default and only a
    // stored false hides it.
    if (boolPreference("ShowStereoStatusMenu") == false) {
        services_.statusItem->hide();
    } else if (!services_.statusItem->shown()) {
        connectStatusMenu();
        // updateMenu() sets no icon while the item is hidden, so a newly shown one gets its icon
        // from this check.
        checkOverride();
    }
}

// Takes state, switches and ticks from the override file. Without a readable override the tags are
// empty, which clears both switches and unticks Overlays and Tools.
void StereoMenuAgentAppDelegate::checkOverride()
{
    std::error_code ec;
    const auto md = MetadataDictionary::initFromOverride(ec);
    if (ec) std::fprintf(stderr, "the override file cannot be read: %s\n", ec.message().c_str());
    const Dictionary tags = md ? md->metadata() : Dictionary{};
    // Bit 0 is the swapped eyes and bit 1 the fast render: 3 sets both, 2 only the fast render.
    // updateMenu() packs them the same way.
    const std::int64_t cmvl = tagNumber(tags, "CMVL").value_or(0);
    swappedEyes_ = cmvl & 1;
    fastRender_ = cmvl & 2;
    currentState_ = stateFromOverride(tags);
    item(kOverlays)->setChecked(tagNumber(tags, "OVER") == 1);
    item(kTools)->setChecked(tagNumber(tags, "TOOL") == 1);
    for (int s = 0; s < kStateCount; ++s) item(s)->setChecked(s == currentState_);
    // The items follow the bits both ways, so the menu never shows a cleared bit as set.
    item(kSwapEyes)->setChecked(swappedEyes_);
    item(kFastRender)->setChecked(fastRender_);
    // False, since what was just read must not be written back: the write would wake the watcher
    // and lead to the next check.
    updateMenu(false);
}

// Brings the icon up to date and, with `write`, stores the state in the override and tells other
// programs. The signal is sent even when there is no settings file and so nothing was written.
void StereoMenuAgentAppDelegate::updateMenu(bool write)
{
    if (services_.statusItem->shown())
        services_.statusItem->setIcon(QString::fromStdString(iconName(currentState_, swappedEyes_)));
    if (!write) return;
    if (threeDSettingsPath_) {
        // Read before the override is opened for change, so a failure here leaves the old tags
        // whole.
        const auto stateTags = tagsForState(*threeDSettingsPath_, currentState_);
        if (!stateTags) {
            std::fprintf(stderr, "the settings file cannot be read; the override is left as it is\n");
        } else {
            // Swapped eyes with fast render give 1 + 2 = 3, which checkOverride() splits again.
            const int cmvl = (swappedEyes_ ? 1 : 0) + (fastRender_ ? 2 : 0);
            std::error_code ec;
            const bool ok = updateOverride(
                [&](MetadataDictionary& md) {
                    // The old state's tags go first; one that the new state does not set would
                    // otherwise stay behind and mix two states.
                    md.removeObject("CACT");
                    md.removeObject("CMIX");
                    md.removeObject("CMVL");
                    for (const auto& [tag, value] : *stateTags) md.addObject(value, tag);
                    md.addObject(Value(cmvl), "CMVL");
                },
                ec);
            if (!ok) std::fprintf(stderr, "cannot write the override: %s\n", ec.message().c_str());
        }
    }
    postStereoStateChanged(stereo::kAgentObject);
}

void StereoMenuAgentAppDelegate::postStereoStateChanged(const QString& object)
{
    QDBusMessage signal = QDBusMessage::createSignal(stereo::kBusPath, stereo::kBusInterface, stereo::kStereoStateChanged);
    signal << object;
    QDBusConnection::sessionBus().send(signal);
}

// `state` must be the tag of a state item. Also called with the current state, to write a changed
// switch or to restore the tick that Qt removed when the ticked state was chosen again.
void StereoMenuAgentAppDelegate::setStereoState(int state)
{
    item(currentState_)->setChecked(false);
    currentState_ = state;
    item(currentState_)->setChecked(true);
    // State 0 has no swapped eyes: choosing Swap Eyes in 2D sets the field, and it is cleared here
    // before anything is written.
    if (state == 0) {
        swappedEyes_ = false;
        item(kSwapEyes)->setChecked(false);
    }
    updateMenu(true);
}

// Adds one tag and leaves the state tags alone, unlike updateMenu(). The file watch then brings
// the value back through checkOverride().
void StereoMenuAgentAppDelegate::writeOverrideTag(const char* tag, int value)
{
    std::error_code ec;
    if (!updateOverride([&](MetadataDictionary& md) { md.addObject(Value(value), tag); }, ec))
        std::fprintf(stderr, "cannot write the override: %s\n", ec.message().c_str());
}

// Handles the tagged items in two groups. Tags below kWhiteBalance are states or the two switches
// and end in the override; the others are stored as preferences, override tags or both, along with
// the combined flags. This relies on the tag order: states, then kSwapEyes and kFastRender, then
// kWhiteBalance and the rest.
void StereoMenuAgentAppDelegate::stereoStateChanged(QAction* item)
{
    const int tag = item->data().toInt();
    // Qt has toggled a checkable item already; the rules below read the state it had.
    const bool wasOn = item->isCheckable() ? !item->isChecked() : false;
    if (tag < kWhiteBalance) {
        if (tag == kSwapEyes) {
            // Set from the field rather than from Qt's toggle, so tick and field agree whatever
            // the tick was.
            item->setChecked(!swappedEyes_);
            swappedEyes_ = item->isChecked();
        } else if (tag == kFastRender) {
            item->setChecked(!fastRender_);
            fastRender_ = item->isChecked();
        }
        // A switch is no state of its own, so the current state is applied again to write the new
        // CMVL.
        setStereoState(tag < kSwapEyes ? tag : currentState_);
        emit stereoStateChange();
        return;
    }
    struct Switch {
        int tag;
        const char* preference;  // null: the item has no preference
        std::uint32_t bits;
    };
    // Bits that each item sets or clears in ColorProcessingPath. Primaries owns two, so switching
    // it off turns 0xFFFF into 0xFFDD; the entries with 0 leave the flags as they are.
    static constexpr Switch kSwitches[] = {
        {kWhiteBalance, "whiteBalance", 0x0004}, {kPrimaries, "colorMatrix", 0x0022}, {kLook, "look", 0x0008},
        {kOrientation, "orientation", 0x0200},   {kFraming, "Framing", 0x0800},       {kImageFlips, "imageFlip", 0x1000},
        {kOverlays, "Burnins", 0},               {kTools, nullptr, 0},
    };
    const auto stored = codecDomain().copyValue("ColorProcessingPath");
    // A missing or non-numeric value starts with the low 16 bits set, so the first item switched
    // off clears just its own bits.
    std::uint32_t flags = stored && stored->isNumber() ? std::uint32_t(stored->toInt64().value_or(0xFFFF)) : 0xFFFF;
    for (const Switch& s : kSwitches) {
        if (s.tag != tag) continue;
        const bool on = !wasOn;
        if (s.preference) setPreference(s.preference, Value(on));
        if (tag == kOverlays) writeOverrideTag("OVER", on ? 1 : 0);
        if (tag == kTools) writeOverrideTag("TOOL", on ? 1 : 0);
        item->setChecked(on);
        flags = on ? flags | s.bits : flags & ~s.bits;
    }
    // Stored as a signed 32-bit number: 0xFFFFFFF7 becomes -9, and the cast to unsigned on reading
    // gives the same bits back.
    setPreference("ColorProcessingPath", Value(std::int64_t(std::int32_t(flags))));
    // The empty object sets this signal apart from the one updateMenu() sends with kAgentObject.
    postStereoStateChanged(QString());
}

// Runs each time the menu is about to open, so preferences changed by other programs show in the
// ticks. Overlays and Tools are not listed, as checkOverride() sets them from the override's tags.
void StereoMenuAgentAppDelegate::validateMenuItem()
{
    struct Follow {
        const char* key;
        int tag;
        bool onWhenMissing;  // else left alone
    };
    static constexpr Follow kFollows[] = {
        {"colorMatrix", kPrimaries, true}, {"look", kLook, true},           {"orientation", kOrientation, true},
        {"whiteBalance", kWhiteBalance, false}, {"Framing", kFraming, false}, {"imageFlip", kImageFlips, false},
    };
    for (const Follow& f : kFollows) {
        const auto on = boolPreference(f.key);
        // With nothing stored, "look" is ticked, while "Framing" keeps the tick it has; a stored
        // value decides for both.
        if (on || f.onWhenMissing) item(f.tag)->setChecked(on.value_or(true));
    }
}

}  // namespace qb::agent
