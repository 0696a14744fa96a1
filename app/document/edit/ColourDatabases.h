#pragma once
// The edit room's colour-database side: the pop-up of databases under the codec's LUTs folder,
// switching the current one, the database and preset managers, the sidecar export of the clip
// being edited, the preset tiles' pictures of that clip with their size, and the split reset.
// It owns the preset list the tiles show: it reads it, and takes it back from the shared preset
// manager, which outlives the window, as it goes.
//
// Its widgets of the form: the database pop-up, the preset tiles with their size slider, and the
// split reset. The clip the preset manager shows is the edit bin's one selected clip, asked of the
// host, else the clip being edited.

#include "app/document/SharedAcrossThreads.h"
#include "app/document/edit/PresetTiles.h"
#include "platform/notify/NotificationCenter.h"

#include <QObject>

#include <memory>

class QBObjCMediaPlayerPlayListAssetEditingStoryboard;
class QComboBox;
class QPushButton;
class QSlider;

namespace qb {
class ZVQSDarkCollectionView;
}
namespace qb::corrections {
class PresetListModel;
}

namespace qb::document {

class EditBin;
class PresetTileSelection;
class ProjectPageHost;

class ColourDatabases : public QObject, public PresetTiles {
    Q_OBJECT
public:
    // The page's widgets of the window's form.
    struct Widgets {
        QComboBox* databaseChoice;
        qb::ZVQSDarkCollectionView* presetTiles;
        QSlider* presetSize;
        QPushButton* resetSplit;
    };
    // The document's edit state these controls use.
    struct Shared {
        SharedAcrossThreads<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& editedItem;
    };

    // The preset tiles share the edit room's selection over the preset list (`tileSelection`); the
    // sidecar export takes the edit bin's one selected clip (`editBin`).
    ColourDatabases(Widgets widgets, Shared shared, ProjectPageHost& host, PresetTileSelection& tileSelection,
                    const EditBin& editBin);
    // The preset list and the clip of this window taken back from the shared preset manager.
    ~ColourDatabases() override;

    // Reads the presets into a new list, "none" first; part of the window set-up.
    void loadPresets();
    // The preset list (null before the window's set-up).
    qb::corrections::PresetListModel* presets() const override { return presets_.get(); }
    // Every preset taken out of the list, which the shared preset manager may still show; for
    // the window's close.
    void emptyPresets();

    // Connects the database pop-up, the split reset and the preset tiles (showing the presets
    // read) with their size slider, and fills the pop-up; part of the window set-up, after the
    // presets are read.
    void setUpDatabaseControls();
    // No more refills when the manager adds a database; for the window's close.
    void stopDatabaseNotices();
    // Refills the pop-up: the database folders, "Export Sidecar..." and "Manage...".
    void loadDatabaseMenu();
    // The pop-up's choice: switch the current database, export, or open the manager.
    void databaseChanged(int index);
    // Writes the corrections of the codec clip being edited beside its movie.
    void exportSidecar();
    void managePresets();
    void presetSizeChanged();
    void resetSplitAction();
    // The preset tiles show the codec clip being edited at its play head (else nothing).
    void updateAllPresets() override;

private:
    // Selects the pop-up's item of the current database; none when it is not listed.
    void selectCurrentDatabaseItem();

    Widgets widgets_;
    Shared shared_;
    ProjectPageHost& host_;
    PresetTileSelection& tileSelection_;
    const EditBin& editBin_;
    std::unique_ptr<qb::corrections::PresetListModel> presets_;

    qb::platform::ScopedObserver _databaseAddedObserver;
    bool _databaseControlsConnected = false;
};

}  // namespace qb::document
