#pragma once
// Project windows set up as the program sets them up, the player's statics stood in for; the
// bundle's resources and the settings are the test's to choose (a returning user's, or a new
// user's with the tutorials still to see).

#include "app/document/tests/support/DocumentFixture.h"

#include "app/document/ZQSController.h"
#include "app/utilities/MainBundle.h"

#include <QSettings>

#include <memory>

class WindowFixture : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        qb::document::PlayerStatics::setFunctions([] { return 0; }, [] { return 0; });
    }
    void TearDown() override
    {
        qb::setMainBundlePath({});
        qb::document::PlayerStatics::setFunctions({}, {});
        DocumentFixture::TearDown();
    }

    // A returning user: the import tutorial's pictures in the bundle and that tutorial seen.
    void asReturningUser()
    {
        makeBundle({"ImportTutorial.plist", "Import_Step1_bg.png", "audio_bin_icon.png"});
        QSettings().setValue(ZQSController::kSeenImportTutorialKey, true);
    }

    // A document whose window has been set up, on the import page.
    std::unique_ptr<ZQSController> openWindow()
    {
        auto d = std::make_unique<ZQSController>();
        d->windowControllerDidLoadNib();
        pump();
        return d;
    }
};
