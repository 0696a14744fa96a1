// The agent's weekly check of the codec maker's component versions.
#include "StereoMenuAgentAppDelegate.h"

#include "libs/metadata/CodecPreferences.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "tools/StereoMenuAgent/VersionXml.h"

#include <cstdio>

namespace qb::agent {
namespace {

platform::PreferenceDomain codecDomain() { return platform::PreferenceDomain(std::string(CodecPreferences::kDomain)); }

// The maker's web server: a preference without a default, so nothing is asked of the network
// until someone sets it. Only http and https addresses with a host are taken.
std::optional<QUrl> versionXmlUrl()
{
    // Read afresh at each check, so a changed server counts from the next one on. A missing value
    // and one that is not text both mean that no server is set.
    const auto server = codecDomain().copyValue("VersionCheckServer");
    if (!server || !server->isText()) return std::nullopt;
    QUrl url(QString::fromStdString(*server->text()).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) {
        std::fprintf(stderr, "VersionCheckServer is not an http or https address; no check\n");
        return std::nullopt;
    }
    // Path, query and fragment are replaced whatever the preference held, so only its scheme,
    // host, port and any login reach the request.
    url.setPath("/downloads/macversion.xml");
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

}  // namespace

// Sets the timer for the next check from the stored preferences. Unless CheckForUpdates is stored
// as true, it returns without setting one.
void StereoMenuAgentAppDelegate::scheduleNextCheck(bool checkNowWhenDue)
{
    const auto check = codecDomain().copyValue("CheckForUpdates");
    if (!check || !check->isBool() || !*check->boolean()) return;
    const auto last = codecDomain().copyValue("LastUpdateCheck");
    // A missing or unreadable time counts as 0, the clock's reference date in 2001, which makes a
    // check due at once.
    lastUpdateCheck_ = last && last->isNumber() ? last->toDouble().value_or(0) : 0;
    const double since = services_.clock->now() - lastUpdateCheck_;
    const auto fire = [this] { checkVersionTimer(); };
    if (since > kWeek) {
        if (checkNowWhenDue) checkVersion(false);
        // Set even when a check was just started, because a failed check sets no timer itself. A
        // successful one comes back here through versionReplyFinished.
        services_.clock->scheduleOnce(kWeek, fire);
    } else {
        // A check two days old leaves 604800 - 172800 = 432000 seconds. A stored time in the
        // future gives a negative age, which counts as 0, so the wait never exceeds one week.
        services_.clock->scheduleOnce(kWeek - std::max(since, 0.0), fire);
    }
}

void StereoMenuAgentAppDelegate::checkVersion(bool manual)
{
    manualCheckRunning_ = manual;
    emit versionCheckStarted(manual);
    const auto url = versionXmlUrl();
    if (!url) {
        if (manual) std::fprintf(stderr, "no version server is set (VersionCheckServer); nothing is checked\n");
        return;
    }
    // Aborting emits finished() while versionReply_ still names the old reply, so the old check
    // ends as failed and clears the pointer before the new request starts.
    if (versionReply_) versionReply_->abort();  // one check at a time
    QNetworkRequest request(*url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(60000);
    responseData_.clear();
    QNetworkReply* reply = network_.get(request);
    versionReply_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        // Headers can arrive again, as after a redirect, and bytes of the earlier response must
        // not end up in front of the XML.
        if (reply == versionReply_) responseData_.clear();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != versionReply_) return;
        // Reads at most one byte past the limit: 1048577 bytes held prove the reply too large
        // without storing the rest. The abort then ends in the failure branch of
        // versionReplyFinished.
        responseData_ += reply->read(kMaxVersionXml + 1 - responseData_.size());
        if (responseData_.size() > kMaxVersionXml) {
            std::fprintf(stderr, "the version XML is larger than %lld bytes; dropped\n", qint64(kMaxVersionXml));
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deletion is deferred because the reply is still emitting this signal, and it comes
        // before the test so that a superseded reply is freed too.
        reply->deleteLater();
        if (reply != versionReply_) return;
        // Cleared before the handler runs, since the handler may open a modal window whose event
        // loop can start another check.
        versionReply_ = nullptr;
        versionReplyFinished(reply);
    });
}

void StereoMenuAgentAppDelegate::versionReplyFinished(QNetworkReply* reply)
{
    // A reply without an HTTP status gives 0 here and so counts as failed. The failure branches
    // leave LastUpdateCheck as it was, so the check stays due.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        std::fprintf(stderr, "the version check failed: %s\n", qPrintable(reply->errorString()));
        responseData_.clear();
        emit versionCheckFinished(false);
        return;
    }
    auto document = parseVersionXml(responseData_.constData(), std::size_t(responseData_.size()));
    responseData_.clear();
    if (!document) {
        std::fprintf(stderr, "the version XML holds no Versions element; ignored\n");
        emit versionCheckFinished(false);
        return;
    }
    if (!updateWindow_) {
        updateWindow_ = std::make_unique<UpdateWindowController>(
            UpdateWindowController::Hooks{services_.openUrl, [this] { return services_.clock->now(); }});
    }
    updateWindow_->setVersions(std::move(document));
    // Asked only after setVersions, which fills in the available versions that updateReady
    // compares. A manual check shows the window even when nothing is new.
    const bool show = updateWindow_->updateReady() || manualCheckRunning_;
    if (show) updateWindow_->runModal();
    // Taken after the modal window has closed, and also needed when no window was shown, because
    // runModal stores the time only for its own runs.
    lastUpdateCheck_ = services_.clock->now();
    std::error_code ec;
    if (!codecDomain().setValue("LastUpdateCheck", Value(lastUpdateCheck_), ec))
        std::fprintf(stderr, "cannot store the time of the version check: %s\n", ec.message().c_str());
    // With false, an old stored time cannot start another check straight away, even if storing the
    // new one failed.
    scheduleNextCheck(false);
    emit versionCheckFinished(show);
}

}  // namespace qb::agent
