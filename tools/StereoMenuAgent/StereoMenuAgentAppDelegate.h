#pragma once
// The stereo menu agent: a status item whose icon shows the codec's stereo display state and
// whose menu sets the codec's global decode overrides (stereo state, swapped eyes, fast
// rendering, overlays, tools) and decode preferences (white balance, primaries, look,
// orientation, framing, image flips). The override file holds the truth: the agent follows
// every change to it, writes its own changes through the locked update, and announces them on
// the session bus. Once a week (when asked to) it checks the codec maker's component versions.

#include "AgentServices.h"
#include "UpdateWindowController.h"

#include "libs/common/Value.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QNetworkReply;

namespace qb::agent {

class StereoMenuAgentAppDelegate : public QObject {
    Q_OBJECT
public:
    // Menu item tags.
    static constexpr int kSwapEyes = 256, kFastRender = 512;
    static constexpr int kWhiteBalance = 1024, kPrimaries = 1025, kLook = 1026, kOrientation = 1027,
                         kOverlays = 1028, kTools = 1029, kFraming = 1030, kImageFlips = 1031;
    static constexpr double kWeek = 604800.0;
    // The component version XML is refused beyond this size.
    static constexpr qint64 kMaxVersionXml = 1 << 20;

    struct Services {
        StatusItemHost* statusItem;
        AgentClock* clock;
        std::function<void(const QUrl&)> openUrl;
    };
    explicit StereoMenuAgentAppDelegate(Services services, QObject* parent = nullptr);
    ~StereoMenuAgentAppDelegate() override;

    void applicationDidFinishLaunching();
    void connectStatusMenu();
    void statusMenuVisibilityChanged();
    void checkOverride();
    void updateMenu(bool write);
    void setStereoState(int state);
    // The action of every item of the tag table; called after Qt toggled a checkable item.
    void stereoStateChanged(QAction* item);
    // Brings the switch items in line with the preferences (run before the menu shows).
    void validateMenuItem();
    // Starts a version check; `manual` when the user asked for it (the window then shows).
    void checkVersion(bool manual);
    void checkVersionTimer() { checkVersion(false); }

    QMenu* statusMenu() { return &statusMenu_; }
    QAction* item(int tag) const;
    int currentState() const { return currentState_; }
    bool swappedEyes() const { return swappedEyes_; }
    bool fastRender() const { return fastRender_; }
    // The version window, made by the first successful check.
    UpdateWindowController* updateWindow() const { return updateWindow_.get(); }

signals:
    // A stereo item was chosen (the local notification of the agent's own process).
    void stereoStateChange();
    // A version check was asked for, by the timer or the user (whether or not a server is set).
    void versionCheckStarted(bool manual);
    // A version check ended, with the window shown or not.
    void versionCheckFinished(bool windowShown);

private slots:
    void onStatusMenuViewChanged(const QString& object);

private:
    void buildMenu();
    void postStereoStateChanged(const QString& object);
    void scheduleNextCheck(bool checkNowWhenDue);
    void versionReplyFinished(QNetworkReply* reply);
    void writeOverrideTag(const char* tag, int value);
    void watchOverride();

    Services services_;
    QMenu statusMenu_;
    std::map<int, QAction*> items_;
    QFileSystemWatcher watcher_;
    QTimer overrideSettle_;  // coalesces a burst of file events into one read
    std::filesystem::path overrideFolder_;
    std::optional<std::filesystem::path> threeDSettingsPath_;
    int currentState_ = 0;
    bool swappedEyes_ = false;
    bool fastRender_ = false;
    bool manualCheckRunning_ = false;
    double lastUpdateCheck_ = 0;
    QNetworkAccessManager network_;
    QNetworkReply* versionReply_ = nullptr;
    QByteArray responseData_;
    std::unique_ptr<UpdateWindowController> updateWindow_;
};

}  // namespace qb::agent
