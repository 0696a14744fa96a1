/*
 * Asks whether to keep or remove a clip whose source file is gone. The caller sets the name with
 * setMissingFileName and then calls runModal, which blocks until the dialog is done. Each button
 * passes its tag to handleOKUpdate, where done(tag) makes that tag the result of exec().
 * sharedInstance hands out one dialog that is used again and again, so the name has to be set anew
 * before each question.
 */
#include "app/uikit/SourceMissingController.h"

#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qb {

SourceMissingController& SourceMissingController::sharedInstance()
{
    // Held by pointer and not deleted, so its widgets are not destroyed during static destruction,
    // when QApplication has already gone.
    static auto* instance = new SourceMissingController;  // lives for the whole run
    return *instance;
}

SourceMissingController::SourceMissingController(QWidget* parent)
    : QDialog(parent),
      fileLabel_(new QLabel(tr("The file"), this)),
      fileName_(new QLabel(this)),
      notFound_(new QLabel(tr("could not be found."), this)),
      okIgnore_(new ZQSGradientButton(tr("Keep"), this)),
      removeFile_(new ZQSGradientButton(tr("Remove"), this))
{
    setWindowTitle(tr("Missing File"));
    setWindowModality(Qt::WindowModal);
    useStudioBackground(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel_);
    layout->addWidget(fileName_);
    layout->addWidget(notFound_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(removeFile_);
    buttons->addWidget(okIgnore_);
    layout->addLayout(buttons);
    const QColor white(Qt::white);
    ZVQSTextFieldUtilities::setTextFieldColor(fileLabel_, white, studioFont(QStringLiteral("PFDinTextPro-Bold"), 16));
    ZVQSTextFieldUtilities::setTextFieldColor(notFound_, white, studioFont(QStringLiteral("PFDinTextPro-Regular"), 16));
    connect(okIgnore_, &QPushButton::clicked, this, [this] { handleOKUpdate(kOKIgnoreTag); });
    connect(removeFile_, &QPushButton::clicked, this, [this] { handleOKUpdate(kRemoveFileTag); });
}

void SourceMissingController::setMissingFileName(const QString& name)
{
    missingFileName_ = name;
    fileName_->setText(name);
    // Styled with each new name; the constructor styles only the two fixed labels.
    ZVQSTextFieldUtilities::setTextFieldColor(fileName_, QColor(Qt::white),
                                              studioFont(QStringLiteral("PFDinTextPro-Regular"), 16));
}

int SourceMissingController::runModal()
{
    const int code = exec();
    close();
    return code;
}

}  // namespace qb
