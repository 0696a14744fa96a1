// The edit room's colour-database side: the pop-up of databases under the codec's LUTs folder,
// switching the current one, the database and preset managers, the sidecar export of the clip
// being edited, the preset tiles' pictures of that clip with their size, and the split reset.
#include "app/document/edit/ColourDatabases.h"
#include "app/document/bins/EditBin.h"

#include "app/document/ProjectPageHost.h"
#include "app/corrections/dialogs/ColorDatabaseList.h"
#include "app/corrections/dialogs/ManageDatabaseController.h"
#include "app/corrections/dialogs/ManagePresetWindowController.h"
#include "app/corrections/dialogs/PresetItem.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/dialogs/PresetStore.h"
#include "app/document/edit/ClipSidecars.h"
#include "app/document/edit/PresetTileSelection.h"
#include "app/uikit/TemplatePaths.h"
#include "app/uikit/ZVQSDarkCollectionView.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "libs/metadata/AlertHook.h"
#include "libs/metadata/CodecPreferences.h"
#include "libs/utilities/ZV_NSDictionary_Utilities.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QPalette>
#include <QPushButton>
#include <QSlider>

namespace qb::document {

namespace {

using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

// Item tags of the pop-up's two commands; database items carry none.
constexpr int kManageTag = 128;
constexpr int kExportSidecarTag = 129;
constexpr int kTagRole = Qt::UserRole;

int tagOf(const QComboBox& box, int index) { return box.itemData(index, kTagRole).toInt(); }

CodecClip* codecClip(QBObjCMediaPlayerPlayListAssetEditingStoryboard* item)
{
    auto* clip = dynamic_cast<CodecClip*>(item);
    return clip && clip->getType() == CodecClip::kType ? clip : nullptr;
}

// The correction state of a codec clip; null for null and for every other clip.
qb::corrections::ZV_QBMetadataStateParser* stateOf(QBObjCMediaPlayerPlayListAssetEditingStoryboard* item)
{
    auto* clip = dynamic_cast<CodecClip*>(item);
    return clip ? clip->metadataStateParser() : nullptr;
}

}  // namespace

ColourDatabases::ColourDatabases(Widgets widgets, Shared shared, ProjectPageHost& host,
                                 PresetTileSelection& tileSelection, const EditBin& editBin)
    : widgets_(widgets), shared_(shared), host_(host), tileSelection_(tileSelection), editBin_(editBin)
{
}

ColourDatabases::~ColourDatabases()
{
    if (!presets_) return;
    auto& manager = qb::corrections::ManagePresetWindowController::sharedInstance();
    if (manager.presetModel() != presets_.get()) return;
    manager.setPresetModel(nullptr);
    manager.setCurrentEditClip(nullptr);
}

void ColourDatabases::loadPresets()
{
    presets_ = std::make_unique<qb::corrections::PresetListModel>();
    std::string error;
    const auto list = qb::corrections::PresetStore(qb::presetPlistPath().toStdString()).read(error);
    if (!list) {
        qWarning("presets cannot be read: %s", error.c_str());
        return;
    }
    // Listed with "none" first; a list without "none" shows nothing.
    const auto keys = qb::ZV_NSDictionary_Utilities().sortDictionaryKeys(*list, -1, "none");
    if (!keys) return;
    for (const std::string& key : *keys) {
        const qb::Dictionary* settings = list->at(key).dictionary();
        if (!settings) continue;
        if (auto item = qb::corrections::PresetItem::make(key, *settings)) presets_->addPreset(std::move(*item));
    }
}

void ColourDatabases::emptyPresets()
{
    if (presets_)
        while (presets_->rowCount() > 0) presets_->removePreset(0);
}

void ColourDatabases::setUpDatabaseControls()
{
    auto* tiles = widgets_.presetTiles;
    if (!_databaseControlsConnected) {
        _databaseControlsConnected = true;
        // Names in light text on the view's dark ground.
        QPalette palette = tiles->palette();
        palette.setColor(QPalette::Text, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
        tiles->setPalette(palette);
        tiles->setSelectionMode(QAbstractItemView::SingleSelection);
        tiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(widgets_.databaseChoice, &QComboBox::activated, this, &ColourDatabases::databaseChanged);
        connect(widgets_.resetSplit, &QPushButton::clicked, this, &ColourDatabases::resetSplitAction);
        connect(widgets_.presetSize, &QSlider::valueChanged, this, &ColourDatabases::presetSizeChanged);
        // The manager may add a database while this window is open.
        _databaseAddedObserver = qb::platform::ScopedObserver(
            qb::platform::NotificationCenter::defaultCenter(), qb::corrections::kColorDatabaseImportedNotification,
            nullptr, [this](const qb::platform::Notification&) {
                QMetaObject::invokeMethod(this, &ColourDatabases::loadDatabaseMenu, Qt::AutoConnection);
            });
    }
    tiles->setModel(presets_.get());
    // A tile chosen applies its preset to the clip being edited.
    if (QItemSelectionModel* chosen = tileSelection_.presetSelection()) tiles->setSelectionModel(chosen);
    loadDatabaseMenu();
    presetSizeChanged();
}

void ColourDatabases::stopDatabaseNotices() { _databaseAddedObserver.reset(); }

void ColourDatabases::loadDatabaseMenu()
{
    QComboBox* box = widgets_.databaseChoice;
    const QSignalBlocker quiet(box);
    box->clear();
    const qb::CodecPreferences preferences;
    for (const std::string& name : databaseFolderNames(preferences.lutsPath()))
        box->addItem(QString::fromStdString(name));
    box->addItem(tr("Export Sidecar..."), kExportSidecarTag);
    box->addItem(tr("Manage..."), kManageTag);
    selectCurrentDatabaseItem();
}

void ColourDatabases::selectCurrentDatabaseItem()
{
    QComboBox* box = widgets_.databaseChoice;
    const QSignalBlocker quiet(box);
    const QString current = QString::fromStdString(qb::CodecPreferences().currentDBPath());
    // Only database items count: a current name like a command's title selects nothing.
    for (int i = 0; i < box->count(); ++i)
        if (tagOf(*box, i) == 0 && box->itemText(i) == current) {
            box->setCurrentIndex(i);
            return;
        }
    box->setCurrentIndex(-1);
}

void ColourDatabases::databaseChanged(int index)
{
    QComboBox* box = widgets_.databaseChoice;
    if (index < 0 || index >= box->count()) return;
    switch (tagOf(*box, index)) {
    case kManageTag: {
        selectCurrentDatabaseItem();
        auto& manager = qb::corrections::ManageDatabaseController::sharedInstance();
        manager.show();
        manager.raise();
        manager.activateWindow();
        return;
    }
    case kExportSidecarTag:
        exportSidecar();
        return;
    default:
        break;
    }
    const std::string name = box->itemText(index).toStdString();
    qb::platform::PreferenceDomain domain{std::string(qb::CodecPreferences::kDomain)};
    std::error_code ec;
    if (!domain.setValue(qb::CodecPreferences::kCurrentDBPathKey, qb::Value(name), ec)) {
        selectCurrentDatabaseItem();
        qb::showAlert("The colour database \"" + name + "\" could not be made current: " + ec.message() + ".");
        return;
    }
    if (shared_.editedItem) {
        // The clip's corrections come from the database: read them from the new one.
        if (auto* state = stateOf(shared_.editedItem.get())) state->databaseHasChanged();
        host_.refreshMedia(this, QString());
    }
}

void ColourDatabases::exportSidecar()
{
    selectCurrentDatabaseItem();
    if (!shared_.editedItem) return;
    auto* state = stateOf(shared_.editedItem.get());
    if (!state) return;
    const qb::CodecPreferences preferences;
    // The selected item is a folder listed under the LUTs folder (never a link), so the
    // database read cannot lie outside it.
    QComboBox* box = widgets_.databaseChoice;
    const int selected = box->currentIndex();
    const std::string database =
        selected >= 0 && tagOf(*box, selected) == 0 ? box->itemText(selected).toStdString() : std::string("db");
    const std::string moviePath = state->properties().moviePath;
    std::string error;
    const auto sidecars = makeClipSidecars(state->currentMetadata(), moviePath, state->GUIDString(),
                                           preferences.lutsPath() / database, error);
    if (!sidecars) {
        // No database file of the clip is no error: there is nothing to export.
        if (!error.empty()) qb::showAlert(error);
        return;
    }
    if (moviePath.empty()) {
        qb::showAlert("The sidecar files could not be written: the clip has no movie file.");
        return;
    }
    if (!writeClipSidecars(moviePath, *sidecars, error)) qb::showAlert(error);
}

void ColourDatabases::managePresets()
{
    auto& manager = qb::corrections::ManagePresetWindowController::sharedInstance();
    manager.setPresetModel(presets_.get());
    // One selected edit-bin row decides; otherwise the clip being edited.
    const qb::corrections::ZV_QBMetadataStateParser* clip = nullptr;
    if (const auto picked = editBin_.singleSelectedEditBinClip())
        clip = stateOf(picked.get());
    else
        clip = stateOf(shared_.editedItem.get());
    manager.setCurrentEditClip(clip);
    manager.show();
    manager.raise();
    manager.activateWindow();
}

void ColourDatabases::presetSizeChanged()
{
    auto* tiles = widgets_.presetTiles;
    const QSizeF size = presetTileSize(tiles->width(), widgets_.presetSize->value() / 1000.0);
    tiles->setAllowScaling(true);
    tiles->setGridSize(size.toSize());
    tiles->setIconSize(QSize(int(size.width()), int(size.height() - 34.0)));
    tiles->viewport()->update();
}

void ColourDatabases::resetSplitAction()
{
    if (auto* clip = codecClip(shared_.editedItem.get())) clip->setValueForKey(qb::Value(0.0001), "splitFrame");
}

void ColourDatabases::updateAllPresets()
{
    if (!presets_) return;
    std::string path;
    int frame = 0;
    if (auto* codec = dynamic_cast<CodecClip*>(shared_.editedItem.get()); codec && codec->getType() == CodecClip::kType) {
        path = codec->_fileName();
        unsigned source = 0;
        if (codec->mapFullSpanPlaybackLocationToSourceFrameIndexAllowingSubframes(codec->_normalizedPlayHeadLocation(),
                                                                                  &source) == 0)
            frame = int(source);
        else
            frame = int(codec->_frameIndexPlayHeadLocation());
    }
    presets_->renderTiles(path, frame);
}

}  // namespace qb::document
