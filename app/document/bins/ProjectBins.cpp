// The entries of the two bins: an imported clip added to the source bin, a codec clip, sound or
// title added to the edit bin with its row cell, the edit-bin source made from a file, a codec
// movie opened from outside, and the return to the clip and frame the codec showed last.
#include "app/document/bins/ProjectBins.h"

#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/document/ItemKind.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/BinsHost.h"
#include "app/document/import/DroppedFileImport.h"
#include "app/document/TableCells.h"
#include "app/document/bins/ClipPictures.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSViewWithMenu.h"
#include "app/utilities/MainBundle.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerFileInfo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListEntryAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualVideo.h"
#include "libs/metadata/AlertHook.h"
#include "libs/metadata/MetadataDictionary.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

using qb::document::eighthSizePicture;
using Clip = QBObjCMediaPlayerPlayListAssetEditingStoryboard;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using VideoClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using VisualClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual;
using AudioClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio;

// Temporal format of the lengths: time-code text.
constexpr unsigned kTimeCodeFormat = 1;

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// One movie by its file, not its spelling: a card that ignores letter case, or a link, names one
// movie in several ways, while two names differing in case are two movies here.
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // Equal text is settled without touching the disk. When the two files cannot be compared, for
    // instance because they are gone, the error goes to `ec` and the answer is false instead of an
    // exception.
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// Frames per second as the cell shows them; 0 when the rate is unknown.
float framesPerSecond(unsigned rate, unsigned scale) { return rate ? float(scale) / float(rate) : 0.0f; }

}  // namespace

namespace qb::document {

// Titles report their changes to a delegate they do not own; this one outlives none of them
// holding it, since it takes itself back from the titles still alive when it goes.
class ProjectBins::TitleDelegate final : public QBObjCMediaPlayerPlayListAssetEditingDelegate {
public:
    explicit TitleDelegate(ProjectPageHost& page) : page_(page) {}
    ~TitleDelegate() override
    {
        // A title that has been given another delegate since is left alone; only those still
        // pointing here are cleared, so that none keeps a dangling pointer.
        for (const auto& weak : titles_)
            if (const auto title = weak.lock(); title && title->delegate() == this) title->setDelegate(nullptr);
    }
    void adopt(const std::shared_ptr<Clip>& title)
    {
        title->setDelegate(this);
        // Titles that are gone are dropped at each adoption, which keeps the list from growing
        // with deleted ones. Adopting a title twice lists it twice, but the destructor then finds
        // its delegate already cleared the second time.
        std::erase_if(titles_, [](const std::weak_ptr<Clip>& weak) { return weak.expired(); });
        titles_.push_back(title);
    }
    void refreshMedia(QBObjCMediaPlayerPlayListAssetEditing*, const std::string& key) override
    {
        // The page learns which key changed, not which item changed it.
        page_.refreshMedia(nullptr, fromStd(key));
    }

private:
    ProjectPageHost& page_;
    std::vector<std::weak_ptr<Clip>> titles_;
};

ProjectBins::ProjectBins(BinWidgets widgets, QWidget& window, ProjectPageHost& page, BinsHost& host, Shared shared)
    : widgets_(widgets),
      window_(&window),
      page_(page),
      host_(host),
      _allowableTypes{QStringLiteral("MP4"), QStringLiteral("JPG"), QStringLiteral("MOV")},
      _currentEditItem(shared.editedItem)
{
    // Each bin keeps its items and its cells in two lists that run parallel to the table: index i
    // is row i in all three. Code that adds, removes or moves a row must do so in every one of
    // them. The reserved 128 is a head start, not a limit.
    _sourceItems.reserve(128);
    _sourceThumbnails.reserve(128);
    _editBinItems.reserve(128);
    _editBinCells.reserve(128);
    // The menu is made before any row exists because each new cell that gets it stores this
    // pointer. The window is its parent and deletes it.
    _importTableMenu = new QMenu(&window);
    _importTableMenu->setObjectName("_importTableMenu");
}

ProjectBins::~ProjectBins() = default;

QMenu* ProjectBins::rowMenu() const { return _importTableMenu; }

// One delegate serves all adopted items and is made when the first one needs it, here or in
// addClip.
void ProjectBins::becomeDelegateOf(const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard>& item)
{
    if (!item) return;
    if (!titleDelegate_) titleDelegate_ = std::make_shared<TitleDelegate>(page_);
    titleDelegate_->adopt(item);
}

void ProjectBins::giveSourceRowsTheirMenu()
{
    for (const auto& cell : _sourceThumbnails)
        if (cell && cell->view()) cell->view()->setMenu(_importTableMenu);
}

void ProjectBins::addSourceClip(std::shared_ptr<qb::ZQSImportItem> item)
{
    if (!item) return;
    auto cell = qb::ZQSSourceThumbnail::controller();
    // The image is wrapped around the item's own buffer, at four bytes a pixel with no padding
    // between rows, and then copied so that the cell does not depend on the item's memory. Without
    // a thumbnail, or with an empty one, the cell keeps the picture it started with.
    if (const auto thumb = item->thumbnail(); thumb && thumb->width && thumb->height)
        cell->setThumbnail(QImage(thumb->pixels.data(), int(thumb->width), int(thumb->height), int(thumb->width) * 4,
                                  QImage::Format_RGBA8888)
                               .copy());
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // length. A length that cannot be written as time code leaves the text empty.
    const QString duration = fromStd(item->frameToTC(std::uint32_t(std::max(0, item->frameCount()))).value_or(""));
    cell->setImageDescription((item->is3D() ? QStringLiteral("3D") : QStringLiteral("2D")) + duration);
    cell->setVideoAsset(!item->isJpegSequence());
    cell->setPhotoAsset(item->isJpegSequence());
    cell->view()->setMenu(_importTableMenu);
    qb::document::appendCellRow(widgets_.sourceBin, cell->view());
    _sourceItems.push_back(std::move(item));
    _sourceThumbnails.push_back(std::move(cell));
    page_.setDocumentModified(true);
    page_.showExportButtonIfAppropriate();
}

void ProjectBins::addClip(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip)
{
    if (!clip) return;
    QTableWidget* table = widgets_.editBin;
    const bool editPage = page_.activePage() == Page::EditRoom;
    // Kept in a local because `clip` is moved into the list before the type is read for the last
    // time, when the table scrolls.
    const unsigned type = clip->getType();
    auto cell = qb::ZQSSourceThumbnail::controller();
    // Set by each branch that has filled the cell. An unknown kind leaves it false, so the table
    // row, the item and the cell are added together or not at all.
    bool added = false;

    auto* video = dynamic_cast<VideoClip*>(clip.get());
    // The class and the type number must both fit; a video object with any other type number falls
    // through to the branches below.
    if (video && (type == CodecClip::kType || type == qb::document::kVideoItem)) {
        // A plain video entry comes only from a project whose movie is no longer the codec's;
        // it keeps its row so that saving the project again does not lose it.
        if (auto* codec = dynamic_cast<CodecClip*>(video))
            if (auto* state = codec->metadataStateParser(); state && state->properties().autoZoom3D)
                state->setAutoZoom3D(true);  // stores the flag in the clip's current metadata
        cell->setThumbnail(eighthSizePicture(*video));
        std::string length;
        video->getTotalNumPlayListFrames(&length, kTimeCodeFormat);
        cell->setImageDescription((video->_visualNumberOfStreams() == 2 ? QStringLiteral("3D") : QStringLiteral("2D")) +
                                  fromStd(length));
        cell->view()->setMenu(_importTableMenu);
        // The play rate is the divisor and the scale the dividend: 1001 and 30000 show as 29.97
        // fps, and a rate of 0 shows as 0.00 fps.
        cell->setClipDescription(QStringLiteral("%1\n%2 x %3\n%4 fps")
                                     .arg(fromStd(video->_fileName()))
                                     .arg(video->_frameWidth())
                                     .arg(video->_frameHeight())
                                     .arg(QString::asprintf("%2.2f", double(framesPerSecond(video->_playRate(),
                                                                                            video->_playScale())))));
        added = true;
    } else if (type == qb::document::kAudioItem) {
        // A failed cast does not cost the entry its row: it is added with an empty name and
        // length.
        auto* audio = dynamic_cast<AudioClip*>(clip.get());
        std::string length, name;
        if (audio) {
            audio->getTotalNumPlayListFrames(&length, kTimeCodeFormat);
            name = audio->_fileName();
        }
        const QString picture = qb::pathForImageResource(QStringLiteral("audio_bin_icon"));
        // A missing icon leaves the cell's picture as it was; the row is still added.
        if (!picture.isEmpty()) cell->setThumbnail(QImage(picture));
        cell->setImageDescription(QStringLiteral("  ") + fromStd(length));
        cell->setClipDescription(QStringLiteral("%1\nAudio").arg(fromStd(name)));
        cell->setAudioAsset(true);
        added = true;
    } else if (type == qb::document::kTitleItem || type == qb::document::kTrackTitleItem) {
        if (!titleDelegate_) titleDelegate_ = std::make_shared<TitleDelegate>(page_);
        // Adopted here as in becomeDelegateOf, so that later changes to the title's text reach the
        // page through refreshMedia.
        titleDelegate_->adopt(clip);
        if (auto* visual = dynamic_cast<VisualClip*>(clip.get())) cell->setThumbnail(eighthSizePicture(*visual));
        // A title is neither 2D nor 3D footage: the type field names it a title.
        cell->setImageDescription(QStringLiteral("  "));
        cell->typeLabel()->setText(tr(" Title"));
        cell->view()->setMenu(_importTableMenu);
        added = true;
    } else {
        qWarning("addClip is trying to process an unknown type of AEPL");
    }

    if (added) {
        // From here on the entry is certain to be added. The three appends belong together, since
        // autoLoadLastClip uses an index into the items as a table row.
        qb::document::appendCellRow(table, cell->view());
        _editBinItems.push_back(std::move(clip));
        _editBinCells.push_back(std::move(cell));
        if (editPage) {
            table->viewport()->update();
            if (type == qb::document::kTitleItem || type == qb::document::kTrackTitleItem) table->scrollToBottom();
        }
        page_.setDocumentModified(true);
    }
    // This runs for an unknown kind too, and follows the table's real row count instead of
    // assuming that a row was added. While another page is active the button is not touched here.
    if (editPage) widgets_.clearList->setEnabled(table->rowCount() > 0);
}

// Movies and sounds are kept from being added twice by different rules: importQuorbeamMov compares
// movies as files on disk, while sounds are compared here by file name alone.
void ProjectBins::addEditBinFile(const QString& path) {
    const QFileInfo info(path);
    if (info.suffix().compare("mov", Qt::CaseInsensitive) == 0) {
        importQuorbeamMov(path);
        return;
    }
    // Folders and letter case do not count: with "/a/Take.wav" in the bin, "/b/take.wav" is left
    // out without a message.
    const bool known = std::any_of(_editBinItems.begin(), _editBinItems.end(), [&](const auto& clip) {
        auto* audio = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio*>(clip.get());
        if (!audio || audio->getType() != kAudioItem) return false;
        std::string name;
        return audio->getFileName(&name) == 0 &&
               QFileInfo(fromStd(name)).fileName().compare(info.fileName(), Qt::CaseInsensitive) == 0;
    });
    if (known) return;
    QString error;
    // A sound that cannot be used is reported on the console only, whereas a movie's failure in
    // importQuorbeamMov is also shown to the user.
    if (auto source = createAeplFromFileName(path, false, kAudioItem, &error)) addClip(std::move(source));
    else qWarning("%s", qPrintable(error));
}

void ProjectBins::importQuorbeamMov(const QString& path)
{
    if (path.isEmpty()) return;
    const std::string file = path.toStdString();
    // The duplicate check is only for files that open as video or sound. Any other file goes
    // straight on to the attempt below, so that its failure is shown instead of being passed over
    // as already present.
    const bool opens = QBObjCMediaPlayerPlayListEntryVisualVideo::CreateWithFileName(file) ||
                       QBObjCMediaPlayerPlayListEntryAudibleAudio::CreateWithFileName(file, 0);
    if (opens) {
        for (const auto& clip : _editBinItems) {
            auto* codec = dynamic_cast<CodecClip*>(clip.get());
            std::string name;
            // An entry whose name cannot be read never counts as a duplicate. A movie already in
            // the bin ends the import without a message.
            if (codec && codec->getFileName(&name) == 0 && sameFile(name, file)) return;
        }
    }

    // Refreshes the clip and frame that autoLoadLastClip returns to. It happens for each import
    // that passes the duplicate check, even when no clip comes of it.
    readCodecLastShown();

    QString error;
    if (auto clip = createAeplFromFileName(path, false, int(CodecClip::kType), &error)) {
        addClip(std::move(clip));
        return;
    }
    if (!error.isEmpty()) qWarning("%s", qPrintable(error));
    // Say which file and why: a movie of another codec, or one that cannot be read at all.
    QString why = tr("the file cannot be read as a movie.");
    // The first reason stands unless the file opens, names its video codec and that codec is not
    // supported. Only then is the user told to convert it, since converting would not help a file
    // that cannot be read.
    if (const auto info = QBObjCMediaPlayerFileInfo::CreateWithFileName(file)) {
        unsigned codec = 0;
        if (info->getVideoCodecType(&codec) == 0 && !CodecClip::supportsCodecFourCC(codec))
            why = tr("it is not a converted movie. Convert it on the import page first.");
    }
    qb::showAlert(tr("“%1” cannot be added to the edit bin: %2").arg(QFileInfo(path).fileName(), why).toStdString());
}

std::optional<double> ProjectBins::lastClipPosition(std::int64_t lastFrame, std::uint32_t startFrame,
                                                      std::uint32_t frameCount)
{
    if (frameCount == 0) return std::nullopt;
    // The subtraction is done in signed 64 bits, so a frame before the start gives a negative
    // number, which the clamp turns into 0, and does not wrap. With a start of 100 and 200 frames,
    // frame 150 gives 50 / 200 = 0.25 and the last one, 299, gives 0.995.
    const double position = double(lastFrame - std::int64_t(startFrame)) / double(frameCount);
    return std::clamp(position, 0.0, 1.0);
}

void ProjectBins::readCodecLastShown()
{
    std::error_code ec;
    const std::optional<qb::MetadataDictionary> last = qb::MetadataDictionary::initFromLast(ec);
    // Both fields are overwritten even when there is no record: a default GUID and frame 0 then
    // replace whatever an earlier read left.
    const auto guid = last ? last->GUID().bytes() : qb::myGUID{}.bytes();
    std::copy(guid.begin(), guid.end(), std::begin(_lastGuid));
    _lastFrame = 0;
    if (!last) return;
    const qb::Dictionary tags = last->metadata();
    // A missing tag, or one that is no integer, leaves the frame at 0. The clamp keeps an
    // out-of-range number at the nearest 32-bit limit, where a bare cast would change it into an
    // unrelated frame.
    if (const auto ufrm = tags.find("UFRM"); ufrm != tags.end())
        _lastFrame = std::int32_t(std::clamp<std::int64_t>(ufrm->second.toInt64().value_or(0), INT32_MIN, INT32_MAX));
}

// Works on what readCodecLastShown stored last and does not read the record again, so that method
// has to run first for the result to be current.
bool ProjectBins::autoLoadLastClip()
{
    const qb::myGUID lastGuid = qb::myGUID::fromBytes(_lastGuid);
    std::size_t row = 0;
    CodecClip* found = nullptr;
    // `row` is declared outside the loop because it is needed afterwards, as the index of the item
    // and as its table row. The first codec clip with the stored GUID wins; clips without a state
    // parser are passed over.
    for (; row < _editBinItems.size(); ++row) {
        auto* clip = dynamic_cast<CodecClip*>(_editBinItems[row].get());
        if (clip && clip->metadataStateParser() && clip->metadataStateParser()->isGUID(lastGuid)) {
            found = clip;
            break;
        }
    }
    if (!found) return false;
    const qb::corrections::ZV_QBMetadataStateParser& state = *found->metadataStateParser();
    // A clip whose length is unknown has no place to return to.
    const std::optional<double> position = lastClipPosition(_lastFrame, state.startFrame(), state.properties().frameCount);
    // Decided before the page or the selection is touched, so a false answer means that nothing on
    // screen was changed here.
    if (!position) return false;

    // The order matters: the edit room is shown and the clip selected first, because
    // moveEditRoomPlayHead acts on the clip shown at that moment.
    if (page_.activePage() != Page::EditRoom) host_.showEditRoom();
    // When the clip is already the one being edited, the selection is left as it is and only the
    // play head moves.
    if (_editBinItems[row] != _currentEditItem) {
        QTableWidget* table = widgets_.editBin;
        table->clearSelection();
        table->selectRow(int(row));
    }
    // The stored frame counts from the same origin as the clip's start frame, the play head from
    // the clip's first frame: 150 with a start of 100 is frame 50.
    const std::int64_t frame = std::int64_t(_lastFrame) - state.startFrame();
    host_.moveEditRoomPlayHead(frame, *position);
    return true;
}

void ProjectBins::findLast() { autoLoadLastClip(); }

std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> ProjectBins::createAeplFromFileName(
    const QString& path, bool title, int type, QString* error) {
    // An empty path leaves `error` as the caller had it. For any other path it is cleared first,
    // so text found there afterwards belongs to this call.
    if (path.isEmpty()) return nullptr;
    if (error) error->clear();
    return createAeplFromFileURL(QUrl::fromLocalFile(path), title, type, error);
}

// What the file holds decides the kind before `type` does. A file with video becomes a codec or a
// plain video source, and only that choice follows `type`; a file with sound alone becomes an
// audio source even when a codec clip was asked for, as importQuorbeamMov does for each "mov".
std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> ProjectBins::createAeplFromFileURL(
    const QUrl& url, bool, int type, QString* error) {
    const QString where = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // Every null result of this method leaves through here, so a caller that passes `error` also
    // gets a text naming the file.
    const auto fail = [&](const char* message) -> std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> {
        if (error) *error = QString::fromUtf8(message).arg(where);
        return nullptr;
    };
    if (!url.isLocalFile()) return fail("Failed to allocate AEPL due to invalid file name: %1");
    const std::string path = url.toLocalFile().toStdString();
    // Two places end in an audio source: a file that gives no file information and one with sound
    // but no video. Each hands in its own texts, one for a file that does not open as sound and
    // one for a source that cannot be made from it.
    const auto audioSource = [&](const char* noEntry, const char* noSource)
        -> std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> {
        auto audio = QBObjCMediaPlayerPlayListEntryAudibleAudio::CreateWithFileName(path, 0);
        if (!audio) return fail(noEntry);
        std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> source =
            QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio::CreateFromSourceBinAssetAudio(
                audio.get(), 1920, 1080, 1001, 30000);
        if (!source) return fail(noSource);
        return source;
    };

    auto info = QBObjCMediaPlayerFileInfo::CreateWithFileName(path);
    // Missing file information is not yet a failure, as the file may still open as plain sound.
    if (!info)
        return audioSource("Failed to allocate AEPL due to invalid file name: %1",
                           "Failed to allocate AEPL due to invalid audio from file: %1");
    if (info->hasVideo()) {
        auto video = QBObjCMediaPlayerPlayListEntryVisualVideo::CreateWithFileName(path);
        if (!video) return fail("Failed to allocate Title AEPL due to invalid file path: %1");
        QBObjCMediaPlayerPlayListEntryAudibleAudio::Wrapper audio;
        if (info->hasAudio()) {
            audio = QBObjCMediaPlayerPlayListEntryAudibleAudio::CreateWithFileName(path, 0);
            if (!audio && error) return fail("Failed to allocate AEPL due to invalid file name: %1");
        }
        std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> source;
        if (type == int(QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD::kType)) {
            using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
            // The constructor does not set `import_`, so it must have been set before the first
            // codec movie is opened; each codec clip made here takes its main thread from it.
            auto clip = CodecClip::CreateFromSourceBinAssetVideo(video.get(), audio.get(), import_->mainThread());
            unsigned frames = 0;
            // The file's own frame count is written into the clip's metadata. autoLoadLastClip
            // needs a count other than 0 in the clip's properties to return to it; when the file
            // gives none, the clip is still made and its metadata stays as it was.
            if (clip && clip->metadataStateParser() && info->getVideoNumberOfFrames(&frames) == 0)
                clip->metadataStateParser()->setValue(qb::Value(frames), "frameCount");
            source = std::move(clip);
        } else {
            source = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo::CreateFromSourceBinAssetVideo(
                video.get(), audio.get());
        }
        // Checks both branches at once: a codec clip that could not be made arrives here as a null
        // source.
        if (!source) return fail("Failed to allocate AEPL due to invalid file name: %1");
        return source;
    }
    // Reached only without video, so the sound is now the whole content; a file with neither ends
    // in the failure below.
    if (info->hasAudio())
        return audioSource("Failed to allocate AEPL due to invalid audio file: %1",
                           "Failed to allocate AEPL due to invalid audio in file: %1");
    return fail("Failed to allocate AEPL as file has no audio but is of audio type: %1");
}

}  // namespace qb::document
