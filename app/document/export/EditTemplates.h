#pragma once
// The edit templates of the project window: choosing one in the template browser (after the edit
// tutorial the first time, and after saving the project it replaces), optimising its camera
// movies, reading its storyboard, the edit room's template line and template lock, the
// description window with the thumbnail under the play head, and writing the storyboard as a
// template package.
// Its widgets of the form: the template line, and the tutorial's picture while the edit tutorial
// runs. What it needs of the package and the tutorial sheet it asks of its host; the conversions
// and the edit room it asks through their faces.

#include "app/document/PageAndMonitor.h"
#include "app/document/PlayerEngine.h"
#include "app/document/SharedAcrossThreads.h"
#include "app/document/export/StoryboardTemplate.h"
#include "app/document/export/TemplateDescription.h"
#include "libs/common/Value.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QBMediaPlayerUndo;
class QBObjCMediaPlayerPlayListStoryboard;
class QDialog;
class QLabel;
class QProgressBar;
class QWidget;
namespace qb {
class TemplateBrowserWindowController;
class TemplateInfoWindowController;
class ZorviStudioTemplate;
class ZV_Plist_State_Parser;
}  // namespace qb

namespace qb::document {

class EditTemplatePackage;
class EditTemplatesHost;
class ProjectPageHost;
class StoryboardClearing;
class TemplateMediaConversions;

class EditTemplates : public QObject, public TemplateDescription, public StoryboardTemplate {
    Q_OBJECT
public:
    // The page's widgets of the window's form.
    struct Widgets {
        // The edit room's template line.
        QLabel* templateLine;
        // The picture of the document's tutorial sheet, which the edit tutorial starts on.
        QLabel* tutorialImage;
    };
    // The document's state the templates read and keep: the window, the storyboard with the engine
    // that shows it and its history, and the project's name and file.
    struct Shared {
        QWidget& window;
        const SharedAcrossThreads<QBObjCMediaPlayerPlayListStoryboard>& playList;
        const std::atomic<MonitorState>& monitorState;
        // The edit room's player and its storyboard timeline.
        const PlayerEngine& engine;
        const std::unique_ptr<QBMediaPlayerUndo>& undoStack;
        bool& loadedPlaylist;
        bool& namedFile;
        QUrl& fileURL;
    };

    // Makes the template browser, a sheet of the window, and connects its choices. The template
    // media are converted by `conversions`.
    EditTemplates(Widgets widgets, Shared shared, ProjectPageHost& host, EditTemplatesHost& templatesHost,
                  TemplateMediaConversions& conversions);
    ~EditTemplates() override;
    // The edit room, which empties the storyboard for the blank template; made after the
    // templates, it is handed over once by the window's set-up.
    void setStoryboardClearing(StoryboardClearing& room);

    // The template the storyboard came from: its reference (name, URL, music) as the browser and
    // the project file name it, empty for none. Setting it alone changes nothing else.
    const QVariantMap& templateReference() const override { return _templateReference; }
    void setTemplateReference(const QVariantMap& reference) { _templateReference = reference; }
    // A project read with a template: the browser counts the template in use again, and the
    // template's media are looked for beside its main file.
    void takeProjectTemplate(const QVariantMap& reference);
    // The main file of the template the storyboard came from, beside which its media are.
    const QUrl& templatePlaylistURL() const { return _templatePlaylistURL; }
    // The edit room's template lock, which the storyboard carries.
    bool templateLocked() const { return _templateLocked; }
    void setTemplateLocked(bool locked) override { _templateLocked = locked; }
    // The template browser: null once the window has taken it down.
    qb::TemplateBrowserWindowController* templateBrowser() const;
    // Whether the browser opens by itself the next time the edit room is shown (a new project,
    // or a project saved before its storyboard was chosen).
    bool offersTemplateBrowser() const { return _showTemplateBrowser; }
    void setOffersTemplateBrowser(bool offers) { _showTemplateBrowser = offers; }
    // The edit room shown: the browser opens when it is offered, once.
    void offerTemplateBrowser();
    // Whether the edit tutorial runs (the import tutorial waits for it to end).
    bool editTutorialRunning() const { return editTutorial_ != nullptr; }

    static constexpr const char* kSeenEditTutorialKey = "com.Zorvi.SeenEditTutorial";
    static constexpr const char* kEditTutorialScript = "/EditTutorial.plist";

    // Writes the edit template package of the storyboard at the URL, with the information
    // window's description and thumbnail: whole or not at all (the save-as-template writer).
    bool writeTemplatePackage(const QUrl& url, QString* error);
    // The browser's choice (null: the blank template): after the edit tutorial the first time,
    // and after the save prompt when a storyboard would be replaced.
    void loadTemplateIntoPlaylist(std::shared_ptr<qb::ZorviStudioTemplate> chosen);
    void removeTemplate(const QUrl& url);
    void closeTemplateBrowserSheet();
    // Opens the template browser as a sheet of the window.
    void loadTemplate(QObject* sender);
    // Asks whether to save the project the template replaces; tests answer it themselves.
    using SaveOldPlaylistPrompt = std::function<int()>;  // 1 save, 0 don't save, -1 cancel
    static void setSaveOldPlaylistPrompt(SaveOldPlaylistPrompt prompt);
    // The first "Untitled.zqs", "Untitled 2.zqs", ... that names nothing in `folder`.
    static QString freeUntitledProjectPath(const QString& folder);
    // Reads the storyboard of the package folder, first optimising the camera movies of its
    // Media folder (the end of the last optimisation job calls this again).
    void loadAndOptimizeTemplate(const QUrl& packageURL, const QVariantMap& reference);
    // The optimisation sheet: the jobs' frames advance it; the end of the last job closes it.
    QDialog* templateOptimizeSheet();
    // The edit room's template line as the window first shows it: the template the storyboard
    // came from, or nothing.
    void showTemplateLine();
    // Fills the edit room's template line from the template reference.
    void displayTemplateDescription();
    // The information window asks for the picture under the play head (none unless the
    // whole storyboard is shown).
    void templateThumbnailImageSet(qb::TemplateInfoWindowController* controller);
    // A template about to be written at `path` without a name: the description window, modal,
    // named after the file. False when the user cancels; a window made just for this goes again.
    bool askTemplateDescription(const std::string& path) override;
    // After templates were installed: the browser sheet of the window opens again when it is
    // the active one.
    void refreshTemplatesInSheets();
    void templateLockSelected(QObject* sender);
    void editTemplateDescription(QObject* sender) override;
    // The template description window, once made (on first use, or by opening a template).
    qb::TemplateInfoWindowController* templateInfoWindow() const override;
    // The description window, made now when there is none (a project read with a description).
    qb::TemplateInfoWindowController* makeTemplateInfoWindow();
    // Gives back the template's use count and forgets the reference.
    void releaseTemplateReference();
    // As releaseTemplateReference, the template line emptied with it: the storyboard was cleared.
    // Nothing for a storyboard without template.
    void forgetStoryboardTemplate() override;

private:
    void connectTemplateInfoWindow();
    // The description window made on first use, its empty number of cuts and missing thumbnail
    // filled from the storyboard.
    qb::TemplateInfoWindowController* prepareTemplateInfoWindow();
    void chooseTemplate(std::shared_ptr<qb::ZorviStudioTemplate> chosen);
    void promptToSaveOldPlaylist(std::shared_ptr<qb::ZorviStudioTemplate> chosen);
    // "Save" saves first (an unnamed project under a free "Untitled" name) and loads the template
    // into a new untitled project only when the save worked.
    void saveOldPlaylistSheetDidEnd(int returnCode, std::shared_ptr<qb::ZorviStudioTemplate> chosen);
    void loadSelectedTemplateIntoPlaylist(std::shared_ptr<qb::ZorviStudioTemplate> chosen);
    void runEditTutorial();
    // The end of the edit tutorial: 0 loads the template chosen before it.
    void editTutorialDidEnd(int returnCode);
    // Converts the template's camera movies; when none of them can be converted, names them and
    // loads the storyboard without them.
    void optimizeTemplateMedia(const EditTemplatePackage& package, const std::vector<std::string>& movies);
    // The stored storyboard and the template line, once the media are what they will be.
    void loadTemplateStoryboard(const EditTemplatePackage& package);
    void advanceTemplateOptimizeProgress(double frames);
    void closeTemplateOptimizeSheet();
    bool readTemplateStoryboard(const EditTemplatePackage& package, const std::vector<qb::Value>& playlist);
    static QVariantMap variantOf(const qb::Dictionary& d);

    Widgets widgets_;
    Shared shared_;
    ProjectPageHost& host_;
    EditTemplatesHost& templatesHost_;
    TemplateMediaConversions& conversions_;
    StoryboardClearing* storyboard_ = nullptr;
    QVariantMap _templateReference;
    QUrl _templatePlaylistURL;
    bool _templateLocked = false;
    QPointer<qb::TemplateBrowserWindowController> _templateBrowserController;
    bool _showTemplateBrowser = true;
    // The edit tutorial's script while it runs, the sheet it runs over and the window's frame
    // before it, which the window gets back at its end.
    std::unique_ptr<qb::ZV_Plist_State_Parser> editTutorial_;
    QPointer<QDialog> tutorialSheet_;
    QRect frameBeforeTutorial_;
    QPointer<qb::TemplateInfoWindowController> _templateWindowController;
    // The browser's choice while the edit tutorial runs before it is loaded.
    std::shared_ptr<qb::ZorviStudioTemplate> _selectedTemplate;
    QPointer<QDialog> _templateOptimizePanel;
    QPointer<QLabel> _templateFile;
    QPointer<QProgressBar> _templateProgress;
    // The small storyboard copy of the last thumbnail; apart from the export's copy, which a
    // running export is still reading.
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> thumbnailPlayList_;
};

}  // namespace qb::document
