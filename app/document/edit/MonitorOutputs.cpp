// The edit room's view modes: the picture outputs of the player view and of a second screen.
#include "app/document/edit/MonitorOutputs.h"

#include "app/document/ProjectPageHost.h"
#include "app/document/edit/MonitorOutputsHost.h"
#include "app/document/edit/ViewModes.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/QBOpenGLView.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "libs/metadata/AlertHook.h"
#include "libs/metadata/MetadataDictionary.h"
#include "libs/metadata/OverrideUpdate.h"
#include "platform/gl/EGLBackend.h"
#include "platform/gl/GLSurface.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QWidget>
#include <QScreen>
#include <QtDebug>

namespace qb::document {

namespace {

// The offscreen back end draws into views of its own kind, not into windows.
bool picturesInWindows() { return &qb::platform::glBackend() != &qb::platform::EGLBackend::instance(); }

// The Qt screen at an index of the GL layer's list (the primary first, as the window back end
// lists them); null when Qt has no such screen.
QScreen* qtScreenAt(std::size_t index)
{
    QList<QScreen*> ordered;
    if (QScreen* primary = QGuiApplication::primaryScreen()) ordered.append(primary);
    // screens() lists the primary too, so the check keeps it from appearing twice: with screens A
    // and B and B primary, the order is B, A.
    for (QScreen* s : QGuiApplication::screens())
        if (!ordered.contains(s)) ordered.append(s);
    return index < std::size_t(ordered.size()) ? ordered[qsizetype(index)] : nullptr;
}

// The fallback answers both for a popup with nothing selected and for item data that is not a
// number, since ok stays false in either case.
int popupTag(const QComboBox* popup, int fallback)
{
    bool ok = false;
    const int tag = popup->currentIndex() >= 0 ? popup->currentData().toInt(&ok) : 0;
    return ok ? tag : fallback;
}

// The mode selected at set-up, and the one assumed when the main popup has no selection.
constexpr int kPlainViewTag = 12;

}  // namespace

// Only keeps what it is given; no popup is filled and no signal connected before setUpViewModes().
// The widgets, window, engine, clip and hosts are held by pointer or reference, so they must
// outlive their use here.
MonitorOutputs::MonitorOutputs(Widgets widgets, QWidget& window, Shared shared, ProjectPageHost& host,
                               MonitorOutputsHost& outputsHost)
    : widgets_(widgets), window_(window), shared_(shared), host_(host), outputsHost_(outputsHost)
{
}

// Defined here rather than in the header, where the types held by unique_ptr are only declared and
// could not be deleted.
MonitorOutputs::~MonitorOutputs() = default;

int MonitorOutputs::playerTypeFromTag(int tag) { return viewModeForTag(tag).playerKind; }

int MonitorOutputs::renderTypeFromTag(int tag) { return int(viewModeForTag(tag).renderType); }

// Fills the popups and selects their defaults, connects the signals, and last reads the override,
// so that a stored stereo state replaces the default selection.
void MonitorOutputs::setUpViewModes()
{
    widgets_.mainViewMode->clear();
    widgets_.secondViewMode->clear();
    // The main picture is always shown: its popup has no "Off".
    for (int tag = 1; tag < kViewModeCount; ++tag) widgets_.mainViewMode->addItem(viewModeTitle(tag), tag);
    for (int tag = 0; tag < kViewModeCount; ++tag) widgets_.secondViewMode->addItem(viewModeTitle(tag), tag);
    // Looked up by tag because the main popup starts at tag 1, which puts tag 12 at index 11 if
    // present; the second popup starts at 0, so there index and tag agree.
    widgets_.mainViewMode->setCurrentIndex(widgets_.mainViewMode->findData(kPlainViewTag));
    widgets_.secondViewMode->setCurrentIndex(0);
    // Only the user's choices apply a mode; the override's selection below does not.
    connect(widgets_.mainViewMode, &QComboBox::activated, this, [this] { viewModeChanged(widgets_.mainViewMode); });
    connect(widgets_.secondViewMode, &QComboBox::activated, this, [this] { viewModeChanged(widgets_.secondViewMode); });
    const bool twoScreens = qb::platform::glBackend().screens().size() > 1;
    widgets_.secondViewMode->setVisible(twoScreens);
    widgets_.secondViewModeTitle->setVisible(twoScreens);

    // Replaces a path given earlier through setThreeDSettingsPath(); a different one must be set
    // after this call.
    _threeDSettingsPath = threeDSettingsPath();
    if (_threeDSettingsPath.isEmpty()) qWarning("no stereo settings file is installed; view modes leave the override alone");

    stereoListener_ = std::make_unique<StereoStateListener>([this] { displayFormatChanged(); });
    if (!stereoListener_->isConnected()) qWarning("no session bus: stereo state changes of other programs are not seen");
    // The screen connections are kept so that stopViewModeNotices() can cut them. The popups' own
    // connections are not in this list and stay.
    screenConnections_.push_back(
        connect(qApp, &QGuiApplication::screenAdded, this, [this] { didChangeScreenParameters(); }));
    screenConnections_.push_back(
        connect(qApp, &QGuiApplication::screenRemoved, this, [this] { didChangeScreenParameters(); }));
    // Brings the main popup in line with the override as it stands now, without waiting for the
    // first signal.
    displayFormatChanged();
}

// A second call does no harm: the listener is already gone and the list of connections empty.
void MonitorOutputs::stopViewModeNotices()
{
    stereoListener_.reset();
    for (const auto& c : screenConnections_) disconnect(c);
    screenConnections_.clear();
}

int MonitorOutputs::mainViewModeTag() const { return popupTag(widgets_.mainViewMode, kPlainViewTag); }

// Returns null without a view, with the offscreen back end, for a mode with neither a render type
// nor a player kind, or when creation fails. Callers test the result before adding it to the
// player.
std::shared_ptr<QBObjCMediaPlayerVisualizer> MonitorOutputs::makeViewVisualizer(QWindow* view, int tag)
{
    if (!view || !picturesInWindows()) return nullptr;
    QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow args;
    args.setExternalNSView(view);
    args.setExternalNSWindow(nullptr);
    const ViewMode mode = viewModeForTag(tag);
    std::unique_ptr<QBObjCMediaPlayerVisualizer> made;
    if (mode.givesRenderType())
        made = QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(mode.playerKind, &args, int(mode.renderType));
    else if (mode.playerKind != 0)
        made = QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(mode.playerKind, &args);
    if (!made) return nullptr;
    made->swapEyes(true);
    return std::shared_ptr<QBObjCMediaPlayerVisualizer>(std::move(made));
}

std::size_t MonitorOutputs::windowScreenIndex(const std::vector<qb::platform::GLRect>& screens) const
{
    // Qt gives the frame in logical units, so it is scaled to the pixels of the GL layer's list:
    // at ratio 2, a frame at 100, 50 of 800 by 600 becomes 200, 100 and 1600 by 1200.
    const QRect frame = window_.frameGeometry();
    const double ratio = window_.devicePixelRatioF();
    return screenOfWindow(
        screens, qb::platform::GLRect{frame.x() * ratio, frame.y() * ratio, frame.width() * ratio, frame.height() * ratio});
}

// Takes the old picture off the player before dropping it, then makes one for the new tag. It
// neither redraws the video nor moves the popup; callers do that.
void MonitorOutputs::setPrimaryViewTo(int tag)
{
    if (shared_.engine.visualizer) {
        if (shared_.engine.mediaPlayer) shared_.engine.mediaPlayer->removeMediaPlayerVisualizer(shared_.engine.visualizer);
        shared_.engine.visualizer.reset();
    }
    // Recorded before the early return, so the choice is remembered even while there is no player
    // or view to draw with.
    _primaryViewTag = tag;
    // handle() is null until Qt has created the native window, and without that there is no
    // surface to draw on.
    if (!shared_.engine.mediaPlayer || !shared_.engine.pictureView || !shared_.engine.pictureView->handle()) return;
    // The picture's surface is made over a shown view.
    QWidget* container = widgets_.playerContainer;
    // isHidden() tells whether the container itself was hidden, not whether a parent is. One that
    // is merely inside a hidden page is therefore left as it is.
    const bool hidden = container->isHidden();
    if (hidden) container->show();
    shared_.engine.visualizer = makeViewVisualizer(shared_.engine.pictureView, tag);
    if (hidden) container->hide();
    if (shared_.engine.visualizer) shared_.engine.mediaPlayer->addMediaPlayerVisualizer(shared_.engine.visualizer);
}

// Tears down the old picture and its window, then builds new ones if a screen is chosen. Tag 0 is
// how callers turn the second screen off. The same tag is not skipped, which lets a screen change
// force a rebuild.
void MonitorOutputs::setSecondaryViewTo(int tag)
{
    if (_visualizerSecondaryMonitor) {
        if (shared_.engine.mediaPlayer) shared_.engine.mediaPlayer->removeMediaPlayerVisualizer(_visualizerSecondaryMonitor);
        _visualizerSecondaryMonitor.reset();
    }
    secondScreenCoversFirst_ = false;
    _secondaryViewTag = tag;
    // The window goes only after the picture drawn into it has been removed and released above.
    _secondScreenWindow.reset();

    const std::vector<qb::platform::GLRect> screens = qb::platform::glBackend().screens();
    // An empty choice.screen means no second picture: the function then ends with the old one gone
    // and the tag stored.
    const SecondScreenChoice choice = secondScreenFor(screens, windowScreenIndex(screens), playerTypeFromTag(tag));
    if (choice.screen) {
        const qb::platform::GLRect& r = screens[*choice.screen];
        auto window = std::make_unique<qb::QBOpenGLView>();
        window->setObjectName(QStringLiteral("_secondScreenWindow"));
        window->setTitle(window_.windowTitle());
        // Borderless, above other windows, shown without taking the focus from the project.
        window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        window->setSurfaceType(QSurface::OpenGLSurface);
        // Qt wants logical units, so the size is divided by the screen's ratio: 3840 by 2160
        // pixels at ratio 2 gives a window of 1920 by 1080. When Qt has no matching screen, ratio
        // 1 leaves the numbers unchanged.
        QScreen* screen = qtScreenAt(*choice.screen);
        const double ratio = screen ? screen->devicePixelRatio() : 1.0;
        if (screen) window->setScreen(screen);
        window->setGeometry(QRect(int(r.x / ratio), int(r.y / ratio), int(r.width / ratio), int(r.height / ratio)));
        // On the first screen the picture takes the whole screen, panels included.
        if (choice.coversFirstScreen)
            window->showFullScreen();
        else
            window->show();
        secondScreenCoversFirst_ = choice.coversFirstScreen;
        // The member owns the window before a picture is made in it, so the window outlives that
        // picture.
        _secondScreenWindow = std::move(window);
        if (shared_.engine.mediaPlayer) {
            _visualizerSecondaryMonitor = makeViewVisualizer(_secondScreenWindow.get(), tag);
            if (_visualizerSecondaryMonitor) shared_.engine.mediaPlayer->addMediaPlayerVisualizer(_visualizerSecondaryMonitor);
        }
    }
    // Runs on each path, with or without a second picture, because the panels' rows depend on the
    // view mode.
    outputsHost_.relayoutCorrectionPanels();
}

// Changes the picture first and the override second, so a settings file that cannot be read or a
// save that fails leaves the new picture in place and only reports the problem.
void MonitorOutputs::setPrimaryViewModeTo(int tag)
{
    setPrimaryViewTo(tag);
    if (!_threeDSettingsPath.isEmpty()) {
        const auto set = overrideTagsForViewMode(_threeDSettingsPath.toStdString(), tag);
        if (!set) {
            qWarning() << "the stereo settings file" << _threeDSettingsPath << "cannot be read; the override is left alone";
        } else {
            // Under the override's lock: a tag another program changes meanwhile is kept.
            std::error_code ec;
            if (!qb::updateOverride([&](qb::MetadataDictionary& md) { applyViewModeTags(md, *set); }, ec))
                qb::showAlert("The stereo view mode could not be saved: " + ec.message());
        }
    }
    if (shared_.engine.mediaPlayer) shared_.engine.mediaPlayer->refreshVideo();
}

// Applies the main popup only when it is the sender, but compares the second popup's tag on each
// call, whichever popup was used.
void MonitorOutputs::viewModeChanged(QObject* sender)
{
    if (sender == widgets_.mainViewMode) {
        // Choosing the mode already in use does nothing here, so the picture is not remade and the
        // override not written.
        const int tag = mainViewModeTag();
        // Without the settings file the picture still changes; only the override stays as it is.
        if (tag != _primaryViewTag) setPrimaryViewModeTo(tag);
    }
    const int second = popupTag(widgets_.secondViewMode, 0);
    // setSecondaryViewTo() lays the panels out itself, so only the unchanged case has to ask for
    // it. That also covers a change made in the main popup.
    if (second == _secondaryViewTag) {
        outputsHost_.relayoutCorrectionPanels();
    } else {
        setSecondaryViewTo(second);
        if (shared_.engine.mediaPlayer) shared_.engine.mediaPlayer->refreshVideo();
    }
}

// Checks the popup and the stored tag separately, since displayFormatChanged() can move the main
// popup without remaking the picture. With the main popup on 12 and the second on 0, the main one
// goes to 1 and the second stays off.
void MonitorOutputs::fallBackToLeftEye()
{
    constexpr int kLeftEye = 1;
    const auto selectLeftEye = [](QComboBox* popup) {
        if (const int i = popup->findData(kLeftEye); i >= 0) popup->setCurrentIndex(i);
    };
    // The popup alone would say "Left Eye" over a picture still drawn side by side.
    if (mainViewModeTag() > kLeftEye || _primaryViewTag > kLeftEye) {
        // Selecting an item from code does not emit activated, so viewModeChanged() does not run
        // and the mode has to be applied explicitly.
        selectLeftEye(widgets_.mainViewMode);
        setPrimaryViewModeTo(kLeftEye);
    }
    if (popupTag(widgets_.secondViewMode, 0) > kLeftEye || _secondaryViewTag > kLeftEye) {
        selectLeftEye(widgets_.secondViewMode);
        setSecondaryViewTo(kLeftEye);
        if (shared_.engine.mediaPlayer) shared_.engine.mediaPlayer->refreshVideo();
    }
    outputsHost_.relayoutCorrectionPanels();
}

// Makes the new picture before touching the old ones, so a failure returns with the current
// pictures still in place.
void MonitorOutputs::startFullScreen()
{
    QBObjCMediaPlayerOpenGLInitArgs_Prepackaged args;
    const ViewMode mode = wholeScreenViewMode(mainViewModeTag());
    const std::vector<qb::platform::GLRect> screens = qb::platform::glBackend().screens();
    const int placement = wholeScreenPlacement(windowScreenIndex(screens));
    // A player of kind 2 is made only with its render type; free view's plain player needs it too.
    std::unique_ptr<QBObjCMediaPlayerVisualizer> made =
        mode.givesRenderType()
            ? QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(mode.playerKind, &args, placement,
                                                                      int(mode.renderType))
            : QBObjCMediaPlayerVisualizer::CreateOpenGLPlayerWithType(mode.playerKind, &args, placement);
    if (!made || !shared_.engine.mediaPlayer) return;
    if (_visualizerPrimaryMonitor) shared_.engine.mediaPlayer->removeMediaPlayerVisualizer(_visualizerPrimaryMonitor);
    made->swapEyes(true);
    _visualizerPrimaryMonitor = std::shared_ptr<QBObjCMediaPlayerVisualizer>(std::move(made));
    shared_.engine.mediaPlayer->addMediaPlayerVisualizer(_visualizerPrimaryMonitor);
    // The player view's picture is taken off the player but kept in the engine, where
    // endWholeScreenPicture() finds it to add it back.
    if (shared_.engine.visualizer) {
        shared_.engine.mediaPlayer->removeMediaPlayerVisualizer(shared_.engine.visualizer);
        shared_.engine.visualizer->updateContext();
    }
    shared_.engine.mediaPlayer->refreshVideo();
}

void MonitorOutputs::endWholeScreenPicture()
{
    // Without a whole-screen picture the view's own picture was not taken away by
    // startFullScreen(), and returning here avoids adding it a second time.
    if (!_visualizerPrimaryMonitor || !shared_.engine.mediaPlayer) return;
    // This shared_ptr points at the picture without owning it; shared_ptr equality compares only
    // the pointers. The member keeps the picture alive during the removal and is therefore reset
    // afterwards.
    shared_.engine.mediaPlayer->removeMediaPlayerVisualizer(
        std::shared_ptr<QBObjCMediaPlayerVisualizer>(std::shared_ptr<void>(), _visualizerPrimaryMonitor.get()));
    _visualizerPrimaryMonitor.reset();
    if (shared_.engine.visualizer) shared_.engine.mediaPlayer->addMediaPlayerVisualizer(shared_.engine.visualizer);
}

// Moves only the popup. Because setCurrentIndex() does not emit activated, following the override
// does not write it back and start a loop.
void MonitorOutputs::displayFormatChanged()
{
    std::error_code ec;
    if (const auto md = qb::MetadataDictionary::initFromOverride(ec)) {
        // An override without a matching tag, or a tag the popup does not list, leaves the
        // selection alone.
        if (const auto tag = popupTagForOverride(md->metadata())) {
            QComboBox* popup = widgets_.mainViewMode;
            if (const int i = popup->findData(*tag); i >= 0) popup->setCurrentIndex(i);
        }
    } else if (ec) {
        qWarning("the codec's override cannot be read: %s", ec.message().c_str());
    }
    // A redraw makes sense only with the edit room in front, a clip being edited and a player to
    // draw it.
    if (host_.activePage() == Page::EditRoom && shared_.editedItem && shared_.engine.mediaPlayer) {
        host_.showExportButtonIfAppropriate();
        shared_.engine.mediaPlayer->refreshVideo();
    }
}

void MonitorOutputs::didChangeScreenParameters()
{
    // With fewer than two screens the second popup is hidden and set to tag 0, so that a screen
    // added later starts with the second picture off.
    if (qb::platform::glBackend().screens().size() < 2) {
        widgets_.secondViewMode->hide();
        widgets_.secondViewModeTitle->hide();
        widgets_.secondViewMode->setCurrentIndex(widgets_.secondViewMode->findData(0));
        setSecondaryViewTo(0);
        _secondaryViewTag = 0;
    } else {
        widgets_.secondViewMode->show();
        widgets_.secondViewModeTitle->show();
    }
    setSecondaryViewTo(_secondaryViewTag);
    // An application in the background keeps no picture on the other screen.
    if (_visualizerSecondaryMonitor && !QApplication::activeWindow()) setSecondaryViewTo(0);
    setPrimaryViewTo(_primaryViewTag);
    if (shared_.engine.mediaPlayer) shared_.engine.mediaPlayer->refreshVideo();
}

// Remakes both pictures from what the popups show, whereas didChangeScreenParameters() uses the
// stored tags.
void MonitorOutputs::windowDidChangeScreen()
{
    setPrimaryViewTo(mainViewModeTag());
    setSecondaryViewTo(popupTag(widgets_.secondViewMode, 0));
    if (shared_.engine.mediaPlayer) shared_.engine.mediaPlayer->refreshVideo();
}

void MonitorOutputs::windowDidBecomeMain()
{
    // With nothing selected, currentData() is invalid and converts to 0, so no second picture is
    // made.
    if (const int second = widgets_.secondViewMode->currentData().toInt(); second != 0) {
        setSecondaryViewTo(second);
        if (shared_.engine.mediaPlayer) shared_.engine.mediaPlayer->refreshVideo();
    }
}

// Leaves the second popup's selection untouched, which is what lets windowDidBecomeMain() restore
// the picture.
void MonitorOutputs::windowDidResignMain()
{
    if (_visualizerSecondaryMonitor) setSecondaryViewTo(0);
    if (_visualizerPrimaryMonitor) {
        if (shared_.engine.mediaPlayer) shared_.engine.mediaPlayer->removeMediaPlayerVisualizer(_visualizerPrimaryMonitor);
        _visualizerPrimaryMonitor.reset();
    }
}

void MonitorOutputs::releaseMonitorPictures()
{
    // Both pictures leave the player and are released before their window is destroyed below. The
    // view mode tags and popups keep their values.
    for (auto* picture : {&_visualizerPrimaryMonitor, &_visualizerSecondaryMonitor}) {
        if (*picture && shared_.engine.mediaPlayer) shared_.engine.mediaPlayer->removeMediaPlayerVisualizer(*picture);
        picture->reset();
    }
    _secondScreenWindow.reset();
    secondScreenCoversFirst_ = false;
}

}  // namespace qb::document
