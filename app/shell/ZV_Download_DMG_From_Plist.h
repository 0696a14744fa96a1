#pragma once
// Downloads a disk image named by a description property list of the application's resources:
// a progress sheet with Cancel on the main window, the image saved in the user's Downloads
// folder (under a temporary name, renamed without replacing anything once whole), then opened
// by the desktop. The caller is told whether the image was downloaded and saved.

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

namespace qb::shell {

// Keys of the description list.
inline constexpr const char* kDownloadPath = "DownloadPath";      // the image's address, or a path on the software host
inline constexpr const char* kWEBSiteURL = "WEBSiteURL";          // listed, not read
inline constexpr const char* kMinimumMacVer = "MinimumMacVersion";  // listed, not read
inline constexpr const char* kNameOfDmg = "NameOfDMG";            // a plain file name in the Downloads folder
inline constexpr const char* kVolumeName = "VolumeName";          // listed, not read here
inline constexpr const char* kPackageName = "PackageName";        // listed, not read here

class ZV_Download_DMG_From_Plist : public QObject {
    Q_OBJECT
public:
    // What the download takes from the machine; tests give their own.
    struct Services {
        QString resourceFolder = QStringLiteral(":/shell");
        QString downloadsFolder;  // empty: the user's Downloads folder
        QNetworkAccessManager* network = nullptr;  // none: one of the object's own
        QWidget* window = nullptr;  // the sheet's window; none: the active window
        std::function<bool(const QUrl&)> open;  // none: QDesktopServices::openUrl
    };
    static constexpr int kTimeoutMilliseconds = 15000;
    static constexpr qint64 kMaxListSize = 1 << 20;

    explicit ZV_Download_DMG_From_Plist(QObject* parent = nullptr);
    explicit ZV_Download_DMG_From_Plist(Services services, QObject* parent = nullptr);
    ~ZV_Download_DMG_From_Plist() override;

    // Reads the list `plistFileName` of the resources and starts the download. False, with
    // `errorString` set, nothing shown and nothing asked of the network, when it cannot start;
    // otherwise `notify` gets the result once: true when the image was downloaded and saved.
    bool doDownloadOfFileFromPlist(const QString& plistFileName, std::function<void(bool)> notify);
    // The sheet's Cancel: the transfer ends, the partial image goes, the caller is told false.
    void cancelDownloadOfDmg();

    QString errorString() const { return error_; }
    QString fileNameOfDMG() const { return _fileNameOfDMG; }
    QUrl downloadURL() const { return _downloadURL; }
    qint64 expectedFileSize() const { return _expectedFileSize; }
    qint64 totalBytesDownloaded() const { return _totalBytesDownloaded; }
    QDialog* sheet() const { return _theSheet; }
    QPushButton* sheetCancelButton() const { return _sheetCancelButton; }
    QProgressBar* sheetDownloadProgressBar() const { return _sheetDownloadProgressBar; }

private:
    bool pathToDmgAvailable();
    void prepareSheetAndWidgets();
    void removeSheetAndWidgets();
    void received();
    void finished();
    void end(bool success);
    bool saveWholeImage();
    void installDmgIfPossible(const QString& path);
    QString downloadsFolder() const;
    QNetworkAccessManager* network();
    bool refuse(const QString& why);

    Services services_;
    std::function<void(bool)> notify_;
    QString error_;
    bool started_ = false;
    bool _cancelDownload = false;
    qint64 _expectedFileSize = -1;
    qint64 _totalBytesDownloaded = 0;
    QPointer<QNetworkReply> _theConnection;
    std::unique_ptr<QTemporaryFile> _receivedData;
    QString _plistFileName;
    QString _downloadURLForDMG;
    QString _fileNameOfDMG;
    QString _volumeName;
    QString _packageName;
    QUrl _downloadURL;
    QPointer<QDialog> _theSheet;
    QPointer<QLabel> _sheetDownloadFileLabel;
    QPointer<QPushButton> _sheetCancelButton;
    QPointer<QProgressBar> _sheetDownloadProgressBar;
    QPointer<QNetworkAccessManager> ownNetwork_;
};

// Whether `name` can only name a file inside a folder: not empty, not "." or "..", no "/" and
// no NUL, and short enough for a file name.
bool isPlainFileName(const QString& name);

}  // namespace qb::shell
