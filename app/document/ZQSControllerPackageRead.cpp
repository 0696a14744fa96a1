// The project package of the document read: a project opened (its bins, its storyboard, the
// template it names, each file the package lacks asked for) and reverted, and the package a path
// names. The format itself is ZQSProjectPackage; writing is ZQSControllerPackageWrite.cpp.
#include "app/document/ZQSController.h"
#include "app/document/MediaRelink.h"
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
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QSysInfo>
#include <QTableWidget>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace qb::document;
using QBHDClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

std::function<bool()>& canLoadDocument()
{
    static std::function<bool()> canLoad;
    return canLoad;
}

ZQSController::OpenElsewhereQuestion& openElsewhereQuestion()
{
    static ZQSController::OpenElsewhereQuestion question;
    return question;
}

// The program holding a package's record, as the person reads it; empty while it is not known.
QString holderText(const PackageRecordHolder& holder)
{
    if (holder.process <= 0) return {};
    if (holder.host.empty() || holder.host == QSysInfo::machineHostName().toStdString())
        return ZQSController::tr("process %1 on this computer").arg(holder.process);
    return ZQSController::tr("process %1 on the computer \"%2\"")
        .arg(holder.process)
        .arg(QString::fromStdString(holder.host));
}

bool refusedByApplication()
{
    if (!canLoadDocument() || canLoadDocument()()) return false;
    qWarning("The application is not ready to load documents");
    return true;
}

QImage imageOf(const qb::runtime::RgbaImage& image)
{
    return QImage(image.pixels.data(), int(image.width), int(image.height), int(image.width) * 4,
                  QImage::Format_RGBA8888)
        .copy();
}


const std::string* textOf(const qb::Value& record, std::string_view key)
{
    const qb::Value* v = record.find(key);
    return v ? v->text() : nullptr;
}

// The first element of a record's "Path" list.
std::string firstPath(const qb::Value& record)
{
    const qb::Value* list = record.find("Path");
    if (!list || !list->array() || list->array()->empty()) return {};
    const std::string* text = list->array()->front().text();
    return text ? *text : std::string();
}

QVariant toVariant(const qb::Value& v);

QVariantMap toVariantMap(const qb::Dictionary& d)
{
    QVariantMap map;
    for (const auto& [k, v] : d) map.insert(QString::fromStdString(k), toVariant(v));
    return map;
}

QVariant toVariant(const qb::Value& v)
{
    switch (v.kind()) {
    case qb::Value::Kind::Bool: return *v.boolean();
    case qb::Value::Kind::Int: return qlonglong(*v.integer());
    case qb::Value::Kind::UInt: return qulonglong(*v.unsignedInteger());
    case qb::Value::Kind::Real: return *v.real();
    case qb::Value::Kind::Text: return QString::fromStdString(*v.text());
    case qb::Value::Kind::Array: {
        QVariantList list;
        for (const auto& e : *v.array()) list.push_back(toVariant(e));
        return list;
    }
    case qb::Value::Kind::Dictionary: return toVariantMap(*v.dictionary());
    default: return {};
    }
}

// A long read keeps the program's windows painted and ends when the program is asked to quit.
// Input and socket events wait: neither may reach a document that is half read.
class ReadPacer {
public:
    ReadPacer() { timer_.start(); }
    // True when the read must end.
    bool abandoned()
    {
        if (qb::terminationRequested()) return true;
        if (timer_.elapsed() >= 50) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
            timer_.restart();
        }
        return qb::terminationRequested();
    }

private:
    QElapsedTimer timer_;
};

// The thumbnails of one folder of a package, each read and decoded once however many records
// name it; a file over the bound refuses the project.
class PackageThumbnails {
public:
    PackageThumbnails(const ProjectPackageReader& reader, std::string folder)
        : reader_(reader), folder_(std::move(folder))
    {
    }

    // False, with `refusal` naming the file and the limit, when the entry is too large.
    bool get(const std::string& name, std::optional<qb::runtime::RgbaImage>& image, std::string& refusal)
    {
        auto it = decoded_.find(name);
        if (it == decoded_.end()) {
            bool tooLarge = false;
            std::optional<qb::runtime::RgbaImage> picture;
            if (auto bytes = reader_.read(folder_, name, kThumbnailMaxBytes, &tooLarge)) picture = decodeJpeg(*bytes);
            if (tooLarge) {
                refusal = "the thumbnail " + folder_ + "/" + name + " is larger than " +
                          byteLimitText(kThumbnailMaxBytes) + ", more than any thumbnail holds";
                return false;
            }
            it = decoded_.emplace(name, std::move(picture)).first;
        }
        image = it->second;
        return true;
    }

private:
    const ProjectPackageReader& reader_;
    std::string folder_;
    std::map<std::string, std::optional<qb::runtime::RgbaImage>> decoded_;
};

// Whether the template the project refers to is installed, whole and optimised; an alert when not.
bool checkTemplateReference(const QString& name, const QUrl& templateURL)
{
    const QString folder = templateURL.isLocalFile() ? templateURL.toLocalFile() : QString();
    auto refuse = [&](const char* title, const char* text) {
        qb::showAlert(std::string(title) + "\n" + QString::fromUtf8(text).arg(name).toStdString());
        return false;
    };
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return refuse("Missing template", "Project references the template %1 which is not installed");
    const QDir media(folder + QStringLiteral("/Media"));
    if (!media.exists() || !media.isReadable())
        return refuse("Missing template media", "Project references the template %1 which is damaged");
    for (const auto& file : media.entryInfoList(QDir::Files | QDir::Hidden))
        if (file.suffix() == QLatin1String("mp4"))
            return refuse("Template not optimized", "Project references the template %1 which is has not been optimized");
    return true;
}

}  // namespace

void ZQSController::setCanLoadDocument(std::function<bool()> canLoad) { canLoadDocument() = std::move(canLoad); }

void ZQSController::setOpenElsewhereQuestion(OpenElsewhereQuestion question)
{
    openElsewhereQuestion() = std::move(question);
}

bool ZQSController::takeOpenRecord(const QString& package)
{
    const fs::path path(package.toStdString());
    if (openRecord_.package() == path) return true;
    const auto holder = openRecord_.take(path);
    openedWhileOpenElsewhere_ = holder.has_value();
    if (!holder) return true;
    const QString name = QFileInfo(package).completeBaseName(), who = holderText(*holder);
    if (!openElsewhereQuestion()) {
        qWarning("The project %s is open in another program%s; it opens here too", qPrintable(package),
                 who.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(who)));
        return true;
    }
    return openElsewhereQuestion()(name, who);
}

qb::platform::Executor& ZQSController::packageMainThread()
{
    if (packageExecutor_) return *packageExecutor_;
    if (!packageQtExecutor_) packageQtExecutor_ = std::make_unique<qb::platform::QtMainThreadExecutor>();
    return *packageQtExecutor_;
}

// ---- Reading

bool ZQSController::readFromURL(const QUrl& url, const QString& type)
{
    if (refusedByApplication()) return false;
    const QFileInfo info(url.toLocalFile());
    if (url.isLocalFile() && info.isDir()) return readFromFileWrapper(info.filePath());
    if (url.isLocalFile() && info.isFile()) {
        if (type == QLatin1String(kCompressedTemplateType)) {
            // Installing shipped templates is the application's; nothing of a project to load.
            qWarning("Compressed template %s is installed by the application", qPrintable(info.filePath()));
            return true;
        }
        return readProjectFileFrom(url);
    }
    return readFromFileWrapper(info.filePath());
}

bool ZQSController::readProjectFileFrom(const QUrl&)
{
    qWarning("Warning: Calling unsupported method: %s", "-[ZQSController readProjectFileFrom:error:]");
    return true;
}

// False when the read was abandoned (the program is quitting).
bool ZQSController::readPackageEditBin(const ProjectPackageReader& reader, const std::vector<qb::Value>& records,
                                       std::vector<int>& rowOfRecord)
{
    ReadPacer pacer;
    const fs::path luts = qb::CodecPreferences().lutsPath();
    readState_.forgetEditBinRecords();
    rowOfRecord.assign(records.size(), -1);
    // A record that yields no clip is kept as read, with the codec clip's sidecar and thumbnail
    // from the package, to be written back by the next save.
    std::optional<qb::Data> sidecarBytes;
    const auto keep = [&](const qb::Value& record) {
        std::optional<qb::Data> thumbnail;
        if (const std::string* guid = textOf(record, "GUID"); guid && isGuidText(*guid))
            thumbnail = reader.read(entry::kEditThumbnails, *guid + ".jpg", kThumbnailMaxBytes);
        readState_.keepEditBinRecord(state_.bins->editBinItems().size(), record, std::move(sidecarBytes), std::move(thumbnail));
        const std::string* path = textOf(record, "moviepath");
        qWarning("A clip of the edit bin was not found%s%s; it stays in the project and is looked for again "
                 "when the project is next opened",
                 path ? ": " : "", path ? path->c_str() : "");
    };
    for (std::size_t index = 0; index < records.size(); ++index) {
        const qb::Value& record = records[index];
        sidecarBytes.reset();
        const qb::Value* type = record.find("itemType");
        const auto itemType = type ? type->toInt64() : std::nullopt;
        if (itemType == std::int64_t(QBHDClip::kType)) {
            const std::string* guid = textOf(record, "GUID");
            if (guid && isGuidText(*guid))
                if (auto bytes = reader.read(entry::kSidecarFiles, *guid + ".fdb", kSidecarMaxBytes)) {
                    std::string why;
                    auto sidecar = readSidecar(*bytes, why);
                    // A sidecar carries its own clip's file only: one naming another clip
                    // would replace that clip's metadata.
                    if (sidecar && !sidecarBelongsTo(*sidecar, *guid)) {
                        why = "the sidecar carries the file " + sidecar->name + " of another clip";
                        sidecar.reset();
                    }
                    const auto askNewer = [this](const std::string& name) {
                        auto& ask = qb::corrections::dialogHooks().overwriteNewer;
                        return ask && ask(window(), QString::fromStdString(name));
                    };
                    const auto restored = sidecar ? restoreSidecar(*sidecar, luts, askNewer, why) : SidecarRestore::failed;
                    if (sidecar) sidecarBytes = std::move(*bytes);
                    if (restored == SidecarRestore::written)
                        readState_.addRestoredFile((luts / "db" / sidecar->name).lexically_normal());
                    else if (restored == SidecarRestore::failed)
                        qWarning("The clip metadata of %s is not restored: %s", guid->c_str(), why.c_str());
                }
        }
        const qb::Value* array = record.find("playlistArray");
        if (!array || !array->array()) {
            keep(record);
            continue;
        }
        const QBObjCMediaPlayerSerializationObject stored(*array->array());
        // A clip whose movie has moved is looked for as the storyboard's clips are: the first
        // asks, the rest of its folder follow the answer.
        auto playList = readPlayListAskingForMissingMedia(stored);
        auto* editor = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboard*>(playList.get());
        if (!editor) {
            keep(record);
            continue;
        }
        std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip(
            static_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboard*>(playList.release()));
        if (itemType == std::int64_t(QBHDClip::kType))
            if (auto* video = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(clip.get()))
                if (auto codecClip = QBHDClip::CreateByStealingContentsOfAEPLVideo(video, packageMainThread())) {
                    if (auto* state = codecClip->metadataStateParser())
                        state->loadCameraAndGlobalMetadataForPath(fs::path(codecClip->_fileName()));
                    clip = std::move(codecClip);
                }
        const std::size_t rows = state_.bins->editBinItems().size();
        state_.bins->addClip(std::move(clip));
        if (state_.bins->editBinItems().size() > rows)
            rowOfRecord[index] = int(rows);
        else
            keep(record);
        if (pacer.abandoned()) return false;
    }
    return true;
}

void ZQSController::readPackageStoryboard(const std::vector<qb::Value>& serialized, const QString& shownName)
{
    projectWindow_.templates().setOffersTemplateBrowser(false);
    const QBObjCMediaPlayerSerializationObject stored(serialized);
    const std::type_info* cls = stored.getSerializedClass();
    std::string why = "it is not a storyboard";
    std::unique_ptr<QBObjCMediaPlayerPlayList> playList;
    // A clip whose movie is not found stays in its place, as it was stored: the next save writes it
    // back, and the next opening looks for it again.
    QStringList missing;
    if (cls && *cls == typeid(QBObjCMediaPlayerPlayListStoryboard)) {
        storyboardClipsMissing_ = &missing;
        playList = readPlayListAskingForMissingMedia(stored, &why);
        storyboardClipsMissing_ = nullptr;
    }
    if (!dynamic_cast<QBObjCMediaPlayerPlayListStoryboard*>(playList.get())) {
        // The project opens without it; saves keep it in the file as it was, so that a storyboard
        // this version cannot read is never lost to one that merely opened its project.
        qWarning("The storyboard of %s is not read: %s", qPrintable(shownName), why.c_str());
        if (state_.playList) {
            // A revert shows what the file holds: no storyboard of the document's own.
            adoptPlayListEvenIfThePlayerRefuses(nullptr, TimelineTakes::SelectingUnderPlayHead);
            state_.undoStack->clear();
            state_.undoStack->pushState(QBMediaPlayerUndoState::CreateWithState(
                std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard>(),
                QBMediaPlayerUndoStatePlayListStateIdentifier::CreateWithPlayListType(0, 0, 0)));
        }
        readState_.keepStoryboard(serialized);
        qb::showAlert(tr("The storyboard of the project \"%1\" cannot be read: %2.\nThe project opens without it. "
                         "Saving keeps the storyboard in the project file as it was, until you make a new one.")
                          .arg(shownName, QString::fromStdString(why))
                          .toStdString());
        return;
    }
    if (!missing.isEmpty())
        qb::showAlert(tr("%n clip(s) on the storyboard of \"%1\" cannot be played, their movies not found or not "
                         "usable: %2.\nThey stay on the storyboard as missing clips, and are looked for again when "
                         "the project is next opened.",
                         nullptr, int(missing.size()))
                          .arg(shownName, missing.join(QStringLiteral(", ")))
                          .toStdString());
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> read(
        static_cast<QBObjCMediaPlayerPlayListStoryboard*>(playList.release()));
    // Raised before the document follows it: the read itself is no change to push.
    read->setPropertiesHaveChanged(true);
    // On a revert in the edit room the player and the timeline hold the earlier storyboard: they
    // take this one before that one goes.
    adoptPlayListEvenIfThePlayerRefuses(read, TimelineTakes::SelectingUnderPlayHead);
    projectWindow_.templates().setTemplateLocked(state_.playList->isTemplateLocked());
    // The history of a read project holds one state: the storyboard as loaded.
    state_.undoStack->clear();
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> loaded(
        QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(state_.playList.get()).release());
    state_.undoStack->pushState(QBMediaPlayerUndoState::CreateWithState(
        loaded, QBMediaPlayerUndoStatePlayListStateIdentifier::CreateWithPlayListType(0, 0, 0)));
    // Lowered as a push lowers it: left raised, the first edit after opening raised no notice,
    // and a push asked for by another window's release took the read storyboard for a change.
    state_.playList->clearPropertiesHaveChanged();
    state_.loadedPlaylist = true;
}

bool ZQSController::readFromFileWrapper(const QString& opened)
{
    if (refusedByApplication()) return false;
    // A project opened through a link is the package the link leads to: its saves go there, and
    // the link stays a link.
    const QString packagePath = qb::kernelPath(opened);
    if (!takeOpenRecord(packagePath)) return false;
    _projectChangedOnLoad = false;
    relink_->startRead();
    readState_.startRead();
    const fs::path package(packagePath.toStdString());
    const ProjectPackageReader reader(package);
    const QString shownName = QFileInfo(packagePath).fileName();

    ProjectMainFile main;
    bool named = true;
    switch (reader.mainFileState()) {
    case ProjectPackageReader::MainFile::missing:
    case ProjectPackageReader::MainFile::empty:
        // Nothing of a project is there to lose: an empty untitled project opens.
        qb::showAlert("Invalid project file");
        named = false;
        break;
    case ProjectPackageReader::MainFile::unreadable:
        qb::showAlert(tr("The project \"%1\" cannot be opened: %2.")
                          .arg(shownName, QString::fromStdString(reader.error()))
                          .toStdString());
        return false;
    case ProjectPackageReader::MainFile::found: {
        std::string why;
        const auto& bytes = reader.mainFileBytes();
        auto parsed = parseMainFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), why);
        if (!parsed) {
            qWarning("Error %s reading project file:%s", why.c_str(), reader.mainFileName().c_str());
            // Opened empty, the project would be replaced by the next save: it is refused.
            qb::showAlert(tr("The project \"%1\" cannot be opened: %2.")
                              .arg(shownName, QString::fromStdString(why))
                              .toStdString());
            return false;
        }
        main = std::move(*parsed);
        break;
    }
    }
    auto refuse = [&](const std::string& why) {
        qb::showAlert(
            tr("The project \"%1\" cannot be opened: %2.").arg(shownName, QString::fromStdString(why)).toStdString());
        return false;
    };
    std::string why;
    const auto skipped = boundBinRecords(main, why);
    if (!skipped) return refuse(why);
    // A project whose template is missing is refused before anything of it is taken in (no
    // sidecar written, no bin filled).
    if (!main.templateReference.empty()) {
        const QVariantMap reference = toVariantMap(main.templateReference);
        if (!checkTemplateReference(reference.value(QStringLiteral("TemplateName")).toString(),
                                    QUrl(reference.value(QStringLiteral("TemplateURL")).toString())))
            return false;
    }

    // Everything the bins name in the package is read, within its bounds, before the first
    // item is made: a package over a bound is refused with the document as it was.
    ReadPacer pacer;
    PackageThumbnails importThumbnails(reader, entry::kImportThumbnails);
    PackageThumbnails conversionThumbnails(reader, entry::kConversionThumbnails);
    struct ImportInput {
        std::optional<qb::runtime::RgbaImage> thumbnail;
        std::vector<qb::Data> movies;
    };
    std::vector<ImportInput> importInputs(main.importBin.size());
    std::uint64_t movieBytes = 0;
    for (std::size_t i = 0; i < main.importBin.size(); ++i) {
        const qb::Value& record = main.importBin[i];
        std::string thumbnailName;
        if (const std::string* stored = textOf(record, "thumbnailpath"); stored && isEntryName(*stored, "jpg"))
            thumbnailName = *stored;
        else
            thumbnailName = baseName(firstPath(record)) + ".jpg";
        if (!importThumbnails.get(thumbnailName, importInputs[i].thumbnail, why)) return refuse(why);
        const auto names = referenceMovieNames(record, why);
        if (!names) return refuse(why);
        for (const std::string& name : *names) {
            bool tooLarge = false;
            auto movie = reader.read(entry::kReferenceMovies, name, kReferenceMovieMaxBytes, &tooLarge);
            if (tooLarge)
                return refuse("the reference movie " + std::string(entry::kReferenceMovies) + "/" + name +
                              " is larger than " + byteLimitText(kReferenceMovieMaxBytes) +
                              ", more than a reference movie holds");
            if (!movie) continue;
            movieBytes += movie->size();
            if (movieBytes > kReferenceMoviesMaxTotal)
                return refuse("its reference movies hold more than " + byteLimitText(kReferenceMoviesMaxTotal) +
                              " together (at " + std::string(entry::kReferenceMovies) + "/" + name + ")");
            importInputs[i].movies.push_back(std::move(*movie));
        }
        if (pacer.abandoned()) return false;
    }
    std::vector<std::optional<qb::runtime::RgbaImage>> conversionPictures(main.conversionBin.size());
    for (std::size_t i = 0; i < main.conversionBin.size(); ++i) {
        const std::string* destination = textOf(main.conversionBin[i], "destinationpath");
        if (!conversionThumbnails.get(baseName(destination ? *destination : std::string()) + ".jpg",
                                      conversionPictures[i], why))
            return refuse(why);
    }

    state_.namedFile = named;
    // An untitled project is bound to no package.
    if (!named) openRecord_.release();
    _modified = false;
    if (named) state_.fileURL = QUrl::fromLocalFile(QFileInfo(packagePath).absoluteFilePath());
    // As read: a save compares the package with it (another instance may save meanwhile).
    diskStamp_ = named ? reader.stamp() : std::nullopt;

    for (std::size_t i = 0; i < main.importBin.size(); ++i) {
        const qb::Value& record = main.importBin[i];
        ImportInput& input = importInputs[i];
        std::unique_ptr<qb::ZQSImportItem> item =
            input.movies.empty() ? qb::ZQSImportItem::fromDictionary(record, std::move(input.thumbnail))
                                 : qb::ZQSImportItem::fromDictionary(record, input.movies, std::move(input.thumbnail));
        input.movies.clear();
        if (item) state_.bins->addSourceClip(std::move(item));
        if (pacer.abandoned()) return false;
    }

    for (std::size_t i = 0; i < main.conversionBin.size(); ++i) {
        const qb::Value& record = main.conversionBin[i];
        const qb::Value* source = record.find("source");
        if (!source) continue;
        const auto& sources = state_.bins->sourceItems();
        auto match = std::find_if(sources.begin(), sources.end(),
                                  [&](const auto& item) { return item->matchesDictionary(*source); });
        if (match == sources.end()) continue;
        std::shared_ptr<qb::ZQSConvertItem> job = qb::ZQSConvertItem::fromDictionary(record, **match);
        if (!job) continue;
        auto row = qb::ZQSWorkQueueThumbnail::controller();
        row->setStatus(job->status());
        row->setMaxValue(double(job->outPoint() - job->inPoint()));
        const std::uint32_t length = std::uint32_t(std::max(0, job->outPoint() - job->inPoint()));
        row->setImageDescription(qb::Dictionary{
            {qb::transcode::kDestinationFolder, lastComponent(job->destinationPath())},
            {qb::transcode::kRDCResizedHeight, job->height()},
            {qb::transcode::kRDCResizedWidth, job->width()},
            {"destinationClipDuration", qb::ZQSImportItem::frameToTC(length, job->frameRate()).value_or(std::string())},
            {"clipFrameRate", job->frameRate()},
            {"clipIs3D", (*match)->is3D()}});
        if (conversionPictures[i]) row->setThumbnail(imageOf(*conversionPictures[i]));
        projectWindow_.conversion().appendReadRow(std::move(job), std::move(row));
        if (pacer.abandoned()) return false;
    }

    std::vector<int> editRowOfRecord;
    if (!readPackageEditBin(reader, main.editBin, editRowOfRecord)) return false;

    if (!main.templateReference.empty()) projectWindow_.templates().takeProjectTemplate(toVariantMap(main.templateReference));

    if (main.playlist)
        readPackageStoryboard(*main.playlist, shownName);
    else
        readState_.forgetStoryboard();

    if (main.templateDescription) {
        qb::TemplateInfoWindowController* info = projectWindow_.templates().makeTemplateInfoWindow();
        info->setTemplateMetadata(*main.templateDescription);
        std::optional<qb::runtime::RgbaImage> image;
        if (PackageThumbnails(reader, "").get(baseName(reader.mainFileName()) + ".jpg", image, why) && image)
            info->setTemplateThumbnail(imageOf(*image));
    }

    state_.activePage = Page(std::clamp<std::int64_t>(main.activePage, INT32_MIN, INT32_MAX));
    const auto& r = main.windowRect;
    auto whole = [](double v) { return int(std::clamp(v, -1e6, 1e6)); };
    _savedWindowRect = QRect(whole(r.x), whole(r.y), whole(r.width), whole(r.height));
    if (main.selectedEditClip) {
        // The row counts the written bin's records: the bin's row of that record, if it made one.
        const std::int64_t written = *main.selectedEditClip;
        const int row = written >= 0 && std::uint64_t(written) < editRowOfRecord.size()
                            ? editRowOfRecord[std::size_t(written)]
                            : int(std::clamp<std::int64_t>(written, -1, INT32_MAX));
        projectWindow_.editRoom().setSelectedEditRow(row);
        if (const auto& editBin = state_.bins->editBinItems(); row >= 0 && std::size_t(row) < editBin.size())
            state_.editedItem = editBin[std::size_t(row)];
    } else {
        ui()->_qbMovClipTable->clearSelection();
    }
    if (main.showTemplateBrowser) projectWindow_.templates().setOffersTemplateBrowser(*main.showTemplateBrowser);
    setDocumentModified(_projectChangedOnLoad);
    if (*skipped)
        qb::showAlert(tr("%n record(s) of the project \"%1\" named no clip and were left out.", nullptr, int(*skipped))
                          .arg(shownName)
                          .toStdString());
    if (const QStringList names = readState_.keptMovieNames(tr("an entry naming no movie")); !names.isEmpty()) {
        qb::showAlert(tr("%n clip(s) of the edit bin of \"%1\" are not shown, their movies not found or not readable: %2.\n"
                         "They stay in the project and are looked for again when it is next opened.",
                         nullptr, int(names.size()))
                          .arg(shownName, names.join(QStringLiteral(", ")))
                          .toStdString());
    }
    return true;
}

QString ZQSController::projectPackageForPath(const QString& path)
{
    const auto kind = [](const QFileInfo& info) { return info.suffix().toLower(); };
    const QFileInfo info(QDir::cleanPath(path));
    const QString type = kind(info);
    if (type != QLatin1String("zqs") && type != QLatin1String("zvt")) return {};
    if (info.isDir()) return info.absoluteFilePath();
    // The main file: a file of the package's own kind directly inside a package of that kind.
    const QFileInfo folder(info.absolutePath());
    if (info.isFile() && folder.isDir() && kind(folder) == type) return folder.absoluteFilePath();
    return {};
}

// ---- Revert

void ZQSController::emptyBinsForRevert(MetadataFilesAside& aside)
{
    state_.bins->sourceItems().clear();
    state_.bins->sourceCells().clear();
    ui()->_sourceClipTable->setRowCount(0);
    projectWindow_.conversion().clearRows();
    for (const auto& clip : state_.bins->editBinItems())
        if (auto* state = extractVideoStateParserFromAEPLVideoClip(clip.get()))
            if (const auto metadata = state->pathToMetadata())
                if (!aside.moveAside(*metadata))
                    qWarning("The clip metadata %s stays in place during the revert", metadata->c_str());
    state_.editedItem.reset();
    state_.bins->editBinItems().clear();
    readState_.forgetEditBinRecords();
    state_.bins->editBinCells().clear();
    ui()->_qbMovClipTable->setRowCount(0);
}

bool ZQSController::revertToContentsOfURL(const QUrl& url, const QString& type)
{
    if (type != QLatin1String(kProjectType)) return readFromURL(url, type);
    if (const std::size_t running = projectWindow_.conversion().converting().size(); running > 0) {
        qb::showAlert(QStringLiteral("%1 conversions still running. Stop conversions to revert project")
                          .arg(running)
                          .toStdString());
        return false;
    }
    const QString path = url.toLocalFile();
    // A package that will not read is found out before the open project is emptied.
    {
        const ProjectPackageReader reader(fs::path(path.toStdString()));
        std::string why;
        const auto& bytes = reader.mainFileBytes();
        if (reader.mainFileState() != ProjectPackageReader::MainFile::found ||
            !parseMainFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), why)) {
            const std::string reason = why.empty() ? reader.error() : why;
            qb::showAlert(tr("The project \"%1\" cannot be read again: %2.")
                              .arg(QFileInfo(path).fileName(), QString::fromStdString(reason))
                              .toStdString());
            return false;
        }
    }
    MetadataFilesAside aside;
    emptyBinsForRevert(aside);
    const bool read = readFromFileWrapper(path);
    aside.finish(read, readState_.restoredFiles());
    if (!read) return false;
    projectWindow_.openSavedPage();
    return true;
}
