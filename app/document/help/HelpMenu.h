#pragma once
// The Help items of the project window: the support page, the installed manual, and the two
// tutorials run again. The tutorials themselves belong to their pages; the document runs them.

#include "app/document/ProjectPageHost.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QAction;

namespace qb::document {

class HelpMenu : public QObject {
    Q_OBJECT
public:
    // The settings that say the user has seen each tutorial.
    struct TutorialSettings {
        QString seenImport;
        QString seenEdit;
    };

    // The setting naming the maker's web site (a base address such as "https://www.example");
    // no default, so no support page opens until one is set.
    static constexpr const char* kWebHostKey = "WebHost";

    HelpMenu(TutorialSettings settings, ProjectPageHost& host, QObject* parent = nullptr);

    // The help the Help menu opens: the installed manual, or the support page in the browser.
    enum class Help { Manual, SupportPage };
    void showHelp(Help which);
    // Forget that the tutorial was seen and run it again.
    void showImportTutorial();
    void showEditTutorial();
    // The support page on the web host; empty without a host.
    static QUrl supportPageAddress();
    // The installed manual, searched in the data folders; empty when it is not installed.
    static QString manualPath();

    // Help that is not there is not offered: the item of `command` enabled only with a support
    // address set or a manual installed, and its tool tip and status tip saying why not.
    // Answers whether it is enabled; nothing for a command that is not one of these.
    std::optional<bool> validate(const QString& command, QAction* item) const;
    // Why the item of `command` is not offered, in words for its tool tip and status line;
    // empty when it is.
    static QString unavailableReason(const QString& command);

private:
    void runAgain(const QString& seenKey, Tutorial which);

    TutorialSettings settings_;
    ProjectPageHost& host_;
};

}  // namespace qb::document
