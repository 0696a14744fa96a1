#pragma once
// What every document test stands on: a home, settings and data folders of the test's own (so
// nothing the test does reaches the user's), alerts recorded instead of shown, and a
// main-thread executor the test pumps itself.

#include "app/document/PageAndMonitor.h"
#include "app/import/ImportChooser.h"
#include "app/uikit/StudioApplication.h"
#include "app/utilities/MainBundle.h"
#include "libs/metadata/AlertHook.h"
#include "platform/executor/ManualExecutor.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// The page shown and the monitor state, as the tests name them.
using qb::document::MonitorState;
using qb::document::Page;

class DocumentFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        saved_ = {{"HOME", qgetenv("HOME")}, {"XDG_CONFIG_HOME", qgetenv("XDG_CONFIG_HOME")},
                  {"XDG_DATA_HOME", qgetenv("XDG_DATA_HOME")}};
        qputenv("HOME", home().toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        qb::setUpStudioSettings(configHome());
        qb::setAlertHook([this](const std::string& text) { alerts.push_back(text); });
        // Opening a clip's preview may ask for a moved file: no panel in a test unless it answers.
        qb::setFileChooser([](const qb::FileChoice&) { return std::optional<std::string>(); });
    }

    void TearDown() override
    {
        qb::setAlertHook({});
        qb::setFileChooser({});
        for (const auto& [name, value] : saved_) qputenv(name.c_str(), value);
    }

    QString home() const { return root.path() + "/home"; }
    QString configHome() const { return root.path() + "/config"; }
    QString dataHome() const { return root.path() + "/data"; }

    // The program's bundle in the test's folder, holding the named resources of the document as
    // they ship.
    void makeBundle(std::initializer_list<QString> resources)
    {
        const QString folder = root.path() + "/bundle/Contents/Resources/";
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& name : resources)
            ASSERT_TRUE(QFile::copy(QStringLiteral(QB_DOCUMENT_RESOURCES "/") + name, folder + name)) << name.toStdString();
        qb::setMainBundlePath(root.path() + "/bundle");
    }

    // Runs the work posted to the main thread until none is left.
    void pump()
    {
        mainThread.runUntilIdle();
        QCoreApplication::processEvents();
    }

    QTemporaryDir root;
    qb::platform::ManualExecutor mainThread;
    std::vector<std::string> alerts;

private:
    std::vector<std::pair<std::string, QByteArray>> saved_;
};
