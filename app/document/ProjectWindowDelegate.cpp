// The project window's delegate: resize, close, activation and screen changes. Whether the
// project may close is the document's question (ZQSControllerWindow.cpp).
#include "app/document/ProjectWindow.h"
#include "app/document/ZQSController.h"

#include "app/corrections/dialogs/PresetListModel.h"
#include "app/document/MediaRelink.h"
#include "app/document/ProjectWindowLayout.h"
#include "app/document/export/ExportPage.h"
#include "app/document/ZQSControllerEngineTarget.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/ZVQSWindow.h"
#include "app/utilities/ZV_NSSliderNotifications.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "libs/metadata/AlertHook.h"
#include "libs/metadata/MetadataDictionary.h"
#include "ui_ZQSProjectDocument.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <system_error>

namespace {

constexpr const char* kAutoFindLastKey = "autoFindLast";
constexpr int kEditSplitFirstDivider = 118;
constexpr int k3DStripHeight = 23;

// The step arrows under the first and third step buttons, at the arrow bar's width.
void placeStepArrows(Ui::ZQSProjectDocument& ui)
{
    const auto places = qb::document::stepArrowPlaces(ui._arrowPanel->width(), ui._step1Arrow->width(),
                                                      ui._step3Arrow->width());
    ui._step1Arrow->move(places.first, ui._step1Arrow->y());
    ui._step3Arrow->move(places.third, ui._step3Arrow->y());
}

// Qt tells a window's owner of these through events, not a delegate: one filter per document
// turns them into the delegate calls.
class WindowDelegate final : public QObject {
public:
    WindowDelegate(qb::document::ProjectWindow* owner, Ui::ZQSProjectDocument& ui, QObject* parent)
        : QObject(parent), owner_(owner), ui_(ui)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The arrows sit under the step buttons at the bar's width, which its layout sets after
        // the window's own resize has come and gone (a window opened at a saved size).
        if (watched == ui_._arrowPanel && event->type() == QEvent::Resize) placeStepArrows(ui_);
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow()) return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::Resize: {
            auto* resize = static_cast<QResizeEvent*>(event);
            // Only the window system's resizes are the user's; the document's own moves (the
            // tutorials') arrive as sent events.
            if (event->spontaneous() && resize->oldSize().isValid()) {
                const QSize allowed = owner_->windowWillResize(window, resize->oldSize(), resize->size());
                if (allowed != resize->size()) {
                    window->resize(allowed);
                    return true;
                }
            }
            owner_->windowDidResize(window);
            break;
        }
        case QEvent::Close:
            if (!owner_->windowShouldClose(window)) {
                event->ignore();
                return true;
            }
            owner_->windowWillClose(window);
            break;
        case QEvent::WindowActivate:
            owner_->windowDidBecomeMain(window);
            break;
        case QEvent::WindowDeactivate:
            owner_->windowDidResignMain(window);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    qb::document::ProjectWindow* owner_;
    Ui::ZQSProjectDocument& ui_;
};

}  // namespace

namespace qb::document {

void ProjectWindow::becomeDelegateOf(QWidget* window)
{
    if (!window) return;
    if (!delegate_) delegate_ = new WindowDelegate(this, ui_, &document_);
    window->installEventFilter(delegate_);
    if (window != &window_) return;
    ui_._arrowPanel->installEventFilter(delegate_);
    // The destination field takes what the row gains, so that it always reaches its button.
    ui_.destinationRow->setStretchFactor(ui_._destinationPath, 1);
    ui_.destinationRow->setStretchFactor(ui_._fileName, 0);
}


QSize ProjectWindow::windowWillResize(QWidget* window, const QSize& present, const QSize& proposed)
{
    return qb::document::allowedWindowSize(window == &window_ && document_.importTutorial().sheetShown(), present, proposed);
}

void ProjectWindow::windowDidResize(QWidget* window)
{
    if (window != &window_) return;
    auto& ui = ui_;
    // The first pane gets 118; the second takes the rest of what the two had. A hidden split
    // has no sizes to share: set-up placed its divider.
    if (QSplitter* split = ui._editSplitPanels; split->count() > 1 && split->isVisible()) {
        QList<int> sizes = split->sizes();
        const int both = sizes[0] + sizes[1];
        if (both > kEditSplitFirstDivider) {
            sizes[0] = kEditSplitFirstDivider;
            sizes[1] = both - kEditSplitFirstDivider;
            split->setSizes(sizes);
        }
    }
    if (ui._3DScrollView->isVisible()) ui._3DScrollView->setFixedHeight(k3DStripHeight);

    placeStepArrows(ui);

    if (auto* picture = player_->visualizer()) picture->updateContext();
    if (auto* player = player_->mediaPlayer()) player->refreshVideo();
    ui._mediaPlayerView->update();
    if (auto* trim = player_->trimBar()) {
        trim->setDenormalizationSize(trim->size());
        trim->update();
    }
}

bool ProjectWindow::windowShouldClose(QWidget* window)
{
    // A floating setting panel closes as a panel: the project's questions are its window's.
    if (window != &window_) return true;
    return document_.agreeToClose();
}

void ProjectWindow::windowWillClose(QWidget* window)
{
    templates_->releaseTemplateReference();

    if (window == &window_) {
        document_.windowWillClose();
        player_->stopPresetRefresh();
        refreshObserver_.reset();
        databases_->stopDatabaseNotices();
        monitorOutputs_->stopViewModeNotices();

        databases_->emptyPresets();

        if (state_.editedItem) {
            {
                // Only the selection's look: the item is let go below, not through the table.
                const QSignalBlocker quiet(ui_._qbMovClipTable->selectionModel());
                ui_._qbMovClipTable->clearSelection();
            }
            document_.releaseEditedItemAtClose();
        }
        importPanel_->setCurrentMovie(nullptr);

        // A running export reads the storyboard and the engine's shared state: it ends first.
        export_->endMovieExport();
        if (player_->mediaPlayer()) setPlayerSpeedZeroAndPlayButtonPaused();
        player_->tearDown();

        // Last: no player or timeline of this window uses the shared state any more.
        document_.windowDidClose();
    } else if (auto* panel = qobject_cast<qb::ZVQSSettingPanel*>(window)) {
        const int index = panel->sourcePanel();
        const auto* panels = editRoom_->shownPanels();
        if (panels && index >= 0 && std::size_t(index) < panels->size() && (*panels)[std::size_t(index)])
            (*panels)[std::size_t(index)]->setExpanded(false);
    }

    document_.forgetRelinkAnswers();
}

void ProjectWindow::windowDidBecomeMain(QWidget* window)
{
    if (window != &window_) return;
    if (!state_.justLoaded) {
        // The user comes back, perhaps from the codec's own viewer: its clip is the one to find.
        state_.bins->readCodecLastShown();
        QSettings().setValue(QLatin1String(kAutoFindLastKey), false);
    } else {
        // Cleared first: the tutorial's own window move may activate the window again.
        state_.justLoaded = false;
        // The import lists keep the widths the first layout gave them: a width the splitter was
        // never told is taken afresh from a list's size hint at a later relayout (a selection).
        // (Hidden, as under the edit room, it has no widths yet: its minimums hold then.)
        if (ui_._importSplit->isVisible()) ui_._importSplit->setSizes(ui_._importSplit->sizes());
        document_.showImportTutorialIfNeeded();
    }
    monitorOutputs_->windowDidBecomeMain();
    if (auto* browser = templates_->templateBrowser()) browser->refreshTemplates();
}

void ProjectWindow::stopBeingDelegate() { delete delegate_; }

void ProjectWindow::windowDidResignMain(QWidget* window)
{
    if (window != &window_) return;
    monitorOutputs_->windowDidResignMain();
}

}  // namespace qb::document
