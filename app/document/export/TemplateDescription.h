#pragma once
// What the export asks of the edit templates when it writes the project as a template: the
// description of the template, its window, and the template the storyboard came from.

#include <QVariantMap>

#include <string>

class QObject;
namespace qb {
class TemplateInfoWindowController;
}

namespace qb::document {

class TemplateDescription {
public:
    // The template description window, once made; null before.
    virtual qb::TemplateInfoWindowController* templateInfoWindow() const = 0;
    // The reference of the template the storyboard came from; empty for none.
    virtual const QVariantMap& templateReference() const = 0;
    // A template about to be written at `path` without a name: false when the user cancels.
    virtual bool askTemplateDescription(const std::string& path) = 0;
    // Opens the template description window.
    virtual void editTemplateDescription(QObject* sender) = 0;

protected:
    ~TemplateDescription() = default;
};

}  // namespace qb::document
