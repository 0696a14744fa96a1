#include "app/uikit/StudioApplication.h"

#include "app/uikit/FittingText.h"

#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "app/utilities/MainBundle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QProxyStyle>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace qb {

void setUpStudioSettings(const QString& configFolder)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvi"));
    QCoreApplication::setApplicationName(QStringLiteral("QuorbeamStudio"));
    if (configFolder.isEmpty()) return;
    // On Linux both formats are the same INI file.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configFolder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configFolder);
}

QPalette studioPalette()
{
    namespace C = StudioColors;
    QPalette p;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor& text = disabled ? C::disabledText : C::text;
        p.setColor(group, QPalette::Window, C::window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, C::base);
        p.setColor(group, QPalette::AlternateBase, C::alternateBase);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, C::secondaryText);
        // A disabled button sinks into the window, so its dimmed title still stands out.
        p.setColor(group, QPalette::Button, disabled ? C::window : C::button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, C::text);
        p.setColor(group, QPalette::ToolTipBase, C::toolTip);
        p.setColor(group, QPalette::ToolTipText, C::text);
        p.setColor(group, QPalette::Highlight, disabled ? C::alternateBase : C::selection);
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::Link, C::link);
        p.setColor(group, QPalette::LinkVisited, C::link);
        // Bevels and frames of the style, lighter and darker than the buttons.
        p.setColor(group, QPalette::Light, C::button.lighter(150));
        p.setColor(group, QPalette::Midlight, C::button.lighter(125));
        p.setColor(group, QPalette::Mid, C::button.darker(150));
        p.setColor(group, QPalette::Dark, C::button.darker(200));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

namespace {

// Fusion with a keyboard focus that shows on the studio's greys.
class StudioStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameFocusRect) {
            // Only after the keyboard moved the focus, as Qt draws it: a click leaves no frame.
            if (option->state & State_KeyboardFocusChange) drawFrame(painter, option->rect);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // A field with the keys: framed whichever way it got them, as Fusion outlines it.
        if (element == PE_PanelLineEdit && (option->state & State_HasFocus))
            if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth > 0)
                drawFrame(painter, option->rect);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        const bool keyboardFocus = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
        // Fusion marks a push button's focus in the selection grey on its bevel alone.
        if (element == CE_PushButton && keyboardFocus) drawFrame(painter, option->rect);
        // A list's rows are cells of their own that cover its inside: its frame tells that it has
        // the keys, which Fusion leaves plain.
        if (element == CE_ShapedFrame && keyboardFocus && qobject_cast<const QAbstractItemView*>(widget))
            drawFrame(painter, option->rect);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // Room in a list's frame for the two pixels of the focus frame, which its rows would cover.
        if (metric == PM_DefaultFrameWidth && qobject_cast<const QAbstractItemView*>(widget))
            return std::max(2, QProxyStyle::pixelMetric(metric, option, widget));
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        // Fusion outlines these in the selection grey alone.
        const bool outlined = control == CC_ComboBox || control == CC_SpinBox || control == CC_Slider;
        if (outlined && (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
            drawFrame(painter, option->rect);
    }

private:
    static void drawFrame(QPainter* painter, const QRect& rect)
    {
        if (rect.width() < 4 || rect.height() < 4) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(StudioColors::focus, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // A pen of two centred on the rectangle one pixel in: both pixels inside it.
        painter->drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
        painter->restore();
    }
};

// The dialog fonts ship beside the program's other resources; a missing one is skipped (the
// fonts then fall back to the closest installed face).
void registerDialogFonts()
{
    static const char* const kFaces[] = {"PFDinTextPro-Regular", "PFDinTextPro-Light", "PFDinTextPro-Medium",
                                         "PFDinTextPro-Bold"};
    const QString resources = mainBundleResourcePath();
    for (const char* face : kFaces) {
        const QString file = resources + QLatin1String(face) + QStringLiteral(".otf");
        if (QFileInfo(file).isFile()) QFontDatabase::addApplicationFont(file);
    }
}

}  // namespace

QStyle* createStudioStyle()
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    return fusion ? new StudioStyle(fusion) : nullptr;
}

void applyStudioLook()
{
    if (!qApp) return;
    registerDialogFonts();
    // Native choosers ignore the application's palette; Qt's own follow it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    if (QStyle* style = createStudioStyle()) QApplication::setStyle(style);
    const QPalette palette = studioPalette();
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    QApplication::setFont(studioFont(QStringLiteral("PFDinTextPro-Regular"), 12));
    keepWindowTitlesWhole();
}

void useStudioBackground(QWidget* window)
{
    if (!window) return;
    window->setPalette(studioPalette());
    window->setAutoFillBackground(true);
}

}  // namespace qb
