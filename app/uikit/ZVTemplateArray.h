#pragma once
// The process-wide template list that every template browser presents, the use counts of the
// open projects, and the one place a template deletion is announced. Main thread only.

#include "app/uikit/ZorviStudioTemplate.h"

#include <QMap>
#include <QObject>
#include <QUrl>

#include <vector>

namespace qb {

class ZVTemplateArray : public QObject {
    Q_OBJECT
public:
    static ZVTemplateArray& sharedInstance();

    // In no particular order; browsers sort what they show.
    const std::vector<TemplatePtr>& templates() const { return templates_; }
    void setTemplates(std::vector<TemplatePtr> templates);
    void addTemplate(TemplatePtr t);
    void clearTemplates();

    // Template name (as stored) -> number of open projects using it; present only while >= 1.
    const QMap<QString, int>& usedTemplates() const { return usedTemplates_; }
    void useTemplate(const QString& name);
    void resignTemplate(const QString& name);
    bool isUsed(const QString& name) const { return usedTemplates_.contains(name); }

    // Empties the list and fills it again from the packages in `folder`.
    void refreshFromFolder(const QString& folder);

    // Announces that the template package at `url` was removed from disk.
    void postTemplateDeleteClicked(const QUrl& url) { emit templateDeleteClicked(url); }

signals:
    void templatesChanged();
    void templateDeleteClicked(const QUrl& url);

private:
    std::vector<TemplatePtr> templates_;
    QMap<QString, int> usedTemplates_;
};

// The packages of `folder` (entries whose extension is "zvt" in any case), each read into a
// template; a package with no main file gives none, one whose main file does not parse gives
// one with empty texts. An unreadable folder gives none.
std::vector<TemplatePtr> scanTemplatesFolder(const QString& folder);
// One package, or null when it has no main file.
TemplatePtr readTemplatePackage(const QString& packagePath);

}  // namespace qb
