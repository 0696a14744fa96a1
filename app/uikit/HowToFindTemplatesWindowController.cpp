/*
 * Shows a modal message with two buttons and turns the way it was dismissed into a number. The
 * constructor builds and styles the widgets and ties each button to buttonPressed() with its tag;
 * done() then ends the event loop that runModal() started, and that tag is returned. The close box
 * takes another path, through closeEvent(), and is the one thing the delegate is told of.
 */
#include "app/uikit/HowToFindTemplatesWindowController.h"

#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qb {

HowToFindTemplatesWindowController& HowToFindTemplatesWindowController::sharedInstance()
{
    static auto* instance = new HowToFindTemplatesWindowController;  // lives for the rest of the run
    return *instance;
}

HowToFindTemplatesWindowController::HowToFindTemplatesWindowController(QWidget* parent)
    : QDialog(parent),
      message_(new QLabel(tr("Installed edit templates appear in the template browser of every project. "
                             "More can be downloaded from the link at the top of the browser."),
                          this)),
      ok_(new ZQSGradientButton(tr("OK"), this)),
      doNotShow_(new QPushButton(tr("Do not show again"), this))
{
    setWindowTitle(tr("Finding Templates"));
    setWindowModality(Qt::WindowModal);
    useStudioBackground(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(doNotShow_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    layout->addLayout(buttons);

    ZVQSTextFieldUtilities::setTextFieldColor(message_, QColor(Qt::white),
                                              studioFont(QStringLiteral("PFDinTextPro-Regular"), 18), true);
    // ok_ is kept as a QPushButton; the cast holds because the initializer list made it a
    // ZQSGradientButton.
    auto* ok = static_cast<ZQSGradientButton*>(ok_);
    ok->SetStartingColor(QColor::fromRgbF(0.196f, 0.698f, 0.898f));
    ok->SetEndingColor(QColor::fromRgbF(0.05f, 0.482f, 0.737f));
    ok->setGutterSize(2);
    ZVQSTextFieldUtilities::setButtonTextColor(ok_, Qt::white, Qt::white,
                                               studioFont(QStringLiteral("PFDinTextPro-Medium"), 13), false);
    ZVQSTextFieldUtilities::setButtonTextColor(doNotShow_, Qt::white, Qt::white,
                                               studioFont(QStringLiteral("PFDinTextPro-Medium"), 14), false);
    connect(ok_, &QPushButton::clicked, this, [this] { buttonPressed(kOKTag); });
    connect(doNotShow_, &QPushButton::clicked, this, [this] { buttonPressed(kDoNotShowTag); });
}

int HowToFindTemplatesWindowController::runModal()
{
    // exec() blocks in its own event loop until the dialog is done or hidden; Escape ends it with
    // 0, which is none of the tags.
    const int tag = exec();
    hide();
    return tag;
}

void HowToFindTemplatesWindowController::closeEvent(QCloseEvent* event)
{
    if (!delegate_) {
        QDialog::closeEvent(event);
        return;
    }
    // With a delegate the close box only tells it and puts the window away.
    delegate_->buttonPressed(kClosedTag);
    // Hiding also ends a running exec(), whose result is still 0 unless the delegate set one, so
    // kClosedTag is not what runModal() returns.
    hide();
    event->ignore();
}

}  // namespace qb
