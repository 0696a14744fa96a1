// The project package of the document written: the project or an edit template, whole or not
// at all, and the project saved (where it is, or under a new name). The format itself is
// ZQSProjectPackage; reading is ZQSControllerPackageRead.cpp.
#include "app/document/ZQSController.h"
#include "app/uikit/DialogFolders.h"
#include "app/uikit/ProjectFileDialogs.h"

#include "app/document/TableCells.h"

#include "ui_ZQSProjectDocument.h"

#include "libs/corrections/ColorDatabaseRecord.h"
#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/document/ZQSProjectPackage.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSViewWithMenu.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/storyboard/QBMediaPlayerUndoState.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListDeserializer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "app/corrections/dialogs/DialogHooks.h"
#include "libs/common/TerminationRequest.h"
#include "libs/metadata/AlertHook.h"
#include "libs/metadata/CodecPreferences.h"
#include "libs/common/ConversionParameterKeys.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QTableWidget>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <set>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qb::document;
using QBHDClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

ZQSController::SavePanel& savePanel()
{
    static ZQSController::SavePanel panel;
    return panel;
}

ZQSController::PackageHolder& packageHolder()
{
    static ZQSController::PackageHolder holder;
    return holder;
}

ZQSController::ChangedOnDiskQuestion& changedOnDiskQuestion()
{
    static ZQSController::ChangedOnDiskQuestion question;
    return question;
}

std::optional<qb::Data> jpegOf(const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return encodeJpeg(rgba.constBits(), std::uint32_t(rgba.width()), std::uint32_t(rgba.height()),
                      std::size_t(rgba.bytesPerLine()));
}

std::vector<std::int64_t> selectedTableRows(QTableWidget* table)
{
    std::vector<std::int64_t> rows;
    if (auto* model = table->selectionModel())
        for (const auto& index : model->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

qb::Value fromVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return std::int64_t(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong: return std::uint64_t(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString: return v.toString().toStdString();
    case QMetaType::QVariantList: {
        qb::Array a;
        for (const auto& e : v.toList()) a.push_back(fromVariant(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        qb::Dictionary d;
        const auto map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) d[it.key().toStdString()] = fromVariant(it.value());
        return d;
    }
    default: return {};
    }
}

}  // namespace

void ZQSController::setSavePanel(SavePanel panel) { savePanel() = std::move(panel); }

void ZQSController::setPackageHolder(PackageHolder holder) { packageHolder() = std::move(holder); }

void ZQSController::setChangedOnDiskQuestion(ChangedOnDiskQuestion question)
{
    changedOnDiskQuestion() = std::move(question);
}

bool ZQSController::appendDatabase(const QString& path, std::vector<std::uint8_t>& data)
{
    if (path.isEmpty()) return false;
    return qb::corrections::appendDatabase(fs::path(path.toStdString()), data);
}

// ---- Writing

bool ZQSController::fillPackage(PackageContents& contents, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    ProjectMainFile& main = contents.main;
    const bool project = contents.kind() == PackageKind::project;
    if (project) {
        for (auto& item : state_.bins->sourceItems()) {
            const std::string base = baseName(item->rightPathAtIndex(0).value_or(std::string()));
            if (auto thumbnail = item->thumbnail())
                if (auto jpeg = encodeJpeg(*thumbnail))
                    item->setThumbnailPath(contents.add(entry::kImportThumbnails, base, "jpg", std::move(*jpeg)));
            if (item->isReferenceMovie()) {
                if (auto movie = item->rightReferenceMovieData())
                    item->setReferenceMoviePath(contents.add(entry::kReferenceMovies, base, "mov", std::move(*movie)), 0);
                if (item->is3D())
                    if (auto movie = item->leftReferenceMovieData())
                        item->setReferenceMoviePath(
                            contents.add(entry::kReferenceMovies,
                                         baseName(item->leftPathAtIndex(0).value_or(std::string())), "mov",
                                         std::move(*movie)),
                            1);
            }
            main.importBin.push_back(item->asDictionary());
        }
        const auto& jobs = projectWindow_.conversion().conversionList();
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const auto& job = jobs[i];
            if (auto* cell = projectWindow_.conversion().conversionCell(i))
                if (auto jpeg = jpegOf(cell->thumbnail()))
                    contents.add(entry::kConversionThumbnails, baseName(job->destinationPath()), "jpg",
                                 std::move(*jpeg));
            qb::Value stored = job->asDictionary();
            if (stored.isNull())
                return fail(tr("The conversion of %1 cannot be stored.")
                                .arg(QString::fromStdString(job->destinationPath())));
            main.conversionBin.push_back(std::move(stored));
        }
        // The records read that made no clip go back where they were among the rows.
        std::size_t unread = 0;
        const auto writeUnreadBefore = [&](std::size_t row) {
            unread = readState_.writeEditBinRecords(unread, row, contents);
        };
        const auto& editBin = state_.bins->editBinItems();
        for (std::size_t row = 0; row < editBin.size(); ++row) {
            writeUnreadBefore(row);
            auto& clip = editBin[row];
            const unsigned type = clip->getType();
            qb::Dictionary record{{"itemType", type}};
            if (type == QBHDClip::kType)
                if (auto* state = extractVideoStateParserFromAEPLVideoClip(clip.get())) {
                    const std::string guid = state->GUIDString();
                    // The GUID names package entries: only its own form may.
                    if (isGuidText(guid)) {
                        if (const auto& t = state->thumbnail())
                            if (auto jpeg = encodeJpeg(t->rgba.data(), t->width, t->height, t->rowBytes))
                                contents.add(entry::kEditThumbnails, guid, "jpg", std::move(*jpeg));
                        if (const auto metadata = state->pathToMetadata()) {
                            qb::Data sidecar;
                            if (qb::corrections::appendDatabase(*metadata, sidecar))
                                contents.add(entry::kSidecarFiles, guid, "fdb", std::move(sidecar));
                        }
                    }
                    for (auto& [key, value] : state->asDictionary()) record.insert_or_assign(key, value);
                }
            const auto serialized = clip->serialize();
            auto array = serialized ? serialized->array() : std::nullopt;
            // A clip the file would not hold is not silently dropped from the project.
            if (!array) return fail(tr("The clip in row %1 of the edit bin cannot be stored.").arg(row + 1));
            record["playlistArray"] = std::move(*array);
            main.editBin.emplace_back(std::move(record));
        }
        writeUnreadBefore(std::numeric_limits<std::size_t>::max());
    }

    if (_nibLoaded) {
        // What opening sets again: the window's own area, without the desktop's frame around it.
        const QRect frame = window()->geometry();
        main.windowRect = {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())};
    } else {
        main.windowRect = {double(_savedWindowRect.x()), double(_savedWindowRect.y()),
                           double(_savedWindowRect.width()), double(_savedWindowRect.height())};
    }

    // A template's description, thumbnail and storyboard copy are the template writer's.
    if (project) {
        if (qb::TemplateInfoWindowController* info = projectWindow_.templates().templateInfoWindow()) {
            // Named as the package being written is, not as the document was (Save As).
            if (auto jpeg = jpegOf(info->templateThumbnail())) contents.addNamedAfterPackage("jpg", std::move(*jpeg));
            main.templateDescription = info->templateMetadata();
        }
        if (state_.playList) {
            const auto serialized = state_.playList->serialize();
            auto array = serialized ? serialized->array() : std::nullopt;
            if (!array) return fail(tr("The storyboard cannot be stored."));
            main.playlist = std::move(*array);
        } else if (readState_.unreadStoryboard()) {
            main.playlist = *readState_.unreadStoryboard();
        }
    }

    main.activePage = int(state_.activePage);
    main.selectedSourceRows = selectedTableRows(ui()->_sourceClipTable);
    const auto editRows = selectedTableRows(ui()->_qbMovClipTable);
    if (editRows.size() == 1) {
        // Counted in the written bin, whose kept records stand among the rows.
        const std::size_t row = std::size_t(editRows.front());
        main.selectedEditClip = std::int64_t(readState_.writtenRowOf(row));
        if (auto* state = extractVideoStateParserFromAEPLVideoClip(state_.editedItem.get()))
            main.editFrameNumber = std::int64_t(state->frameNumber());
    }
    main.showTemplateBrowser = projectWindow_.templates().offersTemplateBrowser();
    if (project) {
        const qb::Value reference = fromVariant(projectWindow_.templates().templateReference());
        if (const auto* d = reference.dictionary()) main.templateReference = *d;
    }
    return true;
}

bool ZQSController::writeToURL(const QUrl& url, const QString& type, QString* error)
{
    return writePackage(url, type, error, {}, nullptr);
}

bool ZQSController::writePackage(const QUrl& url, const QString& type, QString* error,
                                 const std::function<bool(std::string& why)>& mayReplace,
                                 std::optional<PackageStamp>* written)
{
    // Judged and written where the kernel puts it, not where the path's text seems to lead.
    const QString path = qb::kernelPath(url.toLocalFile());
    const QFileInfo target(path);
    // A package is one file to the user: another saved inside it would be out of sight, and
    // gone with it.
    if (const QString holder = qb::enclosingPackage(target.absolutePath()); !holder.isEmpty()) {
        if (error)
            *error = tr("\"%1\" cannot be saved inside the project \"%2\". Choose a folder outside it.")
                         .arg(target.fileName(), QFileInfo(holder).fileName());
        return false;
    }
    // Another window's package replaced would leave that window's work saved nowhere.
    if (packageHolder())
        if (const QString holder = packageHolder()(*this, path); !holder.isEmpty()) {
            if (error)
                *error = tr("\"%1\" is open in the window \"%2\". Close that window first, or save under another "
                            "name.")
                             .arg(target.fileName(), holder);
            return false;
        }
    if (type == QLatin1String(kTemplateType))
        return projectWindow_.templates().writeTemplatePackage(QUrl::fromLocalFile(path), error);
    PackageContents contents(PackageKind::project);
    bool ok = fillPackage(contents, error);
    if (ok) {
        std::string why;
        ok = std::move(contents).write(fs::path(path.toStdString()), why, mayReplace, written);
        if (!ok && error) *error = QString::fromStdString(why);
        // A folder the person may not write in is told in their words, with the way out.
        const QByteArray folder = QFile::encodeName(target.absolutePath());
        if (!ok && error && ::access(folder.constData(), W_OK | X_OK) != 0 &&
            (errno == EACCES || errno == EROFS || errno == EPERM))
            *error = tr("the folder \"%1\" is read-only, or you may not write in it. Choose File > Save As to "
                        "save \"%2\" in another folder.")
                         .arg(QFileInfo(target.absolutePath()).fileName(), target.fileName());
    }
    return ok;
}

// ---- Saving

QString ZQSController::lastZQSProjectDirectory() const
{
    // A remembered folder that is gone (a card, a renamed folder) is passed over, not offered.
    const QString remembered =
        qb::rememberedFolder(QSettings().value(QLatin1String(kLastProjectDirectoryKey)).toString());
    if (!remembered.isEmpty()) return remembered;
    const QString home = QDir::homePath();
    const QString documents = home + QStringLiteral("/Documents");
    if (!QFileInfo(documents).isDir()) return home;
    const QString projects = documents + QStringLiteral("/Zorvi Projects");
    const QFileInfo info(projects);
    if (!info.exists()) return QDir().mkpath(projects) ? projects : documents;
    return info.isDir() ? projects : documents;
}

bool ZQSController::packageChangedSince(const QString& path, const std::optional<PackageStamp>& expected,
                                       std::optional<PackageStamp>* now) const
{
    if (!state_.namedFile || !expected) return false;
    // The document's package by its text, or by another path to the same folder.
    const QFileInfo given(path), mine(state_.fileURL.toLocalFile());
    const QString canonical = given.canonicalFilePath();
    if (QDir::cleanPath(given.absoluteFilePath()) != QDir::cleanPath(mine.absoluteFilePath()) &&
        (canonical.isEmpty() || canonical != mine.canonicalFilePath()))
        return false;
    const auto there = stampOfPackage(fs::path(path.toStdString()));
    if (now) *now = there;
    // Gone since, or its main file: nothing on disk is lost by writing it again.
    if (!there || (there->isFolder() && there->size < 0)) return false;
    return *there != *expected;
}

bool ZQSController::mayWriteOverChangedPackage(QString& path, std::optional<PackageStamp>& expected, QString* error)
{
    std::optional<PackageStamp> now;
    if (!packageChangedSince(path, expected, &now)) return true;
    if (!changedOnDiskQuestion()) {
        if (error)
            *error = tr("\"%1\" was changed by another program since it was opened. Save the project under another "
                        "name with File > Save As.")
                         .arg(QFileInfo(path).fileName());
        return false;
    }
    switch (changedOnDiskQuestion()(*this)) {
    case ChangedOnDisk::saveAnyway: expected = now; return true;
    case ChangedOnDisk::cancel:
        if (error) error->clear();
        return false;
    case ChangedOnDisk::saveAs: break;
    }
    const QString folder = QFileInfo(path).absolutePath();
    QString chosen = savePanel() ? savePanel()(folder)
                                 : qb::runProjectSavePanel(window(), tr("Save Project As"), folder, displayName());
    if (chosen.isEmpty()) {
        if (error) error->clear();
        return false;
    }
    if (!chosen.endsWith(QLatin1String(".zqs"), Qt::CaseInsensitive)) chosen += QStringLiteral(".zqs");
    path = chosen;
    // The same package chosen again is asked about again.
    return mayWriteOverChangedPackage(path, expected, error);
}

bool ZQSController::saveToURL(const QUrl& given, const QString& type, SaveOperation saveOperation, QString* error)
{
    // Bound to the package the path leads to: a link to a package stays a link.
    const QString asked = qb::kernelPath(given.toLocalFile());
    QString path = asked;
    // What the save may replace unasked: the package as this document last read or wrote it, or
    // as the person agreed to replace it.
    std::optional<PackageStamp> expected = diskStamp_;
    std::optional<PackageStamp> written;
    for (;;) {
        if (!mayWriteOverChangedPackage(path, expected, error)) return false;
        // Asked again under the writer's save lock, just before the swap: another instance's save
        // that landed while this one was written is asked about as any other change.
        bool changedMeanwhile = false;
        const auto mayReplace = [&](std::string&) {
            changedMeanwhile = packageChangedSince(path, expected);
            return !changedMeanwhile;
        };
        if (writePackage(QUrl::fromLocalFile(path), type, error, mayReplace, &written)) break;
        if (!changedMeanwhile) return false;
        if (error) error->clear();
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (path != asked && saveOperation == SaveOperation::Save) saveOperation = SaveOperation::SaveAs;
    // What this save wrote, never what is there by the time it looks: another save may have landed.
    diskStamp_ = written ? written : stampOfPackage(fs::path(path.toStdString()));
    state_.namedFile = true;
    state_.fileURL = url;
    // The record goes with the document to the package it now holds; one opened while another
    // program held its record takes it once that program has let go.
    if (openRecord_.package() != fs::path(path.toStdString())) openRecord_.take(fs::path(path.toStdString()));
    QSettings settings;
    settings.setValue(QLatin1String(kLastProjectKey), url.toLocalFile());
    if (saveOperation != SaveOperation::Save)
        settings.setValue(QLatin1String(kLastProjectDirectoryKey),
                          QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath()).toString());
    settings.sync();
    setDocumentModified(false);
    // Whichever way the save came (a menu, the question at close or quit), the title names the file.
    if (window_) window_->setWindowTitle(displayName() + QStringLiteral("[*]"));
    return true;
}

bool ZQSController::saveDocument(QString* error)
{
    if (state_.namedFile) return saveToURL(state_.fileURL, QLatin1String(kProjectType), SaveOperation::Save, error);
    const QString folder = lastZQSProjectDirectory();
    QString path = savePanel() ? savePanel()(folder)
                               : qb::runProjectSavePanel(window(), tr("Save Project"), folder, displayName());
    if (path.isEmpty()) return false;
    if (!path.endsWith(QLatin1String(".zqs"), Qt::CaseInsensitive)) path += QStringLiteral(".zqs");
    return saveToURL(QUrl::fromLocalFile(path), QLatin1String(kProjectType), SaveOperation::SaveAs, error);
}
