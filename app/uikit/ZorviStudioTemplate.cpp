/*
 * Turns a template's description dictionary into the texts a browser shows, and builds from them
 * the combined lines and the dictionary a project keeps. The constructor reads each text once
 * through the two local helpers, one for plain texts and one behind the duration, so a missing or
 * odd value ends as an empty or blank text and not as an error. Later methods work on those stored
 * texts, except the copy, which starts again from the kept metadata.
 */
#include "app/uikit/ZorviStudioTemplate.h"

#include <cmath>
#include <limits>

namespace qb {
namespace {

// As wide as a formatted duration under 100 minutes.
const QString kNoDuration = QStringLiteral("     ");

// Description values are shown as text; a number (a clip count written as 8) shows as its
// digits, anything else as nothing.
QString displayText(const Dictionary& d, const char* key)
{
    auto it = d.find(key);
    if (it == d.end()) return QString();
    const Value& v = it->second;
    if (const auto* s = v.text()) return QString::fromStdString(*s);
    if (const auto* i = v.integer()) return QString::number(*i);
    if (const auto* u = v.unsignedInteger()) return QString::number(*u);
    // At most six significant digits: 8.0 shows as 8, 1234567.0 as 1.23457e+06.
    if (const auto* r = v.real()) return QString::number(*r);
    return QString();
}

std::optional<std::int64_t> wholeSeconds(const Value& v)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (const auto* i = v.integer()) {
        if (*i >= 0 && *i <= kMax) return *i;
        return std::nullopt;
    }
    if (v.unsignedInteger()) return std::nullopt;  // beyond int64, so out of range
    if (const auto* r = v.real()) {
        // The tests come before the cast, because converting NaN or a number too large for the
        // integer is undefined. 90.0 passes as 90, 12.5 does not.
        if (std::isfinite(*r) && *r >= 0 && *r <= double(kMax) && std::floor(*r) == *r)
            return std::int64_t(*r);
        return std::nullopt;
    }
    if (const auto* s = v.text()) {
        const QString t = QString::fromStdString(*s).trimmed();
        bool ok = false;
        // The whole text must be a number: " 75 " gives 75, while "1:15" clears ok and reads as
        // absent.
        const qlonglong n = t.toLongLong(&ok);
        if (ok && n >= 0 && n <= kMax) return n;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

QString templateDurationText(const Value* duration)
{
    if (!duration) return kNoDuration;
    const auto s = wholeSeconds(*duration);
    if (!s) return kNoDuration;
    // 245 gives " 4:05". Minutes never roll over into hours, so 6000 gives "100:00".
    return QString::asprintf("%2d:%02d", int(*s / 60), int(*s % 60));
}

ZorviStudioTemplate::ZorviStudioTemplate() : templateDuration_(kNoDuration) {}

ZorviStudioTemplate::ZorviStudioTemplate(const Dictionary& metadata, const QImage& thumbnail, const QUrl& url)
    : templateThumbnail_(thumbnail), templateURL_(url), templateMetadata_(metadata)
{
    templateName_ = displayText(metadata, "TemplateName");
    auto it = metadata.find("TemplateDuration");
    templateDuration_ = templateDurationText(it == metadata.end() ? nullptr : &it->second);
    musicalArtist_ = displayText(metadata, "ArtistName");
    songName_ = displayText(metadata, "SongTitle");
    templateDescription_ = displayText(metadata, "TemplateDescription");
    clipCount_ = displayText(metadata, "NumberOfClips");
    genre_ = displayText(metadata, "Genre");
    templateGUID_ = displayText(metadata, "TemplateGUID");
}

std::shared_ptr<ZorviStudioTemplate> ZorviStudioTemplate::copy() const
{
    // The texts are read again from the metadata, so a name given through setTemplateName does not
    // carry over.
    return std::make_shared<ZorviStudioTemplate>(templateMetadata_, templateThumbnail_, templateURL_);
}

QString ZorviStudioTemplate::artistSong() const
{
    // An absent song is an empty text, which still counts as given: an artist alone shows "".
    if (!songName_.isEmpty() && !musicalArtist_.isEmpty())
        return QStringLiteral("%1 by %2").arg(songName_, musicalArtist_);
    return songName_;
}

QString ZorviStudioTemplate::clipTimeAndCount() const
{
    if (!templateDuration_.isEmpty() && !clipCount_.isEmpty())
        return QStringLiteral("%1  |  %2 cuts").arg(templateDuration_, clipCount_);
    return templateDuration_;
}

Dictionary ZorviStudioTemplate::templateReference() const
{
    // Takes the stored name, not the upper-case one, so it still matches the key of the use
    // counts. Absent texts are written as empty strings.
    return Dictionary{
        {"TemplateName", templateName_.toStdString()},
        {"ArtistName", musicalArtist_.toStdString()},
        {"SongTitle", songName_.toStdString()},
        {"Genre", genre_.toStdString()},
        {"TemplateGUID", templateGUID_.toStdString()},
        {"TemplateURL", templateURLString().toStdString()},
    };
}

}  // namespace qb
