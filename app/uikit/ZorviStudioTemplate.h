#pragma once
// One installed edit template as the template browser shows it: the display texts read from
// the description dictionary of its main file, its thumbnail and the package's location.

#include "libs/common/Value.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>

namespace qb {

class ZorviStudioTemplate {
public:
    // Every text empty, duration five spaces, no picture, no location.
    ZorviStudioTemplate();
    ZorviStudioTemplate(const Dictionary& metadata, const QImage& thumbnail, const QUrl& url);
    // Deliberately not copyable: the list shares its objects; copy() makes a fresh one.
    ZorviStudioTemplate(const ZorviStudioTemplate&) = delete;
    ZorviStudioTemplate& operator=(const ZorviStudioTemplate&) = delete;

    // A new object made from this one's metadata, thumbnail and location; it may be deleted.
    std::shared_ptr<ZorviStudioTemplate> copy() const;

    // The name in upper case: what the list shows and sorts by.
    QString templateName() const { return templateName_.toUpper(); }
    void setTemplateName(const QString& name) { templateName_ = name; }
    // The name as stored: the key of the use counts.
    QString templateKeyName() const { return templateName_; }
    QString templateDuration() const { return templateDuration_; }
    QString musicalArtist() const { return musicalArtist_; }
    QString songName() const { return songName_; }
    QString templateDescription() const { return templateDescription_; }
    QString clipCount() const { return clipCount_; }
    QImage templateThumbnail() const { return templateThumbnail_; }
    QUrl templateURL() const { return templateURL_; }
    QString templateURLString() const { return templateURL_.toString(QUrl::FullyEncoded); }
    const Dictionary& templateMetadata() const { return templateMetadata_; }
    bool canDelete() const { return canDelete_; }
    void setCanDelete(bool canDelete) { canDelete_ = canDelete; }

    // "Song by Artist", the song alone, or the artist when there is no song.
    QString artistSong() const;
    // "duration  |  N cuts", or the duration alone.
    QString clipTimeAndCount() const;
    // What a project keeps of the template it was made from: "TemplateName", "ArtistName",
    // "SongTitle", "Genre", "TemplateGUID", "TemplateURL".
    Dictionary templateReference() const;

private:
    QString templateName_;
    QString templateDuration_;
    QString musicalArtist_;
    QString songName_;
    QString templateDescription_;
    QString clipCount_;
    QString genre_;
    QString templateGUID_;
    QImage templateThumbnail_;
    QUrl templateURL_;
    Dictionary templateMetadata_;
    bool canDelete_ = true;
};

using TemplatePtr = std::shared_ptr<ZorviStudioTemplate>;

// "%2d:%02d" of whole seconds; five spaces when the value is absent or not a whole number of
// seconds from 0 to 2^31 - 1 (a negative, fractional or out-of-range value reads as absent).
QString templateDurationText(const Value* duration);

}  // namespace qb
