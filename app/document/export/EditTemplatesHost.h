#pragma once
// What the edit templates ask of the document beyond what every page asks: the project's package
// and its saving, the storyboard read from a template, the entry being edited, and the tutorial
// sheet with the window's frame.

#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <string>

class QBObjCMediaPlayerPlayList;
class QBObjCMediaPlayerSerializationObject;
class QDialog;
class QRect;

namespace qb::document {

class PackageContents;

class EditTemplatesHost {
public:
    // The project's state as an edit template package holds it.
    virtual bool fillTemplatePackage(PackageContents& contents, QString* error) = 0;
    // Saves the project where it is (an unnamed one asks where first).
    virtual bool saveProject(QString* error) = 0;
    // The folder projects were last opened from or saved to.
    virtual QString lastProjectFolder() const = 0;
    // Saves the project under the URL as its new name ("save as").
    virtual bool saveProjectAs(const QUrl& url, QString* error) = 0;
    // A template's storyboard read with the document answering missing media (from the template's
    // Media folder) and fonts; without one, `whyRefused` says what in it the engine refused.
    // `mediaRefused` gets each bare media name the Media folder could not give, with why.
    virtual std::unique_ptr<QBObjCMediaPlayerPlayList> readStoryboard(const QBObjCMediaPlayerSerializationObject& stored,
                                                                      std::string* whyRefused,
                                                                      std::map<std::string, std::string>* mediaRefused) = 0;
    // The storyboard entry taken out for editing goes back into the storyboard.
    virtual void releaseEditedEntry() = 0;
    // The tutorial sheet a script runs over, its buttons tagged for the script.
    virtual QDialog* prepareTutorialSheet() = 0;
    // Whether the import tutorial runs over the sheet (or has ended, its end not yet handled).
    virtual bool importTutorialRunning() const = 0;
    // The window moved to a tutorial's frame, or back, whole on its screen.
    virtual void moveWindowTo(const QRect& frame) = 0;

protected:
    ~EditTemplatesHost() = default;
};

}  // namespace qb::document
