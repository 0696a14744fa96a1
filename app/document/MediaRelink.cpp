#include "app/document/MediaRelink.h"

#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/RelinkAccessory.h"
#include "libs/metadata/AlertHook.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QThread>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qb::document {

namespace {

MediaRelink::Panel& panelHook()
{
    static MediaRelink::Panel hook;
    return hook;
}

MediaRelink::Question& questionHook()
{
    static MediaRelink::Question hook;
    return hook;
}

bool onQtMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

void MediaRelink::setPanel(Panel panel) { panelHook() = std::move(panel); }
void MediaRelink::setQuestion(Question question) { questionHook() = std::move(question); }

MediaRelink::MediaRelink(QWidget* window) : window_(window) {}

MediaRelink::~MediaRelink() = default;

void MediaRelink::forgetAnswers()
{
    mapped_.clear();
    swapped_.clear();
    answered_.clear();
}

std::optional<QString> MediaRelink::runPanel(const Request& request)
{
    if (!accessory_) accessory_ = std::make_unique<qb::RelinkAccessory>();
    auto* accessory = static_cast<qb::RelinkAccessory*>(accessory_.get());
    qb::QBOpenSavePanel* panel = accessory->panel();
    panel->setWindowTitle(request.title);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(request.fileType.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + request.fileType);
    accessory->clipRelinkFilePath()->setText(request.missingPath);
    accessory->clipRelinkMessage()->setText(request.message);
    accessory->clipRelinkFrameRate()->setText(request.frameRate);
    accessory->clipRelinkFrameSize()->setText(request.frameSize);
    // The panel is kept between questions: each starts on its own file's name, never on the
    // previous answer, which Return would take again.
    if (!lastFolder_.isEmpty()) panel->setDirectory(lastFolder_);
    panel->selectFile(request.missingName);
    if (panelHook()) return panelHook()(request, accessory);

    QDialog dialog(window_);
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

bool MediaRelink::useAnyway(const QString& text)
{
    if (questionHook()) return questionHook()(text);
    QMessageBox box(window_);
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Return keeps the clip missing: a wrong clip played in its place is the worse mistake.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<RememberedMedia> MediaRelink::find(const StoredMediaPath& missing, const std::string& name,
                                                 const GlobalCallerReplacementCheck& check,
                                                 const GlobalCallerMissingClip& clip)
{
    if (auto known = rememberedMedia(missing, name, swapped_, mapped_, check)) return known;
    const QString shownName = QString::fromStdString(missing.name);
    // A clip's picture and its sound name one file, each with its own test, and a movie may stand
    // in several cells: the person was asked for it once, and said to use it though it may be
    // another clip's. A file another part took and this one cannot use is told, not asked again.
    if (const auto answered = answered_.find(name); answered != answered_.end()) {
        std::string doubt;
        const auto refusal = replacementRefusal(missing, answered->second, check, &doubt);
        if (!refusal) return RememberedMedia{answered->second, true};
        qb::showAlert(tr("“%1” cannot fully replace “%2”: %3\nThe part of the clip it cannot stand for stays missing.")
                          .arg(QString::fromStdString(answered->second), shownName,
                               QString::fromStdString(refusal.value_or("the studio cannot use it there.")))
                          .toStdString());
        return std::nullopt;
    }
    // A panel runs on the main thread only, where every read of a project or template happens.
    if (skipAll_ || !onQtMainThread() || leftMissing_.count(name)) return std::nullopt;
    Request request;
    request.title = tr("Find Missing File: ") + shownName;
    const std::string extension = fs::path(missing.name).extension().string();
    request.fileType = extension.size() > 1 ? QString::fromStdString(extension.substr(1)) : QString();
    request.missingPath = QString::fromStdString(name);
    request.missingName = shownName;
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
        const std::optional<QString> chosen = runPanel(request);
        if (!chosen) {
            leftMissing_.insert(name);
            skipAll_ = static_cast<qb::RelinkAccessory*>(accessory_.get())->skipAll();
            return std::nullopt;
        }
        std::error_code ec;
        // Stored references are whole paths, whatever form the answer came in.
        path = fs::absolute(fs::path(chosen->toStdString()), ec).lexically_normal();
        if (ec) path = fs::path(chosen->toStdString());
        std::string doubt;
        const auto refusal = replacementRefusal(missing, path, check, &doubt);
        if (!refusal && doubt.empty()) break;
        if (!refusal) {
            if (useAnyway(tr("'%1' is not the movie this clip was made from (%2). Use it anyway?")
                              .arg(QString::fromStdString(path.filename().string()), QString::fromStdString(doubt))))
                break;
            leftMissing_.insert(name);
            return std::nullopt;
        }
        qb::showAlert(tr("“%1” cannot replace “%2”: %3\nChoose another file, or Cancel to leave the clip missing.")
                          .arg(QString::fromStdString(path.string()), QString::fromStdString(missing.name),
                               QString::fromStdString(*refusal))
                          .toStdString());
    }
    answered_[name] = path.string();
    lastFolder_ = QString::fromStdString(path.parent_path().string());
    rememberMediaChoice(missing, name, path, swapped_, mapped_);
    return RememberedMedia{path.string(), true};
}

}  // namespace qb::document
