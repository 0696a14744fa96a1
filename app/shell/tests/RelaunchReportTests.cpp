// The export usage report as the software host sees it, and relaunch's start of a new instance.
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "SoftwareHostSetting.h"
#include "app/devices/testing/TestHttpServer.h"
#include "app/document/export/MetricsLogging.h"
#include "app/shell/Relaunch.h"

using qb::devices::test::TestHttpServer;
using qb::shell::test::SoftwareHostSetting;

namespace {

// Reserved characters must come out percent-encoded, or a template name could add path segments or
// start a query: "a/../../admin" is asked for as one segment, "a%2F..%2F..%2Fadmin". The last row
// has the empty name fall back to NLE.
TEST(ExportUsageReport, TemplateNameIsOnePathSegmentOfTheRequest) {
  TestHttpServer server;
  SoftwareHostSetting host(server.url(QString()));
  struct Case {
    QString name;
    QByteArray path;
  };
  const Case cases[] = {
      {"Beach Day", "/templates/Beach%20Day.ver.txt"},
      {"a/../../admin", "/templates/a%2F..%2F..%2Fadmin.ver.txt"},
      {"what?x=1", "/templates/what%3Fx%3D1.ver.txt"},
      {"#1 summer", "/templates/%231%20summer.ver.txt"},
      {"100%", "/templates/100%25.ver.txt"},
      {QString::fromUtf8("Caf\xc3\xa9"), "/templates/Caf%C3%A9.ver.txt"},
      {"NLE", "/templates/NLE.ver.txt"},
      {"", "/templates/NLE.ver.txt"},
  };
  MetricsLogging report;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // The server keeps the requests of earlier rows too, so the count is taken before the call;
    // the wait then ends on this row's request and back() can't be the previous one.
    const qsizetype before = server.requests().size();
    ASSERT_TRUE(report.logExportWithTemplate(c.name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() > before; }, 20000));
    EXPECT_EQ(server.requests().back(), c.path);
  }
}

TEST(ExportUsageReport, NothingIsAskedWithoutAnHttpHost) {
  TestHttpServer server;
  const QString port = QString::number(QUrl(server.url(QString())).port());
  // Unset, empty, a wrong scheme, no scheme and no host name. Two of the values carry the test
  // server's own port, so a request sent all the same could show up there.
  for (const QString& value : {QString(), QString(""), QStringLiteral("ftp://127.0.0.1:") + port,
                               QStringLiteral("file:///etc"), QStringLiteral("127.0.0.1:") + port,
                               QStringLiteral("http://")}) {
    SCOPED_TRACE(value.toStdString());
    SoftwareHostSetting host(value);
    MetricsLogging report;
    EXPECT_FALSE(report.logExportWithTemplate(QStringLiteral("Beach Day")));
    EXPECT_EQ(report.runningRequest(), nullptr);
  }
  // Turns the event loop for a moment, so that a request sent late still arrives before the list
  // is checked.
  QTest::qWait(50);
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST(ExportUsageReport, ANewExportDropsTheReportStillRunning) {
  TestHttpServer server;
  server.route("/templates/First.ver.txt", {200, QByteArray(4096, 'x'), -1, true});
  SoftwareHostSetting host(server.url(QString()));
  MetricsLogging report;
  ASSERT_TRUE(report.logExportWithTemplate(QStringLiteral("First")));
  // Dropping a report may delete its reply. The QPointer then turns null instead of dangling, and
  // the check below accepts either a deleted or a finished reply.
  QPointer<QNetworkReply> first = report.runningRequest();
  // The first request has to reach the server before the second export begins, or there would be
  // no report under way to drop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 20000));
  ASSERT_TRUE(report.logExportWithTemplate(QStringLiteral("Second")));
  EXPECT_TRUE(!first || first->isFinished());
  EXPECT_NE(report.runningRequest(), first.data());
  ASSERT_TRUE(QTest::qWaitFor([&] { return report.runningRequest() == nullptr; }, 20000));
  EXPECT_EQ(server.requests().back(), "/templates/Second.ver.txt");
}

class Relaunch : public ::testing::Test {
 protected:
  // The starter's lambda holds this fixture, so it is taken out before the fixture goes.
  void TearDown() override { qb::shell::setRelaunchStarter({}); }
  struct Start {
    QString program;
    QStringList arguments;
  };
  std::vector<Start> started;
  void startAnswering(bool answer) {
    // Records the program and arguments and hands back the chosen answer, which relaunch() is
    // expected to return unchanged.
    qb::shell::setRelaunchStarter([this, answer](const QString& program, const QStringList& arguments) {
      started.push_back({program, arguments});
      return answer;
    });
  }
};

// The new instance is this program with no arguments; a start that fails is reported.
TEST_F(Relaunch, StartsThisProgramAfreshWithoutAShell) {
  for (const bool starts : {true, false}) {
    started.clear();
    startAnswering(starts);
    EXPECT_EQ(qb::shell::relaunch(), starts);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(started[0].arguments.isEmpty());
  }
}

}  // namespace
