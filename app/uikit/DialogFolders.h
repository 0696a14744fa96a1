#pragma once
// Where the program's file dialogs open: the folder used last for that purpose while it still
// exists, else the user's own folder for that kind of file, else home; never the folder the
// program happened to be started from.

#include <QStandardPaths>
#include <QString>

namespace qb {

// The remembered folder (a path or a file URL text) while it is an existing folder, or the folder
// holding the package it lies in; else empty.
QString rememberedFolder(const QString& remembered);

// A project or template package is one file to the user: a folder whose name ends in .zqs or
// .zvt. The outermost package that `path` is or lies in, through folder links too (then as the
// links lead); empty when none.
QString enclosingPackage(const QString& path);
// `folder`, or the folder holding the package it is or lies in: where a dialog may show files.
QString outsidePackages(const QString& folder);

// `remembered` is a folder path or a file URL text (empty: nothing remembered); `fallback` is
// the user's folder for the kind of file (Videos for media, Documents for projects).
QString dialogStartFolder(const QString& remembered,
                          QStandardPaths::StandardLocation fallback = QStandardPaths::MoviesLocation);

}  // namespace qb
