/*
 * Fetches a disk image named by a property list into the downloads folder and hands the finished
 * file to the desktop to open. The list is checked before anything is fetched; then the network
 * reply's signals drive the rest from the event loop: blocks go to a hidden temporary file, and a
 * complete transfer is synced and renamed to its final name. A modal sheet shows progress and
 * offers the cancel. Finishing and cancelling both leave through one closing step, which drops the
 * reply, the temporary and the sheet before it tells the caller. An object carries one transfer:
 * once one has started, a further request is refused.
 */
#include "app/shell/ZV_Download_DMG_From_Plist.h"
#include "app/shell/ShellLog.h"

#include "app/shell/ShellResources.h"

#include "app/document/SoftwareHost.h"
#include "libs/common/ValuePlist.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace qb::shell {

namespace {

// Renames `from` to `to` only when nothing is there yet, atomically where the file system can.
bool renameWithoutReplacing(const QString& from, const QString& to, int& error)
{
    // The fallback makes a second name for the same file with link and then drops the old one, so
    // `to` never shows partial content. Both ways need the two names on one file system.
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
    // These three codes mean that the kernel or the file system does not take the flag, so the
    // link is tried. Any other, EEXIST among them, is the final answer and goes back through
    // `error`.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        error = errno;
        return false;
    }
    // No RENAME_NOREPLACE here: a hard link fails just as surely on an existing name.
    if (::link(source.constData(), target.constData()) != 0) {
        error = errno;
        return false;
    }
    ::unlink(source.constData());
    return true;
}

// Syncing a file does not store its directory entry; the folder needs an fsync of its own for a
// rename to last through a power loss. Best effort: a failure is not reported.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// Keeps a name taken from a list from leading out of the folder it is appended to. The limit
// counts encoded bytes, not characters: 128 times "é" is 256 bytes in UTF-8 and is refused.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && QFile::encodeName(name).size() <= 255;
}

ZV_Download_DMG_From_Plist::ZV_Download_DMG_From_Plist(QObject* parent) : ZV_Download_DMG_From_Plist(Services{}, parent) {}

ZV_Download_DMG_From_Plist::ZV_Download_DMG_From_Plist(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    initShellResources();
}

// Disconnects before aborting, because abort emits `finished` at once and would run the slot on an
// object being destroyed. The caller's callback is not called from here.
ZV_Download_DMG_From_Plist::~ZV_Download_DMG_From_Plist()
{
    if (_theConnection) {
        _theConnection->disconnect(this);
        _theConnection->abort();
        _theConnection->deleteLater();
    }
    removeSheetAndWidgets();
}

// For refusals before a transfer starts: the caller learns of them by the false return and
// `error_`, not through the callback.
bool ZV_Download_DMG_From_Plist::refuse(const QString& why)
{
    error_ = why;
    qWarning("The disk image is not downloaded: %s", qPrintable(why));
    return false;
}

QString ZV_Download_DMG_From_Plist::downloadsFolder() const
{
    if (!services_.downloadsFolder.isEmpty()) return services_.downloadsFolder;
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// A manager handed in through the services stays the caller's; otherwise one is made at the first
// use and goes with this object as its child.
QNetworkAccessManager* ZV_Download_DMG_From_Plist::network()
{
    if (services_.network) return services_.network;
    if (!ownNetwork_) ownNetwork_ = new QNetworkAccessManager(this);
    return ownNetwork_;
}

bool ZV_Download_DMG_From_Plist::pathToDmgAvailable()
{
    QFile file(services_.resourceFolder + QLatin1Char('/') + _plistFileName);
    if (!file.open(QIODevice::ReadOnly)) return refuse(QStringLiteral("the list \"%1\" cannot be read.").arg(_plistFileName));
    // Asking for one byte over the limit tells a list that is too large from one that just fits,
    // without reading all of it.
    const QByteArray bytes = file.read(kMaxListSize + 1);
    if (bytes.size() > kMaxListSize) return refuse(QStringLiteral("the list \"%1\" is too large.").arg(_plistFileName));
    const auto list = qb::valueFromPlist(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!list || !list->dictionary())
        return refuse(QStringLiteral("the list \"%1\" is not a property-list dictionary.").arg(_plistFileName));
    // A key that is missing or not text gives an empty string. The checks below refuse that for
    // the file name and the address; the volume and package names may stay empty.
    const auto text = [&](const char* key) {
        const qb::Value* v = list->find(key);
        return v && v->isText() ? QString::fromStdString(*v->text()) : QString();
    };
    _downloadURLForDMG = text(kDownloadPath).trimmed();
    _fileNameOfDMG = text(kNameOfDmg);
    _volumeName = text(kVolumeName);
    _packageName = text(kPackageName);

    if (!isPlainFileName(_fileNameOfDMG))
        return refuse(QStringLiteral("the image's name \"%1\" is not a plain file name.").arg(_fileNameOfDMG));
    const QUrl given(_downloadURLForDMG, QUrl::StrictMode);
    if (_downloadURLForDMG.isEmpty() || !given.isValid()) return refuse(QStringLiteral("the list gives no valid address."));
    if (!given.scheme().isEmpty()) {
        if (!qb::isHttpUrl(given)) return refuse(QStringLiteral("its address is not an http or https address."));
        _downloadURL = given;
    } else if (given.host().isEmpty() && given.path().startsWith(QLatin1Char('/'))) {
        // A path on the maker's software host: no host set, nothing fetched.
        const auto host = qb::softwareHostUrl(QString());
        if (!host) return refuse(QStringLiteral("no software host is set (VersionCheckServer)."));
        _downloadURL = host->resolved(given);
    } else {
        return refuse(QStringLiteral("its address is neither an http(s) address nor a path on the software host."));
    }
    return true;
}

// True means that a transfer runs and `notify` will hear its end, unless this object is destroyed
// first; false means that nothing started and `notify` is dropped uncalled.
bool ZV_Download_DMG_From_Plist::doDownloadOfFileFromPlist(const QString& plistFileName,
                                                           std::function<void(bool)> notify)
{
    error_.clear();
    if (started_) return refuse(QStringLiteral("a download was started already."));
    if (!isPlainFileName(plistFileName)) return refuse(QStringLiteral("no list is named."));
    // Set before the list is read, since `pathToDmgAvailable` takes the name from this field.
    _plistFileName = plistFileName;
    if (!pathToDmgAvailable()) return false;

    // The temporary is made in the folder of the final image, so the closing rename stays within
    // one file system.
    const QString folder = downloadsFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return refuse(QStringLiteral("there is no Downloads folder to save it in."));
    // The image is written under a temporary name: a transfer that breaks off leaves nothing
    // that a retry would collide with.
    _receivedData = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.dmg-download-XXXXXX.part"));
    if (!_receivedData->open()) {
        const QString why = _receivedData->errorString();
        _receivedData.reset();
        return refuse(QStringLiteral("it cannot be written in %1: %2").arg(folder, why));
    }

    // Set only after the last refusal, so a call that failed on the list or the folder can be
    // repeated on the same object.
    started_ = true;
    notify_ = std::move(notify);
    // -1 stands for a length not known; the bar then does not move and the final size check is
    // skipped.
    _expectedFileSize = -1;
    _totalBytesDownloaded = 0;
    QNetworkReply* reply = network()->get(qb::networkRequest(_downloadURL, kTimeoutMilliseconds));
    qb::followHttpOnly(reply);
    _theConnection = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply != _theConnection) return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        _expectedFileSize = length.isValid() ? length.toLongLong() : -1;
    });
    connect(reply, &QNetworkReply::readyRead, this, &ZV_Download_DMG_From_Plist::received);
    connect(reply, &QNetworkReply::finished, this, &ZV_Download_DMG_From_Plist::finished);
    prepareSheetAndWidgets();
    return true;
}

void ZV_Download_DMG_From_Plist::prepareSheetAndWidgets()
{
    QWidget* window = services_.window ? services_.window : QApplication::activeWindow();
    auto* sheet = new QDialog(window, Qt::Dialog | Qt::FramelessWindowHint);
    sheet->setObjectName(QStringLiteral("downloadSheet"));
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, QColor(64, 64, 64));
    sheet->setPalette(palette);
    // A window 1000 wide gives a sheet of 800, one 400 wide gives the minimum of 320, and no
    // window gives 480.
    const int width = window ? std::max(window->width() - 200, 320) : 480;
    sheet->setFixedSize(width, 200);

    _sheetDownloadProgressBar = new QProgressBar(sheet);
    _sheetDownloadProgressBar->setRange(0, 100);
    _sheetDownloadProgressBar->setValue(0);
    _sheetDownloadFileLabel = new QLabel(QStringLiteral("Downloading XQuartz-X11"), sheet);
    _sheetDownloadFileLabel->setAlignment(Qt::AlignCenter);
    _sheetCancelButton = new QPushButton(QStringLiteral("CANCEL"), sheet);
    connect(_sheetCancelButton, &QPushButton::clicked, this, &ZV_Download_DMG_From_Plist::cancelDownloadOfDmg);
    // Escape cancels like the button, and ends the transfer with it.
    connect(sheet, &QDialog::rejected, this, &ZV_Download_DMG_From_Plist::cancelDownloadOfDmg);

    auto* layout = new QVBoxLayout(sheet);
    layout->addStretch();
    layout->addWidget(_sheetDownloadProgressBar);
    layout->addWidget(_sheetDownloadFileLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_sheetCancelButton);
    layout->addLayout(buttons);
    _theSheet = sheet;
    // Returns at once, unlike exec, so the transfer goes on in the same event loop while the sheet
    // blocks input.
    sheet->open();
}

// Can run more than once: the pointer is cleared first and a second call returns. The sheet is
// deleted later because a cancel arrives from inside its own button's signal.
void ZV_Download_DMG_From_Plist::removeSheetAndWidgets()
{
    if (!_theSheet) return;
    QDialog* sheet = _theSheet;
    _theSheet = nullptr;
    sheet->disconnect(this);
    sheet->hide();
    sheet->deleteLater();
}

void ZV_Download_DMG_From_Plist::received()
{
    QNetworkReply* reply = _theConnection;
    if (!reply || _cancelDownload || !_receivedData) return;
    const QByteArray data = reply->readAll();
    // Cleared so that an old code is not taken for the cause; if the write sets none, the file's
    // own error text is used.
    errno = 0;
    if (_receivedData->write(data) != data.size()) {
        const int cause = errno;
        error_ = QStringLiteral("the image could not be written: %1")
                     .arg(cause ? QString::fromLocal8Bit(std::strerror(cause)) : _receivedData->errorString());
        // On a running transfer abort emits `finished` at once, so `end` may already have released
        // the file and the reply on return; nothing may be touched after it.
        reply->abort();
        return;
    }
    // With 200 bytes expected and 50 received the bar shows 25.
    _totalBytesDownloaded += data.size();
    // Unknown length: the bar stays at its start.
    if (_sheetDownloadProgressBar && _expectedFileSize > 0)
        _sheetDownloadProgressBar->setValue(int(std::min<qint64>(100, _totalBytesDownloaded * 100 / _expectedFileSize)));
}

void ZV_Download_DMG_From_Plist::finished()
{
    QNetworkReply* reply = _theConnection;
    if (!reply || _cancelDownload) return;
    // Takes what is still buffered in the reply before the sizes are compared. A write that fails
    // here sets `error_`, which makes the result below a failure.
    if (reply->error() == QNetworkReply::NoError) received();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = error_.isEmpty() && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    // An answer that announced 1000 bytes and brought 900 fails here even when the reply itself
    // reports no error.
    if (ok && _expectedFileSize >= 0 && _totalBytesDownloaded != _expectedFileSize) {
        error_ = QStringLiteral("the answer ended after %1 of %2 bytes.").arg(_totalBytesDownloaded).arg(_expectedFileSize);
        ok = false;
    }
    if (!ok && error_.isEmpty())
        error_ = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                          : QStringLiteral("the host answered %1.").arg(status);
    if (ok) {
        qCDebug(lcShell, "Succeeded! Received %lld bytes of data", static_cast<long long>(_totalBytesDownloaded));
        ok = saveWholeImage();
    }
    if (!ok)
        qWarning("Connection failed! Error - %s %s", qPrintable(error_), qPrintable(_downloadURL.toDisplayString()));
    end(ok);
}

bool ZV_Download_DMG_From_Plist::saveWholeImage()
{
    const QString folder = QFileInfo(_receivedData->fileName()).absolutePath();
    const QString target = folder + QLatin1Char('/') + _fileNameOfDMG;
    // The content must be on disk before the rename; otherwise a crash could leave an incomplete
    // image under the final name.
    if (!_receivedData->flush() || ::fsync(_receivedData->handle()) != 0) {
        error_ = QStringLiteral("the image could not be written: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int error = 0;
    if (!renameWithoutReplacing(_receivedData->fileName(), target, error)) {
        error_ = error == EEXIST ? QStringLiteral("\"%1\" is in the Downloads folder already; it was left as it was.")
                                       .arg(_fileNameOfDMG)
                                 : QStringLiteral("the image could not be saved as \"%1\": %2")
                                       .arg(target, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    // The file now lives under its final name, so the temporary must no longer remove anything
    // when it is destroyed. The reset also closes it before the image is opened.
    _receivedData->setAutoRemove(false);
    _receivedData.reset();
    syncFolder(folder);
    installDmgIfPossible(target);
    return true;
}

// A failure to open the image is only logged: the download still counts as a success, as the file
// is saved.
void ZV_Download_DMG_From_Plist::installDmgIfPossible(const QString& path)
{
    if (!QFileInfo::exists(path)) return;
    const QUrl url = QUrl::fromLocalFile(path);
    const bool opened = services_.open ? services_.open(url) : QDesktopServices::openUrl(url);
    if (opened)
        qCDebug(lcShell, "DMG package file should be running.");
    else
        qWarning("Completely failed to run DMG file");
}

// The reply is deleted later, not here, because this can run inside its `finished` signal.
void ZV_Download_DMG_From_Plist::end(bool success)
{
    if (_theConnection) {
        _theConnection->disconnect(this);
        _theConnection->deleteLater();
        _theConnection = nullptr;
    }
    _receivedData.reset();  // a partial image goes with its temporary
    removeSheetAndWidgets();
    // Last: the caller may let go of this object when told.
    if (auto notify = std::exchange(notify_, nullptr)) notify(success);
}

void ZV_Download_DMG_From_Plist::cancelDownloadOfDmg()
{
    if (_cancelDownload || !_theConnection) return;
    // Set before the teardown so that a second cancel, from the button or the sheet, returns at
    // the top. The reply is disconnected before abort, so `finished` does not run and the callback
    // is told once, by `end`.
    _cancelDownload = true;
    error_ = QStringLiteral("the download was cancelled.");
    _theConnection->disconnect(this);
    _theConnection->abort();
    end(false);
}

}  // namespace qb::shell
