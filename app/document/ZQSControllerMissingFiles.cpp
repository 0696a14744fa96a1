// Files and title fonts a storyboard being read asks for.
#include "app/document/ZQSController.h"

#include "app/document/MediaRelink.h"
#include "app/document/MissingMedia.h"
#include "app/document/ZQSControllerEngineTarget.h"
#include "app/document/export/EditTemplatePackage.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "facade/QBObjCMediaPlayerPlayListDeserializer.h"

#include <filesystem>

namespace fs = std::filesystem;

bool ZQSController::fileMissing(const std::string& name, const GlobalCallerReplacementCheck& check,
                                const GlobalCallerMissingClip& clip, std::string* newFileName)
{
    if (!newFileName) return false;
    const auto missing = qb::document::parseStoredMediaPath(name);
    if (!missing) return false;

    // Templates name their media by bare name: the file of that name in Media beside the
    // template's main file, and nowhere else, tested as any replacement is. A project's name
    // that is not a whole path is asked for below, as a moved file is.
    if (const QUrl& main = projectWindow_.templates().templatePlaylistURL(); missing->bare && main.isLocalFile()) {
        const fs::path package = fs::path(main.toLocalFile().toStdString()).parent_path();
        const auto file = qb::document::EditTemplatePackage(package).mediaFile(missing->name);
        const auto refusal = file ? qb::document::replacementRefusal(*missing, *file, check)
                                  : std::optional<std::string>("it is not a file in the template's Media folder.");
        if (!refusal) {
            *newFileName = file->string();
            return true;
        }
        if (templateMediaRefused_) templateMediaRefused_->try_emplace(missing->name, *refusal);
        return false;
    }

    const auto found = relink_->find(*missing, name, check, clip);
    if (!found) return false;
    *newFileName = found->path;
    if (found->relinked) {
        _projectChangedOnLoad = true;
        setDocumentModified(true);
    }
    return true;
}

bool ZQSController::keepsMissingFile(const std::string& name)
{
    if (!storyboardClipsMissing_) return false;
    // Named as the person knows the clip: by its movie's name, or by what the project holds where
    // no file can be named (nothing, or a name cut by a zero byte or ending in a folder).
    const auto stored = qb::document::parseStoredMediaPath(name);
    QString shown = stored ? QString::fromStdString(stored->name)
                           : QString::fromStdString(name.substr(0, name.find('\0')));
    if (shown.isEmpty()) shown = tr("a clip naming no movie");
    if (!storyboardClipsMissing_->contains(shown)) storyboardClipsMissing_->append(shown);
    return true;
}

void ZQSController::fontMissing(const std::string& path, const std::string& token, bool* hasPath,
                               std::string* newPath, bool* hasToken, std::string* newToken)
{
    const auto font = qb::document::replacementTitleFont(path, token);
    if (!font) return;
    if (font->fallback)
        qWarning("Warning: Missing font '%s' is being replaced by '%s'", token.c_str(), font->postScriptName.c_str());
    if (newPath) {
        *newPath = font->path;
        if (hasPath) *hasPath = true;
    }
    if (newToken) {
        *newToken = font->postScriptName;
        if (hasToken) *hasToken = true;
    }
}

std::unique_ptr<QBObjCMediaPlayerPlayList> ZQSController::readPlayListAskingForMissingMedia(
    const QBObjCMediaPlayerSerializationObject& stored, std::string* whyRefused)
{
    mainThread();  // makes the engine target the queries reach the document through
    auto read = QBObjCMediaPlayerPlayListDeserializer::CreateWithSerializationObject(&stored, engineTarget_,
                                                                                     engineTarget_, whyRefused);
    // The storyboard would keep the records, and with them the document's target, for its life.
    if (read) {
        read->clearFileNameQueryCallback();
        read->clearFontPropertiesQueryCallback();
    }
    return read;
}
