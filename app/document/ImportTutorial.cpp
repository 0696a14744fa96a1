#include "app/document/ImportTutorial.h"

#include "app/document/ProjectWindowLayout.h"
#include "app/document/export/EditTemplates.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/utilities/MainBundle.h"
#include "app/utilities/ZV_Plist_State_Parser.h"

#include "ui_ZQSProjectDocument.h"

#include <QDialog>
#include <QEasingCurve>
#include <QEventLoop>
#include <QMainWindow>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QSettings>
#include <QVBoxLayout>

namespace qb::document {

namespace {

// Tags the tutorial script addresses the sheet's controls by.
constexpr int kTutorialNextTag = 1;
constexpr int kTutorialSkipTag = 2;
constexpr int kTutorialCreateTag = 3;
constexpr int kTutorialImageTag = 10;
constexpr QSize kTutorialSize(640, 420);

// Set on the tutorial's runner once its sheet was shown.
constexpr const char* kTutorialShownProperty = "importTutorialShown";

}  // namespace

ImportTutorial::ImportTutorial(QMainWindow& window, Ui::ZQSProjectDocument& ui, QRect& savedFrame,
                               EditTemplates& templates)
    : window_(window), ui_(ui), savedFrame_(savedFrame), templates_(templates)
{
}

ImportTutorial::~ImportTutorial() = default;

bool ImportTutorial::sheetShown() const { return sheet_ && sheet_->isVisible(); }

QDialog* ImportTutorial::sheet()
{
    auto& ui = ui_;
    // A script addresses the buttons by tag, and may have retitled and retagged them the last
    // time one ran (the import tutorial's Next becomes Done, tagged as Skip).
    const std::pair<QPushButton*, int> tagged[] = {
        {ui._tutorialNext, kTutorialNextTag}, {ui._tutorialSkip, kTutorialSkipTag}, {ui._tutorialCreate, kTutorialCreateTag}};
    for (const auto& [button, tag] : tagged) qb::ZV_Plist_State_Parser::setTag(button, tag);
    ui._tutorialNext->setText(tr("Next"));
    qb::ZV_Plist_State_Parser::setTag(ui._tutorialImage, kTutorialImageTag);
    if (sheet_) return sheet_;
    // The script finds its controls among the sheet's direct children, by tag.
    auto* sheet = new QDialog(&window_);
    sheet->setObjectName(QStringLiteral("_tutorialSheet"));
    sheet->setFixedSize(kTutorialSize);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(ui._tutorialImage, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ui._tutorialSkip, ui._tutorialCreate, ui._tutorialNext}) buttons->addWidget(b);
    layout->addLayout(buttons);
    ui._tutorialImage->setAlignment(Qt::AlignCenter);
    sheet_ = sheet;
    return sheet;
}

void ImportTutorial::showIfNeeded()
{
    const QVariant seen = QSettings().value(kSeenKey);
    if (seen.isValid() && seen.toBool()) return;
    // The edit tutorial runs over the same sheet.
    if (templates_.editTutorialRunning()) return;
    if (runner_) {
        // Being set up, or showing: already running.
        if (!runner_->property(kTutorialShownProperty).toBool() || sheetShown()) return;
        // Ended, with its end still to be handled (that comes a turn of the event loop later):
        // handled now, so that the window's own frame is the one kept again.
        restoreWindow();
        runner_.reset();
    }

    savedFrame_ = window_.geometry();
    QDialog* sheet = this->sheet();
    // The tutorial's size (or the least the window's layout allows), centred on the window at
    // its top.
    const QSize size = sheet->size().expandedTo(window_.minimumSizeHint()).expandedTo(window_.minimumSize());
    const QRect target(qRound(float(savedFrame_.x()) + float(savedFrame_.width()) * 0.5f - float(size.width()) * 0.5f),
                       savedFrame_.y(), size.width(), size.height());

    const QString background = qb::pathForImageResource(QStringLiteral("Import_Step1_bg"));
    ui_._tutorialImage->setPixmap(background.isEmpty() ? QPixmap() : QPixmap(background));
    if (auto* browser = templates_.templateBrowser()) browser->reject();

    // Made before the window moves: the move runs events, which may ask for the tutorial again.
    runner_ = std::make_unique<qb::ZV_Plist_State_Parser>(&window_);
    moveWindowTo(target);

    runner_->getGuiAssetsFromWindow(sheet);
    const bool running =
        runner_->loadPlist(qb::mainBundleResourcePath() + QLatin1String(kScript), QString(), [this](int) {
            // Seen once it ended, however it ended; the window gets its frame back.
            QSettings().setValue(kSeenKey, true);
            restoreWindow();
            runner_.reset();
        });
    if (running) runner_->setProperty(kTutorialShownProperty, true);
    if (!running) {
        qWarning("the import tutorial script cannot be read");
        runner_.reset();
        restoreWindow();
    }
}

void ImportTutorial::restoreWindow()
{
    // The frame saved may have been taken before the window manager framed the window: it goes
    // back whole.
    window_.setGeometry(wholeOnScreen(&window_, savedFrame_));
    if (window_.isVisible()) keepWholeOnScreen(&window_);
}

void ImportTutorial::moveWindowTo(const QRect& wanted)
{
    // Whole on the screen, frame and all, wherever the tutorial would have it.
    const QRect frame = wholeOnScreen(&window_, wanted);
    if (!window_.isVisible()) {
        window_.setGeometry(frame);
        return;
    }
    QPropertyAnimation animation(&window_, "geometry");
    animation.setDuration(1000);
    animation.setEasingCurve(QEasingCurve::InQuad);
    animation.setEndValue(frame);
    QEventLoop wait;
    QObject::connect(&animation, &QPropertyAnimation::finished, &wait, &QEventLoop::quit);
    animation.start();
    wait.exec(QEventLoop::ExcludeUserInputEvents);  // the window is not used while it moves
    keepWholeOnScreen(&window_);
}

}  // namespace qb::document
