#pragma once
// Font names in title styles are font file paths written on the system that made the project.
// Where such a file is not here, fontconfig picks the installed font closest to its name.

#include <string>

struct QBMediaPlayerFontFiles {
    // The path to open for `fontName`: the name itself when it names a readable file, else
    // fontconfig's match for the family the file name suggests ("/x/Arial Bold.ttf" asks for
    // "Arial Bold"); empty when neither gives a file.
    static std::string Resolve(const std::string& fontName);
};
