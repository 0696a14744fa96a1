#pragma once
// The stereo view modes of the edit room's pictures, apart from the window: what a view mode tag
// asks of the player, which tag the codec's global override stands for, where a second picture
// goes on the attached screens, and the override tags the stereo settings file gives a tag.

#include "libs/common/Value.h"
#include "platform/gl/GLSurface.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QDBusMessage;

namespace qb {
class MetadataDictionary;
}

namespace qb::document {

// View mode tags 0 to 16; anything else shows nothing.
constexpr int kViewModeCount = 17;

// The OpenGL player of a tag: 0 none, 1 plain, 2 with an explicit render type, 3 passive
// interlaced stereo; and the render requirements given to a player of kind 2. Free view has no
// codec setting of its own: its plain player is given the render type and shows that image.
struct ViewMode {
    int playerKind = 0;
    std::uint32_t renderType = 0;
    bool givesRenderType() const { return playerKind == 2 || (playerKind == 1 && renderType != 0); }
};
ViewMode viewModeForTag(int tag);
// The popups' item titles.
QString viewModeTitle(int tag);

// The main popup's tag for the override's "CACT" and "CMIX": with both, the CMIX table; with
// CACT alone (or CMIX absent), CACT when it is a single eye (1 or 2). Nothing otherwise.
std::optional<int> popupTagForOverride(const Dictionary& overrideTags);

// Which screen a window lies on: the one holding its centre, else the one it overlaps most,
// else the first.
std::size_t screenOfWindow(const std::vector<platform::GLRect>& screens, const platform::GLRect& window);

// Where the second-screen picture goes. With fewer than two screens, or a tag without a
// player, nowhere. A window on the first screen sends it to the second; a window elsewhere
// sends it to the first, whose desktop panels it then covers.
struct SecondScreenChoice {
    std::optional<std::size_t> screen;
    bool coversFirstScreen = false;
};
SecondScreenChoice secondScreenFor(const std::vector<platform::GLRect>& screens, std::size_t windowScreen,
                                   int playerKind);

// The whole-screen picture's placement: its own screen when the window is on the first one
// (1), else the second (2), as the display library numbers them.
int wholeScreenPlacement(std::size_t windowScreen);
// The whole-screen picture's player: the tag's for tags 1 to 16, else the plain one.
ViewMode wholeScreenViewMode(int tag);

// The stereo settings file the stereo agent installs ("StereoMenuAgent/ThreeDSettings.plist" in
// the data folders); empty when none is installed.
QString threeDSettingsPath();
// The override tags the settings file gives a view mode tag: "Translate" names the tag's set.
// Nothing when the file cannot be read or is not a dictionary; an empty dictionary when the
// file names no set for the tag.
std::optional<Dictionary> overrideTagsForViewMode(const std::filesystem::path& settings, int tag);
// A view mode's change of the override: the old stereo state goes, the set's tags come in;
// every other tag stays.
void applyViewModeTags(MetadataDictionary& overrideTags, const Dictionary& set);

// Listens for the stereo state signal on the session bus from any sender, with or without an
// object argument, while it lives.
class StereoStateListener : public QObject {
    Q_OBJECT
public:
    explicit StereoStateListener(std::function<void()> changed);
    ~StereoStateListener() override;
    bool isConnected() const { return connected_; }

private Q_SLOTS:
    void stateChanged(const QDBusMessage& message);

private:
    std::function<void()> changed_;
    bool connected_ = false;
};

}  // namespace qb::document
