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

// `path` as the kernel reads it when it opens or makes it: made absolute against the working
// folder, its existing part resolved as the kernel walks it (links, and ".." from where a link
// led), the part that does not exist yet (a name about to be saved) added as written.
QString kernelPath(const QString& path);
// Whether two paths name one file or folder: by device and inode where both exist (another link,
// a bind mount: any text for the same folder), by their kernel reading where neither does.
bool isSameFile(const QString& a, const QString& b);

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
