#pragma once
// What the outside tools make of a movie: ffprobe's streams, format and packets as JSON, and
// mediainfo's tracks.

#include "libs/movie/testing/TestTools.h"

#include <nlohmann/json.hpp>

#include <string>

namespace qbtest {

inline nlohmann::json probe(const std::string& path, const std::string& what = "-show_streams -show_format")
{
    const std::string out = run("ffprobe -v error -of json " + what + " '" + path + "' 2>/dev/null");
    return nlohmann::json::parse(out.empty() ? "{}" : out, nullptr, false);
}

// The first stream of a codec type ("video", "audio", "data").
inline nlohmann::json streamOf(const nlohmann::json& probed, const std::string& type, int nth = 0)
{
    for (const auto& s : probed.value("streams", nlohmann::json::array()))
        if (s.value("codec_type", "") == type && nth-- == 0)
            return s;
    return nlohmann::json::object();
}

inline int countStreams(const nlohmann::json& probed, const std::string& type)
{
    int n = 0;
    for (const auto& s : probed.value("streams", nlohmann::json::array()))
        n += s.value("codec_type", "") == type;
    return n;
}

// mediainfo's track of a type ("Video", "Audio", "Other", "General").
inline nlohmann::json mediainfoTrack(const std::string& path, const std::string& type)
{
    const std::string out = run("mediainfo --Output=JSON '" + path + "' 2>/dev/null");
    const nlohmann::json info = nlohmann::json::parse(out.empty() ? "{}" : out, nullptr, false);
    if (!info.is_object() || !info.contains("media"))
        return nlohmann::json::object();
    for (const auto& t : info["media"].value("track", nlohmann::json::array()))
        if (t.value("@type", "") == type)
            return t;
    return nlohmann::json::object();
}

// ffmpeg decodes the whole movie without an error message.
inline bool decodesCleanly(const std::string& path, std::string* errors)
{
    int status = 0;
    *errors = run("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", &status);
    return status == 0 && errors->empty();
}

}  // namespace qbtest
