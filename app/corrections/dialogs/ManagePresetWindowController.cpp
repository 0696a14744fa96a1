/*
 * Lists the user's presets from a model set from outside and adds, removes, exports and imports
 * them. The preset file is changed first and the model after it, so a failed write leaves the list
 * as it was; refresh() then updates the buttons and calls the optional refreshPresetDisplays. Add
 * also needs a current clip, whose settings pass through the filter dialog before they are stored.
 * setPresetModel() and setCurrentEditClip() may be called again to change either.
 */
#include "app/corrections/dialogs/ManagePresetWindowController.h"

#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/corrections/dialogs/DialogHooks.h"
#include "app/corrections/dialogs/PresetFilterController.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/uikit/TemplatePaths.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::corrections {

namespace {

// A new store for the path looked up at this moment, so no store is kept between actions.
PresetStore userPresets() { return PresetStore(qb::presetPlistPath().toStdString()); }

}  // namespace

ManagePresetWindowController::ManagePresetWindowController(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Manage Presets"));
    // A replaceable member, so that the filter dialog can be answered without being shown.
    runFilter = [](PresetFilterController& dialog) { return dialog.runModal(); };
    list_ = new QListView(this);
    list_->setObjectName("presetList");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Presets are kept by name: they cannot be renamed here.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A list of names: the tiles shrink to a mark beside each.
    list_->setIconSize(QSize(48, 27));

    auto button = [this](const char* name, const QString& title, void (ManagePresetWindowController::*action)()) {
        auto* b = new QPushButton(title, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    add_ = button("addPreset", tr("Add…"), &ManagePresetWindowController::addPresetPressed);
    remove_ = button("removePreset", tr("Remove"), &ManagePresetWindowController::removePresetPressed);
    export_ = button("exportPreset", tr("Export…"), &ManagePresetWindowController::exportPresetPressed);
    import_ = button("importPreset", tr("Import…"), &ManagePresetWindowController::importPresetPressed);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add_, remove_, export_, import_}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    // Add stays off until setCurrentEditClip() asks canAdd().
    add_->setEnabled(false);
    selectionChanged();
}

ManagePresetWindowController& ManagePresetWindowController::sharedInstance()
{
    static QPointer<ManagePresetWindowController> shared;
    if (!shared) {
        shared = new ManagePresetWindowController;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, shared, &QObject::deleteLater);
    }
    return *shared;
}

void ManagePresetWindowController::setPresetModel(PresetListModel* model)
{
    model_ = model;
    list_->setModel(model);
    // setModel gives the view a new selection model, so the connection has to be made after it,
    // for each model set.
    if (model)
        connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &ManagePresetWindowController::selectionChanged);
    selectionChanged();
}

void ManagePresetWindowController::setCurrentEditClip(const ZV_QBMetadataStateParser* clip)
{
    clip_ = clip;
    add_->setEnabled(canAdd());
    emit canAddChanged(canAdd());
}

int ManagePresetWindowController::selectedRow() const
{
    // The view has no selection model before the first setModel, and the constructor already comes
    // through here.
    if (!model_ || !list_->selectionModel()) return -1;
    const auto rows = list_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ManagePresetWindowController::selectionChanged()
{
    const bool selected = selectedRow() >= 0;
    export_->setEnabled(selected);
    remove_->setEnabled(selected);
}

void ManagePresetWindowController::refresh()
{
    selectionChanged();
    if (refreshPresetDisplays) refreshPresetDisplays();
}

// Passes ok through so that callers can test it in one expression. The error is taken by
// reference: a store or remove call in the first argument fills it before this body reads it,
// whatever order the arguments are evaluated in.
bool ManagePresetWindowController::tellIfFailed(bool ok, const std::string& error)
{
    if (!ok) dialogHooks().tellUser(this, QString::fromStdString(error));
    return ok;
}

void ManagePresetWindowController::addPresetPressed()
{
    if (!clip_ || !model_) return;
    PresetFilterController dialog(clip_->presetDictionary(), this);
    if (runFilter(dialog) != 1) return;
    const std::string name = dialog.presetName();
    const Dictionary settings = dialog.filteredPreset();
    // The item is made before the store is touched, so settings that give no item are not written
    // to the file.
    auto item = PresetItem::make(name, settings);
    std::string error;
    if (!item || !tellIfFailed(userPresets().store(name, settings, error), error)) return;
    model_->addPreset(std::move(*item));
    refresh();
}

void ManagePresetWindowController::removePresetPressed()
{
    const int row = selectedRow();
    if (row < 0) return;
    std::string error;
    // The file finds the preset by name and the model by row.
    if (!tellIfFailed(userPresets().remove(model_->items()[std::size_t(row)].presetName(), error), error)) return;
    model_->removePreset(row);
    refresh();
}

void ManagePresetWindowController::exportPresetPressed()
{
    const int row = selectedRow();
    if (row < 0) return;
    const PresetItem& item = model_->items()[std::size_t(row)];
    const QString name = QString::fromStdString(item.presetName());
    const auto file = dialogHooks().chooseSaveFile(this, tr("Export Preset"), "zvqbsp", name + ".zvqbsp");
    if (!file) return;
    std::string error;
    // Exporting changes neither the store nor the list, so no refresh follows and the result is
    // not needed.
    tellIfFailed(PresetStore::exportPreset(item.presetName(), item.presetSettings(), *file, error), error);
}

void ManagePresetWindowController::importPresetPressed()
{
    if (!model_) return;
    const auto file = dialogHooks().chooseOpenFile(this, tr("Import Preset"), "zvqbsp");
    if (!file) return;
    std::string error;
    const auto settings = PresetStore::importPreset(*file, error);
    if (!tellIfFailed(settings.has_value(), error)) return;
    // No name is given here; the preset is stored under the name the item reports, so the file and
    // the list agree.
    auto item = PresetItem::make(std::nullopt, *settings);
    if (!item || !tellIfFailed(userPresets().store(item->presetName(), *settings, error), error)) return;
    model_->addPreset(std::move(*item));
    refresh();
}

}  // namespace qb::corrections
