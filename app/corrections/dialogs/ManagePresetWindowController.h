#pragma once
// The preset manager window: the presets of the project window that opened it, by name, and
// buttons to add a preset taken from the current clip, remove one, and export or import one as
// a file. Every change goes to the user's preset list first; when the list cannot be changed
// the user is told and nothing changes.

#include "app/corrections/dialogs/PresetStore.h"

#include <QDialog>

#include <functional>

class QListView;
class QPushButton;

namespace qb::corrections {

class PresetFilterController;
class PresetListModel;
class ZV_QBMetadataStateParser;

class ManagePresetWindowController : public QDialog {
    Q_OBJECT
public:
    explicit ManagePresetWindowController(QWidget* parent = nullptr);

    // The one manager of the application, made on first use.
    static ManagePresetWindowController& sharedInstance();

    // The presets shown and changed: the project window's model (not owned).
    void setPresetModel(PresetListModel* model);
    PresetListModel* presetModel() const { return model_; }
    // The state of the clip new presets are taken from (not owned); null when there is none.
    void setCurrentEditClip(const ZV_QBMetadataStateParser* clip);
    const ZV_QBMetadataStateParser* currentEditClip() const { return clip_; }
    bool canAdd() const { return clip_ != nullptr; }

    // Runs the naming dialog; 1 confirms. Tests answer it.
    std::function<int(PresetFilterController&)> runFilter;
    // Called after the preset list changed, for every project to refresh its tiles.
    std::function<void()> refreshPresetDisplays;

    QListView* presetList() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* importButton() const { return import_; }

signals:
    void canAddChanged(bool canAdd);

public slots:
    void addPresetPressed();
    void removePresetPressed();
    void exportPresetPressed();
    void importPresetPressed();

private:
    int selectedRow() const;
    void selectionChanged();
    void refresh();
    bool tellIfFailed(bool ok, const std::string& error);

    PresetListModel* model_ = nullptr;
    const ZV_QBMetadataStateParser* clip_ = nullptr;
    QListView* list_;
    QPushButton *export_, *import_, *add_, *remove_;
};

}  // namespace qb::corrections
