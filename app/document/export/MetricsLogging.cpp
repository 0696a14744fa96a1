/*
 * Sends one GET at a time to the software host and discards the answer: a new report aborts the
 * one still running, and the finished handler clears the pointer and frees the reply.
 */
#include "app/document/export/MetricsLogging.h"

#include "app/document/SoftwareHost.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

MetricsLogging::MetricsLogging(QObject* parent) : QObject(parent) {}

MetricsLogging::~MetricsLogging()
{
    if (_templateNameRequest) _templateNameRequest->abort();
}

QNetworkAccessManager* MetricsLogging::network()
{
    if (!network_) network_ = new QNetworkAccessManager(this);
    return network_;
}

QUrl MetricsLogging::reportUrl(const QUrl& host, const QString& templateName)
{
    const QString name = templateName.isEmpty() ? QStringLiteral("NLE") : templateName;
    QUrl url = host;
    // The name is already percent-encoded, and StrictMode keeps its escapes from being encoded
    // again: "a/b" gives "/templates/a%2Fb.ver.txt".
    url.setPath(QStringLiteral("/templates/%1.ver.txt").arg(QString::fromLatin1(QUrl::toPercentEncoding(name))),
                QUrl::StrictMode);
    return url;
}

bool MetricsLogging::logExportWithTemplate(const QString& templateName)
{
    if (_templateNameRequest) {
        // The member is cleared before abort(), which raises finished; the handler then finds no
        // match and only deletes the old reply.
        QNetworkReply* previous = _templateNameRequest;
        _templateNameRequest = nullptr;
        previous->abort();
    }
    const auto host = qb::softwareHostUrl(QString());
    if (!host) return false;
    QNetworkReply* reply = network()->get(qb::networkRequest(reportUrl(*host, templateName), kTimeoutMilliseconds));
    qb::followHttpOnly(reply);
    _templateNameRequest = reply;
    // The answer is not kept: what arrives is dropped as it comes.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (_templateNameRequest == reply) _templateNameRequest = nullptr;
        reply->deleteLater();
    });
    return true;
}
