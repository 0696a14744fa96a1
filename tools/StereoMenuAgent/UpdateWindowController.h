#pragma once
// The component version window: installed and available version of each of the codec maker's
// components (up to four rows), the weekly-check box, and an update button shown when a
// component is out of date. Closing it with Update opens the download of the codec edition
// installed last.

#include "ComponentVersionInfo.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
namespace pugi {
class xml_document;
}

namespace qb::agent {

class UpdateWindowController : public QDialog {
    Q_OBJECT
public:
    // Codes of the modal run: kOK closes and opens nothing; kUpdate opens the download.
    static constexpr int kOK = 1;
    static constexpr int kUpdate = 2;

    struct Hooks {
        std::function<void(const QUrl&)> openUrl;  // the desktop's browser in the program
        std::function<double()> now;               // seconds since 2001-01-01
    };
    explicit UpdateWindowController(Hooks hooks, QWidget* parent = nullptr);
    ~UpdateWindowController() override;

    // Finds the installed components (once, when the controller is made).
    void loadVersions();
    // Keeps the version document and fills the rows from it.
    void setVersions(std::unique_ptr<pugi::xml_document> document);
    void refreshVersionDisplay();
    // Whether an automatic check shows the window: a listed component with a known installed
    // version below the available one.
    bool updateReady() const;
    // First display: rows, the check box from the preference, the update button.
    void windowDidLoad();
    // Runs the window modally; afterwards opens the download (unless the code is kOK), stores
    // the time of the check and closes. Answers the code.
    int runModal();
    void handleOKUpdate(int tag);
    void checkUpdateChanged(bool on);

    QLabel* applicationLabel(int row) const { return rows_[row].application; }
    QLabel* installedLabel(int row) const { return rows_[row].installed; }
    QLabel* availableLabel(int row) const { return rows_[row].available; }
    QPushButton* updateButton() const { return updateButton_; }
    QPushButton* okButton() const { return okButton_; }
    QCheckBox* autoCheck() const { return autoCheck_; }
    const std::vector<std::string>& componentNames() const { return componentNames_; }
    const ComponentVersionInfo* component(const std::string& name) const;

protected:
    void reject() override { handleOKUpdate(kOK); }  // closing the window updates nothing

private:
    void openDownload();

    struct Row {
        QLabel* application;
        QLabel* installed;
        QLabel* available;
    };
    Hooks hooks_;
    Row rows_[4];
    QPushButton* updateButton_;
    QPushButton* okButton_;
    QCheckBox* autoCheck_;
    std::unique_ptr<pugi::xml_document> versionDoc_;
    std::vector<std::string> componentNames_;
    std::map<std::string, ComponentVersionInfo> components_;
    bool loaded_ = false;
};

}  // namespace qb::agent
