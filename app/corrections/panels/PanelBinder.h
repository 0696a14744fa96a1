#pragma once
// Ties a panel's controls to keys of its content: each control shows its key's value (through
// a value transformer where the binding names one) and writes the user's changes back. A new
// content replaces the old one whole: the old one's change signal is disconnected first, so a
// panel never follows (or writes to) an item that is no longer in hand.

#include "NumberFormatter.h"
#include "PanelContent.h"

#include "libs/corrections/ValueTransformers.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QAbstractSlider;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

namespace qb::panels {

class PanelBinder : public QObject {
    Q_OBJECT
public:
    explicit PanelBinder(QObject* parent = nullptr) : QObject(parent) {}
    ~PanelBinder() override;

    PanelContent* content() const { return content_; }
    // Disconnects the old content, then follows the new one (or none) and reloads the controls.
    void setContent(PanelContent* content);

    // A slider's integer position is the (transformed) value × `scale`.
    void bindSlider(QAbstractSlider* slider, std::string key, const char* transformer = nullptr, double scale = 1000);
    void bindField(QLineEdit* field, std::string key, std::shared_ptr<const NumberFormatter> formatter,
                   const char* transformer = nullptr);
    void bindStepper(QDoubleSpinBox* stepper, std::string key, const char* transformer = nullptr);
    void bindCheck(QAbstractButton* box, std::string key);
    // The checked button's id (its tag) is the key's value.
    void bindMatrix(QButtonGroup* matrix, std::string key);
    // The current item's data (an integer) is the key's value; an item without data stands
    // for its index plus `offset`.
    void bindPopup(QComboBox* popup, std::string key, int offset = 0);
    // The control can be used while the key's flag is on (a flag the content sets, never the
    // user: keyframe buttons, fields that only a keyframe under the play head lets change).
    void bindEnabled(QWidget* control, std::string key);
    // The control is shown while the key's flag is off.
    void bindHidden(QWidget* control, std::string key);

    // Reloads every control from the content (controls of a missing key keep what they show). A
    // field holding a value typed and not yet entered keeps it when the content only reports a
    // change of its own: leaving the field enters it.
    void reload();

private:
    struct Binding {
        std::string key;
        const corrections::ValueTransformer* transformer = nullptr;
        std::function<void(double)> show;
    };
    void add(Binding b);
    // The control's value (in control units) to the content.
    void write(const std::string& key, const corrections::ValueTransformer* t, double controlValue);
    void write(const std::string& key, const Value& value);

    QPointer<PanelContent> content_;
    QMetaObject::Connection contentConnection_;
    std::vector<Binding> bindings_;
    bool loading_ = false;
    // A reload for the content's own report of a change (not a new content).
    bool followingContent_ = false;
};

}  // namespace qb::panels
