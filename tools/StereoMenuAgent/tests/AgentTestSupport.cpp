/*
 * Gives the agent's tests surroundings of their own: private XDG folders, session-bus signals and
 * a loopback HTTP server. AgentFixture points the environment at its temporary folders in its
 * constructor, so whatever reads those variables must start after it. The server and the listener
 * work through Qt events, so a test has to run the event loop before a request is answered or a
 * signal is recorded.
 */
#include "AgentTestSupport.h"

#include "libs/metadata/StereoNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTcpSocket>

#include <fstream>

namespace qbtest {

BusListener::BusListener(const char* member)
{
    // An empty service name takes the signal from any sender, this process included.
    QDBusConnection::sessionBus().connect(QString(), qb::stereo::kBusPath, qb::stereo::kBusInterface, member, this,
                                          SLOT(received(QString)));
}

void sendStatusMenuViewChanged()
{
    QDBusMessage m = QDBusMessage::createSignal(qb::stereo::kBusPath, qb::stereo::kBusInterface,
                                                qb::stereo::kStatusMenuViewChanged);
    m << QString();
    QDBusConnection::sessionBus().send(m);
}

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system pick a free port, which address() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // The request is small; answer once its header is in.
                if (!socket->peek(8192).contains("\r\n\r\n") || socket->property("answered").toBool()) return;
                // readyRead can come again for the same request; the mark on the socket keeps it
                // to one reply and one count.
                socket->setProperty("answered", true);
                ++requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString LoopbackHttpServer::address() const { return "http://127.0.0.1:" + QString::number(server_.serverPort()); }

AgentFixture::AgentFixture()
{
    config = root.path / "config";
    data = root.path / "data";
    dataDir = root.path / "share";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(dataDir / "StereoMenuAgent");
    std::filesystem::copy_file(QB_THREED_SETTINGS, dataDir / "StereoMenuAgent" / "ThreeDSettings.plist");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", dataDir.c_str(), 1);
}

void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace qbtest
