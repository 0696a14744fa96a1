#pragma once
// The edit room's editing half: the item it edits (a storyboard entry the timeline chose or an
// edit-bin entry the bin's selection chose) and letting it go, the settings table and correction
// panels switched to its kind, the monitor state that decides whether the player shows that item
// or the whole storyboard, which trim buttons the transport shows, the preset choice, the edit commands (in and out, new title, clearing the storyboard, the reset of a
// clip's corrections, the edit split) and the engine's and the timeline views' notices on the
// main thread.
//
// The page owns the correction panels of each kind of item and the look panel, the settings
// table shown and the edit bin's row of the item edited, the loop button's pictures and the look
// panel's view of the clip. The edited item, the storyboard, the engine objects and the fonts are
// the document's: the page works on them through `Shared`, asks the player and its transport
// through EditTransport, the edit bin (EditBin), the edit templates (StoryboardTemplate), and the
// pages made after it, handed once (full screen, the monitor outputs, the import panel and flow,
// the colour databases), through their faces, and the document through its host (EditRoomHost).
// It is handed the form's widgets it drives as `Widgets`; the edit bin's table is the bins'.

#include "app/document/PageAndMonitor.h"
#include "app/document/PlayerEngine.h"
#include "app/document/SharedAcrossThreads.h"
#include "app/document/edit/CorrectionPanels.h"
#include "app/document/edit/EditedClipSettings.h"
#include "app/document/edit/EditedItemPoints.h"
#include "app/document/edit/StoryboardClearing.h"
#include "app/document/edit/PresetTileSelection.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GlobalCallerCallTarget;
class QComboBox;
class QFont;
class QItemSelectionModel;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QSplitter;
class QTableWidget;
class QWidget;
class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QBObjCMediaPlayerPlayListStoryboard;

namespace qb {
class ZQSSourceThumbnail;
}  // namespace qb
namespace qb::corrections {
class PresetListModel;
class ZV_QBMetadataStateParser;
}  // namespace qb::corrections
namespace qb::panels {
class PanelContent;
class expandableLook;
class expandablePanel;
class expandablePanelDelegate;
}  // namespace qb::panels

namespace qb::document {

class EditBin;
class EditRoomHost;
class EditRoomImport;
class EditTransport;
class FullScreenMode;
class ImportPreview;
class MonitorPictures;
class PresetTiles;
class ProjectPageHost;
class StoryboardTemplate;

class EditRoom : public QObject,
                 public EditedClipSettings,
                 public StoryboardClearing,
                 public PresetTileSelection,
                 public EditedItemPoints,
                 public CorrectionPanels {
    Q_OBJECT
public:
    using Editor = QBObjCMediaPlayerPlayListAssetEditingStoryboard;
    using Panels = std::vector<std::shared_ptr<qb::panels::expandablePanel>>;

    // The form's widgets the edit room drives.
    struct Widgets {
        // The settings tables, one per kind of item edited, and the 3D panel's strip.
        QTableWidget* videoSettings = nullptr;
        QTableWidget* audioVideoSettings = nullptr;
        QTableWidget* audioSettings = nullptr;
        QTableWidget* titleSettings = nullptr;
        QScrollArea* threeDStrip = nullptr;
        QWidget* threeDView = nullptr;
        // The split of the picture and the stereo view modes beside it.
        QSlider* splitSlider = nullptr;
        QPushButton* resetSplit = nullptr;
        QComboBox* mainStereoMode = nullptr;
        QComboBox* secondStereoMode = nullptr;
        // The picture's place; the transport under it is the player's.
        QWidget* pictureArea = nullptr;
        // The trim's boxes and their labels (its buttons are the transport's).
        QLabel* inBox = nullptr;
        QLabel* outBox = nullptr;
        QLabel* inLabel = nullptr;
        QLabel* outLabel = nullptr;
        // New title, reset, and the room's split into panels.
        QPushButton* addTitle = nullptr;
        QPushButton* resetAll = nullptr;
        QSplitter* panelsSplit = nullptr;
        // The storyboard's rate, told again when the storyboard changes it to follow its clips.
        QLabel* storyboardRate = nullptr;
    };

    // The document's state the edit room works on.
    struct Shared {
        // The item being edited.
        SharedAcrossThreads<Editor>& editedItem;
        const SharedAcrossThreads<QBObjCMediaPlayerPlayListStoryboard>& storyboard;
        // The edit bin's entries and their row cells, in the same order.
        const std::vector<std::shared_ptr<Editor>>& editBin;
        const std::vector<std::unique_ptr<qb::ZQSSourceThumbnail>>& editBinCells;
        // What the player shows: the edited item (EditedItem, or EditBinClip when it was chosen in the
        // edit bin) or the whole storyboard (Storyboard).
        std::atomic<MonitorState>& monitorState;
        std::atomic<bool>& autoPushingUndoState;
        // The engine's player, its picture and sound, the storyboard timeline and its view, the trim
        // bar, and the play state.
        const PlayerEngine& engine;
        bool& loadedPlaylist;
        // Fonts made by the window set-up (null before it).
        const std::unique_ptr<QFont>& frameTimeFont;
        const std::unique_ptr<QFont>& inOutFont;
    };

    // A question of the edit commands: message, default button, alternate button, informative
    // text; answers 1 for the default button, 0 for the alternate. Tests answer it; empty runs
    // a dialog.
    using EditQuestion = std::function<int(const QString& message, const QString& defaultButton,
                                           const QString& alternateButton, const QString& informative)>;
    static void setEditQuestion(EditQuestion question);

    static constexpr const char* kDefaultTitleFont = "arial black";
    static constexpr float kDefaultFontSizeInPoints = 72.0f;
    static constexpr const char* kDefaultTitleText = "Title";
    // A new title is made for a picture of this size, inside its title-safe area: the picture
    // less this share of its width and height on each side.
    static constexpr unsigned kDefaultTitleFrameWidth = 1920, kDefaultTitleFrameHeight = 1080;
    static constexpr double kTitleSafeMargin = 0.1;

    // What it shows on the transport and the picture it asks of the player (`transport`); the
    // selection it follows and the titles it adds, of the edit bin (`editBin`); the template lock
    // and the template let go with a cleared storyboard, of the edit templates (`templates`).
    EditRoom(Widgets widgets, QWidget& window, ProjectPageHost& host, EditRoomHost& roomHost, EditTransport& transport,
             EditBin& editBin, StoryboardTemplate& templates, Shared shared, QObject* parent = nullptr);
    ~EditRoom() override;
    // Full screen, made after the room; handed once, by the window set-up.
    void setFullScreen(FullScreenMode& fullScreen) { fullScreen_ = &fullScreen; }
    // The monitor outputs, made after the room, which show the left eye of a clip with one picture.
    void setMonitors(MonitorPictures& monitors) { monitors_ = &monitors; }
    // The import panel, made after the room, whose preview controls a chosen clip enables.
    void setImportPreview(ImportPreview& importPanel) { importPanel_ = &importPanel; }
    // The import flow, made after the room, which runs the room's import button.
    void setEditRoomImport(EditRoomImport& import) { import_ = &import; }
    // The colour databases, made after the room, whose preset list its selection is over.
    void setPresetTiles(PresetTiles& tiles) { presetTiles_ = &tiles; }

    // ---- opening and leaving the room
    // The room shown on its page: a storyboard just read shown whole, the settings of the edited
    // item, the edit bin's one selected clip taken for editing (none: the item kept, or the
    // transport at its start), the transport enabled to fit. The player and the timeline are made
    // and the trim bar shown before.
    void open();
    // Left for the import page: the settings, new title, the trim bar and the transport hidden.
    void close();

    // ---- the correction panels
    // Makes the correction panels of each kind of item (a panel may sit in two sets) and the look
    // panel, all with the document as their delegate; by the window set-up.
    void makeCorrectionPanels(qb::panels::expandablePanelDelegate& delegate);
    const Panels& videoPanels() const { return videoPanels_; }
    const Panels& audioVideoPanels() const override { return audioVideoPanels_; }
    const Panels& audioPanels() const { return audioPanels_; }
    const Panels& titlePanels() const { return titlePanels_; }
    // The set that fits the item edited, one row each of its settings table; null: none.
    const Panels* shownPanels() const override { return panels_; }
    qb::panels::expandableLook* lookPanel() const override { return lookPanel_.get(); }
    // The settings table of the item edited; null until a clip chose one.
    QTableWidget* clipSettings() const override { return clipSettings_; }
    // The edit bin's row of the item edited (-1: none, or a storyboard entry).
    int selectedEditRow() const { return selectedEditRow_; }
    void setSelectedEditRow(int row) override { selectedEditRow_ = row; }

    // ---- the page's state
    // Picks the settings table and panels that fit the clip being edited; false when none fits.
    bool chooseClipSettings();
    // The edit-room player shows the clip being edited (EditBinClip: chosen in the edit bin) or
    // the whole storyboard.
    void updateMonitorState(MonitorState state);
    // The in and out controls that fit the clip being edited.
    void updateSourceTemporalButtonsState();
    // The preset browser's selection over the preset list; choosing a preset applies it to the
    // codec clip being edited and clears the selection, so the same preset can be chosen again.
    QItemSelectionModel* presetSelection() override;
    // An edit in the title-font editor is one undo step.
    void handleNleFontEnterFocus();
    void handleNleFontExitFocus();

    // ---- the edited item
    // The item being edited, main thread; null when none.
    const std::shared_ptr<Editor>& editedItem() const { return s_.editedItem; }
    // Main thread: the timeline chose a storyboard entry to edit, or let the edited one go.
    void extractAssetEditingFulfillment(void* primaryEntry, int playListType);
    void releaseAssetEditingPlayListFulfillment();
    // The entry taken out for editing goes back into the storyboard now.
    void handBackEditedItem();
    // Shows the settings table and panels that fit the clip being edited, the panels bound to it.
    void loadClipSettings();
    // The look panel shows the codec clip being edited; nothing changes for any other item.
    void showLookOfEditedItem();
    // The correction panels of the edited item, one per row of its settings table.
    void reloadClipSettingsTable();
    // Lets the edited item go back to the storyboard and empties the panels and the trim bar.
    void releaseEditedBinItem();
    void editBinEntry(std::size_t row);
    void stopEditingBinEntry();

    // ---- edit commands
    // Connects the trim buttons, new title, reset and the edit split; once.
    void setUpCommands();
    void inButtonHit() override { trimEditedItem(true); }
    void outButtonHit() override { trimEditedItem(false); }
    // A white "Title" in the default title font, added to the edit bin.
    void createDefaultTitle();
    // The PostScript name of the face the font name resolves to; nothing when none is found.
    static std::optional<QString> postscriptNameForFont(const QString& name, float size);
    void importMediaClicked();
    // Asks, then empties the storyboard (no undo state: it cannot be undone).
    void promptToClearPlaylist();
    // The document is left without a storyboard and without a template reference.
    void clearPlaylist() override;
    void resetAll();
    // The reset of every correction of the edited codec clip; asked first unless the whole
    // storyboard is shown. False when nothing was reset.
    bool resetALLToolPanelValuesToDefaults(bool ask);
    void enableResetALLButtonIfAppropriate() override;
    // A correction panel's button.
    void buttonPressed(QObject* sender);

    // ---- engine notices (main thread)
    void nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem();
    void mediaPlayerPlaybackStoppedInternallyFulfillment();
    void playListChangedNofiticationFulfillment(void* storyboard);
    // Shows the storyboard's rate; with the rate it had before, tells that it changed.
    void showStoryboardRate(unsigned oldRate = 0, unsigned oldScale = 0);
    void cursorChanged(int cursor);
    void setQuorbeamMetadataToDefault();
    void refreshMediaPlayerVideo();
    void updateMonitorStateFromTrimBar(MonitorState state);
    // Always on a later pass of the event loop: the trim bar and the in and out commands ask from
    // inside their own updates.
    void sourcePropertiesUpdated();
    // The in and out boxes of the edited item, by its type.
    void sourcePropertiesUpdatedFulfillment();

private:
    // The colour databases' preset list; null before they are handed or before the window's set-up.
    qb::corrections::PresetListModel* presetList() const;
    // Has the timeline choose the item under the play head once it is laid out.
    void chooseUnderPlayHeadOnceLaidOut();
    // The document's receiver of the engine's records; null before the main thread is made.
    std::shared_ptr<GlobalCallerCallTarget> engineTarget();
    // Whether the reset of every correction applies: a codec clip edited in the edit room.
    bool canResetAll() const;
    // The correction state of a codec clip; null for any other item.
    static qb::corrections::ZV_QBMetadataStateParser* codecClipState(Editor* item);
    // Gives the edited item back to the storyboard (our play-head record, the trim bar, the panels).
    void letStoryboardEditorGo();
    void presetSelectionChanged();
    // Applies the in or out button's rule to the edited item, then redraws what shows it.
    void trimEditedItem(bool in);
    // Keeps the edit room's dividers where they belong after a drag.
    void constrainEditSplit();

    Widgets w_;
    QWidget& window_;
    ProjectPageHost& host_;
    EditRoomHost& roomHost_;
    EditTransport& transport_;
    EditBin& editBin_;
    StoryboardTemplate& templates_;
    FullScreenMode* fullScreen_ = nullptr;
    MonitorPictures* monitors_ = nullptr;
    ImportPreview* importPanel_ = nullptr;
    EditRoomImport* import_ = nullptr;
    PresetTiles* presetTiles_ = nullptr;
    Shared s_;

    // The correction panels: the sets own them, `panels_` is the set shown.
    Panels videoPanels_;
    Panels audioVideoPanels_;
    Panels audioPanels_;
    Panels titlePanels_;
    Panels* panels_ = nullptr;
    std::unique_ptr<qb::panels::expandableLook> lookPanel_;
    QTableWidget* clipSettings_ = nullptr;
    int selectedEditRow_ = -1;

    int clipsColumn_ = 0;
    // The look panel's view of the codec clip, with the clip it reads kept alive beside it:
    // declared first, the clip goes last.
    std::shared_ptr<Editor> lookContentClip_;
    std::unique_ptr<qb::panels::PanelContent> lookContent_;
    QPointer<QItemSelectionModel> presetSelection_;
    // The item being edited, kept alive for the correction panels' view of it. Declared first so
    // that it goes last: the view reads the item while it goes.
    std::shared_ptr<Editor> clipSettingsItem_;
    std::unique_ptr<qb::panels::PanelContent> clipSettingsContent_;
    bool commandsConnected_ = false;
    // Waits for the timeline to be laid out to choose the opened storyboard's item; null otherwise.
    QPointer<QObject> choosingOnceLaidOut_;
};

}  // namespace qb::document
