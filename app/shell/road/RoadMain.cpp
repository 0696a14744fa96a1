// The in-process roads: the program's own application object, on the X screen the test is given,
// each suite in a home of its own (settings, data, caches, documents and videos all inside it), with
// OpenAL Soft's null device as the machine's sound output.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "app/shell/ZVQSApplication.h"
#include "app/shell/testing/PrivateHome.h"

namespace {

// Each suite starts in a new home below the road's: it meets the program as a new user does
// (tutorials unseen, nothing converted), whichever suites ran before it in this process.
class SuiteHomes : public testing::EmptyTestEventListener {
public:
    explicit SuiteHomes(QString root) : root_(std::move(root)) {}
    void OnTestSuiteStart(const testing::TestSuite& suite) override
    {
        qb::shell::testing::usePrivateHome(root_ + "/" + QString::fromUtf8(suite.name()));
    }

private:
    QString root_;
};

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    // QB_ROAD_KEEP=1 leaves the road's home (its card, project and movie) for a look afterwards.
    if (qEnvironmentVariableIntValue("QB_ROAD_KEEP")) {
        home.setAutoRemove(false);
        std::fprintf(stderr, "[road] home kept at %s\n", qPrintable(home.path()));
    }
    // A road that runs the program as a process of its own gives it the road's home, which its
    // suites share.
    const QString given = qEnvironmentVariable("QB_ROAD_HOME");
    qb::shell::testing::usePrivateHome(given.isEmpty() ? home.path() : given);
    int status = 0;
    {
        qb::shell::ZVQSApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        // A road that runs the program as a process of its own names the child road that process
        // runs; child roads (suites named "…Child") never run on their own.
        const QString child = qEnvironmentVariable("QB_ROAD_CHILD");
        std::string filter = GTEST_FLAG_GET(filter);
        if (!child.isEmpty())
            filter = child.toStdString();
        else
            filter += filter.find('-') == std::string::npos ? "-*Child.*" : ":*Child.*";
        GTEST_FLAG_SET(filter, filter);
        if (given.isEmpty()) testing::UnitTest::GetInstance()->listeners().Append(new SuiteHomes(home.path()));
        status = RUN_ALL_TESTS();
    }
    return status;
}
