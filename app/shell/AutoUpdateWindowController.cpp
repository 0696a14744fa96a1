/*
 * Shows the installed and the available version in a modal dialog and, when the user chooses
 * Update, hands the download address to the browser. A change of either the installed version or
 * the document runs refreshDisplay, which alone decides what is offered, so the two may be set in
 * any order. The button pressed ends the dialog with a tag, and runModal acts on that tag. The
 * runner and opener are static and so shared by every instance.
 */
#include "app/shell/AutoUpdateWindowController.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "app/shell/VersionDocument.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

namespace qb::shell {
namespace {

// Built on first use and returned by reference, so the setter and runModal work on the same object
// whatever the order of static initialisation.
AutoUpdateWindowController::ModalRunner& runnerSlot() {
  static AutoUpdateWindowController::ModalRunner runner;
  return runner;
}

AutoUpdateWindowController::UrlOpener& openerSlot() {
  static AutoUpdateWindowController::UrlOpener opener;
  return opener;
}

void styleWhite(QLabel* field) {
  ZVQSTextFieldUtilities::setTextFieldColor(field, QColor(Qt::white),
                                            studioFont(QStringLiteral("PFDinTextPro-Regular"), 14));
}

}  // namespace

void AutoUpdateWindowController::setModalRunner(ModalRunner runner) { runnerSlot() = std::move(runner); }
void AutoUpdateWindowController::setUrlOpener(UrlOpener opener) { openerSlot() = std::move(opener); }

AutoUpdateWindowController& AutoUpdateWindowController::sharedInstance() {
  // The initialiser runs once, on the first call, which needs a running QApplication because it
  // builds widgets.
  static auto* instance = [] {
    auto* controller = new AutoUpdateWindowController;  // lives for the whole run
    controller->setAppVersion();
    return controller;
  }();
  return *instance;
}

AutoUpdateWindowController::AutoUpdateWindowController(QWidget* parent)
    : QDialog(parent),
      installedLabel_(new QLabel(tr("Installed version:"), this)),
      installed_(new QLabel(this)),
      availableLabel_(new QLabel(tr("Available version:"), this)),
      available_(new QLabel(this)),
      newsLabel_(new QLabel(tr("What's new:"), this)),
      news_(new QPlainTextEdit(this)),
      updateButton_(new ZQSGradientButton(tr("Update"), this)),
      okButton_(new ZQSGradientButton(tr("OK"), this)) {
  setWindowTitle(tr("Software Update"));
  setWindowModality(Qt::ApplicationModal);
  useStudioBackground(this);

  auto* versions = new QGridLayout;
  versions->addWidget(installedLabel_, 0, 0);
  versions->addWidget(installed_, 0, 1);
  versions->addWidget(availableLabel_, 1, 0);
  versions->addWidget(available_, 1, 1);
  versions->setColumnStretch(1, 1);
  versions->setHorizontalSpacing(16);

  news_->setReadOnly(true);
  news_->setMinimumSize(360, 140);
  newsLabel_->setVisible(false);
  news_->setVisible(false);
  updateButton_->setVisible(false);
  for (QPushButton* button : {updateButton_, okButton_}) {
    button->setMinimumWidth(90);
    ZVQSTextFieldUtilities::setButtonTextColor(button, QColor(Qt::white), QColor(Qt::white),
                                               studioFont(QStringLiteral("PFDinTextPro-Medium"), 13));
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(updateButton_);
  buttons->addWidget(okButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(versions);
  layout->addSpacing(8);
  layout->addWidget(newsLabel_);
  // The only stretch in this layout, so extra height goes to the news while it is shown.
  layout->addWidget(news_, 1);
  layout->addLayout(buttons);

  // The tag becomes the result of exec(). Escape rejects the dialog with 0, which equals kOKTag,
  // so dismissing it counts as OK.
  connect(updateButton_, &QPushButton::clicked, this, [this] { handleOKUpdate(kUpdateTag); });
  connect(okButton_, &QPushButton::clicked, this, [this] { handleOKUpdate(kOKTag); });
  refreshDisplay();
}

AutoUpdateWindowController::~AutoUpdateWindowController() = default;

void AutoUpdateWindowController::setAppVersion() {
  installedVer_ = installedApplicationVersion();
  refreshDisplay();
}

void AutoUpdateWindowController::setVersions(std::shared_ptr<const VersionDocument> document) {
  versionDoc_ = std::move(document);
  refreshDisplay();
}

bool AutoUpdateWindowController::needUpdate() const {
  return versionDoc_ && versionDoc_->needUpdate(installedVer_);
}

void AutoUpdateWindowController::refreshDisplay() {
  for (QLabel* caption : {installedLabel_, availableLabel_, newsLabel_}) styleWhite(caption);
  installed_->setText(installedVer_);
  styleWhite(installed_);

  // Emptied first, so a null document or one without a newest version leaves nothing of an earlier
  // one.
  available_->clear();
  bool offer = false;
  if (versionDoc_ && versionDoc_->newestVersion()) {
    available_->setText(*versionDoc_->newestVersion());
    styleWhite(available_);
    // The texts are compared for equality, not order: "2.1" against "2.1" offers nothing.
    offer = *versionDoc_->newestVersion() != installedVer_;
  }

  news_->clear();
  // An offer implies a document, so the pointer is tested before news() is reached.
  const bool showNews = offer && versionDoc_->news();
  if (showNews) {
    // The host writes line breaks as the two characters backslash and n.
    for (const QString& piece : versionDoc_->news()->split(QStringLiteral("\\n")))
      news_->insertPlainText(piece + QLatin1Char('\n'));
    // Inserting left the cursor at the end; this brings the first line back into view.
    news_->moveCursor(QTextCursor::Start);
  }
  newsLabel_->setVisible(showNews);
  news_->setVisible(showNews);

  updateButton_->setVisible(offer);
  updateButton_->setEnabled(offer);
  // Return presses the button the dialog offers.
  updateButton_->setDefault(offer);
  // Buttons in a dialog are auto-default from the start, and a focused one would take over Return,
  // so both properties move together.
  updateButton_->setAutoDefault(offer);
  okButton_->setDefault(!offer);
  okButton_->setAutoDefault(!offer);
  if (offer)
    updateButton_->setFocus();
  else
    okButton_->setFocus();
  // The news and Update button may just have appeared or gone, so the window is fitted again.
  adjustSize();
}

int AutoUpdateWindowController::runModal() {
  const int tag = runnerSlot() ? runnerSlot()(*this) : exec();
  if (tag == kUpdateTag) openDownload();
  // exec() has already hidden the window, but a replaced runner may leave it open.
  close();
  return tag;
}

void AutoUpdateWindowController::openDownload() {
  if (!versionDoc_ || !versionDoc_->downloadAddress()) return;
  // Strict parsing rejects malformed addresses instead of repairing them, so surrounding blanks or
  // a final newline are trimmed first.
  const QUrl url(versionDoc_->downloadAddress()->trimmed(), QUrl::StrictMode);
  // The address comes from the network: only web addresses go to the browser.
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
      url.host().isEmpty()) {
    std::fprintf(stderr, "the download address is not an http or https address; not opened\n");
    return;
  }
  if (openerSlot())
    openerSlot()(url);
  else
    QDesktopServices::openUrl(url);
}

}  // namespace qb::shell
