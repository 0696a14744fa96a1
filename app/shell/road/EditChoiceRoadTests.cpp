// The edit room's choices as a person sees them: the edit bin's chosen clips stand out on the
// screen after a click and after Ctrl+A, and Tab walks the page round to the page buttons. The
// mouse and the keys are the X server's own (xdotool).
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QApplication>
#include <QTableWidget>

#include <cmath>

namespace {

// The contrast ratio of two colours, as the accessibility guidelines reckon it.
double contrast(QRgb a, QRgb b)
{
    const auto lum = [](QRgb c) {
        const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(qRed(c) / 255.0) + 0.7152 * lin(qGreen(c) / 255.0) + 0.0722 * lin(qBlue(c) / 255.0);
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

class EditChoiceRoad : public road::StudioRoad {
protected:
    static void SetUpTestSuite() { road::makeCard(card(), road::redAndBlueClips("30")); }
    static QString card() { return root() + "/edit choice card/ZORVI CARD"; }

    // The edit bin's rows whose picture shows on the screen as chosen: its edge, at mid-height,
    // stands out at least 3:1 from the bin's ground and from the picture inside it.
    std::vector<int> rowsShownChosen()
    {
        QTableWidget* bin = ui()._qbMovClipTable;
        const QImage shot = road::grab(window()->windowHandle());
        const qreal ratio = window()->devicePixelRatioF();
        const QRgb ground = bin->palette().color(QPalette::Base).rgb();
        std::vector<int> rows;
        for (int row = 0; row < bin->rowCount(); ++row) {
            const QPoint mid = bin->viewport()->mapTo(window(), QPoint(0, bin->rowViewportPosition(row) + 45));
            const auto at = [&](int x) { return shot.pixel(int((mid.x() + x) * ratio), int(mid.y() * ratio)); };
            if (contrast(at(1), ground) >= 3.0 && std::max(contrast(at(1), at(12)), contrast(at(3), at(12))) >= 3.0)
                rows.push_back(row);
        }
        return rows;
    }
    static QString listed(const std::vector<int>& rows)
    {
        QStringList out;
        for (int row : rows) out << QString::number(row);
        return out.isEmpty() ? QStringLiteral("none") : out.join(", ");
    }
    static QString name(const QWidget* w)
    {
        if (!w) return QStringLiteral("nothing");
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }
};

TEST_F(EditChoiceRoad, TheEditBinShowsItsChosenClipsAndTabReachesThePageButtons)
{
    ASSERT_NO_FATAL_FAILURE(editRoomWithTheTwoClipsOf(card()));
    QTableWidget* bin = ui()._qbMovClipTable;
    ASSERT_EQ(bin->rowCount(), 2);

    step("a click on the first clip of the edit bin");
    ASSERT_NO_FATAL_FAILURE(xclick(bin->viewport(), bin->visualRect(bin->model()->index(0, 0)).center()));
    ASSERT_TRUE(road::waitFor([&] { return bin->selectionModel()->isRowSelected(0, {}); }, 10000))
        << "the click chooses nothing";
    EXPECT_TRUE(road::waitFor([&] { return rowsShownChosen() == std::vector<int>{0}; }, 10000))
        << "rows shown chosen: " << qPrintable(listed(rowsShownChosen()));

    step("Ctrl+A");
    ASSERT_NO_FATAL_FAILURE(xkey("ctrl+a"));
    ASSERT_TRUE(road::waitFor([&] { return bin->selectionModel()->selectedRows().size() == 2; }, 10000))
        << "Ctrl+A chooses " << bin->selectionModel()->selectedRows().size() << " clips";
    EXPECT_TRUE(road::waitFor([&] { return rowsShownChosen() == std::vector<int>{0, 1}; }, 10000))
        << "rows shown chosen: " << qPrintable(listed(rowsShownChosen()));
    if (qEnvironmentVariableIntValue("QB_ROAD_KEEP")) road::grab(window()->windowHandle()).save(root() + "/edit-bin-chosen.png");

    step("Tab from the edit bin round the page: the page buttons on the way");
    QStringList walk;
    QAbstractButton* const pages[] = {ui()._step1, ui()._step2};
    bool reached[2] = {};
    ASSERT_TRUE(road::waitFor([&] { return bin->hasFocus(); }, 10000)) << "the clicked edit bin has not the keys";
    for (int i = 0; i < 80 && (i == 0 || !bin->hasFocus()); ++i) {
        QWidget* before = QApplication::focusWidget();
        ASSERT_NO_FATAL_FAILURE(xkey("Tab"));
        road::waitFor([&] { return QApplication::focusWidget() != before; }, 10000);
        QWidget* now = QApplication::focusWidget();
        walk << name(now);
        for (int p = 0; p < 2; ++p) reached[p] = reached[p] || now == pages[p];
    }
    EXPECT_TRUE(bin->hasFocus()) << "Tab does not come round to the edit bin: " << qPrintable(walk.join(" > "));
    EXPECT_TRUE(reached[0] && reached[1]) << "Tab passes the page buttons by: " << qPrintable(walk.join(" > "));
}

}  // namespace
