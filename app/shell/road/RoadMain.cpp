// The in-process roads: the program's own application object, on the X screen xvfb-run gives,
// in a home of the road's own (settings, data, caches, documents and videos all inside it), with
// OpenAL Soft's null device as the machine's sound output.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

#include "app/shell/ZVQSApplication.h"
#include "app/shell/testing/PrivateHome.h"

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    // QB_ROAD_KEEP=1 leaves the road's home (its card, project and movie) for a look afterwards.
    if (qEnvironmentVariableIntValue("QB_ROAD_KEEP")) {
        home.setAutoRemove(false);
        std::fprintf(stderr, "[road] home kept at %s\n", qPrintable(home.path()));
    }
    // A road that runs the program as a process of its own gives it the road's home.
    const QString given = qEnvironmentVariable("QB_ROAD_HOME");
    const QString root = given.isEmpty() ? home.path() : given;
    qb::shell::testing::usePrivateHome(root);
    int status = 0;
    {
        qb::shell::ZVQSApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
