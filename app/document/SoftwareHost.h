#pragma once
// The maker's software host and the rules every request to the network follows: the host is
// the codec domain's "VersionCheckServer" (scheme, host and port; the path is the caller's),
// a setting without a default, so nothing is asked of the network until someone sets it; only
// http and https are spoken, redirects included.

#include <QString>
#include <QUrl>

#include <optional>

class QNetworkReply;
class QNetworkRequest;

namespace qb {

// The host with `path` and nothing after it; none when the setting is absent or is not an
// http(s) address with a host.
std::optional<QUrl> softwareHostUrl(const QString& path);

// A request that reloads from the network and follows redirects only when `followHttpOnly`
// vets them. The time-out is for a silent transfer, not the whole one.
QNetworkRequest networkRequest(const QUrl& url, int timeoutMilliseconds);
// Lets `reply` follow a redirect only to an http(s) address; any other ends it with an error.
void followHttpOnly(QNetworkReply* reply);

bool isHttpUrl(const QUrl& url);

}  // namespace qb
