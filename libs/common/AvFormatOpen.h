#pragma once
// The one way this system opens a file with libavformat. The library follows protocols named
// in file names ("http:", "pipe:", "fd:", "subfile,..."), and such names reach us from
// projects, templates, clip files and the pasteboard: a name that reads as a protocol is
// refused before the library sees it, and the file protocol is the only one the library (or
// anything the file refers to) may use. The library's log level is process-wide; the first
// open makes it quiet, since damaged and foreign files are answers, not things to print.

#include <string>

struct AVFormatContext;

namespace qb {

// Whether libavformat would read `path` as a protocol rather than as a file.
bool namesAProtocol(const std::string& path);

// Opens `path` as a plain file; null when the name is refused or the open fails. The caller
// closes the context with avformat_close_input.
AVFormatContext* openAvFormatFile(const std::string& path);

}  // namespace qb
