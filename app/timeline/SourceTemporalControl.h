#pragma once
// The trim bar under the edit room's picture: in point, out point and play head of the clip being
// edited, or the duration of a title, solid colour or transition on a cube-root scale of its
// longest allowed duration; for a clip of a template-locked storyboard, the source window the
// template slot uses. Every value is kept normalized to 0..1 and edits go straight into the bound
// editing playlist.
//
// Geometry is computed with y growing upward from the bottom of the drawing area (as the
// positions of the bar are defined) and flipped once when painting and reading the mouse.
// The play-head callbacks arrive on engine threads: they store under the playlist lock and post
// the repaint to the main thread. The engine calls them holding the item's editing mutex, so no
// lock of the bar is ever held while calling into the item (or the player or the timeline): the
// item is read first and what was read stored under the lock afterwards, and the callbacks touch
// only the bar's own fields.

#include "platform/periodic/Clock.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <mutex>
#include <optional>

class QBObjCMediaPlayer;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace qb::platform {
class Executor;
}

// Told of monitor-state requests and of changes the bar made to its item (the project document).
class SourceTemporalControlAppDelegate {
public:
    virtual ~SourceTemporalControlAppDelegate() = default;
    virtual void updateMonitorState_SourceTemporalControlAppDelegate(int state) = 0;
    virtual void sourcePropertiesUpdated_SourceTemporalControlAppDelegate() = 0;
};

// The undo side of the same delegate, when it has one.
class QBMediaPlayerUndoDelegate {
public:
    virtual ~QBMediaPlayerUndoDelegate() = default;
    virtual void setAutoPushingUndoState(bool on) = 0;
    virtual void pushUndoState() = 0;
};

class SourceTemporalControl : public QWidget {
    Q_OBJECT
public:
    // What a press grabbed.
    enum SelectedObject : int {
        SelectedNothing = 0,
        SelectedPointIn = 1,
        SelectedPointOut = 2,
        SelectedSelectionBar = 4,
        SelectedTemplateTransposeBar = 5,
        SelectedTemplateSelectionBar = 6,
        SelectedPlayHead = 7,
    };
    // A gradient from its first to its second colour; none leaves the element unfilled.
    using Gradient = std::optional<std::pair<QColor, QColor>>;
    using Color = std::optional<QColor>;

    explicit SourceTemporalControl(QWidget* parent = nullptr);
    ~SourceTemporalControl() override;

    // ---- Set-up ----
    void setupBarHeight(double bh, double gw, double gh, double dw);
    void setupPointIn(double in, double out, double playHead);
    void setupPointIn(double in, double out, double lower, double upper, double playHead);
    void setupDuration(double duration, double playHead);
    void setupMonitorState(int state);
    void setDenormalizationSize(QSizeF size) { size_ = size; }
    void setMediaPlayer(std::shared_ptr<QBObjCMediaPlayer> player);
    void setPlayListUIControl(std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> control);
    // Binds the item being edited (null unbinds) and redraws.
    void setPlayListAssetEditing(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> playList);
    void clearPlayListAssetEditingWithDelayedRedraw();
    // Re-reads the values from the bound playlist; no redraw.
    void sync();
    bool isEditingPlayListAssetEditing(const QBObjCMediaPlayerPlayListAssetEditingStoryboard* playList);
    // Not owned.
    void setAppDelegate(SourceTemporalControlAppDelegate* delegate) { appDelegate_ = delegate; }
    SourceTemporalControlAppDelegate* appDelegate() const { return appDelegate_; }
    // Where repaints asked for by engine threads and the player refreshes run (not owned; the
    // application's main-thread executor). Without one, Qt's queued calls are used.
    void setMainThreadExecutor(qb::platform::Executor* executor) { mainThread_ = executor; }
    // Measures the quick click that seeks; the steady clock unless a test gives another.
    void setClock(qb::platform::Clock* clock) { clock_ = clock; }

    // ---- Appearance (the focused look; the non-focused look keeps its defaults) ----
    void setBackgroundBarFillGradient(Gradient g) { bar_.fill = g; }
    void setBackgroundBarStrokeColor(Color c) { bar_.stroke = c; }
    void setBackgroundBarStrokeWidth(double w) { setWidth(&backgroundBarStrokeWidth_, w); }
    void setSelectionBarFillGradient(Gradient g) { selection_.fill = g; }
    void setSelectionBarStrokeColor(Color c) { selection_.stroke = c; }
    void setSelectionBarStrokeWidth(double w) { setWidth(&selectionBarStrokeWidth_, w); }
    void setGrabWidgetFillGradient(Gradient g) { grab_.fill = g; }
    void setGrabWidgetStrokeColor(Color c) { grab_.stroke = c; }
    void setGrabWidgetStrokeWidth(double w) { setWidth(&grabWidgetStrokeWidth_, w); }
    void setPlayHeadActiveFillGradient(Gradient g) { playHeadActive_.fill = g; }
    void setPlayHeadActiveStrokeColor(Color c) { playHeadActive_.stroke = c; }
    void setPlayHeadPassiveFillGradient(Gradient g) { playHeadPassive_.fill = g; }
    void setPlayHeadPassiveStrokeColor(Color c) { playHeadPassive_.stroke = c; }
    void setPlayHeadStrokeWidth(double w) { setWidth(&playHeadStrokeWidth_, w); }
    Gradient getGrabWidgetFillGradient() const { return grab_.fill; }

    // ---- Geometry (in the bar's upward coordinates); empty paths when the adjusted width is 0 ----
    double adjustedDenormalizationWidth() const;
    double playHeadOverreach() const { return overreachFactor_ * barHeight_; }
    QPainterPath getBackgroundBarPath() const;
    QPainterPath getSelectionBarPath() const;
    // 0 in point, 1 out point; any other value gives an empty path.
    QPainterPath getTerminalPointPath(int which) const;
    QPainterPath getTemplateTransposeBarPath() const;
    QPainterPath getPlayHeadPath() const;

    // ---- State, for the document and tests ----
    double pointInNormed() const;
    double pointOutNormed() const;
    double playheadNormed() const;
    double sourceCoverageLowerBoundNormed() const;
    double sourceCoverageUpperBoundNormed() const;
    int templateRestriction() const;
    int monitorState() const;
    int visualizationType() const;
    int visualizationState() const;
    int playHeadState() const;
    int selectedObject() const { return selectedObject_; }

    // ---- Engine callbacks (any thread): store, then repaint on the main thread ----
    void normalizedPlayListLocationUpdated(double location);
    void assetEditingPlayListPlayHeadStateChanged(unsigned state);

    // Asks the player to re-render and the timeline to redraw, on the main thread, not waiting.
    void refreshMonitorAndPlayListUIControl();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Look {
        Gradient fill;
        Color stroke;
    };
    class Receiver;

    static void setWidth(double* field, double w)
    {
        if (w >= 0) *field = w;
    }
    double xOf(double u) const;
    // The band of the bar between two normalized values.
    QPainterPath barBetween(double from, double to) const;
    QPainterPath grabWidgetAt(double c) const;
    QPointF toBar(QPointF widgetPoint) const;
    void visualizeCurrentState(QPainter& painter);
    void fillAndStroke(QPainter& painter, const QPainterPath& path, const Look& look, double width) const;
    // The play-head marker and the coverage as drawn (mirrored for a reversed, ramped clip).
    std::pair<double, double> drawnCoverage() const;
    // How the player's play-head location shows on the bar, kept at bind and sync time so that the
    // callbacks need not ask the item: clips as it is, durations through a cube root unless their
    // longest duration is negative, anything else not at all.
    enum class LocationScale { None, Linear, CubeRoot };
    struct TemplateState;
    struct Binding;
    // These read the item; called with no lock of ours held.
    static TemplateState readTemplateState(QBObjCMediaPlayerPlayListAssetEditingStoryboard* p);
    static Binding readBinding(QBObjCMediaPlayerPlayListAssetEditingStoryboard* p, bool templateLocked);
    static LocationScale locationScaleOf(QBObjCMediaPlayerPlayListAssetEditingStoryboard* p, unsigned type);
    // Unbinds, then drops the location request on the item that was bound.
    void unbind();
    void dragStep(double x);
    void afterDragStep(bool accepted, bool reportSource);
    void postRepaint();
    void runOnMainThread(std::function<void()> task);
    std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> boundPlayList();
    std::shared_ptr<QBObjCMediaPlayer> mediaPlayer();
    std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> playListUIControl();
    QBMediaPlayerUndoDelegate* undoDelegate() const;
    void timelineAfterRelease();

    SourceTemporalControlAppDelegate* appDelegate_ = nullptr;
    // These two guard only the pointers; calls go through a copy taken under them.
    std::mutex mediaPlayerLock_;
    std::shared_ptr<QBObjCMediaPlayer> mediaPlayer_;
    std::mutex playListUIControlLock_;
    std::shared_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> playListUIControl_;
    // Guards the playlist reference and every value read from it; never held while calling out.
    mutable std::mutex playListAssetEditingLock_;
    std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> playListAssetEditing_;
    std::shared_ptr<Receiver> receiver_;

    QSizeF size_{0, 0};
    double barHeight_ = 5, grabWidgetWidth_ = 5, grabWidgetHeight_ = 5, danglerWidth_ = 2, overreachFactor_ = 0.5;
    double pointIn_ = 0, pointOut_ = 1, playHead_ = 0.5, coverageLow_ = 0, coverageHigh_ = 1;
    bool templateLocked_ = false;
    LocationScale locationScale_ = LocationScale::None;
    int templateRestriction_ = 0;
    int monitorState_ = 0;
    int visualizationType_ = 0;
    int visualizationState_ = 1;
    int playHeadState_ = 0;

    Look bar_, barNonFocused_, selection_, selectionNonFocused_, grab_, grabNonFocused_, playHeadActive_,
        playHeadPassive_;
    double backgroundBarStrokeWidth_ = 0, selectionBarStrokeWidth_ = 0, grabWidgetStrokeWidth_ = 0,
           playHeadStrokeWidth_ = 0.5;

    QPointF currentLocalMousePoint_;
    bool leftMouseButtonDown_ = false;
    int selectedObject_ = SelectedNothing;
    std::optional<qb::platform::Clock::TimePoint> lastMouseDownDate_;
    qb::platform::Clock* clock_ = nullptr;
    qb::platform::Executor* mainThread_ = nullptr;
};
