// The keyboard focus as a person sees it: each kind of control the windows are made of, reached
// with Tab in the studio's style and palette, shows a frame that stands out from what was there
// before; a click gives a button no frame. And Tab passed on from a native window goes where Tab
// goes in the rest of the window.
#include "app/uikit/KeyboardFocus.h"
#include "app/uikit/MenuBarKeys.h"
#include "app/uikit/NumberBoxUndo.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZQSGradientButton.h"
#include "app/uikit/ZVQSDarkCollectionView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace qb {
namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(QRgb c) { return 0.2126 * linear(qRed(c) / 255.0) + 0.7152 * linear(qGreen(c) / 255.0) + 0.0722 * linear(qBlue(c) / 255.0); }
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage picture(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Pixels that changed to a colour at least 3:1 against what they were: a focus indicator a
// person can see (the contrast asked of any part of a control that tells its state).
int standingOut(const QImage& before, const QImage& after)
{
    int n = 0;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x)
            n += contrast(before.pixel(x, y), after.pixel(x, y)) >= 3.0;
    return n;
}

struct ControlCase {
    const char* name;
    QSize size;
    std::function<QWidget*()> make;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

// A window in the studio's palette: a button to start from, and the control after it.
class FocusWindow {
public:
    explicit FocusWindow(QWidget* control, QSize size) : style_(createStudioStyle()), control_(control)
    {
        window_.setPalette(studioPalette());
        window_.setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(&window_);
        start_ = new QPushButton(QStringLiteral("Start"));
        layout->addWidget(start_);
        layout->addWidget(control);
        control->setFixedSize(size);
        // The style for these widgets alone: the rest of the suite keeps the application's.
        for (QWidget* w : {static_cast<QWidget*>(start_), control}) {
            w->setStyle(style_.get());
            for (QWidget* child : w->findChildren<QWidget*>()) child->setStyle(style_.get());
        }
        window_.show();
        window_.activateWindow();
    }
    bool ready() { return QTest::qWaitForWindowActive(&window_); }
    QPushButton* start() const { return start_; }
    QWidget* control() const { return control_; }
    QWidget& window() { return window_; }

private:
    std::unique_ptr<QStyle> style_;
    QWidget window_;
    QPushButton* start_;
    QWidget* control_;
};

class KeyboardFocusLook : public testing::TestWithParam<ControlCase> {};

TEST_P(KeyboardFocusLook, TabShowsAFrameThatStandsOut)
{
    const ControlCase& c = GetParam();
    FocusWindow w(c.make(), c.size);
    ASSERT_TRUE(w.ready());
    w.start()->setFocus();
    const QImage before = picture(*w.control());
    QTest::keyClick(w.start(), Qt::Key_Tab);
    ASSERT_TRUE(w.control()->hasFocus()) << "Tab did not reach the control";
    const QImage after = picture(*w.control());
    // At least a line of pixels the length of the control's longer side.
    EXPECT_GE(standingOut(before, after), std::max(c.size.width(), c.size.height()))
        << "the keyboard focus is not seen on the " << c.name;
}

const ControlCase kControls[] = {
    {"push button", {80, 24}, [] { return new QPushButton(QStringLiteral("Play")); }},
    {"gradient button", {80, 24}, [] { return new ZQSGradientButton(QStringLiteral("Create")); }},
    {"field", {52, 20}, [] { return new QLineEdit(QStringLiteral("1.25")); }},
    {"view box", {150, 24},
     [] {
         auto* box = new QComboBox;
         box->addItems({QStringLiteral("Left Eye"), QStringLiteral("Side by Side")});
         return box;
     }},
    {"slider", {134, 18},
     [] {
         auto* slider = new QSlider(Qt::Horizontal);
         slider->setValue(40);
         return slider;
     }},
    // A bin: rows of cells that cover the list's whole inside.
    {"list", {160, 90},
     [] {
         auto* list = new QTableWidget(3, 1);
         list->setTabKeyNavigation(false);
         for (int row = 0; row < 3; ++row) {
             auto* cell = new QLabel(QStringLiteral("ZORV000%1.MP4").arg(row + 1));
             cell->setAutoFillBackground(true);
             list->setCellWidget(row, 0, cell);
         }
         list->horizontalHeader()->setStretchLastSection(true);
         list->setCurrentCell(0, 0);
         return list;
     }},
    {"blank template tile", {160, 90}, [] { return new BlankTemplateView; }},
    // The edit room's presets with none saved yet: no tile to frame.
    {"empty tile view", {160, 90}, [] { return new ZVQSDarkCollectionView; }},
    {"import page picture", {160, 90}, [] { return new QBMovieView; }},
    {"check box", {90, 20}, [] { return new QCheckBox(QStringLiteral("Video")); }},
    {"disclosure button", {15, 15},
     [] {
         auto* b = new QToolButton;
         b->setArrowType(Qt::RightArrow);
         b->setAutoRaise(true);
         b->setFocusPolicy(Qt::TabFocus);
         return b;
     }},
};
INSTANTIATE_TEST_SUITE_P(Controls, KeyboardFocusLook, testing::ValuesIn(kControls),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(KeyboardFocusLookOnClick, AButtonClickedWithTheMouseShowsNoFrame)
{
    FocusWindow w(new ZQSGradientButton(QStringLiteral("Create")), {80, 24});
    ASSERT_TRUE(w.ready());
    w.start()->setFocus();
    const QImage before = picture(*w.control());
    w.window().setAttribute(Qt::WA_KeyboardFocusChange, false);
    w.control()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(w.control()->hasFocus());
    EXPECT_EQ(standingOut(before, picture(*w.control())), 0);
}

// Alt+F opens File; Right then opens the next menu and Left the one before, although the window
// has a shortcut of the arrows on a menu item (the player's frame steps), which a menu bar that
// has the keys would otherwise hand the keys to.
TEST(KeyboardMenuBar, RightAndLeftMoveBetweenTheMenusOpenedWithAlt)
{
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("New Project"));
    QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(QStringLiteral("Undo"));
    QMenu* playback = window.menuBar()->addMenu(QStringLiteral("&Playback"));
    int steps = 0;
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right}) {
        QAction* step = playback->addAction(QStringLiteral("Step"));
        step->setShortcut(QKeySequence(key));
        step->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(step, &QAction::triggered, [&steps] { ++steps; });
    }
    window.setCentralWidget(new QPushButton(QStringLiteral("Play")));
    keepKeysInMenuBar(window.menuBar());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == file; })) << "Alt+F opens no File menu";
    QTest::keyClick(file, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == edit; })) << "Right does not open Edit";
    if (QWidget* shown = QApplication::activePopupWidget()) QTest::keyClick(shown, Qt::Key_Left);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == file; })) << "Left does not go back to File";
    EXPECT_EQ(steps, 0) << "the arrows went to the window's shortcuts";
    while (QWidget* shown = QApplication::activePopupWidget()) shown->close();
}

// Ctrl+Z and Ctrl+Shift+Z typed in a panel's number box undo and redo the project, as the Edit
// menu's items do; a text field keeps them for its own text.
TEST(NumberBoxKeys, UndoAndRedoAreTheWindows)
{
    leaveNumberBoxUndoToWindow();
    QMainWindow window;
    QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    int undone = 0, redone = 0;
    QAction* undo = edit->addAction(QStringLiteral("Undo"));
    undo->setShortcut(QKeySequence::Undo);
    QObject::connect(undo, &QAction::triggered, [&undone] { ++undone; });
    QAction* redo = edit->addAction(QStringLiteral("Redo"));
    redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    QObject::connect(redo, &QAction::triggered, [&redone] { ++redone; });
    auto* panel = new QWidget;
    auto* layout = new QHBoxLayout(panel);
    auto* number = new QDoubleSpinBox;
    auto* text = new QLineEdit;
    layout->addWidget(number);
    layout->addWidget(text);
    window.setCentralWidget(panel);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone, 1) << "Ctrl+Z in the number box undid nothing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(redone, 1) << "Ctrl+Shift+Z in the number box redid nothing";

    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("ab"));
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone, 1) << "a text field's own undo went to the window";
    EXPECT_NE(text->text(), QStringLiteral("ab")) << "the text field's typing was not undone";
}

// Tab typed in a native window (the OpenGL views draw into one each) goes on from its container
// to the controls around it, either way round, past those Tab does not stop at.
TEST(KeyboardFocusFromAWindow, GoesToTheControlsBeforeAndAfterItsContainer)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"));
    auto* skipped = new QPushButton(QStringLiteral("Greyed"));
    skipped->setEnabled(false);
    auto* after = new QPushButton(QStringLiteral("After"));
    auto* native = new QWindow;
    QWidget* container = QWidget::createWindowContainer(native);
    container->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* w : std::initializer_list<QWidget*>{before, container, skipped, after}) layout->addWidget(w);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    bool forward = false;
    ASSERT_TRUE(isTabKey(tab, &forward));
    EXPECT_TRUE(forward);
    ASSERT_TRUE(isTabKey(backtab, &forward));
    EXPECT_FALSE(forward);
    EXPECT_FALSE(isTabKey(ctrlTab)) << "Ctrl+Tab is a shortcut's";

    ASSERT_TRUE(moveKeyboardFocus(container, true));
    EXPECT_TRUE(after->hasFocus());
    EXPECT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange)) << "the control would show no frame";
    ASSERT_TRUE(moveKeyboardFocus(container, false));
    EXPECT_TRUE(before->hasFocus());
}

// A control that lives in another window for now (a view moved into a full-screen window) is
// chained among that window's own; the others keep their order, and nothing is warned of.
TEST(KeyboardFocusOrder, ControlsInAnotherWindowAreChainedApartWithoutAWarning)
{
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QLatin1String("setTabOrder"))) ++warnings;
    });
    QWidget window, other;
    auto* layout = new QHBoxLayout(&window);
    QPushButton* b[3];
    for (int i = 0; i < 3; ++i) layout->addWidget(b[i] = new QPushButton(QString::number(i)));
    auto* away = new QPushButton(QStringLiteral("away"), &other);
    chainTabOrder({b[2], away, b[0], b[1]});
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 0);
    const std::vector<QWidget*> stops = tabStops(&window);
    const auto at = [&](QWidget* w) { return std::find(stops.begin(), stops.end(), w) - stops.begin(); };
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ((at(b[0]) - at(b[2]) + 3) % 3, 1) << "the window's own order holds across the other window's control";
    EXPECT_EQ((at(b[1]) - at(b[0]) + 3) % 3, 1);
}

// The Tab order put as a page reads, whatever order its widgets were made in.
TEST(KeyboardFocusOrder, ChainsTheControlsInTheOrderGiven)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    QPushButton* b[4];
    for (int i = 0; i < 4; ++i) layout->addWidget(b[i] = new QPushButton(QString::number(i)));
    auto* label = new QWidget;  // takes no focus: left out
    layout->addWidget(label);
    chainTabOrder({b[3], nullptr, label, b[1], b[0], b[2]});
    // Tab goes round: each control is followed by the next one given.
    const std::vector<QWidget*> stops = tabStops(&window);
    ASSERT_EQ(stops.size(), 4u);
    const auto after = [&](QWidget* w) {
        const auto at = std::find(stops.begin(), stops.end(), w);
        return at == stops.end() ? nullptr : stops[std::size_t(at + 1 - stops.begin()) % stops.size()];
    };
    EXPECT_EQ(after(b[3]), b[1]);
    EXPECT_EQ(after(b[1]), b[0]);
    EXPECT_EQ(after(b[0]), b[2]);
}

}  // namespace
}  // namespace qb
