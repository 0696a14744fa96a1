/*
 * Builds the address and request for asking a configured host, and decides which redirects its
 * reply may follow. softwareHostUrl takes the host from a preference and the path from its caller.
 * networkRequest makes each redirect wait for approval, which followHttpOnly gives or refuses, so
 * a reply to such a request needs followHttpOnly connected before redirects arrive.
 */
#include "app/document/SoftwareHost.h"

#include "libs/metadata/CodecPreferences.h"
#include "platform/PreferenceDomain.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace qb {

bool isHttpUrl(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

std::optional<QUrl> softwareHostUrl(const QString& path)
{
    const auto server = platform::PreferenceDomain(std::string(CodecPreferences::kDomain)).copyValue("VersionCheckServer");
    if (!server || !server->isText()) return std::nullopt;
    QUrl url(QString::fromStdString(*server->text()).trimmed(), QUrl::StrictMode);
    if (!isHttpUrl(url)) {
        qWarning("VersionCheckServer is not an http or https address; nothing is asked of it");
        return std::nullopt;
    }
    // Only the part before the path survives from the preference; its own path, query and fragment
    // are replaced or removed. Strict parsing makes a malformed path an invalid URL, which ends as
    // nullopt below.
    url.setPath(path, QUrl::StrictMode);
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid()) return std::nullopt;
    return url;
}

QNetworkRequest networkRequest(const QUrl& url, int timeoutMilliseconds)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(timeoutMilliseconds);
    return request;
}

void followHttpOnly(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        // The target may be relative, so it is resolved before its scheme and host are judged.
        const QUrl target = reply->url().resolved(to);
        // No step down from https to http either.
        const bool downgrade = reply->url().scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https");
        // So http to https goes on, while https to http aborts the reply.
        if (isHttpUrl(target) && !downgrade)
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
}

}  // namespace qb
