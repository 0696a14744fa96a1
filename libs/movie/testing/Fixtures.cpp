/*
 * Makes a set of small movies with ffmpeg and pairs each with what ffprobe reports of it. The
 * first call of Fixtures() runs MakeFixtures, which locks the fixture folder, runs the recipes
 * that have no trace yet, then loads the JSON and the trace from disk whether they are new or
 * reused. ParseTrace turns the trace text into the movie time scale and, per track, the edits and
 * time-to-sample runs. The trace is the last file written for a fixture, so its presence stands
 * for a complete set. Failures are thrown as runtime_error.
 */
#include "libs/movie/testing/Fixtures.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace movietest {

namespace fs = std::filesystem;

namespace {

struct Recipe {
    const char* name;
    // The text goes into a shell command as it stands, so it carries its own quoting: without the
    // quotes in -timecode '01:02:03;04' the semicolon would end the command.
    const char* arguments;  // between the inputs and the output file
};

// A few frames each at 64x48; audio at 48 kHz unless the fixture is about the rate.
const char* const kVideo = "-f lavfi -i testsrc=size=64x48:rate=25";
const char* const kSound = "-f lavfi -i sine=frequency=440:sample_rate=48000";
const Recipe kRecipes[] = {
    {"h264_aac.mp4", "-t 0.2 -c:v libx264 -preset ultrafast -c:a aac -movflags +write_colr"},
    {"h264_aac_faststart.mp4", "-t 0.2 -c:v libx264 -preset ultrafast -c:a aac -movflags +faststart"},
    {"h264_sowt.mov", "-t 0.2 -c:v libx264 -preset ultrafast -c:a pcm_s16le"},
    // AAC in MOV: the sound description's 'wave' holds 'frma', 'mp4a', 'esds' and a terminator.
    {"h264_aac.mov", "-t 0.2 -c:v libx264 -preset ultrafast -c:a aac"},
    {"h264_twos_timecode.mov",
     "-t 0.2 -c:v libx264 -preset ultrafast -c:a pcm_s16be -timecode '01:02:03;04' -metadata:s:v reel_name=REEL7"},
    // MP4 keeps the time-code track's header in 'nmhd' rather than 'gmhd'.
    {"h264_aac_timecode.mp4", "-t 0.2 -c:v libx264 -preset ultrafast -c:a aac -timecode 01:00:00:00"},
    {"h264_in24_96k.mov", "-t 0.2 -c:v libx264 -preset ultrafast -c:a pcm_s24le -ac 3"},
    {"h264_sowt_faststart.mov", "-t 0.2 -c:v libx264 -preset ultrafast -c:a pcm_s16le -movflags +faststart"},
    {"h264_long_timescale.mov",
     "-t 2.4 -an -c:v libx264 -preset ultrafast -video_track_timescale 1000000000 -movie_timescale 2000000000"},
};

// Picks the ffmpeg inputs from substrings of the fixture name, so renaming a recipe can change its
// content. "timecode" gives video at 30000/1001 instead of 25, "96k" gives a 96 kHz tone, and
// "long" leaves the sound input out: h264_long_timescale.mov is made from the 25 fps picture
// alone.
std::string InputsFor(const std::string& name) {
    std::string inputs = name.find("timecode") != std::string::npos
                             ? std::string("-f lavfi -i testsrc=size=64x48:rate=30000/1001")
                             : std::string(kVideo);
    if (name.find("96k") != std::string::npos) inputs += " -f lavfi -i sine=frequency=440:sample_rate=96000";
    else if (name.find("long") == std::string::npos) inputs += std::string(" ") + kSound;
    return inputs;
}

void ParseTrace(const std::string& trace, Fixture& fixture) {
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        // A log line starts with a bracketed context that ends in "] ". The sscanf patterns match
        // from the start of the text, so that prefix is skipped; a line without one is tried
        // whole.
        const size_t close = line.find("] ");
        const char* text = close == std::string::npos ? line.c_str() : line.c_str() + close + 2;
        unsigned long long a = 0;
        long long b = 0;
        unsigned c = 0, d = 0;
        // The first nonzero time scale is kept. Once it is set, later lines of this form fall
        // through and leave it alone.
        if (fixture.movieTimeScale == 0 && std::sscanf(text, "time scale = %llu", &a) == 1) {
            fixture.movieTimeScale = static_cast<uint32_t>(a);
        } else if (line.find("type:'trak' parent:'moov'") != std::string::npos) {
            // From here on, edits and sample runs belong to this track, until the next 'trak' line
            // adds another.
            fixture.tracks.emplace_back();
        } else if (fixture.tracks.empty()) {
            // Without a track there is no back() to append to, so entries ahead of the first
            // 'trak' are dropped.
            continue;
        } else if (std::sscanf(text, "duration=%llu time=%lld rate=", &a, &b) == 2) {
            fixture.tracks.back().edits.emplace_back(a, b);
        } else if (std::sscanf(text, "sample_count=%u, sample_duration=%u", &c, &d) == 2) {
            fixture.tracks.back().timeToSample.emplace_back(c, d);
        }
    }
}

std::vector<Fixture> MakeFixtures() {
    const fs::path folder = fs::path(QB_MOVIE_FIXTURE_DIR);
    fs::create_directories(folder);
    // One process makes the movies; the others wait on the lock and reuse them.
    struct Lock {
        // The lock belongs to the open file, which a child process could share; O_CLOEXEC keeps
        // the ffmpeg and ffprobe commands from inheriting it and holding the lock on.
        int fd;
        ~Lock() {
            if (fd >= 0) ::close(fd);  // closing releases the lock, also when a fixture fails
        }
    } lock{::open((folder / ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)};
    if (lock.fd < 0 || ::flock(lock.fd, LOCK_EX) != 0) throw std::runtime_error("cannot lock the fixture folder");
    std::vector<Fixture> fixtures;
    for (const Recipe& recipe : kRecipes) {
        Fixture f;
        f.name = recipe.name;
        f.path = folder / recipe.name;
        const fs::path probe = folder / (std::string(recipe.name) + ".json");
        const fs::path trace = folder / (std::string(recipe.name) + ".trace");
        // A run that stopped halfway leaves no trace under this name, so the next one makes the
        // movie and the probe again; -y lets ffmpeg overwrite a partial movie.
        if (!fs::exists(trace)) {
            const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y " + InputsFor(f.name) + " " +
                                     recipe.arguments + " '" + f.path.string() + "'";
            if (!Run(make)) throw std::runtime_error("ffmpeg failed: " + make);
            if (!Run("ffprobe -v error -show_packets -show_streams -of json '" + f.path.string() + "' > '" +
                     probe.string() + "'"))
                throw std::runtime_error("ffprobe failed");
            // ffprobe logs its trace to standard error, while run() collects standard output,
            // hence the redirection.
            const std::string text = qbtest::run("ffprobe -v trace '" + f.path.string() + "' 2>&1");
            std::ofstream(trace.string() + ".tmp") << text;
            fs::rename(trace.string() + ".tmp", trace);
        }
        std::ifstream probeIn(probe);
        f.probe = nlohmann::json::parse(probeIn);
        std::ifstream traceIn(trace);
        std::stringstream text;
        text << traceIn.rdbuf();
        ParseTrace(text.str(), f);
        fixtures.push_back(std::move(f));
    }
    return fixtures;
}

}  // namespace

const std::vector<Fixture>& Fixtures() {
    // Initialised once, even when several threads call at the same time. If MakeFixtures throws,
    // the next call tries again.
    static const std::vector<Fixture> fixtures = MakeFixtures();
    return fixtures;
}

const Fixture& FixtureNamed(const std::string& name) {
    // The result refers into the static list, so it stays valid after the call.
    for (const auto& f : Fixtures())
        if (f.name == name) return f;
    throw std::runtime_error("no fixture " + name);
}

fs::path TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "movie_test_XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the string then holds the real folder name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace movietest
