/*
 * Fetches a help page over http(s) and shows it in a text browser. load() is the one way in for
 * callers, clicked links and resume(): it drops a running request, then starts a new one whose
 * signals check redirects and size and end in finish(). reply_ is set only while a request runs,
 * which is what isLoading() reports. stopped_ marks a load broken off by stopLoading(), so that
 * resume() can repeat it.
 */
#include "app/devices/windows/HelpDrawer.h"

#include <QEvent>
#include <QNetworkReply>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

#include "app/uikit/KeyboardFocus.h"

namespace qb::devices {
namespace {

constexpr int kFrame = 2;  // the focus frame's width, left free around the page

bool isWebAddress(const QUrl& url) {
  return url.isValid() && (url.scheme() == QLatin1String("http") ||
                           url.scheme() == QLatin1String("https"));
}

QUrl onHost(const QString& key, const QString& path) {
  const QUrl host(QSettings().value(key).toString().trimmed());
  if (!isWebAddress(host) || host.host().isEmpty()) return {};
  return host.resolved(QUrl(path));
}

}  // namespace

QVariant HelpBrowser::loadResource(int, const QUrl&) {
  // A page from the network must not make us read local files or fetch more.
  return {};
}

HelpDrawer::HelpDrawer(QWidget* parent) : QWidget(parent), browser_(new HelpBrowser(this)) {
  // Clicks then arrive as anchorClicked and go through load() with its checks, instead of the
  // browser opening them itself.
  browser_->setOpenLinks(false);
  browser_->setFrameShape(QFrame::NoFrame);
  // The page is a Tab stop (its text scrolls by keys): the drawer frames it while it has them.
  browser_->installEventFilter(this);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    load(current_.resolved(link));
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
  layout->addWidget(browser_);
  setMinimumWidth(240);
}

bool HelpDrawer::eventFilter(QObject* watched, QEvent* event) {
  // The frame is painted on the drawer, which a focus change in the browser does not repaint by
  // itself.
  if (watched == browser_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

void HelpDrawer::paintEvent(QPaintEvent*) {
  if (!browser_->hasFocus()) return;
  QPainter painter(this);
  drawKeyboardFocusFrame(painter, browser_, browser_->geometry().adjusted(-kFrame, -kFrame, kFrame, kFrame));
}

QUrl HelpDrawer::helpPageAddress(const QString& page) {
  if (page.isEmpty() || page.contains(QLatin1Char('/')) || page.contains(QLatin1Char(':')))
    return {};
  return onHost(kSoftwareHostKey, QStringLiteral("/Firmware/MacHelp/") + page);
}

QUrl HelpDrawer::supportPageAddress() { return onHost(kWebHostKey, QStringLiteral("/support/")); }

void HelpDrawer::showNote(const QString& text) {
  browser_->setPlainText(text);
}

void HelpDrawer::resume() {
  if (stopped_) load(current_);
}

void HelpDrawer::stopLoading() {
  if (!reply_) return;
  stopped_ = true;
  QNetworkReply* r = reply_;
  reply_ = nullptr;
  // abort() emits finished at once. With the connections gone, a stopped load neither shows the
  // failure note nor emits loadFinished.
  r->disconnect(this);
  r->abort();
  r->deleteLater();
}

void HelpDrawer::load(const QUrl& address) {
  stopLoading();
  // Must follow stopLoading(), which sets the flag when it breaks off a load; otherwise resume()
  // would fetch the new page a second time.
  stopped_ = false;
  current_ = address;
  if (!isWebAddress(address)) {
    showNote(address.isEmpty() ? tr("Help pages are not available: no help site is set.")
                               : tr("This help page cannot be shown."));
    emit loadFinished(false);
    return;
  }
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setTransferTimeout(kTimeoutMs);
  QNetworkReply* reply = network_.get(request);
  reply_ = reply;
  // The reply already names the new address when told of a redirect: the previous one is
  // kept here.
  connect(reply, &QNetworkReply::redirected, this, [reply, from = address](const QUrl& to) mutable {
    // As `from` moves along with each step, a chain from http to https and back to http is refused
    // at its second redirect.
    const bool downgrade = from.scheme() == QLatin1String("https") &&
                           to.scheme() != QLatin1String("https");
    if (isWebAddress(to) && !downgrade) {
      from = to;
      emit reply->redirectAllowed();
      return;
    }
    reply->abort();
  });
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
    if (received > kMaxPageSize) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
}

void HelpDrawer::finish() {
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  if (!reply) return;
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A reply without an HTTP status gives 0 and counts as failed. Loads aborted above for their
  // size or redirect also end here, with an error set.
  if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
    showNote(tr("The help page could not be loaded."));
    emit loadFinished(false);
    return;
  }
  const QByteArray body = reply->readAll();
  if (body.size() > kMaxPageSize) {
    showNote(tr("The help page could not be loaded."));
    emit loadFinished(false);
    return;
  }
  browser_->setHtml(QString::fromUtf8(body));
  emit loadFinished(true);
}

}  // namespace qb::devices
