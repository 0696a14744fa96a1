#pragma once
// What the in-process roads stand on: bounded waits, answers to the program's modal file
// dialogs typed as a person types them, alerts caught instead of left on screen, the camera
// card made by ffmpeg, and the outside tools that judge what the program wrote.

#include "app/document/ZQSController.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/shell/DocumentController.h"
#include "app/shell/StudioStartup.h"
#include "app/uikit/RelinkAccessory.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSize>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace road {

// Every wait of a road: long enough for a loaded two-core machine under the sanitizers; a guard
// against a hang, never a measure.
constexpr int kWaitMs = 60000;

// Waits, running the event loop, until `condition` holds or `ms` pass.
inline bool waitFor(const std::function<bool()>& condition, int ms = kWaitMs)
{
    return QTest::qWaitFor(condition, ms);
}

// Runs an outside program; its standard output (with its standard error after it when `merged`),
// or nothing when it failed or did not end in time.
inline std::optional<QByteArray> run(const QString& program, const QStringList& arguments, bool merged = false,
                                     int ms = kWaitMs * 2)
{
    QProcess process;
    process.setProcessChannelMode(merged ? QProcess::MergedChannels : QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(ms) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// The tutorial on screen skipped with its Skip button, as a person skips it.
inline void skipShownTutorial(QAbstractButton* skip)
{
    ASSERT_TRUE(waitFor([&] {
        if (skip->isVisible()) QTest::mouseClick(skip, Qt::LeftButton);
        return !skip->isVisible();
    })) << "the tutorial stays";
}

// The tutorial a new user is shown, skipped. It comes unless the settings say the tutorial of
// `seenKey` was seen, and under load it may come late: it is waited for as long as any step, so
// that it cannot come after the road moved on and take the keys from a later step.
inline void skipTutorial(QAbstractButton* skip, const char* seenKey)
{
    if (QSettings().value(QLatin1String(seenKey)).toBool()) return;
    ASSERT_TRUE(waitFor([&] { return skip->isVisible(); })) << "the tutorial " << seenKey << " does not come";
    ASSERT_NO_FATAL_FAILURE(skipShownTutorial(skip));
}

// The top-level dialog on screen of type T, if any.
template <class T>
T* shownDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Whether `action` is offered (enabled) when its menu opens, as the menu validates it then.
inline bool offeredInMenu(QAction* action)
{
    if (!action) return false;
    auto* menu = qobject_cast<QMenu*>(action->parent());
    if (menu) emit menu->aboutToShow();
    const bool enabled = action->isEnabled();
    if (menu) emit menu->aboutToHide();
    return enabled;
}

// H.264 chosen in the export dialog, as a person clicks it (a file dialog answer's preparation).
inline void chooseH264(QFileDialog& dialog)
{
    if (auto* options = dialog.findChild<qb::document::ExportOptionsView*>())
        QTest::mouseClick(options->encodeH264, Qt::LeftButton);
    else
        ADD_FAILURE() << "the export dialog has no options";
}

// The windows on screen, by class and title, for a step that waited in vain.
inline std::string shownWindows()
{
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown << QStringLiteral("%1 \"%2\"%3").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(),
                                                       w == QApplication::activeModalWidget() ? QStringLiteral(" (modal)") : QString());
    return "on screen: " + shown.join(QStringLiteral(", ")).toStdString();
}

// A movie of `seconds` from ffmpeg's `picture` source at `size` with `drawing` (ffmpeg filters)
// over it and a tone of `toneHz`, as the camera writes it (without `camera`, as another tool writes
// it, without the camera's mark), stamped `minutes` after a day ago (clips shot apart stay apart
// for the card parser).
inline void shootMovie(const QString& path, const QString& picture, int seconds, int toneHz, int minutes,
                       bool camera = true, QSize size = {320, 180}, const QString& drawing = {})
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const QString source = QStringLiteral("%1:size=%2x%3:duration=%4")
                               .arg(picture)
                               .arg(size.width())
                               .arg(size.height())
                               .arg(seconds) +
                           (drawing.isEmpty() ? QString() : "," + drawing);
    ASSERT_TRUE(run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-f", "lavfi", "-i",
                               QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(toneHz).arg(seconds),
                               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-threads", "1",
                               "-metadata:s:v:0",
                               camera ? "handler_name=Zorvi Video Media Handler" : "handler_name=VideoHandler", "-c:a",
                               "aac", "-ac", "2", "-shortest", path}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-1).addSecs(minutes * 60),
                                 QFileDevice::FileModificationTime));
}

// One camera movie of 2 s on a card: a single colour at `rate` frames a second.
inline void makeCameraMovie(const QString& path, const QString& colour, const QString& rate, int toneHz, int minutes)
{
    ASSERT_NO_FATAL_FAILURE(shootMovie(path, QStringLiteral("color=c=%1:rate=%2").arg(colour, rate), 2, toneHz, minutes));
}

// A clip of 2 s on a camera card, as makeCard lays it out.
struct CardClip {
    // Its path on the card; a bare name is in the camera's clip folder.
    QString file;
    QString colour;
    QString rate = QStringLiteral("30000/1001");
    int toneHz = 440;
    // Minutes after the first clip it was shot: ten or more keep clips apart, the same pairs eyes.
    int minutes = 0;
    QSize size{320, 180};
    // ffmpeg filters drawn over the colour.
    QString drawing;
};

// The camera card at `card` (its folder named as the camera names it) with `clips` on it.
inline void makeCard(const QString& card, const std::vector<CardClip>& clips)
{
    for (const CardClip& c : clips) {
        const QString path = card + (c.file.contains('/') ? "/" : "/DCIM/100ZORVI/") + c.file;
        ASSERT_NO_FATAL_FAILURE(shootMovie(path, QStringLiteral("color=c=%1:rate=%2").arg(c.colour, c.rate), 2, c.toneHz,
                                           c.minutes, true, c.size, c.drawing));
    }
}

// The card most roads import: a red clip and a blue one at `rate`, each with a tone of its own,
// shot ten minutes apart so that the card keeps them apart.
inline std::vector<CardClip> redAndBlueClips(const QString& rate = QStringLiteral("30000/1001"))
{
    return {{.file = "ZORV0001.MP4", .colour = "0xC83228", .rate = rate, .toneHz = 440},
            {.file = "ZORV0002.MP4", .colour = "0x2846C8", .rate = rate, .toneHz = 880, .minutes = 10}};
}

// Three clips at 30 frames a second, red, blue and green, shot two minutes apart.
inline std::vector<CardClip> threeClips()
{
    return {{.file = "ZORV0001.MP4", .colour = "0xC83228", .rate = "30", .toneHz = 440, .minutes = 0},
            {.file = "ZORV0002.MP4", .colour = "0x2850C8", .rate = "30", .toneHz = 550, .minutes = 2},
            {.file = "ZORV0003.MP4", .colour = "0x28C850", .rate = "30", .toneHz = 660, .minutes = 4}};
}

// A camera movie of `seconds` of ffmpeg's moving test picture at 29.97 frames a second.
inline void shootMovingPicture(const QString& path, int seconds, int minutes, bool camera = true)
{
    ASSERT_NO_FATAL_FAILURE(shootMovie(path, QStringLiteral("testsrc2=rate=30000/1001"), seconds, 440, minutes, camera));
}

// A movie whose pictures are zeroed in the middle of its media ('mdat'): an eighth of it.
inline void damageMedia(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray b = file.readAll();
    qint64 at = 0, length = 0;
    for (qint64 box = 0; box + 8 <= b.size();) {
        const qint64 size = qint64(quint8(b[box])) << 24 | qint64(quint8(b[box + 1])) << 16 |
                            qint64(quint8(b[box + 2])) << 8 | qint64(quint8(b[box + 3]));
        if (size < 8) break;
        if (b.mid(box + 4, 4) == "mdat") {
            at = box + 8;
            length = std::min(size, b.size() - box) - 8;
            break;
        }
        box += size;
    }
    ASSERT_GT(length, 50000) << "too little media to damage in its middle";
    ASSERT_TRUE(file.seek(at + length / 2));
    ASSERT_EQ(file.write(QByteArray(int(length / 8), '\0')), length / 8);
}


// Answers the next file dialog the program opens (from inside its modal loop) as a person does:
// `prepare` may set options in it, then the path is typed into its name field and Return
// pressed (a bare name goes into the folder the dialog shows). Armed before the click that opens
// the dialog; `answered` tells whether it came.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(QString path, std::function<void(QFileDialog&)> prepare = {})
        : path_(std::move(path)), prepare_(std::move(prepare))
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
        deadline_.start();
    }
    bool answered() const { return answered_; }

private:
    void poll()
    {
        if (deadline_.elapsed() > kWaitMs) {
            timer_.stop();
            return;
        }
        QFileDialog* dialog = shownDialog<QFileDialog>();
        if (!dialog) return;
        timer_.stop();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            ADD_FAILURE() << "the file dialog has no name field";
            dialog->reject();
            return;
        }
        if (prepare_) prepare_(*dialog);
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, path_, Qt::NoModifier, 10);
        // The name field's completer offers the folder's entries as the path is typed: a person
        // closes its list before pressing Return.
        if (QCompleter* completer = name->completer(); completer && completer->popup()->isVisible())
            QTest::keyClick(completer->popup(), Qt::Key_Escape);
        // The dialog may still be filling in the folder it shows while the keys arrive and take
        // some of them; what is answered is the path itself.
        if (name->text() != path_) {
            std::fprintf(stderr, "[road] the file dialog's name field read \"%s\" after typing; set again\n",
                         qPrintable(name->text()));
            name->setText(path_);
        }
        // A folder the dialog walked into while the path was typed (a long one, under load) may
        // leave some of its entries selected, and a selection outweighs the typed name: the path
        // is made the dialog's one choice, as a click on it would.
        // A bare name is typed as a person types one, into the folder the dialog shows.
        const QString expected = QDir::cleanPath(dialog->directory().absoluteFilePath(path_));
        if (dialog->selectedFiles() != QStringList{expected}) dialog->selectFile(expected);
        // What the dialog holds as Return is pressed, for a road that then goes wrong.
        std::fprintf(stderr, "[road] file dialog: typed \"%s\", selected \"%s\", showing \"%s\"\n", qPrintable(name->text()),
                     qPrintable(dialog->selectedFiles().join("\", \"")), qPrintable(dialog->directory().absolutePath()));
        answered_ = true;
        // What the dialog hands the program, to tell a wrong answer from a wrong program.
        auto chosen = std::make_shared<QStringList>();
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [chosen](const QStringList& files) { *chosen = files; });
        QTest::keyClick(name, Qt::Key_Return);
        // A dialog still open took the path as a folder to enter: that is no answer.
        QTimer::singleShot(0, [dialog = QPointer<QFileDialog>(dialog), chosen, path = expected] {
            if (dialog && dialog->isVisible()) {
                ADD_FAILURE() << "the file dialog stayed open after the path was typed";
                dialog->reject();
            } else if (const QString typed = QDir::cleanPath(path), got = chosen->isEmpty() ? typed : QDir::cleanPath(chosen->front());
                       got != typed && !got.startsWith(typed + ".")) {  // a save dialog may add its suffix
                ADD_FAILURE() << "the file dialog answered " << qPrintable(chosen->join(", ")) << " for "
                              << qPrintable(path);
            }
        });
    }

    QString path_;
    std::function<void(QFileDialog&)> prepare_;
    QTimer timer_;
    QElapsedTimer deadline_;
    bool answered_ = false;
};

// A project window shown and given the keyboard, as a window manager gives a new window the focus
// (the screen has none of its own).
inline void focusWindow(ZQSController* document)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(document->window(), kWaitMs));
    document->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(document->window(), kWaitMs));
}

// The program as main() starts it, with `files` on its command line; `document` its first
// project window, focused.
inline void startStudio(std::unique_ptr<qb::shell::StudioStartup>& studio, ZQSController*& document,
                        const QStringList& files = {})
{
    studio = std::make_unique<qb::shell::StudioStartup>(qb::shell::machineEnvironment(), files);
    ASSERT_TRUE(waitFor([&] { return studio->delegate().documents().currentDocument() != nullptr; }))
        << "no project window";
    document = studio->delegate().documents().currentDocument();
    ASSERT_NO_FATAL_FAILURE(focusWindow(document));
}

// A click on a button a person can see and press.
inline void click(QAbstractButton* button)
{
    ASSERT_TRUE(button) << "no such button";
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString() << " is not shown";
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " is greyed";
    QTest::mouseClick(button, Qt::LeftButton);
}

// An item of the window's menu bar by its name; none when it has no such item.
inline QAction* menuItem(QMainWindow* window, const char* name)
{
    for (QAction* action : window->menuBar()->findChildren<QAction*>())
        if (action->objectName() == QLatin1String(name)) return action;
    return nullptr;
}

// Where an alert's details begin in the text AlertCatcher records.
inline const QString kDetailsMark = QStringLiteral("\n[Details]\n");

// Alert boxes the program shows while a road runs: recorded and closed, so that the road goes on
// and says what it was told. A question the road expects is answered instead, with the button a
// person would press.
class AlertCatcher {
public:
    AlertCatcher()
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    QStringList take() { return std::exchange(texts_, {}); }
    // The next box whose text holds `question` gets `button` pressed.
    void answerNext(QString question, QString button)
    {
        question_ = std::move(question);
        button_ = std::move(button);
        answered_ = false;
    }
    bool answered() const { return answered_; }

private:
    void poll()
    {
        QMessageBox* box = shownDialog<QMessageBox>();
        if (!box) return;
        if (!question_.isEmpty() && box->text().contains(question_)) {
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == button_) {
                    question_.clear();
                    answered_ = true;
                    b->click();
                    return;
                }
            ADD_FAILURE() << "the question has no button " << button_.toStdString();
        }
        // Whole: the headline and the informative text that says which file and why, and what
        // lies behind Details.
        QString text = box->informativeText().isEmpty() ? box->text() : box->text() + "\n" + box->informativeText();
        if (!box->detailedText().isEmpty()) text += kDetailsMark + box->detailedText();
        texts_ << text;
        box->done(QMessageBox::Ok);
    }

    QTimer timer_;
    QStringList texts_;
    QString question_, button_;
    bool answered_ = false;
};

// Answers the "Find Missing File" dialogs the program shows while it reads a project, as a
// person does: each title is recorded, the next path is typed into the dialog's file chooser
// and Return pressed; with no path left the dialog is cancelled.
class RelinkAnswers {
public:
    explicit RelinkAnswers(QStringList paths) : paths_(std::move(paths))
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    const QStringList& asked() const { return asked_; }
    // What each dialog said beside its file chooser: its message, frame rate and frame size.
    const QStringList& shown() const { return shown_; }

private:
    void poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible() || !dialog->windowTitle().startsWith("Find Missing File: ")) continue;
            if (dialog == answering_) return;
            answering_ = dialog;
            asked_ << dialog->windowTitle();
            if (auto* details = dialog->findChild<qb::RelinkAccessory*>())
                shown_ << details->clipRelinkMessage()->text() + " | " + details->clipRelinkFrameRate()->text() +
                              " | " + details->clipRelinkFrameSize()->text();
            auto* chooser = dialog->findChild<QFileDialog*>();
            auto* name = chooser ? chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (paths_.isEmpty() || !name) {
                if (!paths_.isEmpty()) ADD_FAILURE() << "the relink dialog has no file name field";
                dialog->reject();
                return;
            }
            const QString path = paths_.takeFirst();
            name->setFocus();
            QTest::keyClicks(name, path, Qt::NoModifier, 10);
            if (QCompleter* completer = name->completer(); completer && completer->popup()->isVisible())
                QTest::keyClick(completer->popup(), Qt::Key_Escape);
            if (name->text() != path) name->setText(path);
            if (chooser->selectedFiles() != QStringList{path}) chooser->selectFile(path);
            QTest::keyClick(name, Qt::Key_Return);
            return;
        }
    }

    QStringList paths_;
    QStringList asked_;
    QStringList shown_;
    QPointer<QDialog> answering_;
    QTimer timer_;
};

// The headlines of alerts as AlertCatcher records them: each one's first line.
inline QStringList headlines(const QStringList& alerts)
{
    QStringList out;
    for (const QString& alert : alerts) out << alert.section(QLatin1Char('\n'), 0, 0);
    return out;
}

// A picture of a native window as the screen shows it (the timeline draws from its own thread).
inline QImage grab(QWindow* window)
{
    if (!window || !window->screen()) return {};
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// How many distinct grey levels (in steps of 8) a picture holds: 1 for a blank one.
inline int greyLevels(const QImage& image)
{
    bool seen[32] = {};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) seen[qGray(image.pixel(x, y)) / 8] = true;
    return int(std::count(std::begin(seen), std::end(seen), true));
}

// The frames of a movie as ffmpeg decodes them, scaled to `size`, in RGB.
struct Frames {
    QSize size;
    std::vector<QImage> images;
};
inline Frames decodeFrames(const QString& movie, QSize size)
{
    Frames out{size, {}};
    const auto raw = run("ffmpeg", {"-nostdin", "-v", "error", "-i", movie, "-vf",
                                    QStringLiteral("scale=%1:%2:flags=area").arg(size.width()).arg(size.height()),
                                    "-pix_fmt", "rgb24", "-f", "rawvideo", "-"});
    if (!raw) return out;
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 3;
    for (qsizetype at = 0; at + frameBytes <= raw->size(); at += frameBytes)
        out.images.push_back(QImage(reinterpret_cast<const uchar*>(raw->constData() + at), size.width(), size.height(),
                                    size.width() * 3, QImage::Format_RGB888)
                                 .copy());
    return out;
}

// The mean colour of a picture.
inline QColor meanColour(const QImage& image)
{
    double r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p);
        }
    const double n = std::max(1, image.width() * image.height());
    return QColor(int(r / n + 0.5), int(g / n + 0.5), int(b / n + 0.5));
}

// Pixels brighter in every channel than `level`: text over the footage, whose colours keep one
// channel low.
inline int brightPixels(const QImage& image, int level)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::min({qRed(p), qGreen(p), qBlue(p)}) > level;
        }
    return n;
}

}  // namespace road
