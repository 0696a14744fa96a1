#pragma once
// The colour database manager window: the databases listed by name (a name is edited in
// place to rename it), and buttons to add, copy, remove, export and import them and to import
// one clip's sidecar into the selected database. The work is ColorDatabaseList's; this window
// asks for files through the dialog hooks and tells the user what went wrong.

#include "app/corrections/dialogs/ColorDatabaseList.h"

#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace qb::corrections {

class ManageDatabaseController : public QDialog {
    Q_OBJECT
public:
    explicit ManageDatabaseController(QWidget* parent = nullptr);

    // The one manager of the application, made on first use.
    static ManageDatabaseController& sharedInstance();

    const ColorDatabaseList& databases() const { return list_; }
    QListWidget* databaseList() const { return dbList_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* duplicateButton() const { return duplicate_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* importSidecarButton() const { return importSidecar_; }

public slots:
    void addDBPressed();
    void duplicatePressed();
    void removeDBPressed();
    void exportDBPressed();
    void importDBPressed();
    void importSidecarPressed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int selectedRow() const;
    void fill();
    void appendAndEdit(const std::string& name, bool edit);
    void nameEdited(QListWidgetItem* item);
    void selectionChanged();
    void report(const DatabaseOutcome& outcome);

    ColorDatabaseList list_;
    QListWidget* dbList_;
    QPushButton *duplicate_, *export_, *import_, *importSidecar_, *add_, *remove_;
};

}  // namespace qb::corrections
