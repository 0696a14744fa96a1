#pragma once
// The edit room's picture outputs: the view mode of the player view and of a second screen (the
// two stereo popups), the codec override's stereo state they follow, and the screens as they
// come and go. The pictures are drawn by the document's player; this only makes and lets go of
// them.
//
// Its widgets of the form: the two view mode popups and the second one's title, and the player
// view's container, lent to be shown for a moment while its picture is made.

#include "app/document/PlayerEngine.h"
#include "app/document/SharedAcrossThreads.h"
#include "app/document/edit/MonitorPictures.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerVisualizer;
class QComboBox;
class QLabel;
class QWidget;
class QWindow;

namespace qb {
class QBOpenGLView;
}
namespace qb::platform {
struct GLRect;
}

namespace qb::document {

class MonitorOutputsHost;
class ProjectPageHost;
class StereoStateListener;

class MonitorOutputs : public QObject, public MonitorPictures {
    Q_OBJECT
public:
    // The page's widgets of the window's form.
    struct Widgets {
        QComboBox* mainViewMode;
        QComboBox* secondViewMode;
        QLabel* secondViewModeTitle;
        // The edit room's player view container.
        QWidget* playerContainer;
    };
    // The document's engine objects and edit state these outputs use.
    struct Shared {
        // The player and its view, whose own picture (the visualizer) this makes.
        PlayerEngine& engine;
        SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& editedItem;
    };

    MonitorOutputs(Widgets widgets, QWidget& window, Shared shared, ProjectPageHost& host, MonitorOutputsHost& outputsHost);
    ~MonitorOutputs() override;

    void setViewModeTags(int primary, int secondary)
    {
        _primaryViewTag = primary;
        _secondaryViewTag = secondary;
    }
    int primaryViewTag() const { return _primaryViewTag; }
    int secondaryViewTag() const { return _secondaryViewTag; }
    // What a view mode tag asks of the player: its kind and (kind 2) its render type.
    static int playerTypeFromTag(int tag);
    static int renderTypeFromTag(int tag);

    // Fills the two popups and starts listening for the stereo state and for screens.
    void setUpViewModes();
    // Stops listening for the stereo state signal and for screens; for the window's close.
    void stopViewModeNotices();
    // The tag the main popup shows (the plain player when it shows none).
    int mainViewModeTag() const;
    // Each remakes its picture for the tag: the player view's, and the second screen's (on the
    // screen the window does not use; none with one screen or a tag without a player).
    void setPrimaryViewTo(int tag);
    // The player view's picture for the tag the main popup shows.
    void showMainViewMode() override { setPrimaryViewTo(mainViewModeTag()); }
    void setSecondaryViewTo(int tag);
    // The player view's picture for the tag, and the tag's stereo state in the codec's override.
    void setPrimaryViewModeTo(int tag);
    // Either popup chose a view mode.
    void viewModeChanged(QObject* sender);
    // A clip with a single picture is edited: a picture on a view mode above the left eye shows
    // the left eye, its popup with it, and the 3D section leaves the panels.
    void fallBackToLeftEye() override;
    // The primary picture on a whole screen as well.
    void startFullScreen();
    // The whole-screen picture goes; the player view's own picture comes back when it was
    // taken away for it.
    void endWholeScreenPicture() override;
    // The override's stereo state changed (the stereo state signal, from any sender): the main
    // popup follows it, and an edited clip is drawn again.
    void displayFormatChanged();
    // Screens came or went, or the window moved to another screen: both pictures are remade.
    void didChangeScreenParameters();
    void windowDidChangeScreen();
    // The window came to the front: the second popup's picture comes back. It went to the
    // background: the second-screen and whole-screen pictures go.
    void windowDidBecomeMain();
    void windowDidResignMain();
    // Lets both monitor pictures and the second-screen window go (the player is going).
    void releaseMonitorPictures() override;

    // Where the stereo settings are read (the stereo agent's installed file; empty: none).
    void setThreeDSettingsPath(const QString& path) { _threeDSettingsPath = path; }
    qb::QBOpenGLView* secondScreenWindow() const { return _secondScreenWindow.get(); }
    QBObjCMediaPlayerVisualizer* secondaryMonitorVisualizer() const { return _visualizerSecondaryMonitor.get(); }
    QBObjCMediaPlayerVisualizer* primaryMonitorVisualizer() const { return _visualizerPrimaryMonitor.get(); }
    // The second-screen picture sits on the first screen, over its desktop panels.
    bool secondScreenCoversFirstScreen() const { return secondScreenCoversFirst_; }

private:
    // A picture of the tag's player drawn into `view`; null for a tag without one.
    std::shared_ptr<QBObjCMediaPlayerVisualizer> makeViewVisualizer(QWindow* view, int tag);
    // The screen the window is on, among the GL layer's screens.
    std::size_t windowScreenIndex(const std::vector<qb::platform::GLRect>& screens) const;

    Widgets widgets_;
    QWidget& window_;
    Shared shared_;
    ProjectPageHost& host_;
    MonitorOutputsHost& outputsHost_;

    // View mode tags of the main and the secondary monitor (below 3: two-dimensional).
    int _primaryViewTag = 0;
    int _secondaryViewTag = 0;
    QString _threeDSettingsPath;
    std::unique_ptr<StereoStateListener> stereoListener_;
    std::vector<QMetaObject::Connection> screenConnections_;
    // Declared before the pictures drawn into it: it goes after them.
    std::unique_ptr<qb::QBOpenGLView> _secondScreenWindow;
    bool secondScreenCoversFirst_ = false;
    std::shared_ptr<QBObjCMediaPlayerVisualizer> _visualizerPrimaryMonitor;
    std::shared_ptr<QBObjCMediaPlayerVisualizer> _visualizerSecondaryMonitor;
};

}  // namespace qb::document
