// Files and title fonts a storyboard being read asks for.
#include "app/document/ZQSController.h"

#include "app/document/export/EditTemplatePackage.h"
#include "app/document/MissingMedia.h"
#include "app/document/ZQSControllerEngineTarget.h"
#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/RelinkAccessory.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "facade/QBObjCMediaPlayerPlayListDeserializer.h"
#include "libs/metadata/AlertHook.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QThread>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

ZQSController::RelinkPanel& relinkPanelHook()
{
    static ZQSController::RelinkPanel hook;
    return hook;
}

bool onQtMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

void ZQSController::setRelinkPanel(RelinkPanel panel) { relinkPanelHook() = std::move(panel); }

std::optional<QString> ZQSController::runRelinkPanel(const RelinkRequest& request)
{
    if (!_clipRelinkPanel) _clipRelinkPanel = std::make_unique<qb::RelinkAccessory>();
    auto* accessory = static_cast<qb::RelinkAccessory*>(_clipRelinkPanel.get());
    qb::QBOpenSavePanel* panel = accessory->panel();
    panel->setWindowTitle(request.title);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(request.fileType.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + request.fileType);
    accessory->clipRelinkFilePath()->setText(request.missingPath);
    accessory->clipRelinkMessage()->setText(request.message);
    accessory->clipRelinkFrameRate()->setText(request.frameRate);
    accessory->clipRelinkFrameSize()->setText(request.frameSize);
    if (relinkPanelHook()) return relinkPanelHook()(request, accessory);

    QDialog dialog(window_.get());
    dialog.setWindowTitle(request.title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(accessory);
    // The embedded file dialog hides itself when it closes; it is shown again for each file.
    panel->show();
    QObject::connect(panel, &QFileDialog::accepted, &dialog, &QDialog::accept);
    QObject::connect(panel, &QFileDialog::rejected, &dialog, &QDialog::reject);
    const int result = dialog.exec();
    // The accessory outlives the dialog, skip-all ticked or not.
    accessory->setParent(nullptr);
    if (result != QDialog::Accepted) return std::nullopt;
    const QStringList files = panel->selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.front();
}

bool ZQSController::fileMissing(const std::string& name, const GlobalCallerReplacementCheck& check,
                                const GlobalCallerMissingClip& clip, std::string* newFileName)
{
    if (!newFileName) return false;
    const auto missing = qb::document::parseStoredMediaPath(name);
    if (!missing) return false;

    if (missing->bare) {
        // Templates name their media by bare name: the file of that name in Media beside the
        // template's main file, and nowhere else.
        const QUrl& main = templates_->templatePlaylistURL();
        if (!main.isLocalFile()) return false;
        const fs::path package = fs::path(main.toLocalFile().toStdString()).parent_path();
        const auto file = qb::document::EditTemplatePackage(package).mediaFile(missing->name);
        if (!file) return false;
        *newFileName = file->string();
        return true;
    }

    if (const auto known = qb::document::rememberedMedia(*missing, name, fileMissingSwappedFiles,
                                                         fileMissingMappedDirectories, check)) {
        *newFileName = known->path;
        if (known->relinked) {
            _projectChangedOnLoad = true;
            setDocumentModified(true);
        }
        return true;
    }

    // A panel runs on the main thread only, where every read of a project or template happens.
    if (_skipAllMissing || !onQtMainThread() || fileMissingLeftMissing_.count(name)) return false;
    const QString shownName = QString::fromStdString(missing->name);
    // A clip's picture and its sound name one file, each with its own test: the person was asked
    // for it once. A file the other part took and this one cannot use is told, not asked again.
    if (const auto answered = fileMissingAnswered_.find(name); answered != fileMissingAnswered_.end()) {
        const auto refusal = qb::document::replacementRefusal(*missing, answered->second, check);
        qb::showAlert(tr("“%1” cannot fully replace “%2”: %3\nThe part of the clip it cannot stand for stays missing.")
                          .arg(QString::fromStdString(answered->second), shownName,
                               QString::fromStdString(refusal.value_or("the studio cannot use it there.")))
                          .toStdString());
        return false;
    }
    RelinkRequest request;
    request.title = tr("Find Missing File: ") + shownName;
    const std::string extension = fs::path(missing->name).extension().string();
    request.fileType = extension.size() > 1 ? QString::fromStdString(extension.substr(1)) : QString();
    request.missingPath = QString::fromStdString(name);
    request.message = tr("The project's media moved or were not found: “%1” is no longer where the project last "
                         "saw it. Choose the file where it is now, or Cancel to leave the clip missing.")
                          .arg(shownName);
    // The rate itself, to two places: the rounded names of the import panel would call 30 "29.97".
    request.frameRate = clip.rate && clip.scale
                            ? tr("%1 fps").arg(double(clip.scale) / clip.rate, 0, 'f', 2)
                            : QString();
    request.frameSize = clip.width && clip.height ? QStringLiteral("%1 x %2").arg(clip.width).arg(clip.height) : QString();
    if (request.frameRate.isEmpty()) request.frameRate = tr("Not known");
    if (request.frameSize.isEmpty()) request.frameSize = tr("Not known");
    // Asked until a file the engine can use is chosen, or the panel is cancelled and the clip
    // stays missing; a refused file changes nothing.
    fs::path path;
    for (;;) {
        const std::optional<QString> chosen = runRelinkPanel(request);
        if (!chosen) {
            fileMissingLeftMissing_.insert(name);
            _skipAllMissing = static_cast<qb::RelinkAccessory*>(_clipRelinkPanel.get())->skipAll();
            return false;
        }
        std::error_code ec;
        // Stored references are whole paths, whatever form the answer came in.
        path = fs::absolute(fs::path(chosen->toStdString()), ec).lexically_normal();
        if (ec) path = fs::path(chosen->toStdString());
        const auto refusal = qb::document::replacementRefusal(*missing, path, check);
        if (!refusal) break;
        qb::showAlert(tr("“%1” cannot replace “%2”: %3\nChoose another file, or Cancel to leave the clip missing.")
                          .arg(QString::fromStdString(path.string()), QString::fromStdString(missing->name),
                               QString::fromStdString(*refusal))
                          .toStdString());
    }
    *newFileName = path.string();
    fileMissingAnswered_[name] = path.string();
    _projectChangedOnLoad = true;
    setDocumentModified(true);
    qb::document::rememberMediaChoice(*missing, name, path, fileMissingSwappedFiles, fileMissingMappedDirectories);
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
