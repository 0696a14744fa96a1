#pragma once
// The lines the playlist's diagnostic dumps print for its entries. The playlist walks its tracks
// under its locks and prints these; nothing depends on the text beyond people reading it.

#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"

#include <string>

struct QBMediaPlayerPlayListDump {
    // The part of a path after its last backslash, else after its last slash, else all of it.
    static std::string basefile(const std::string& path);
    // "| Video - FN:… |" and its kin, at the playlist grid.
    static std::string VisualEntryLine(QBMediaPlayerPlayListEntryVisual* entry, unsigned playRate, unsigned playScale);
    // "-T FStart:… T-" for an entry holding a transition into `next`; empty otherwise. Takes the
    // entry's transition lock.
    static std::string VisualTransitionLine(QBMediaPlayerPlayListEntryVisual* entry,
                                            QBMediaPlayerPlayListEntryVisual* next, unsigned playRate,
                                            unsigned playScale);
    static std::string AudibleEntryLine(QBMediaPlayerPlayListEntryAudible* entry, unsigned playRate,
                                        unsigned playScale);
    static std::string AudibleTransitionLine(QBMediaPlayerPlayListEntryAudible* entry);
    // "  t.e | Kind | Restriction…\n"; empty for system-owned placeholders.
    static std::string TemplateEntryLine(unsigned track, unsigned index, QBMediaPlayerPlayListEntry* entry);
    // "Video", "Title", … "Unknown".
    static const char* KindName(const QBMediaPlayerPlayListEntry* entry);
};
