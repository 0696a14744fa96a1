#pragma once
// The import tutorial: a script run once over a sheet in the project window, the window moved to
// the sheet's frame while it runs and given its own frame back when it ends. The edit templates'
// tutorial runs over the same sheet.

#include <QCoreApplication>
#include <QPointer>
#include <QRect>

#include <memory>

class QDialog;
class QMainWindow;

namespace Ui {
class ZQSProjectDocument;
}

namespace qb {
class ZV_Plist_State_Parser;
}

namespace qb::document {

class EditTemplates;

class ImportTutorial {
    Q_DECLARE_TR_FUNCTIONS(ImportTutorial)
public:
    // Set once the tutorial ended, however it ended.
    static constexpr const char* kSeenKey = "com.Zorvi.SeenImportTutorial";
    // The tutorial script, in the bundle's resources.
    static constexpr const char* kScript = "/ImportTutorial.plist";

    // `savedFrame` is the project's window frame: the tutorial keeps the window's frame there
    // while it runs, and puts it back from there.
    ImportTutorial(QMainWindow& window, Ui::ZQSProjectDocument& ui, QRect& savedFrame, EditTemplates& templates);
    ~ImportTutorial();
    ImportTutorial(const ImportTutorial&) = delete;
    ImportTutorial& operator=(const ImportTutorial&) = delete;

    // Runs the tutorial unless the user has seen it, or a tutorial runs.
    void showIfNeeded();
    bool running() const { return runner_ != nullptr; }
    // The sheet the scripts run over, built around the form's tutorial view; its buttons retitled
    // and retagged as a script first finds them.
    QDialog* sheet();
    bool sheetShown() const;
    // Moves the window to `wanted` in one second (at once while hidden), whole on its screen.
    void moveWindowTo(const QRect& wanted);

private:
    // The window's frame from before the tutorial, placed whole on the screen.
    void restoreWindow();

    QMainWindow& window_;
    Ui::ZQSProjectDocument& ui_;
    QRect& savedFrame_;
    EditTemplates& templates_;
    QPointer<QDialog> sheet_;
    // The script, from its start until its end is handled.
    std::unique_ptr<qb::ZV_Plist_State_Parser> runner_;
};

}  // namespace qb::document
