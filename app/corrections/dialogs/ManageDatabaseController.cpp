/*
 * Shows the database names in a list widget and turns button presses and in-place edits into
 * ColorDatabaseList actions. Widget rows and list_.names() must match index by index, because a
 * row number is passed straight to list_. So a handler runs the action first, reports its message,
 * and adds or removes the widget's row after a success. The widget's itemChanged signal means a
 * rename by the user; code that adds or changes items itself blocks the widget's signals
 * meanwhile.
 */
#include "app/corrections/dialogs/ManageDatabaseController.h"

#include "app/corrections/dialogs/DialogHooks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qb::corrections {

ManageDatabaseController::ManageDatabaseController(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Manage Color Databases"));
    dbList_ = new QListWidget(this);
    dbList_->setObjectName("dbList");
    dbList_->setSelectionMode(QAbstractItemView::SingleSelection);
    dbList_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

    auto button = [this](const char* name, const QString& title, void (ManageDatabaseController::*action)()) {
        auto* b = new QPushButton(title, this);
        b->setObjectName(name);
        // Buttons in a QDialog are auto-default otherwise, and Enter could press one of them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    add_ = button("addDB", tr("Add"), &ManageDatabaseController::addDBPressed);
    remove_ = button("removeDB", tr("Remove"), &ManageDatabaseController::removeDBPressed);
    duplicate_ = button("duplicate", tr("Duplicate"), &ManageDatabaseController::duplicatePressed);
    export_ = button("exportDB", tr("Export…"), &ManageDatabaseController::exportDBPressed);
    import_ = button("importDB", tr("Import…"), &ManageDatabaseController::importDBPressed);
    importSidecar_ = button("importSidecar", tr("Import Clip…"), &ManageDatabaseController::importSidecarPressed);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add_, duplicate_, remove_, export_, import_, importSidecar_}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(dbList_, 1);
    layout->addLayout(buttons);

    connect(dbList_, &QListWidget::itemChanged, this, &ManageDatabaseController::nameEdited);
    connect(dbList_, &QListWidget::itemSelectionChanged, this, &ManageDatabaseController::selectionChanged);
    fill();
    // Nothing is selected yet and no signal has come, so the button states are set by hand.
    selectionChanged();
}

ManageDatabaseController& ManageDatabaseController::sharedInstance()
{
    static QPointer<ManageDatabaseController> shared;
    // The QPointer turns null when the window is deleted, so a later call makes a new one.
    if (!shared) {
        shared = new ManageDatabaseController;
        // A window must go before the application does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, shared, &QObject::deleteLater);
    }
    return *shared;
}

void ManageDatabaseController::fill()
{
    const QSignalBlocker block(dbList_);
    dbList_->clear();
    for (const std::string& name : list_.names()) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), dbList_);
        // Setting flags on an item in the list emits itemChanged, which without the blocker would
        // arrive as a rename.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

int ManageDatabaseController::selectedRow() const
{
    const auto rows = dbList_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ManageDatabaseController::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    selectionChanged();
}

void ManageDatabaseController::selectionChanged()
{
    const bool selected = selectedRow() >= 0;
    duplicate_->setEnabled(selected);
    export_->setEnabled(selected);
    importSidecar_->setEnabled(selected);
    // ColorDatabaseList::remove() refuses the last database, so the button is off with one listed,
    // even when it is selected.
    remove_->setEnabled(selected && list_.names().size() > 1);
}

void ManageDatabaseController::report(const DatabaseOutcome& outcome)
{
    if (!outcome.message.empty()) dialogHooks().tellUser(this, QString::fromStdString(outcome.message));
}

void ManageDatabaseController::appendAndEdit(const std::string& name, bool edit)
{
    QListWidgetItem* item;
    {
        // The blocker ends with this scope, so that selecting the item below sends its signal
        // again.
        const QSignalBlocker block(dbList_);
        item = new QListWidgetItem(QString::fromStdString(name), dbList_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    // A longer list can enable Remove without a change of selection: with one database selected,
    // an import brings the count to two.
    selectionChanged();
    if (edit) {
        dbList_->setCurrentItem(item);
        // A name changed in the editor emits itemChanged, and nameEdited() then renames the new
        // folder.
        dbList_->editItem(item);
    }
}

void ManageDatabaseController::addDBPressed()
{
    const auto outcome = list_.add();
    report(outcome);
    if (outcome.ok) appendAndEdit(outcome.name, true);
}

void ManageDatabaseController::duplicatePressed()
{
    const int row = selectedRow();
    if (row < 0) return;
    const auto outcome = list_.duplicate(std::size_t(row));
    report(outcome);
    if (outcome.ok) appendAndEdit(outcome.name, true);
}

void ManageDatabaseController::removeDBPressed()
{
    const int row = selectedRow();
    if (row < 0 || list_.names().size() < 2) return;
    const auto outcome = list_.remove(std::size_t(row));
    report(outcome);
    if (!outcome.ok) return;
    {
        const QSignalBlocker block(dbList_);
        // takeItem hands the item over to the caller, who must delete it. The row is still right,
        // since list_ has erased the same index.
        delete dbList_->takeItem(row);
    }
    selectionChanged();
}

void ManageDatabaseController::nameEdited(QListWidgetItem* item)
{
    const int row = dbList_->row(item);
    if (row < 0 || std::size_t(row) >= list_.names().size()) return;
    const auto outcome = list_.rename(std::size_t(row), item->text().toStdString());
    report(outcome);
    // A refused name goes back to the folder's own.
    const QSignalBlocker block(dbList_);
    // names() holds the new name after a success and the old one after a refusal, so one line
    // serves both; unblocked, the change would start another rename.
    item->setText(QString::fromStdString(list_.names()[std::size_t(row)]));
}

void ManageDatabaseController::exportDBPressed()
{
    const int row = selectedRow();
    if (row < 0) return;
    const QString name = QString::fromStdString(list_.names()[std::size_t(row)]);
    const auto file = dialogHooks().chooseSaveFile(this, tr("Export Color Database"), "cdb", name + ".cdb");
    if (!file) return;
    report(list_.exportArchive(std::size_t(row), *file));
}

void ManageDatabaseController::importDBPressed()
{
    const auto file = dialogHooks().chooseOpenFile(this, tr("Import Color Database"), "cdb");
    if (!file) return;
    const auto outcome = list_.importArchive(*file);
    // An import can succeed and still carry a message about damaged or unwritten files, so it is
    // reported in both cases.
    report(outcome);
    if (outcome.ok) appendAndEdit(outcome.name, false);
}

void ManageDatabaseController::importSidecarPressed()
{
    const int row = selectedRow();
    if (row < 0) return;
    const auto file = dialogHooks().chooseOpenFile(this, tr("Import Clip Color Data"), "fdb");
    if (!file) return;
    // The hook is looked up when the question comes, during the import.
    report(list_.importSidecar(std::size_t(row), *file, [this](const std::string& name) {
        return dialogHooks().overwriteNewer(this, QString::fromStdString(name));
    }));
}

}  // namespace qb::corrections
