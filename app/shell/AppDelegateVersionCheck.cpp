// The delegate's version check: once per launch the version document is fetched from the
// software host; a newer version is offered in a dialog, and then the firmware catalogue is
// fetched and given to the device list and the camera card watcher.
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>
#include <cstdio>

#include "app/devices/windows/DeviceListWindowController.h"
#include "app/shell/AutoUpdateWindowController.h"
#include "app/shell/VersionDocument.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/document/SoftwareHost.h"

namespace qb::shell {
namespace {

// 1 << 20 is 1,048,576 bytes; an answer of exactly that size is still accepted.
constexpr qint64 kMaxXmlAnswer = qint64(1) << 20;
const QString kFirmwareVersionXMLKey = QStringLiteral("com.zorvi.firmwareVersionXML");
const QString kDebugCatalogueFile = QStringLiteral("com.zorvi.debugxml.text");

// A developer's catalogue address for this launch, from a file in the home folder.
std::optional<QString> debugCatalogueAddress() {
  // At most 64 KiB are read. A file that is missing or holds nothing but white space gives no
  // address, and the stored or built-in one is used.
  QFile file(QDir::home().filePath(kDebugCatalogueFile));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString address = QString::fromLatin1(file.read(64 * 1024)).trimmed();
  if (address.isEmpty()) return std::nullopt;
  return address;
}

}  // namespace

// Uses the environment's manager when there is one, and otherwise makes one on first use, with
// this delegate as the parent that deletes it.
QNetworkAccessManager& Zorvi_Quorbeam_StudioAppDelegate::networkAccess() {
  if (environment_.network) return *environment_.network;
  if (!ownNetwork_) ownNetwork_ = new QNetworkAccessManager(this);
  return *ownNetwork_;
}

void Zorvi_Quorbeam_StudioAppDelegate::startVersionCheck() {
  // The flag is set before the first request and is not taken back on failure, so a failed check
  // is not tried again by a second call. versionCheckFinished marks the end, whether or not a
  // catalogue came.
  if (versionCheckStarted_) return;
  versionCheckStarted_ = true;
  const auto versionAddress = softwareHostUrl(QStringLiteral("/Mac/ZVQSMacVersion.xml"));
  if (!versionAddress) {
    // A catalogue address set by hand is fetched even without a host.
    requestFirmwareCatalogue();
    return;
  }
  _versionRequest = getXml(*versionAddress,
                           [this](std::optional<QByteArray> body) {
                             // getXml has already marked the reply for deletion, so the pointer is
                             // dropped before anything else.
                             _versionRequest = nullptr;
                             if (!body) {  // silent: no dialog, no catalogue
                               emit versionCheckFinished();
                               return;
                             }
                             // The dialog runs modally: not from inside the network's callback.
                             QMetaObject::invokeMethod(
                                 this, [this, xml = std::move(*body)] { versionAnswered(xml); },
                                 Qt::QueuedConnection);
                           });
}

QNetworkReply* Zorvi_Quorbeam_StudioAppDelegate::getXml(const QUrl& url,
                                                       std::function<void(std::optional<QByteArray>)> done) {
  // done is called once, when the reply finishes, with the body or with nullopt. The body and the
  // refused flag are shared because several handlers work on them after this method has returned.
  QNetworkReply* reply =
      networkAccess().get(networkRequest(url, static_cast<int>(versionCheckTimeout_.count())));
  followHttpOnly(reply);
  auto body = std::make_shared<QByteArray>();
  auto refused = std::make_shared<bool>(false);
  const auto refuse = [reply, refused](const char* why) {
    // The flag is set before abort, because abort makes the reply emit finished and that handler
    // reads it. Otherwise the same refusal would be reported a second time as a network error.
    std::fprintf(stderr, "%s: %s\n", qPrintable(reply->request().url().toDisplayString()), why);
    *refused = true;
    reply->abort();
  };
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body, refuse] {
    body->clear();  // a new response (after a redirect) starts a new body
    bool known = false;
    // A declared length lets a large answer be refused before its body is read. Without a usable
    // header, known is false and the count in readyRead decides.
    if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known) > kMaxXmlAnswer && known)
      refuse("the answer is larger than 1 MiB; dropped");
  });
  connect(reply, &QNetworkReply::readyRead, reply, [reply, body, refused, refuse] {
    if (*refused) return;
    *body += reply->read(kMaxXmlAnswer + 1 - body->size());
    // The read above asks for at most one byte beyond the limit: with 1,048,000 bytes held it asks
    // for 577. Reaching 1,048,577 therefore proves that the answer is too large, without taking in
    // the rest of it.
    if (body->size() > kMaxXmlAnswer) refuse("the answer is larger than 1 MiB; dropped");
  });
  connect(reply, &QNetworkReply::finished, this, [reply, body, refused, done = std::move(done)] {
    // deleteLater, since the reply is still emitting its own signal here.
    reply->deleteLater();
    // Without an HTTP status the attribute converts to 0, which the range check below turns down.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (*refused) return done(std::nullopt);
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(reply->request().url().toDisplayString()),
                   qPrintable(reply->errorString()));
      return done(std::nullopt);
    }
    done(std::move(*body));
  });
  return reply;
}

void Zorvi_Quorbeam_StudioAppDelegate::versionAnswered(const QByteArray& body) {
  auto& dialog = AutoUpdateWindowController::sharedInstance();
  dialog.setVersions(VersionDocument::parse(body));
  // The dialog blocks this method, so the catalogue is requested only after the user has closed
  // it.
  if (dialog.needUpdate()) {
    _appUpToDate = false;
    dialog.runModal();
  }
  requestFirmwareCatalogue();
}

void Zorvi_Quorbeam_StudioAppDelegate::requestFirmwareCatalogue() {
  // Limits the catalogue to one request, as the version check is limited by its own flag.
  if (catalogueRequested_) return;
  catalogueRequested_ = true;
  QString address;
  // The address is looked for in three places: the debug file, then the settings, then the
  // software host. The host's address is stored when it is first used, so on later launches the
  // settings answer before the host is asked.
  if (const auto debug = debugCatalogueAddress()) {
    address = *debug;  // for this launch only: the stored address stays as it is
  } else {
    QSettings settings;
    const QVariant stored = settings.value(kFirmwareVersionXMLKey);
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty()) {
      address = stored.toString();
    } else if (const auto builtIn = softwareHostUrl(QStringLiteral("/Firmware/firmware.xml"))) {
      address = builtIn->toString();
      settings.setValue(kFirmwareVersionXMLKey, address);
    }
  }
  // Strict parsing makes a malformed address invalid instead of repairing it. An empty address
  // ends the check silently and one that is not http or https is logged; both still emit
  // versionCheckFinished.
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (address.isEmpty() || !isHttpUrl(url)) {
    if (!address.isEmpty())
      std::fprintf(stderr, "the firmware catalogue address is not an http or https address; not fetched\n");
    emit versionCheckFinished();
    return;
  }
  catalogueRequest_ = getXml(url, [this](std::optional<QByteArray> body) {
    catalogueRequest_ = nullptr;
    // A failed fetch skips the parsing but still ends the check, so whoever waits for the signal
    // is not left waiting.
    if (body) catalogueAnswered(*body);
    emit versionCheckFinished();
  });
}

void Zorvi_Quorbeam_StudioAppDelegate::catalogueAnswered(const QByteArray& body) {
  const auto catalogue = devices::FirmwareCatalogue::parse(body);
  // An unreadable catalogue returns before anything is handed over, so the list and the card
  // watcher keep the versions they had.
  if (!catalogue) {
    std::fprintf(stderr, "the firmware catalogue is not XML; ignored\n");
    return;
  }
  if (deviceList()) deviceList()->setversions(*catalogue);
  if (cameraArbitration()) cameraArbitration()->setversions(*catalogue);
  // Emitted after the list and the card watcher have been given the catalogue, so a listener that
  // asks them finds it already handed over.
  emit firmwareCatalogueReceived(*catalogue);
}

}  // namespace qb::shell
