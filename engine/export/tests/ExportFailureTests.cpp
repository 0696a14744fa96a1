// Exports that stop: cancelled, refused, failed by the encoder, the target or a full disk. None
// leaves a movie or a temporary behind, and each ends with the result that says why.
#include "engine/export/tests/ExportFixture.h"

using namespace exporttest;

TEST_F(ExportTest, CancelInTheMiddleLeavesNoMovie)
{
    auto playlist = longPlaylist();
    const fs::path movie = out_ / "cancelled.mov";
    auto target = qbhdTarget(movie);
    Export e(target.get(), playlist.get());
    // Cancel once the first frames were written.
    struct Canceller : GlobalCallerCallTarget, GlobalCallerFrameIndexExportProgressDelegate {
        QBMediaPlayerExporter* exporter = nullptr;
        std::atomic<bool> done{false};
        void frameIndexExportProgressUpdated(unsigned f) override
        {
            if (f >= 3 && !done.exchange(true)) exporter->CancelExport();
        }
    };
    auto canceller = std::make_shared<Canceller>();
    canceller->exporter = &e.exporter;
    ASSERT_EQ(e.exporter.AddFrameIndexExportProgressNotificationRequest(
                  GlobalCallerCallType_uint32_t_Procedure(canceller, GlobalCallerFrameIndexExportProgress)),
              0u);
    ASSERT_EQ(e.run(), 31u);
    EXPECT_FALSE(fs::exists(movie));
    EXPECT_EQ(others(out_), std::vector<fs::path>{});
    EXPECT_EQ(e.exporter.CancelExport(), 28u);
}

// What a movie looks like in its folder while it is exported, as a person who kills the program
// then would find it: hidden and locked beside the destination, which keeps the earlier movie
// until the new one is whole; what a killed export left there went as this one started.
TEST_F(ExportTest, AMovieBeingExportedIsHiddenAndLockedAndTakesItsNameOnlyWhole)
{
    const fs::path movie = out_ / "movie.mov";
    const auto put = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
    const auto bytesOf = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const bool h264 : {false, true}) {
        put(movie, "the earlier movie");
        put(out_ / ".movie.mov.qbexport-Ab3xY9", "a killed export's movie");
        put(out_ / ".movie.mov.qbconv-Zz09aQ", "a killed conversion's movie");
        put(out_ / "movie.mov.qbexport-Ab3xY9", "somebody's file");
        auto playlist = longPlaylist();
        std::unique_ptr<QBMediaPlayerExporterEncoderFileWriter> target;
        if (h264)
            target = h264Target(movie);
        else
            target = qbhdTarget(movie);
        Export e(target.get(), playlist.get());
        // Looked at from outside once the first frames are written, then cancelled.
        struct Looker : GlobalCallerCallTarget, GlobalCallerFrameIndexExportProgressDelegate {
            QBMediaPlayerExporter* exporter = nullptr;
            fs::path folder;
            std::atomic<bool> done{false};
            std::set<std::string> seen;
            std::string earlier;
            bool locked = false;
            void frameIndexExportProgressUpdated(unsigned f) override
            {
                if (f < 3 || done.exchange(true)) return;
                for (const auto& entry : fs::directory_iterator(folder)) {
                    const std::string name = entry.path().filename().string();
                    if (name.rfind(".movie.mov.qbexport-", 0) == 0 && name != ".movie.mov.qbexport-Ab3xY9") {
                        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
                        locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                        if (fd >= 0) ::close(fd);
                        seen.insert(".movie.mov.qbexport-" + std::string(name.size() - 20, '?'));
                    } else {
                        seen.insert(name);
                    }
                }
                std::ifstream in(folder / "movie.mov", std::ios::binary);
                earlier.assign(std::istreambuf_iterator<char>(in), {});
                exporter->CancelExport();
            }
        };
        auto looker = std::make_shared<Looker>();
        looker->exporter = &e.exporter;
        looker->folder = out_;
        ASSERT_EQ(e.exporter.AddFrameIndexExportProgressNotificationRequest(
                      GlobalCallerCallType_uint32_t_Procedure(looker, GlobalCallerFrameIndexExportProgress)),
                  0u);
        ASSERT_EQ(e.run(), 31u) << h264;
        EXPECT_EQ(looker->seen, (std::set<std::string>{"movie.mov", "movie.mov.qbexport-Ab3xY9",
                                                        ".movie.mov.qbexport-??????"}))
            << h264;
        EXPECT_TRUE(looker->locked) << "the movie being exported is not locked by its writer";
        EXPECT_EQ(looker->earlier, "the earlier movie") << "the chosen name was taken before the movie was whole";
        EXPECT_EQ(bytesOf(movie), "the earlier movie");
        EXPECT_EQ(others(out_, movie), std::vector<fs::path>{out_ / "movie.mov.qbexport-Ab3xY9"});
        fs::remove(out_ / "movie.mov.qbexport-Ab3xY9");
    }
    // Whole, the new movie takes the chosen name: the person chose to replace the earlier one.
    auto playlist = colourSteps(12);
    auto target = h264Target(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);
    EXPECT_EQ(others(out_, movie), std::vector<fs::path>{});
    const auto reds = decodedReds(movie, kWidth, kHeight);
    ASSERT_EQ(reds.size(), 12u);
    for (unsigned f = 0; f < reds.size(); ++f) EXPECT_NEAR(reds[f], redOf(f), 6) << "frame " << f;
}

TEST_F(ExportTest, RefusedStartsLeaveNothingBehind)
{
    {
        // The exporter takes 44100 and 48000 Hz only.
        auto playlist = colourSteps(4, 32000);
        auto target = qbhdTarget(out_ / "a.mov");
        Export e(target.get(), playlist.get());
        EXPECT_EQ(e.exporter.Export(), 2u);
    }
    {
        // A range of one frame has no length to report progress over.
        auto playlist = colourSteps(4);
        ASSERT_EQ(playlist->SetFrameIndexPointIn(2), 0u);
        ASSERT_EQ(playlist->SetFrameIndexPointOut(2), 0u);
        auto target = qbhdTarget(out_ / "b.mov");
        Export e(target.get(), playlist.get());
        EXPECT_EQ(e.exporter.Export(), 5u);
    }
    {
        // The intermediate movie takes 44100 and 48000 Hz only: no movie is made.
        auto target = qbhdTarget(out_ / "c.mov");
        ASSERT_EQ(target->SetFrameDimensions(kWidth, kHeight), 0u);
        ASSERT_EQ(target->SetAudioSampleRate(96000), 0u);
        EXPECT_EQ(target->Start(), 2u);
        EXPECT_EQ(target->Stop(), 0u);
    }
    EXPECT_EQ(others(out_), std::vector<fs::path>{});
}

TEST_F(ExportTest, AFrameTheEncoderCannotTakeEndsTheExportWithoutAMovie)
{
    // A picture of the wrong size fails on the codec encoder's worker thread, or at once in the
    // H.264 encoder: the writing ends, Stop does not wait for a frame that never comes and
    // answers the failure, and the movie is not kept.
    for (bool h264 : {false, true}) {
        const fs::path movie = out_ / "failed.mov";
        std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterDirectComponents> target;
        if (h264)
            target = h264Target(movie);
        else
            target = qbhdTarget(movie);
        ASSERT_EQ(target->SetFrameDimensions(kWidth, kHeight), 0u);
        ASSERT_EQ(target->Start(), 0u);
        QBMediaPlayerImage good, bad;
        makeBGRA(&good, kWidth, kHeight);
        makeBGRA(&bad, kWidth / 2, kHeight);
        for (unsigned f = 0; f < 3; ++f) {
            auto* set = new QBMediaPlayerImageSetAsyncPipeline;
            set->SetPlayListFrameIndex(f);
            set->InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, f == 1 ? &bad : &good);
            target->EncodeAndWrite(set, nullptr, 0);
        }
        QBMediaPlayerSampleBuffer stray;
        EXPECT_EQ(target->EncodeVisualComplete(&stray), 34u) << "not in flight";
        EXPECT_EQ(target->Stop(), 5u) << h264;
        EXPECT_FALSE(fs::exists(movie)) << h264;
        EXPECT_EQ(others(out_), std::vector<fs::path>{}) << h264;
    }
}

TEST_F(ExportTest, AnErrorFromTheTargetEndsTheExportWithItsResult)
{
    struct Case {
        unsigned error, result;
    };
    for (const Case c : {Case{31, 31}, Case{5, 30}}) {
        auto playlist = longPlaylist();
        const fs::path movie = out_ / "errored.mov";
        auto target = qbhdTarget(movie);
        Export e(target.get(), playlist.get());
        struct Raiser : GlobalCallerCallTarget, GlobalCallerFrameIndexExportProgressDelegate {
            QBMediaPlayerExporter* exporter = nullptr;
            unsigned error = 0;
            std::atomic<bool> done{false};
            unsigned whileRunning[2] = {0, 0};
            void frameIndexExportProgressUpdated(unsigned f) override
            {
                if (f < 2 || done.exchange(true)) return;
                whileRunning[0] = exporter->ExportAudio(false);
                whileRunning[1] = exporter->Export();
                exporter->ErrorOutExport(error);
            }
        };
        auto raiser = std::make_shared<Raiser>();
        raiser->exporter = &e.exporter;
        raiser->error = c.error;
        ASSERT_EQ(e.exporter.AddFrameIndexExportProgressNotificationRequest(
                      GlobalCallerCallType_uint32_t_Procedure(raiser, GlobalCallerFrameIndexExportProgress)),
                  0u);
        ASSERT_EQ(e.exporter.Export(), 0u);
        EXPECT_EQ(e.receiver->await(), c.result);
        EXPECT_EQ(raiser->whileRunning[0], 29u) << "refused while running";
        EXPECT_EQ(raiser->whileRunning[1], 29u);
        EXPECT_FALSE(fs::exists(movie));
        EXPECT_EQ(others(out_), std::vector<fs::path>{});
    }
}

TEST_F(ExportTest, AnExporterAndItsTargetMayBeDestroyedInEitherOrder)
{
    auto playlist = colourSteps(4);
    {
        // The target declared after the exporter goes first.
        QBMediaPlayerExporter exporter;
        auto target = qbhdTarget(out_ / "a.mov");
        ASSERT_EQ(exporter.SetEncoderFileWriter(target.get()), 0u);
    }
    {
        // The exporter goes first: the target forgets it.
        auto target = h264Target(out_ / "b.mov");
        {
            QBMediaPlayerExporter exporter;
            ASSERT_EQ(exporter.SetEncoderFileWriter(target.get()), 0u);
        }
        EXPECT_EQ(target->LinkedExporter(), nullptr);
    }
    // A target destroyed while its export runs ends the export as a cancel first; the exporter
    // is left without a target.
    for (bool h264 : {false, true}) {
        auto longList = longPlaylist();
        std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterDirectComponents> target;
        if (h264)
            target = h264Target(out_ / "c.mov");
        else
            target = qbhdTarget(out_ / "c.mov");
        Export e(target.get(), longList.get());
        ASSERT_EQ(e.exporter.Export(), 0u);
        ASSERT_TRUE(e.receiver->awaitFrames(3));
        target.reset();
        EXPECT_EQ(e.receiver->await(), 31u) << h264;
        EXPECT_EQ(e.receiver->finishes, 1) << h264;
        EXPECT_EQ(e.exporter.Export(), 1u) << "no target is linked any more";
        EXPECT_EQ(others(out_), std::vector<fs::path>{}) << h264;
    }
}

namespace {

// A target whose completion of one encoded sample fails (its third video frame, or its first
// audio block), as when a sample cannot be put in order for writing.
template <class Target>
class RefusingTarget : public Target {
public:
    template <class... Args>
    explicit RefusingTarget(bool refuseAudio, Args&&... args)
        : Target(std::forward<Args>(args)...), refuseAudio_(refuseAudio)
    {
    }
    unsigned EncodeVisualComplete(QBMediaPlayerSampleBuffer* buffer) override
    {
        if (!refuseAudio_ && ++visual_ == 3) return 5;
        return Target::EncodeVisualComplete(buffer);
    }
    unsigned EncodeAudibleComplete(QBMediaPlayerSampleBuffer* buffer) override
    {
        if (refuseAudio_ && ++audible_ == 1) return 5;
        return Target::EncodeAudibleComplete(buffer);
    }

private:
    bool refuseAudio_;
    std::atomic<unsigned> visual_{0}, audible_{0};
};

}  // namespace

TEST_F(ExportTest, AFailedCompletionOfAnEncodedSampleEndsTheExportAsFailed)
{
    struct Case {
        const char* name;
        bool h264, refuseAudio;
    };
    for (const Case c : {Case{"H.264 video", true, false}, Case{"codec video", false, false},
                         Case{"H.264 audio", true, true}, Case{"codec audio", false, true}}) {
        auto playlist = colourSteps(40);
        const fs::path movie = out_ / "refused.mov";
        std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterDirectComponents> target;
        if (c.h264)
            target = std::make_unique<RefusingTarget<QBMediaPlayerExporterEncoderFileWriterH264MOV>>(
                c.refuseAudio, 1, 25, 250000, QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle);
        else
            target = std::make_unique<RefusingTarget<QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV>>(
                c.refuseAudio, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_RGB444, 0, 5,
                QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle);
        ASSERT_EQ(target->SetFileName(movie.string()), 0u);
        Export e(target.get(), playlist.get());
        EXPECT_EQ(e.run(), 30u) << c.name << ": the export failed, it did not finish";
        EXPECT_FALSE(fs::exists(movie)) << c.name;
        EXPECT_EQ(others(out_), std::vector<fs::path>{}) << c.name;
    }
}

namespace {

using qb::test::FileSizeLimit;

// Counts the frames the exporter hands over, to see that it stops when the writing does.
template <class Target>
class CountingTarget : public Target {
public:
    using Target::Target;
    unsigned EncodeAndWrite(QBMediaPlayerImageSetAsyncPipeline* set, QBMediaPlayerAudioChunk* chunk,
                            unsigned flags) override
    {
        ++handed;
        return Target::EncodeAndWrite(set, chunk, flags);
    }
    std::atomic<unsigned> handed{0};
};

}  // namespace

TEST_F(ExportTest, AFullDiskEndsTheExportAtTheFailedWriteAsDiskFullAndLeavesNoMovie)
{
    for (bool h264 : {false, true}) {
        SCOPED_TRACE(h264 ? "H.264" : "intermediate codec");
        // 240 seconds of picture and sound, of which the volume takes about five.
        auto playlist = longPlaylist();
        const fs::path movie = out_ / "full.mov";
        std::unique_ptr<QBMediaPlayerExporterEncoderFileWriterDirectComponents> target;
        std::atomic<unsigned>* handed = nullptr;
        if (h264) {
            auto t = std::make_unique<CountingTarget<QBMediaPlayerExporterEncoderFileWriterH264MOV>>(
                1, 25, 250000, QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle);
            handed = &t->handed;
            target = std::move(t);
        } else {
            auto t = std::make_unique<CountingTarget<QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV>>(
                'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', QBHD_ENCODED_YCBCR422, 0, 3, QBMediaPlayerEnums::BitDepth16,
                2, 1, QBMediaPlayerEnums::EndianLittle);
            handed = &t->handed;
            target = std::move(t);
        }
        ASSERT_EQ(target->SetFileName(movie.string()), 0u);
        Export e(target.get(), playlist.get());
        std::optional<unsigned> result;
        {
            FileSizeLimit limit(1 << 20);
            result = e.run();
        }
        EXPECT_EQ(result, 32u) << "a full disk, not a failure of another kind";
        std::lock_guard l(e.receiver->mutex);
        ASSERT_FALSE(e.receiver->frames.empty()) << "the first seconds were written";
        const unsigned written = e.receiver->frames.back();
        EXPECT_LT(written, 400u);
        EXPECT_LT(e.receiver->normalized.back(), 0.1);
        // The exporter stopped at the failure instead of rendering the rest for nothing.
        EXPECT_LT(handed->load(), written + 300) << "frames rendered after the disk was full";
        EXPECT_FALSE(fs::exists(movie));
        EXPECT_EQ(others(out_), std::vector<fs::path>{}) << "the partial movie was removed";
    }
}
