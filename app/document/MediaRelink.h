#pragma once
// The answers a person gives for media a project being read has lost, kept for the document's
// life so that each file is asked for once, and the relink panel that asks for them.

#include "app/document/MissingMedia.h"
#include "engine/media/GlobalCallerCallType.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace qb::document {

class MediaRelink {
    Q_DECLARE_TR_FUNCTIONS(MediaRelink)
public:
    // Where a missing media file is now: the relink panel around the accessory (a
    // qb::RelinkAccessory: the missing path and the skip-all box), its one file type allowed.
    // Answers the chosen file, nothing when cancelled. Tests answer it; empty runs the panel.
    struct Request {
        QString title;
        QString fileType;  // extension without the dot; empty: any
        QString missingPath;
        // The missing file's own name, which the panel offers in the folder last answered.
        QString missingName;
        // What the panel says: that the project's media moved or were not found, and the frame
        // rate and size the project stored for the clip ("Not known" for a sound alone).
        QString message;
        QString frameRate;
        QString frameSize;
    };
    using Panel = std::function<std::optional<QString>(const Request& request, QWidget* accessory)>;
    static void setPanel(Panel panel);
    // Whether to use a chosen movie that may be another clip's: the question, whole, answered Yes
    // (true) or No. Tests answer it; empty asks in a message box over the window.
    using Question = std::function<bool(const QString& text)>;
    static void setQuestion(Question question);

    // The panel opens over `window`.
    explicit MediaRelink(QWidget* window);
    ~MediaRelink();
    MediaRelink(const MediaRelink&) = delete;
    MediaRelink& operator=(const MediaRelink&) = delete;

    // The file that stands for the missing `stored` path (`missing`, not a bare name): what the
    // earlier answers say, else the panel's answer, asked until a file passes `check` (the test
    // the engine will make of it) or the panel is cancelled; nothing is remembered until a file
    // passes. A file the project says is another clip's movie is used only when the person says
    // so; No leaves the clip missing. `relinked` tells the project changed. Nothing without an
    // answer.
    std::optional<RememberedMedia> find(const StoredMediaPath& missing, const std::string& stored,
                                        const GlobalCallerReplacementCheck& check, const GlobalCallerMissingClip& clip);
    // A project read anew may ask again after Skip All.
    void startRead() { skipAll_ = false; }
    // The files chosen and folders mapped are forgotten (the window closed).
    void forgetAnswers();

private:
    std::optional<QString> runPanel(const Request& request);
    bool useAnyway(const QString& text);

    QWidget* window_;
    // Missing paths the user answered with another name, and folders where a missing folder's
    // files were found.
    SwappedFiles swapped_;
    MappedDirectories mapped_;
    // Missing paths the user left missing: their other entries (a clip's sound) are not asked again.
    std::set<std::string> leftMissing_;
    // Missing paths a panel was answered for with a file: a clip's picture and sound name the
    // same file, and the clip is asked about once.
    std::map<std::string, std::string> answered_;
    // Skip All was ticked when a panel was cancelled: nothing more is asked in this read.
    bool skipAll_ = false;
    // Where the last answer was: the next question starts there.
    QString lastFolder_;
    // The relink panel's accessory, made on first use and kept, so that skip-all stays ticked.
    std::unique_ptr<QWidget> accessory_;
};

}  // namespace qb::document
