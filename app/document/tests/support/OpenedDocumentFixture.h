#pragma once
// A project window opened as a returning user opens it.

#include "app/document/tests/support/WindowFixture.h"

#include <memory>

class OpenedDocumentFixture : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        asReturningUser();
        document = openWindow();
    }
    void TearDown() override
    {
        document.reset();
        WindowFixture::TearDown();
    }

    std::unique_ptr<ZQSController> document;
};
