#pragma once
// The menu bar of a project window: File, Edit, View, Playback, Window and Help, with the
// desktop's standard shortcuts. Items are validated through the application delegate as a menu
// opens, and again before a shortcut runs one.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class ZQSController;

namespace qb::shell {

class Zorvi_Quorbeam_StudioAppDelegate;

// Builds the menu bar of `document`'s window; once per document.
void installApplicationMenus(ZQSController& document, Zorvi_Quorbeam_StudioAppDelegate& delegate);

// The open panel of File > Open: the chosen paths (project and template packages are folders),
// none when cancelled. Tests answer it; empty runs the file dialog.
using OpenPanel = std::function<QStringList(QWidget* parent)>;
void setOpenPanel(OpenPanel panel);

// Where File > Save As writes, asked in `folder`; empty cancels. Tests answer it; empty runs the
// file dialog.
using SaveAsPanel = std::function<QString(QWidget* parent, const QString& folder)>;
void setSaveAsPanel(SaveAsPanel panel);

}  // namespace qb::shell
