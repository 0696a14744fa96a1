#pragma once
// The document window shown on a real X screen with the real player and timeline: the GL
// programs' shared set-up.

#include "app/document/tests/support/DocumentFixture.h"
#include "app/document/tests/support/SolidStoryboards.h"
#include "app/document/ZQSController.h"
#include "app/timeline/QBMediaPlayerUILayerEnabledImageAccessFulfillment.h"
#include "app/utilities/MainBundle.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "platform/gl/qt/QtGLBackend.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTest>

#include <cstdlib>
#include <memory>

// Real-time output on OpenAL Soft's null back end: no sound card needed.
inline const int kNullAudioBackEnd = setenv("ALSOFT_DRIVERS", "null", 1);

// A document window of 1400x900 shown and exposed, with the audio output and the timeline's
// image access of the application.
class ShownDocumentGLFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // An empty bundle: the timeline's icons come from the program itself, as in any run.
        const QString bundle = root.path() + "/Studio";
        ASSERT_TRUE(QDir().mkpath(bundle + "/Contents/Resources"));
        qb::setMainBundlePath(bundle);
        images = std::make_unique<QBMediaPlayerUILayerEnabledImageAccessFulfillment>();
        qb::platform::installGLBackend(&backend);
        ZQSController::setGlobalAudibilizer([this] { return audio; });
        document = std::make_unique<ZQSController>();
        document->setMainThreadExecutor(&mainThread);
        document->window()->resize(1400, 900);
        document->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window()));
    }
    void TearDown() override
    {
        document.reset();
        pump();
        ZQSController::setGlobalAudibilizer({});
        qb::platform::installGLBackend(nullptr);
        images.reset();
        qb::setMainBundlePath({});
        DocumentFixture::TearDown();
    }

    std::unique_ptr<QBMediaPlayerUILayerEnabledImageAccessFulfillment> images;
    qb::platform::QtGLBackend backend;
    std::shared_ptr<QBObjCMediaPlayerAudiblizer> audio = QBObjCMediaPlayerAudiblizer::CreateOpenAL();
    std::unique_ptr<ZQSController> document;
};
