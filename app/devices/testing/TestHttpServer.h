// For tests only: an HTTP/1.1 server on 127.0.0.1 (or HTTPS, with a certificate made for
// the test) that answers each path with a scripted response and records the paths asked for. A response may stall (headers and part of the
// body, then nothing) or be cut (the connection closed before the declared length).
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace qb::devices::test {

struct HttpResponse {
  HttpResponse(int status = 200, QByteArray body = {}, qint64 declaredLength = -1,
               bool stall = false, QByteArray location = {}, bool chunked = false)
      : status(status), body(std::move(body)), declaredLength(declaredLength), stall(stall),
        location(std::move(location)), chunked(chunked) {}
  int status = 200;
  QByteArray body;
  qint64 declaredLength = -1;  // -1: the body's size
  bool stall = false;          // send half the body, then keep the connection silent
  QByteArray location;         // for redirects
  bool chunked = false;        // no length: the body in chunks of 64 KiB
};

// A self-signed certificate for 127.0.0.1, made with the openssl tool; none when it is
// missing or failed.
struct TestTls {
  QSslConfiguration server;
  QSslCertificate certificate;

  static std::optional<TestTls> make() {
    QTemporaryDir dir;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                   dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
      return std::nullopt;
    QFile keyFile(dir.filePath("key.pem")), certFile(dir.filePath("cert.pem"));
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
      return std::nullopt;
    TestTls tls;
    tls.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (tls.certificate.isNull() || key.isNull()) return std::nullopt;
    tls.server = QSslConfiguration::defaultConfiguration();
    tls.server.setLocalCertificate(tls.certificate);
    tls.server.setPrivateKey(key);
    tls.server.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
  }
};

// Clients of the process trust the test's certificate while this lives.
class TrustedTls {
 public:
  explicit TrustedTls(const QSslCertificate& certificate)
      : saved_(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration c = saved_;
    c.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(c);
  }
  ~TrustedTls() { QSslConfiguration::setDefaultConfiguration(saved_); }

 private:
  QSslConfiguration saved_;
};

class TestHttpServer {
 public:
  // With `tls`, an HTTPS server.
  explicit TestHttpServer(const TestTls* tls = nullptr) {
    if (tls) {
      auto ssl = std::make_unique<QSslServer>();
      ssl->setSslConfiguration(tls->server);
      server_ = std::move(ssl);
      scheme_ = QStringLiteral("https");
    } else {
      server_ = std::make_unique<QTcpServer>();
    }
    server_->listen(QHostAddress::LocalHost, 0);
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
      while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(server_.get());
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          buffers_[socket] += socket->readAll();
          const qsizetype end = buffers_[socket].indexOf("\r\n\r\n");
          if (end < 0) return;
          const QByteArray head = buffers_[socket].left(end);
          buffers_[socket].remove(0, end + 4);
          answer(socket, head.split(' ').value(1));
        });
      }
    });
  }

  QString url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme_).arg(server_->serverPort()).arg(path);
  }
  void route(const QByteArray& path, HttpResponse r) { routes_[path] = std::move(r); }
  const QList<QByteArray>& requests() const { return requests_; }

 private:
  void answer(QTcpSocket* socket, const QByteArray& path) {
    requests_.append(path);
    const HttpResponse r = routes_.value(path, HttpResponse{404, "not found"});
    const qint64 length = r.declaredLength >= 0 ? r.declaredLength : r.body.size();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) +
                     " X\r\nContent-Type: application/octet-stream\r\n";
    if (r.chunked) {
      out += "Transfer-Encoding: chunked\r\n\r\n";
      for (qsizetype at = 0; at < r.body.size(); at += 65536) {
        const QByteArray part = r.body.mid(at, 65536);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
      }
      socket->write(out + "0\r\n\r\n");
      return;
    }
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (!r.location.isEmpty()) out += "Location: " + r.location + "\r\n";
    out += "\r\n";
    if (r.stall) {
      socket->write(out + r.body.left(r.body.size() / 2));
      return;
    }
    socket->write(out + r.body);
    if (length != r.body.size()) socket->disconnectFromHost();
  }

  std::unique_ptr<QTcpServer> server_;
  QString scheme_ = QStringLiteral("http");
  QMap<QByteArray, HttpResponse> routes_;
  QMap<QTcpSocket*, QByteArray> buffers_;
  QList<QByteArray> requests_;
};

}  // namespace qb::devices::test
