#pragma once
// The collapsible panel every correction panel derives from. A panel is made by a factory from
// its form name (the form's builder lays out its controls and bindings); the name is also the
// settings key ("YES"/"NO") that keeps the panel expanded or collapsed across restarts. The
// owner (an expandablePanelDelegate) puts the panel in a row of its list, sets its content and
// asks for its height; buttons carry a tag of group × 1024 + index and each panel class handles
// its own group, handing the others to its base.

#include "FLStepper.h"
#include "NumberFormatter.h"
#include "PanelBinder.h"
#include "PanelContent.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QAbstractButton;
class QAbstractSlider;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLineEdit;
class QToolButton;

namespace qb {
class ZQSGradientWindow;
}

namespace qb::panels {

class expandablePanel;

constexpr int makeTag(int group, int index) { return group * 1024 + index; }
constexpr int tagGroup(int tag) { return tag >> 10; }
constexpr int tagIndex(int tag) { return tag & 0x3FF; }
// Buttons keep their tag as a property; 0 for a control without one.
int buttonTag(const QObject* control);
void setButtonTag(QObject* control, int tag);

class expandablePanelDelegate {
public:
    virtual ~expandablePanelDelegate() = default;
    virtual void buttonPressed(QObject* sender) = 0;
    // Row heights are to be asked again.
    virtual void showHideChange() = 0;
    // Whether the panel may show now; an owner that does not decide lets every panel show.
    virtual bool canShowPanel(expandablePanel* /*panel*/) { return true; }
    // Redraw the player picture after a change of `key` (nothing: any key).
    virtual void refreshMedia(expandablePanel* /*sender*/, const std::optional<std::string>& /*key*/) {}
};

// One button of a panel's group: the key and number it sends to the content, and whether the
// player picture is redrawn after it. Entries of the same index run in table order.
struct ButtonAction {
    int index;
    const char* key;
    long long number;
    bool refresh = false;
};

// One slider row: any part may be missing.
struct SliderRow {
    QWidget* slider = nullptr;
    QWidget* text = nullptr;
    QWidget* stepper = nullptr;
};

class expandablePanel : public QWidget {
    Q_OBJECT
public:
    // Lays out the controls of a form into a panel being made; false: the form cannot be made.
    using FormBuilder = std::function<bool(expandablePanel&)>;

    explicit expandablePanel(QWidget* parent = nullptr);
    ~expandablePanel() override;

    // A panel of class T from the form `nibName`; null when there is no such form.
    template <class T = expandablePanel>
    static std::unique_ptr<T> expandablePanelWithNib(const QString& nibName, bool usingOverlayScroller,
                                                     int applicationType)
    {
        auto panel = std::make_unique<T>();
        if (!panel->initWithNib(nibName, usingOverlayScroller, applicationType)) return nullptr;
        return panel;
    }
    // Forms beyond the built-in ones (a replaced name takes the new builder).
    static void registerForm(const QString& nibName, FormBuilder builder);

    // Loads the form and styles the panel; subclasses call it first and give up when it fails.
    virtual bool initWithNib(const QString& nibName, bool usingOverlayScroller, int applicationType);

    const QString& nibName() const { return nibName_; }
    // The widget the owner shows, narrowed first when its rows overflow.
    QWidget* view();
    PanelBinder* viewController() { return &binder_; }
    QFrame* panel() const { return panel_; }
    // `view` becomes the box's only content.
    void setPanel(QWidget* view);
    expandablePanelDelegate* delegate() const { return delegate_; }
    void setDelegate(expandablePanelDelegate* delegate) { delegate_ = delegate; }
    bool useLionScroller() const { return useLionScroller_; }
    void setUseLionScroller(bool on) { useLionScroller_ = on; }
    int applicationType() const { return applicationType_; }
    QToolButton* showDetailButton() const { return showDetail_; }
    QCheckBox* sectionEnableButton() const { return sectionEnable_; }
    ZQSGradientWindow* titleContentView() const { return titleContentView_; }

    bool expanded() const;
    void setExpanded(bool expanded);
    virtual double panelHeight();
    // False while the panel has no place in its list (its row one pixel high): its owner hides it.
    bool showsInList();

    PanelContent* content() const { return binder_.content(); }
    virtual void setContent(PanelContent* content);

    // Actions.
    void showUpdate(QObject* sender);
    void eyeUpdate(QObject* sender);
    virtual void buttonPressed(QObject* sender);

    virtual void squeezeIfNeeded() {}
    void squeezeControls(QWidget* slider, QWidget* text, QWidget* stepper, double amount);

    static void setButtonColor(QAbstractButton* button, const QColor& color);
    static void setMatrixColor(QButtonGroup* matrix, const QColor& color);
    static void setMinMaxOnNumberFormatter(NumberFormatter& formatter, float minimum, float maximum);
    static void setMinMaxOnNumberFormatter(NumberFormatter& formatter, const QAbstractSlider* slider);

    // The form's controls by name, as the form builder named them.
    template <class T>
    T* outlet(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }
    // The formatter a field was bound with (made by the form), null for another widget.
    NumberFormatter* formatterOf(const QLineEdit* field) const;
    // The field becomes a number box: Ctrl+Z and Ctrl+Shift+Z in it undo and redo the project.
    void setFormatterOf(QLineEdit* field, std::shared_ptr<NumberFormatter> formatter);

protected:
    // The shared shape of the slider panels: when the first row's stepper reaches past the
    // view, every row is narrowed by the overflow (once: afterwards nothing overflows).
    void squeezeSliderRows(const std::vector<SliderRow>& rows);
    // Widens a row's value field to the left, the slider giving up the room, until the longest
    // value of the slider's range reads whole in the field's format and face (which a screen of
    // more dots to the inch makes wider). A field already wide enough stays as it is.
    void fitFieldToSliderRange(const SliderRow& row);
    // The same for rows whose only number is their stepper's own: each stepper shows the value to
    // its slider's precision and widens to the left until the longest value of any row's range
    // reads whole beside its arrows, all to one width.
    void fitSteppersToSliderRanges(const std::vector<SliderRow>& rows);
    // Sends a key and a number to the content; the redraw follows when asked for.
    void sendToContent(const char* key, const Value& value, bool refresh = false);
    void refreshMedia(const std::optional<std::string>& key = std::nullopt);
    // Runs the table's entries of `index`; false when it has none.
    bool runButtonTable(std::span<const ButtonAction> table, int index);
    // The content's value of `key` as an integer; nothing when missing.
    std::optional<std::int64_t> contentInteger(std::string_view key) const;

private:
    void applyExpansion();

    QWidget* subview_ = nullptr;
    QFrame* panel_ = nullptr;
    QToolButton* showDetail_ = nullptr;
    ZQSGradientWindow* titleContentView_ = nullptr;
    QCheckBox* sectionEnable_ = nullptr;
    expandablePanelDelegate* delegate_ = nullptr;
    QString nibName_;
    bool useLionScroller_ = false;
    int applicationType_ = 0;
    PanelBinder binder_;
    std::map<const QLineEdit*, std::shared_ptr<NumberFormatter>> formatters_;
};

// Colours of the panels.
QColor calibratedWhite(double white, double alpha);
inline QColor grey06() { return QColor::fromRgbF(0.6f, 0.6f, 0.6f, 1.0f); }

}  // namespace qb::panels
