#pragma once
// The open and save panels of projects. A project or template package is a folder on disk and
// one file to the user: the panels never start inside one, never show its inside and never
// save into one. A package picked, entered or typed is the answer itself.

#include <QFileDialog>
#include <QStringList>

namespace qb {

class ProjectOpenPanel final : public QFileDialog {
public:
    ProjectOpenPanel(QWidget* parent, const QString& folder);
    // The paths chosen once accepted.
    QStringList chosenPaths() const { return chosen_.isEmpty() ? selectedFiles() : chosen_; }

    // The panel has come to show `folder`.
    void entered(const QString& folder);

protected:
    void accept() override;

private:
    QStringList chosen_;
};

class ProjectSavePanel final : public QFileDialog {
public:
    // Offers `name` (without extension) in `folder`, or in the folder holding the package that
    // `folder` lies in.
    ProjectSavePanel(QWidget* parent, const QString& title, const QString& folder, const QString& name);
    // The package path chosen once accepted, ending in .zqs.
    QString chosenPath() const;

    // The panel has come to show `folder`.
    void entered(const QString& folder);

protected:
    void accept() override;

private:
    QString chosen_;
};

// Runs the panel; the paths chosen, nothing when cancelled.
QStringList runProjectOpenPanel(QWidget* parent, const QString& folder);
// Runs the panel; the package path chosen, empty when cancelled.
QString runProjectSavePanel(QWidget* parent, const QString& title, const QString& folder, const QString& name);

}  // namespace qb
