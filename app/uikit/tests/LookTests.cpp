// The studio's look: every window of the kit rendered as a person sees it, with and without the
// application-wide look, and each text measured against the pixels behind it. The pictures go
// to $QB_TEST_PICTURES when set, so that a person can look at them.
#include "app/uikit/HowToFindTemplatesWindowController.h"
#include "app/uikit/ProgressDialogs.h"
#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/RelinkAccessory.h"
#include "app/uikit/SourceMissingController.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/WorkQueHUDController.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "libs/common/testing/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace qb {
namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a text widget shows in, for the size rule: 18 pt, or bold from 14 pt, is large text.
QFont shownFont(const QWidget* w)
{
    const QTextCharFormat f = styledText(w).formatAt(0);
    return f.hasProperty(QTextFormat::FontFamilies) ? f.font() : w->font();
}

double requiredContrast(const QFont& f)
{
    const bool large = f.pointSizeF() >= 18 || (f.weight() >= QFont::Bold && f.pointSizeF() >= 14);
    return large ? 3.0 : 4.5;
}

struct Reading {
    QColor background;  // the commonest colour of the area
    QColor text;        // the pixel furthest from it: the core of the glyphs
    double ratio = 1;
};

Reading readText(const QImage& picture, const QRect& area)
{
    std::map<QRgb, int> counts;
    const QRect r = area.intersected(picture.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[picture.pixel(x, y) | 0xff000000u];
    Reading out;
    if (counts.empty()) return out;
    auto common = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > common->second) common = it;
    out.background = QColor::fromRgb(common->first);
    out.text = out.background;
    for (const auto& [rgb, n] : counts) {
        const double c = contrast(QColor::fromRgb(rgb), out.background);
        if (c > out.ratio) out.ratio = c, out.text = QColor::fromRgb(rgb);
    }
    return out;
}

// Every text a person reads in the window: labels, check boxes, plain push buttons and filled
// entry fields that are showing. The gradient buttons are left out: each caller gives them
// the colours their windows are drawn in.
QList<QWidget*> textWidgets(QWidget* window)
{
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->width() < 4 || w->height() < 4) continue;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().trimmed().isEmpty() && l->pixmap().isNull())
            out << w;
        else if (auto* b = qobject_cast<QAbstractButton*>(w);
                 b && !qobject_cast<ZQSGradientButton*>(w) && !b->text().trimmed().isEmpty())
            out << w;
        else if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->text().isEmpty())
            out << w;
    }
    return out;
}

QString describe(const QWidget* w)
{
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w)) text = styledText(l).text;
    else if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    else if (auto* e = qobject_cast<const QLineEdit*>(w)) text = e->text();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text.left(40));
}

// The area of a widget where its text sits, in the window's coordinates: a check box's text
// lies beside its indicator, so only the part after the indicator is read.
QRect textArea(QWidget* w, QWidget* window)
{
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    if (qobject_cast<QCheckBox*>(w)) {
        const int indicator = w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                              w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        r.setLeft(r.left() + indicator);
    }
    if (qobject_cast<QPushButton*>(w)) r.adjust(4, 4, -4, -4);  // inside the bevel
    return r;
}

// The look applied for one test and the application's own put back after it, so the rest of
// the suite sees what it always saw.
class LookScope {
public:
    explicit LookScope(bool on)
        : palette_(QApplication::palette()),
          toolTips_(QToolTip::palette()),
          font_(QApplication::font()),
          style_(QApplication::style()->name()),
          nativeDialogs_(!QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)),
          on_(on)
    {
        if (on_) applyStudioLook();
    }
    ~LookScope()
    {
        if (!on_) return;
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
        QToolTip::setPalette(toolTips_);
        QApplication::setFont(font_);
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, !nativeDialogs_);
    }

private:
    QPalette palette_, toolTips_;
    QFont font_;
    QString style_;
    bool nativeDialogs_;
    bool on_;
};

struct WindowCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

// An empty folder for the file choosers, so their pictures show nothing of the machine.
QString emptyFolder()
{
    static const test::TempDir folder("uikit_look");
    return QString::fromStdString(folder.path.string());
}

ConvertItemDetails aJob()
{
    ConvertItemDetails job;
    job.inTC = "00:00:01:00";
    job.outTC = "00:00:09:00";
    job.sourceRightPath = "/cards/R/ZORV0001.MP4";
    job.sourceLeftPath = "/cards/L/ZORV0001.MP4";
    job.sourceIs3D = true;
    job.sourceFrameRate = 59.94;
    job.sourceWidth = 1920, job.sourceHeight = 1080;
    job.destinationPath = "/out/ZORV0001.mov";
    job.width = 1280, job.height = 720;
    job.frameRate = 29.97;
    return job;
}

const WindowCase kWindows[] = {
    {"HowToFindTemplates", [] { return std::make_unique<HowToFindTemplatesWindowController>(); }},
    {"SourceMissing",
     [] {
         auto w = std::make_unique<SourceMissingController>();
         w->setMissingFileName("ZORV0042.MP4");
         return w;
     }},
    {"MovieBuildProgress",
     [] {
         auto w = std::make_unique<MovieBuildProgressController>();
         w->messageLabel()->setText("Building reference movies");
         w->setProgress(40);
         return w;
     }},
    {"FilesReadSheet",
     [] {
         auto w = std::make_unique<ZVFilesReadSheetDisplay>(0, 30);
         w->updateFileProgress("ZORV0002.MP4");
         return w;
     }},
    {"WorkQueHUD",
     [] {
         auto w = std::make_unique<WorkQueHUDController>();
         w->setConvertItem(aJob());
         return w;
     }},
    {"TemplateInfo",
     [] {
         auto w = std::make_unique<TemplateInfoWindowController>();
         w->setTemplateMetadata({{"TemplateName", "Surf"}, {"ArtistName", "The Tides"}, {"NumberOfClips", "8"}});
         return w;
     }},
    {"TemplateBrowser", [] { return std::make_unique<TemplateBrowserWindowController>(); }},
    {"TemplateBrowserBlankChosen",
     [] {
         auto w = std::make_unique<TemplateBrowserWindowController>();
         w->templateViewSelected();
         return w;
     }},
    {"RelinkAccessory",
     [] {
         auto w = std::make_unique<RelinkAccessory>();
         w->panel()->setDirectory(emptyFolder());
         w->clipRelinkFilePath()->setText("/cards/R/ZORV0001.MP4");
         w->clipRelinkFrameRate()->setText("29.97");
         w->clipRelinkFrameSize()->setText("1920 x 1080");
         return w;
     }},
    {"OpenPanel",
     [] {
         auto w = std::make_unique<QBOpenSavePanel>();
         w->setDirectory(emptyFolder());
         return w;
     }},
    {"MessageBox",
     [] {
         return std::make_unique<QMessageBox>(QMessageBox::Warning, "Export",
                                              "The movie could not be written: the disk is full.", QMessageBox::Ok);
     }},
    {"ColourChooser",
     [] {
         auto w = std::make_unique<QColorDialog>();
         w->setOption(QColorDialog::DontUseNativeDialog);
         return w;
     }},
};

QImage render(QWidget& window)
{
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Each text of `window`, found at `offset` in `picture`, against the contrast it needs.
void expectLegible(const QImage& picture, QWidget* window, const QPoint& offset, bool lookOn)
{
    const QList<QWidget*> texts = textWidgets(window);
    ASSERT_FALSE(texts.isEmpty());
    for (QWidget* w : texts) {
        // Disabled text is dimmed on purpose; with the look it still reads at 3:1. Qt's own
        // light defaults are not ours to judge.
        if (!w->isEnabled() && !lookOn) continue;
        const Reading r = readText(picture, textArea(w, window).translated(offset));
        const double needed = w->isEnabled() ? requiredContrast(shownFont(w)) : 3.0;
        EXPECT_GE(r.ratio, needed) << describe(w).toStdString() << ": text " << r.text.name().toStdString()
                                   << " on " << r.background.name().toStdString();
    }
}

void savePicture(const QImage& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("QB_TEST_PICTURES");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    picture.save(QDir(folder).filePath(name + ".png"));
}

class StudioLook : public ::testing::TestWithParam<std::tuple<WindowCase, bool>> {};

TEST_P(StudioLook, EveryTextIsLegibleOnWhatIsBehindIt)
{
    const auto& [windowCase, lookOn] = GetParam();
    LookScope look(lookOn);
    std::unique_ptr<QWidget> window = windowCase.make();
    const QImage picture = render(*window);
    savePicture(picture, QStringLiteral("%1-%2").arg(windowCase.name, lookOn ? "look" : "plain"));

    expectLegible(picture, window.get(), QPoint(0, 0), lookOn);
    window->close();
}

std::string caseName(const ::testing::TestParamInfo<StudioLook::ParamType>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Look" : "_Plain");
}

INSTANTIATE_TEST_SUITE_P(Windows, StudioLook, ::testing::Combine(::testing::ValuesIn(kWindows), ::testing::Bool()),
                         caseName);

// The same windows on a real X screen: the test starts itself again under xvfb-run, shows each
// window with the look on and reads its texts in a screenshot of the whole screen.
TEST(StudioLookOnScreen, EveryWindowReadsInAScreenshot)
{
    if (!qEnvironmentVariableIsSet("QB_UNDER_XVFB")) {
        if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run not available";
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        // Qt's X plugin is unloaded at exit, which leaves its allocations unnamed for the leak
        // checker; the child checks pictures, not leaks.
        const std::string command = "QB_UNDER_XVFB=1 QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 "
                                    "xvfb-run -a -s '-screen 0 1280x1024x24' '" +
                                    self + "' --gtest_filter=StudioLookOnScreen.*";
        ASSERT_EQ(std::system(command.c_str()), 0);
        return;
    }
    LookScope look(true);
    for (const WindowCase& c : kWindows) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window = c.make();
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Painted and sent to the server before the screen is read back on the same connection.
        window->repaint();
        const QImage screen =
            window->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        savePicture(screen, QStringLiteral("%1-screen").arg(c.name));
        expectLegible(screen, window.get(), window->mapToGlobal(QPoint(0, 0)), true);
        window->close();
    }
}

TEST(StudioLookPalette, TextsReadOnEveryGroundAndDisabledOnesStandApart)
{
    const QPalette p = studioPalette();
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},      {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},     {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::PlaceholderText, QPalette::Base},   {QPalette::Link, QPalette::Window},
        {QPalette::Link, QPalette::Base},
    };
    for (const auto& [text, ground] : pairs) {
        SCOPED_TRACE(testing::Message() << "roles " << text << " on " << ground);
        EXPECT_GE(contrast(p.color(QPalette::Active, text), p.color(QPalette::Active, ground)), 4.5);
        EXPECT_GE(contrast(p.color(QPalette::Inactive, text), p.color(QPalette::Inactive, ground)), 4.5);
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        SCOPED_TRACE(testing::Message() << "disabled role " << role);
        const QColor enabled = p.color(QPalette::Active, role), disabled = p.color(QPalette::Disabled, role);
        EXPECT_GE(contrast(enabled, disabled), 3.0);
        for (const auto ground : {QPalette::Window, QPalette::Base, QPalette::Button})
            EXPECT_GE(contrast(disabled, p.color(QPalette::Disabled, ground)), 3.0);
    }
}

// A button whose title was styled white still dims it when disabled, on the grounds the
// windows give their buttons (the template browser's Create button among them).
TEST(StudioLookDisabled, StyledButtonTitlesDim)
{
    QWidget window;
    useStudioBackground(&window);
    auto* gradient = new ZQSGradientButton("Create", &window);
    gradient->setStartingDisabledColor(QColor::fromRgbF(0.11f, 0.11f, 0.11f));
    gradient->setEndingDisabledColor(QColor::fromRgbF(0.11f, 0.11f, 0.11f));
    auto* plain = new QPushButton("Do not show again", &window);
    plain->move(0, 40);
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(gradient), static_cast<QAbstractButton*>(plain)}) {
        b->resize(160, 30);
        ZVQSTextFieldUtilities::setButtonTextColor(b, Qt::white, Qt::white, studioFont("PFDinTextPro-Medium", 13));
    }
    window.resize(200, 80);
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(gradient), static_cast<QAbstractButton*>(plain)}) {
        SCOPED_TRACE(b->text().toStdString());
        const QRect area = textArea(b, &window);
        b->setEnabled(true);
        const Reading enabled = readText(window.grab().toImage(), area);
        b->setEnabled(false);
        const Reading disabled = readText(window.grab().toImage(), area);
        EXPECT_GE(disabled.ratio, 3.0) << disabled.text.name().toStdString() << " on "
                                       << disabled.background.name().toStdString();
        EXPECT_GE(contrast(enabled.text, disabled.text), 2.0)
            << enabled.text.name().toStdString() << " and " << disabled.text.name().toStdString();
    }
}

TEST(StudioLookApplied, ReachesToolTipsAndStandardDialogs)
{
    LookScope look(true);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), studioPalette().color(QPalette::ToolTipBase));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), StudioColors::window);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QFontInfo(studioFont("PFDinTextPro-Regular", 12)).family());
}

// Under the studio's look no window is too narrow for its title as the desktop shows it (with
// the program's name): a message box sizing itself to a short text, a small dialog, a window
// retitled later; a title longer than the screen leaves the window no wider than the screen.
TEST(StudioLookApplied, WindowsAreWideEnoughForTheirTitles)
{
    LookScope look(true);
    const QString program = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zorvi Quorbeam Studio"));
    const auto titleWidth = [](const QWidget& window, const QString& title) {
        QFont font = window.font();
        font.setPointSizeF(font.pointSizeF() * 1.2);
        return QFontMetrics(font).horizontalAdvance(title + QStringLiteral(" \u2014 Zorvi Quorbeam Studio"));
    };

    QMessageBox done(QMessageBox::Information, QStringLiteral("Export"), QStringLiteral("Done."), QMessageBox::Ok);
    done.open();
    QCoreApplication::processEvents();
    EXPECT_GT(done.width(), titleWidth(done, QStringLiteral("Export")));

    TemplateInfoWindowController info;
    info.show();
    QCoreApplication::processEvents();
    EXPECT_GT(info.width(), titleWidth(info, QStringLiteral("Template Info")));

    QDialog later;
    later.show();
    const QString longer = QStringLiteral("A Rather Long Title Given After The Window Opened");
    later.setWindowTitle(longer);
    QCoreApplication::processEvents();
    EXPECT_GT(later.width(), titleWidth(later, longer));
    later.setWindowTitle(QString(400, QLatin1Char('W')));
    QCoreApplication::processEvents();
    EXPECT_LE(later.minimumWidth(), later.screen()->availableGeometry().width());

    QGuiApplication::setApplicationDisplayName(program);
}

TEST(StudioSettings, LiveInTheApplicationsOwnFile)
{
    // The test program fixed the scope over a configuration folder of its own.
    const QString file = QSettings().fileName();
    EXPECT_TRUE(file.endsWith("/config/Zorvi/QuorbeamStudio.conf")) << file.toStdString();
}

}  // namespace
}  // namespace qb
