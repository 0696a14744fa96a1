#pragma once
// The Help items of the project window: the support page, the installed manual, and the two
// tutorials run again. The tutorials themselves belong to their pages, which lend them here.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;

namespace qb::document {

class HelpMenu : public QObject {
    Q_OBJECT
public:
    // A tutorial as its page runs it: the setting that says the user has seen it, and the run,
    // which shows it unless that setting says so.
    struct Tutorial {
        QString seenKey;
        std::function<void()> run;
    };

    // The setting naming the maker's web site (a base address such as "https://www.example");
    // no default, so no support page opens until one is set.
    static constexpr const char* kWebHostKey = "WebHost";

    HelpMenu(Tutorial importTutorial, Tutorial editTutorial, QObject* parent = nullptr);

    // Tag 1 the support page in the browser, tag 0 the installed manual.
    void showHelp(int tag);
    // Forget that the tutorial was seen and run it again.
    void showImportTutorial();
    void showEditTutorial();
    // The support page on the web host; empty without a host.
    static QUrl supportPageAddress();
    // The installed manual, searched in the data folders; empty when it is not installed.
    static QString manualPath();

    // Help that is not there is not offered: the item of `command` enabled only with a support
    // address set or a manual installed. Answers whether it is enabled; nothing for a command
    // that is not one of these.
    std::optional<bool> validate(const QString& command, QAction* item) const;

private:
    static void runAgain(const Tutorial& tutorial);

    Tutorial importTutorial_;
    Tutorial editTutorial_;
};

}  // namespace qb::document
