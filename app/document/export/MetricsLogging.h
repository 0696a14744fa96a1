#pragma once
// The export usage report: every movie export asks the maker's software host for a small text
// file named after the edit template the storyboard came from ("NLE" when it came from none).
// The answer is not used and nothing waits for it; without a host nothing is asked.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class MetricsLogging : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMilliseconds = 15000;

    explicit MetricsLogging(QObject* parent = nullptr);
    ~MetricsLogging() override;

    // Drops a report still running, then asks for the one of `templateName` (an empty name
    // is no template). False when nothing was asked: no host is set.
    bool logExportWithTemplate(const QString& templateName);

    // The report's address on `host`: the name is one path segment, so "/", "?" and "#" in it
    // cannot change the request.
    static QUrl reportUrl(const QUrl& host, const QString& templateName);

    // The network to ask through; without one the report makes its own on first use.
    void setNetwork(QNetworkAccessManager* network) { network_ = network; }
    QNetworkReply* runningRequest() const { return _templateNameRequest; }

private:
    QNetworkAccessManager* network();

    QPointer<QNetworkReply> _templateNameRequest;
    QPointer<QNetworkAccessManager> network_;
};
