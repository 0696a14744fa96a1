#pragma once
// A project window opened as a returning user opens it: the import tutorial's pictures in the
// bundle and that tutorial already seen, the player's statics stood in for.

#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/ZQSController.h"
#include "app/utilities/MainBundle.h"

#include <QSettings>

#include <memory>

class OpenedDocumentFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        ZQSController::setPlayerStaticsFunctions([] { return 0; }, [] { return 0; });
        makeBundle({"ImportTutorial.plist", "Import_Step1_bg.png", "audio_bin_icon.png"});
        QSettings().setValue(ZQSController::kSeenImportTutorialKey, true);
        document = std::make_unique<ZQSController>();
        document->windowControllerDidLoadNib();
        pump();
    }
    void TearDown() override
    {
        document.reset();
        qb::setMainBundlePath({});
        ZQSController::setPlayerStaticsFunctions({}, {});
        DocumentFixture::TearDown();
    }

    std::unique_ptr<ZQSController> document;
};
