// Exports judged by outside tools: ffprobe counts and describes what we wrote, ffmpeg decodes
// the H.264 movies, and our own decoder reads the intermediate-codec samples' tuples: every
// frame, cut, eye and sample where the storyboard put it.
#include "engine/export/tests/ExportFixture.h"

using namespace exporttest;

// Checks one export at three levels: the container as ffprobe sees it, the tuples and pixels
// inside each sample, and the progress notices the receiver collected.
TEST_F(ExportTest, IntermediateMovieHoldsEveryFrameInOrderWithItsTuplesAndPCM)
{
    // Forty steps stay below the 58 after which redOf repeats, so no two frames share a red value.
    auto playlist = colourSteps(40);
    unsigned in = 0, outPoint = 0;
    ASSERT_EQ(playlist->GetFrameIndexPointIn(&in), 0u);
    ASSERT_EQ(playlist->GetFrameIndexPointOut(&outPoint), 0u);
    const fs::path movie = out_ / "export.mov";
    auto target = qbhdTarget(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);
    // Run before any other file is written to the folder, so whatever is found besides the movie
    // came from the export.
    EXPECT_EQ(others(out_, movie), std::vector<fs::path>{}) << "no temporary is left";

    // The out point is itself played, hence the 1: points 0 and 39 make 40 frames.
    const unsigned frames = outPoint - in + 1;
    // Packets are counted without decoding, so ffprobe needs no decoder for this codec. The
    // expected text follows the order in which ffprobe prints the fields, which is not the order
    // they are asked for.
    EXPECT_NE(probe(movie, "-select_streams v:0 -count_packets -show_entries stream=codec_tag_string,nb_read_packets,"
                           "r_frame_rate,width,height")
                  .find("codec_tag_string=QBHD\nwidth=64\nheight=36\nr_frame_rate=25/1\nnb_read_packets=" +
                        std::to_string(frames)),
              std::string::npos)
        << probe(movie, "-show_streams");
    EXPECT_EQ(probe(movie, "-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels"),
              "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
    // 40 frames at 25 a second are 76800 sound frames: three blocks of 24000 and one of 4800.
    EXPECT_EQ(probe(movie, "-select_streams a:0 -show_entries stream=duration_ts"), "duration_ts=76800\n");

    // Each sample is its own frame: its 'UFRM' is its index and its colour that frame's.
    CQuickTimeVideoReader* reader = nullptr;
    ASSERT_EQ(QTVFileOpen(&reader, movie.c_str()), 0);
    // One decoder and one metadata object serve the whole loop; both are set up again for each
    // sample before they are used.
    QBHD_Decoder* decoder = nullptr;
    QBHD_Metadata* metadata = nullptr;
    ASSERT_EQ(QBHD_OpenDecoder(&decoder, nullptr), 0);
    ASSERT_EQ(QBHD_OpenMetadata(&metadata), 0);
    std::vector<std::uint8_t> guid;
    for (unsigned f = 0; f < frames; ++f) {
        uint8_t* sample = nullptr;
        uint32_t size = 0;
        // The reader allocates the sample and the caller owns it, so each pass ends with free().
        ASSERT_EQ(QTVReadVideoSampleAtIndex(reader, int32_t(f), &sample, &size), 0) << f;
        ASSERT_EQ(QBHD_InitSampleMetadata(metadata, 0, sample, size), 0);
        const void* value = nullptr;
        uint32_t valueSize = 0;
        // The tag is the four characters read as a little-endian number: 0x55 'U' is the lowest
        // byte and 0x4D 'M' the highest. The GUID tag below is built the same way.
        ASSERT_EQ(QBHD_FindMetadata(metadata, 0x4D524655, nullptr, &value, &valueSize), 0) << "UFRM";
        // The stored index counts in the playlist, not in the movie, so the in point is added to
        // the sample's position.
        EXPECT_EQ(*static_cast<const std::uint32_t*>(value), in + f);
        ASSERT_EQ(QBHD_FindMetadata(metadata, 0x44495547, nullptr, &value, &valueSize), 0) << "GUID";
        // Copied out because the first frame's GUID is compared with later ones, after its own
        // sample has been freed.
        std::vector<std::uint8_t> g(static_cast<const std::uint8_t*>(value),
                                    static_cast<const std::uint8_t*>(value) + valueSize);
        if (f == 0) guid = g;
        EXPECT_EQ(g, guid) << "one GUID per export";
        int w = 0, h = 0;
        QBHD_PixelFormat fmt = 0;
        // Preparing comes before decoding because it reports the width and height from which the
        // pixel buffer and its row length are worked out.
        ASSERT_EQ(QBHD_PrepareToDecode(decoder, 0, 0, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', 1, 0, sample, size, &w,
                                       &h, &fmt),
                  0);
        std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
        ASSERT_EQ(QBHD_DecodeSample(decoder, sample, size, pixels.data(), w * 4), 0);
        // Reads the red byte of the centre pixel; in BGRA it is the third, hence the 2. At 64 by
        // 36 that is (18 * 64 + 32) * 4 + 2 = 4738. Neighbouring frames are 4 apart in red, frame
        // 0 being 20 and frame 1 being 24.
        EXPECT_NEAR(pixels[(std::size_t(h / 2) * w + w / 2) * 4 + 2], redOf(in + f), 2) << "frame " << f;
        free(sample);
    }
    QBHD_CloseMetadata(metadata);
    QBHD_CloseDecoder(decoder);
    QTVReadFileClose(reader);

    // The receiver's lists are filled by the export's notices, so they are read under its mutex.
    std::lock_guard l(e.receiver->mutex);
    ASSERT_FALSE(e.receiver->frames.empty());
    // Progress counts from the in point, so the last index is one less than the number of frames.
    EXPECT_EQ(e.receiver->frames.back(), outPoint - in);
    EXPECT_DOUBLE_EQ(e.receiver->normalized.back(), 1.0);
}

// The encoder reorders frames, so some are still held back when the last picture goes in. The
// frame count falls short if they are not written out at the end.
TEST_F(ExportTest, H264MovieDecodesCleanlyWithEveryFrameIncludingTheTrailingBFrames)
{
    // A point in and out inside the playlist: exactly that range lands in the movie.
    auto playlist = colourSteps(48);
    ASSERT_EQ(playlist->SetFrameIndexPointIn(5), 0u);
    // Frame 41 is included: 41 - 5 + 1 = 37 frames, the number expected from ffprobe and from the
    // decoded colours.
    ASSERT_EQ(playlist->SetFrameIndexPointOut(41), 0u);
    const fs::path movie = out_ / "export.mov";
    auto target = h264Target(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);
    EXPECT_EQ(others(out_, movie), std::vector<fs::path>{});

    // Unlike a packet count, this one decodes the stream, so a frame that cannot be decoded is
    // missing from it. The value 2 for has_b_frames is the reordering depth.
    EXPECT_EQ(probe(movie, "-select_streams v:0 -count_frames -show_entries stream=codec_name,width,height,"
                           "r_frame_rate,nb_read_frames,has_b_frames"),
              "codec_name=h264\nwidth=64\nheight=36\nhas_b_frames=2\nr_frame_rate=25/1\nnb_read_frames=37\n");
    EXPECT_EQ(probe(movie, "-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels"),
              "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
    // At this log level ffmpeg prints errors and nothing else, and 2>&1 brings them into the
    // returned text, so an empty string means none were reported.
    EXPECT_EQ(run("ffmpeg -v error -i '" + movie.string() + "' -f null - 2>&1"), "") << "decodes cleanly";

    const auto reds = decodedReds(movie, kWidth, kHeight);
    // The count must hold before the colours are compared, since a short list would otherwise pass
    // on the frames it has.
    ASSERT_EQ(reds.size(), 37u);
    // Movie frame 0 is playlist frame 5, with red 20 + 4 * 5 = 40. The tolerance is wider than for
    // the intermediate codec because H.264 is lossy and the colours pass through a YUV conversion.
    for (unsigned f = 0; f < reds.size(); ++f) EXPECT_NEAR(reds[f], redOf(5 + f), 6) << "frame " << f;
}

// The renderer's own frames serve as the reference. They are first checked for the pattern the
// edits should give, then the movie is compared with them.
TEST_F(ExportTest, CutsTrimsAndSpeedLandOnTheirSourceFrames)
{
    // A clip whose every frame is its own colour, used twice: trimmed to its frames 5 to 14,
    // then cut to the whole clip at double speed.
    const fs::path clip = dir_.path() / "clip.mov";
    qbfixture::MovieSpec spec;
    spec.width = kWidth, spec.height = kHeight, spec.frames = 30;
    ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
    std::unique_ptr<Standard> playlist(Standard::Create(kWidth, kHeight, 1, 25, 48000, 1.0));
    QBMediaPlayerFileInfoVideoEx info;
    ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(clip.string(), &info), 0u);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> trimmed(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(clip.string(), info, true, nullptr));
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> fast(
        QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(clip.string(), info, true, nullptr));
    ASSERT_TRUE(trimmed && fast);
    ASSERT_EQ(trimmed->SetFrameIndexPointIn(5), 0u);
    ASSERT_EQ(trimmed->SetFrameIndexPointOut(14), 0u);
    // At double speed the 30 source frames take 15 playlist frames and show 0, 2, 4 and so on up
    // to 28.
    ASSERT_EQ(fast->SetSpeed(2.0), 0u);
    // Both entries go on layer 0, at positions 0 and 1, so the fast clip begins where the trimmed
    // one ends.
    ASSERT_EQ(playlist->SetPlayListEntryVisual(trimmed.get(), 0, 0, true, nullptr), 0u);
    ASSERT_EQ(playlist->SetPlayListEntryVisual(fast.get(), 0, 1, true, nullptr), 0u);

    // What the renderer draws for every frame of the playlist is what the movie must hold.
    std::vector<int> expected;
    {
        unsigned in = 0, out = 0;
        ASSERT_EQ(playlist->GetFrameIndexPointIn(&in), 0u);
        ASSERT_EQ(playlist->GetFrameIndexPointOut(&out), 0u);
        QBMediaPlayerRendererVisual renderer(QBMediaPlayerRendererVisual::RenderQualityLanczos);
        ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
        // The bound is inclusive because the out point is a frame that plays.
        for (unsigned f = in; f <= out; ++f) {
            QBMediaPlayerImageSet set;
            QBMediaPlayerImage* image = nullptr;
            ASSERT_EQ(renderer.GetImageSetSync(f, &set), 0u);
            ASSERT_EQ(set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &image), 0u);
            unsigned w = 0, h = 0;
            image->GetDimensions(&w, &h);
            const Bytes px = pixelsOf(image);
            const std::size_t at = (std::size_t(h / 2) * w + w / 2) * 4;
            // The centre pixel's blue, green and red are turned back into the number of the source
            // frame that has this colour, so the lists compare frame numbers and not pixels.
            expected.push_back(sourceFrameOf({px[at], px[at + 1], px[at + 2]}, spec.frames));
            // Every set fetched from the renderer is given back to it before the next one is asked
            // for.
            renderer.ReleaseImages(&set);
        }
    }
    // The fixture is what it claims: the trimmed part steps by one, the fast one by two.
    const auto cut = std::find(expected.begin() + 1, expected.end(), 0);
    ASSERT_NE(cut, expected.end()) << "the second entry starts at its first frame";
    EXPECT_GE(expected.front(), 5);
    for (auto it = expected.begin() + 1; it != cut; ++it) EXPECT_EQ(*it - *(it - 1), 1);
    for (auto it = cut + 1; it != expected.end(); ++it) EXPECT_EQ(*it - *(it - 1), 2);
    EXPECT_EQ(expected.back(), 28);

    const fs::path movie = out_ / "cuts.mov";
    auto target = qbhdTarget(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);
    std::vector<int> shown;
    for (const auto& c : decodedColours(movie)) shown.push_back(sourceFrameOf(c, spec.frames));
    // Comparing whole lists also catches a missing or an extra frame, not just a wrong one.
    EXPECT_EQ(shown, expected);
}

// Clips of 30 and 60 frames a second cut together on a 29.97 grid: each lasts its nearest whole
// number of frames, trimmed to its source frames [in, out); from each cut every source frame
// shows from the first (every other one of the 60), none passed over; and the movie holds, frame
// for frame, what the player draws.
TEST_F(ExportTest, ClipsOfOtherRatesOnANtscGridShowEveryFrameFromEachCut)
{
    const fs::path thirty = dir_.path() / "thirty.mov", sixty = dir_.path() / "sixty.mov";
    qbfixture::MovieSpec spec;
    // Both clips have 60 frames and differ only in time scale: two seconds at 30 a second, one
    // second at 60.
    spec.width = kWidth, spec.height = kHeight, spec.frames = 60, spec.timeScale = 30;
    ASSERT_TRUE(qbfixture::writeMovie(thirty.string(), spec));
    spec.timeScale = 60;
    ASSERT_TRUE(qbfixture::writeMovie(sixty.string(), spec));
    // Each grid frame lasts 1001/30000 of a second, slightly longer than a frame of the 30 clip,
    // so the clips' frame edges drift against the grid.
    std::unique_ptr<Standard> playlist(Standard::Create(kWidth, kHeight, 1001, 30000, 48000, 1.0));
    struct Cut {
        const fs::path* file;
        unsigned in, out;  // source frames; out 0 leaves the clip whole
    } cuts[] = {{&thirty, 0, 0}, {&thirty, 10, 50}, {&sixty, 0, 0}};
    std::vector<std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo>> clips;
    for (const Cut& c : cuts) {
        QBMediaPlayerFileInfoVideoEx info;
        ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(c.file->string(), &info), 0u);
        clips.emplace_back(QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(c.file->string(), info, true, nullptr));
        ASSERT_TRUE(clips.back());
        // Whole clips keep the points they were created with; only the middle cut is trimmed, and
        // it plays frame 50 as well as frame 10.
        if (c.out) {
            ASSERT_EQ(clips.back()->SetFrameIndexPointIn(c.in), 0u);
            ASSERT_EQ(clips.back()->SetFrameIndexPointOut(c.out), 0u);
        }
        ASSERT_EQ(playlist->SetPlayListEntryVisual(clips.back().get(), 0, unsigned(clips.size() - 1), true, nullptr), 0u);
    }
    // 60 frames of 30 last 59.94 of 29.97, frames 10 to 50 of them 41, and 60 of 60 29.97.
    unsigned total = 0;
    ASSERT_EQ(playlist->GetTotalNumPlayableFrames(&total), 0u);
    ASSERT_EQ(total, 60u + 41u + 30u);
    // This list is written out by hand, so the renderer and the movie are both held to it and
    // cannot agree on a shared mistake.
    std::vector<int> expected;
    for (int f = 0; f < 60; ++f) expected.push_back(f);
    for (int f = 10; f <= 50; ++f) expected.push_back(f);
    // One grid frame spans 60 * 1001 / 30000 = 2.002 source frames. At the clip's last grid frame,
    // 29, that comes to 58.058, still within source frame 58, so the drift never skips past an
    // even frame.
    for (int f = 0; f < 60; f += 2) expected.push_back(f);

    std::vector<int> drawn;
    {
        QBMediaPlayerRendererVisual renderer(QBMediaPlayerRendererVisual::RenderQualityLanczos);
        ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
        // The playlist is drawn from its first frame to `total`, which the assertion above fixed
        // at 131.
        for (unsigned f = 0; f < total; ++f) {
            QBMediaPlayerImageSet set;
            QBMediaPlayerImage* image = nullptr;
            ASSERT_EQ(renderer.GetImageSetSync(f, &set), 0u);
            ASSERT_EQ(set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &image), 0u);
            unsigned w = 0, h = 0;
            image->GetDimensions(&w, &h);
            const Bytes px = pixelsOf(image);
            const std::size_t at = (std::size_t(h / 2) * w + w / 2) * 4;
            drawn.push_back(sourceFrameOf({px[at], px[at + 1], px[at + 2]}, spec.frames));
            renderer.ReleaseImages(&set);
        }
    }
    EXPECT_EQ(drawn, expected);

    const fs::path movie = out_ / "ntsc.mov";
    // Built here because h264Target is fixed at 25 frames a second, while this movie must run at
    // the playlist's rate.
    auto target = std::make_unique<QBMediaPlayerExporterEncoderFileWriterH264MOV>(
        1001, 30000, 250000, QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle);
    ASSERT_TRUE(target->IsValid());
    ASSERT_EQ(target->SetFileName(movie.string()), 0u);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);
    EXPECT_EQ(probe(movie, "-select_streams v:0 -count_frames -show_entries stream=r_frame_rate,nb_read_frames"),
              "r_frame_rate=30000/1001\nnb_read_frames=131\n");
    std::vector<int> written;
    for (const Bytes& f : ffmpegFrames(movie, kWidth, kHeight))
        written.push_back(sourceFrameOf(centreOf(f, kWidth, kHeight), spec.frames, 12));
    // The movie is compared with the hand-written list, not with `drawn`, so this check stands
    // even if the renderer's fails.
    EXPECT_EQ(written, expected);
}

// A stereo pair exported to the intermediate codec: the codec is prepared for one eye and handed
// the pair (left above right), so each sample holds two channels of one eye's size. Each is
// decoded on its own and compared with its eye, pixel for pixel, at an even and an odd size.
TEST_F(ExportTest, StereoPairsBecomeTwoChannelsEachHoldingItsEye)
{
    // Byte order is blue, green, red, alpha. The eyes share no colour channel, so swapped or mixed
    // eyes give an error far above the tolerance.
    const std::vector<std::uint8_t> red = {0, 0, 255, 255}, blue = {255, 0, 0, 255};
    for (const auto [width, height] : {std::pair{160, 90}, std::pair{161, 91}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        // The width is part of both file names, so the second size does not overwrite the first
        // one's files.
        const fs::path clip = dir_.path() / ("pair" + std::to_string(width) + ".mov");
        qbfixture::MovieSpec spec;
        spec.width = width, spec.height = height, spec.frames = 3;
        spec.leftColour = red, spec.rightColour = blue;
        ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
        std::unique_ptr<Standard> playlist(Standard::Create(unsigned(width), unsigned(height), 1, 25, 48000, 1.0));
        QBMediaPlayerFileInfoVideoEx info;
        ASSERT_EQ(QBMediaPlayerImporterManager::GetFileInfoEx(clip.string(), &info), 0u);
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> entry(
            QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(clip.string(), info, true, nullptr));
        ASSERT_TRUE(entry);
        ASSERT_EQ(playlist->SetPlayListEntryVisual(entry.get(), 0, 0, true, nullptr), 0u);

        const fs::path movie = out_ / ("stereo" + std::to_string(width) + ".mov");
        auto target = qbhdTarget(movie);
        // Asks for the left and right pair, and does so before the exporter is built and run.
        ASSERT_EQ(target->SetRenderRequirements(2), 0u);
        Export e(target.get(), playlist.get());
        ASSERT_EQ(e.run(), 0u);

        CQuickTimeVideoReader* reader = nullptr;
        ASSERT_EQ(QTVFileOpen(&reader, movie.c_str()), 0);
        std::uint32_t count = 0;
        QTVGetVideoFrameCount(reader, &count);
        // Checked here because the loop below runs to `count`; a movie without samples would
        // otherwise skip every check.
        EXPECT_EQ(count, spec.frames);
        for (std::uint32_t f = 0; f < count; ++f) {
            uint8_t* sample = nullptr;
            uint32_t size = 0;
            ASSERT_EQ(QTVReadVideoSampleAtIndex(reader, int32_t(f), &sample, &size), 0);
            QBHD_SampleHeader header{};
            // The header must give one eye's height, for example 90 and not the 180 of the stacked
            // pair.
            ASSERT_EQ(QBHD_ParseSampleHeader(sample, size, &header), 0);
            EXPECT_EQ(header.width, std::uint32_t(width));
            EXPECT_EQ(header.height, std::uint32_t(height)) << "each channel is one eye";
            // Eye 1 is the left and 2 the right. Each gets a decoder and metadata of its own, so a
            // choice made for one cannot carry over to the other.
            for (const std::int32_t eye : {1, 2}) {
                QBHD_Decoder* decoder = nullptr;
                QBHD_Metadata* active = nullptr;
                ASSERT_EQ(QBHD_OpenDecoder(&decoder, nullptr), 0);
                ASSERT_EQ(QBHD_OpenMetadata(&active), 0);
                ASSERT_EQ(QBHD_InitSampleMetadata(active, 0, sample, size), 0);
                // Selects the channel to decode through the CACT tuple, whose value is the
                // four-byte eye number. It has to be set before the decoder is prepared and run.
                ASSERT_EQ(QBHD_SetActiveMetadata(decoder, active, qbfixture::tagOf("CACT"), 9, &eye, 4), 0);
                int w = 0, h = 0;
                QBHD_PixelFormat fmt = 0;
                ASSERT_EQ(QBHD_PrepareToDecode(decoder, 0, 0, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', 1, 0, sample,
                                               size, &w, &h, &fmt),
                          0);
                // The size is asserted first because the pixel buffer below is allotted from the
                // reported width and height.
                ASSERT_EQ(w, width);
                ASSERT_EQ(h, height);
                std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
                ASSERT_EQ(QBHD_DecodeSample(decoder, sample, size, pixels.data(), w * 4), 0);
                const auto& want = eye == 1 ? red : blue;
                // Keeps the largest difference over the whole picture, so a bad frame gives one
                // message and not one per pixel. Alpha, the fourth byte, is left out.
                int worst = 0;
                for (std::size_t p = 0; p < pixels.size(); p += 4)
                    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(pixels[p + c]) - int(want[c])));
                EXPECT_LE(worst, 2) << "frame " << f << (eye == 1 ? ", left eye" : ", right eye");
                QBHD_CloseMetadata(active);
                QBHD_CloseDecoder(decoder);
            }
            // Released only after both eyes have been decoded from it.
            free(sample);
        }
        QTVReadFileClose(reader);
    }
}

// Looks for the stereo signal in three ways: ffprobe's side data for each frame, ffmpeg's
// description of its type, and the message bytes in the stream itself.
TEST_F(ExportTest, SideBySideStereoCarriesTheFramePackingMessageOnEveryFrame)
{
    auto playlist = colourSteps(12);
    const fs::path movie = out_ / "stereo.mov";
    auto target = h264Target(movie);
    // The refusal must leave the target usable, since the same object then accepts side by side
    // and carries out the export.
    ASSERT_EQ(target->SetRenderRequirements(2), 2u) << "stereo pairs are not an H.264 picture";
    ASSERT_EQ(target->SetRenderRequirements(0x10000), 0u);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);

    const std::string frames = probe(movie, "-select_streams v:0 -show_frames -show_entries frame=side_data_list");
    std::size_t count = 0;
    // Each search starts one character past the last match, so every mention is counted once.
    // Twelve frames must give twelve mentions.
    for (std::size_t at = frames.find("Stereo 3D"); at != std::string::npos; at = frames.find("Stereo 3D", at + 1))
        ++count;
    EXPECT_EQ(count, 12u) << frames;
    // The showinfo filter writes to the log at info level, so that level is needed along with
    // 2>&1. With -nostdin ffmpeg leaves the test's own input alone.
    const std::string info =
        run("ffmpeg -nostdin -v info -i '" + movie.string() + "' -vf showinfo -f null - 2>&1");
    EXPECT_NE(info.find("stereoscopic information: type - side by side"), std::string::npos);
    // The bit-stream filter finds a frame-packing message (SEI payload 45) in every frame,
    // starting with id 0, no cancel, type 3 (side by side): the bytes 0x81 0x81.
    const std::string trace = run("ffmpeg -nostdin -v trace -i '" + movie.string() +
                                  "' -map 0:v -c:v copy -bsf:v trace_headers -f null - 2>&1");
    // A dot does not match a line break here, so each \n ties the pattern to the next line of the
    // trace. In the first byte, 1 is id 0, 0 is no cancel, and 000001 are the upper six bits of
    // the seven-bit type; the second byte opens with its last bit, 1, which makes 3.
    const std::regex message(R"(last_payload_type_byte\s+00101101 = 45\n.*last_payload_size_byte\s+\d+ = 8\n)"
                             R"(.*payload_byte\[0\]\s+10000001 = 129\n.*payload_byte\[1\]\s+10000001 = 129\n)");
    // Counts the matches, which cannot overlap, so twelve means one message for each of the twelve
    // frames.
    const auto found = std::distance(std::sregex_iterator(trace.begin(), trace.end(), message), std::sregex_iterator());
    EXPECT_EQ(found, 12) << trace.substr(0, 3000);
}

// Writes the renderer's frames to a raw file, exports the same playlist, and lets ffmpeg measure
// how far each decoded frame is from the drawn one.
TEST_F(ExportTest, H264MovieMatchesTheFramesTheRendererDrew)
{
    // A clip whose every frame has a colour of its own: a frame out of place or a wrong
    // colour conversion shows as a low PSNR for that frame.
    const fs::path clip = dir_.path() / "clip.mov";
    qbfixture::MovieSpec spec;
    spec.width = kWidth, spec.height = kHeight, spec.frames = 40;
    ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
    std::unique_ptr<Standard> playlist(Standard::Create(kWidth, kHeight, 1, 25, 48000, 1.0));
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
        QBMediaPlayerPlayListEntryVisualVideo::Create(clip.string()));
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(playlist->SetPlayListEntryVisual(video.get(), 0, 0, true, nullptr), 0u);

    // The renderer's frames, as raw BGRA.
    const fs::path drawn = out_ / "drawn.bgra";
    unsigned frames = 0;
    {
        unsigned in = 0, out = 0;
        ASSERT_EQ(playlist->GetFrameIndexPointIn(&in), 0u);
        ASSERT_EQ(playlist->GetFrameIndexPointOut(&out), 0u);
        QBMediaPlayerRendererVisual renderer(QBMediaPlayerRendererVisual::RenderQualityLanczos);
        // Full resolution keeps the drawn frames at the movie's size, which the pixel-by-pixel
        // comparison needs.
        ASSERT_EQ(renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionFull), 0u);
        ASSERT_EQ(renderer.SetPlayList(playlist.get()), 0u);
        std::FILE* raw = std::fopen(drawn.c_str(), "wb");
        ASSERT_NE(raw, nullptr);
        for (unsigned f = in; f <= out; ++f, ++frames) {
            QBMediaPlayerImageSet set;
            QBMediaPlayerImage* image = nullptr;
            ASSERT_EQ(renderer.GetImageSetSync(f, &set), 0u);
            ASSERT_EQ(set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &image), 0u);
            const Bytes px = pixelsOf(image);
            // A raw file has no header and ffmpeg cuts it by size alone, so one frame of another
            // length would shift every frame after it.
            ASSERT_EQ(px.size(), std::size_t(kWidth) * kHeight * 4);
            std::fwrite(px.data(), 1, px.size(), raw);
            renderer.ReleaseImages(&set);
        }
        // Closing writes out what is still buffered; ffmpeg must find the complete file when it
        // opens it further down.
        std::fclose(raw);
    }
    // The clip fills the playlist, so all 40 source frames must have been drawn before the movie
    // is judged against them.
    ASSERT_EQ(frames, spec.frames);

    const fs::path movie = out_ / "psnr.mov";
    auto target = h264Target(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);

    // ffmpeg compares the decoded movie (read as BT.709, as the movie declares) with the drawn
    // frames, frame by frame; its summary gives the average and the worst frame.
    const fs::path stats = out_ / "psnr.log";
    // The raw input is given its format, size and rate because the file carries none; the rate of
    // 25 makes its timestamps pair up with the movie's. Both sides become BGRA before they are
    // compared. The summary is logged at info level, and -nostats keeps progress lines out of it.
    const std::string report =
        run("ffmpeg -v info -nostats -i '" + movie.string() + "' -f rawvideo -pix_fmt bgra -s " +
            std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -i '" + drawn.string() +
            "' -lavfi \"[0:v]scale=in_color_matrix=bt709:in_range=tv,format=bgra[a];[1:v]format=bgra[b];"
            "[a][b]psnr=stats_file='" + stats.string() + "'\" -f null - 2>&1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex(R"(PSNR .*average:([0-9.inf]+) min:([0-9.inf]+))")))
        << report;
    const Bytes statsBytes = readFile(stats);
    std::istringstream lines(std::string(statsBytes.begin(), statsBytes.end()));
    unsigned compared = 0;
    // The stats file has one line per compared frame, beginning with "n:". Finding that text at
    // position 0 adds 1, any other line adds 0.
    for (std::string line; std::getline(lines, line);) compared += line.rfind("n:", 0) == 0;
    EXPECT_EQ(compared, frames) << "every drawn frame has its decoded frame";
    // ffmpeg prints inf when frames are identical; it is replaced by a number large enough to pass
    // either limit.
    const double average = m[1] == "inf" ? 1e9 : std::stod(m[1]), worst = m[2] == "inf" ? 1e9 : std::stod(m[2]);
    EXPECT_GE(average, 35.0) << report;
    // The worst frame has its own limit because a single misplaced frame would hardly move the
    // average of 40.
    EXPECT_GE(worst, 30.0) << report;
}

// Since every sample's value follows from its position, a gap, a repeat, a shift or swapped
// channels at a cut shows as a wrong number.
TEST_F(ExportTest, ExportedAudioIsTheSourceSamplesOfEveryCutAndTrim)
{
    // A clip whose sound counts its own samples (sample k of channel c holds k * 2 + c, 16 bits),
    // used twice, picture and sound: trimmed to its frames 5 to 14, then to its frames 20 to 29.
    const fs::path clip = dir_.path() / "counting.mov";
    qbfixture::MovieSpec spec;
    spec.width = kWidth, spec.height = kHeight, spec.frames = 30, spec.sameFrames = true;
    spec.audioRate = 48000;
    // At 48000 samples and 25 frames a second each frame spans 1920 sample frames, so the sound
    // lasts exactly as long as the picture.
    spec.audioFrames = 30 * 1920;
    ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
    std::unique_ptr<Standard> playlist(Standard::Create(kWidth, kHeight, 1, 25, 48000, 1.0));
    struct Trim {
        unsigned in, out;
    };
    const std::vector<Trim> trims = {{5, 14}, {20, 29}};
    std::vector<std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo>> pictures;
    std::vector<std::unique_ptr<QBMediaPlayerPlayListEntryAudibleStandaloneAudio>> sounds;
    for (unsigned i = 0; i < trims.size(); ++i) {
        pictures.emplace_back(QBMediaPlayerPlayListEntryVisualVideo::Create(clip.string()));
        sounds.emplace_back(QBMediaPlayerPlayListEntryAudibleStandaloneAudio::Create(clip.string(), 0));
        ASSERT_NE(pictures.back(), nullptr);
        ASSERT_NE(sounds.back(), nullptr);
        ASSERT_EQ(pictures.back()->SetFrameIndexPointIn(trims[i].in), 0u);
        ASSERT_EQ(pictures.back()->SetFrameIndexPointOut(trims[i].out), 0u);
        // The rate is set before the points, so that 5 and 14 mean the same moments for the sound
        // as for the picture.
        ASSERT_EQ(sounds.back()->SetVideoFrameRateAndScale(1, 25), 0u);  // points count the clip's frames
        ASSERT_EQ(sounds.back()->SetFrameIndexPointIn(trims[i].in), 0u);
        ASSERT_EQ(sounds.back()->SetFrameIndexPointOut(trims[i].out), 0u);
        // Picture and sound of one trim take the same position in the playlist, so they are cut
        // together.
        ASSERT_EQ(playlist->SetPlayListEntryVisual(pictures.back().get(), 0, i, true, nullptr), 0u);
        ASSERT_EQ(playlist->SetPlayListEntryAudible(sounds.back().get(), 0, i, true, nullptr), 0u);
    }

    const fs::path movie = out_ / "counting-export.mov";
    auto target = qbhdTarget(movie);
    Export e(target.get(), playlist.get());
    ASSERT_EQ(e.run(), 0u);

    // Every exported sample frame, read back by ffmpeg, against the source frame it must be.
    const fs::path pcm = out_ / "counting.s16";
    // Format, channels and rate are those of the exported track, so ffmpeg has no reason to
    // resample or mix and the samples come through unchanged.
    ASSERT_TRUE(ffmpeg({"-v", "error", "-i", movie.string(), "-map", "0:a:0", "-f", "s16le", "-ac", "2", "-ar",
                        "48000", pcm.string()}));
    const Bytes bytes = readFile(pcm);
    // Source sample frame of every exported one: each sound entry from its in point for as many
    // frames as the playlist plays of it (1920 sample frames a frame).
    std::vector<unsigned> expected;
    // If the first trim plays 10 frames, for example, its sample frames run from 5 * 1920 = 9600
    // up to, but not including, 15 * 1920 = 28800.
    for (std::size_t i = 0; i < trims.size(); ++i) {
        unsigned playable = 0;
        ASSERT_EQ(sounds[i]->GetNumPlayablePlayListFrames(1, 25, &playable), 0u);
        ASSERT_GE(playable, trims[i].out - trims[i].in);
        for (unsigned k = trims[i].in * 1920; k < (trims[i].in + playable) * 1920; ++k) expected.push_back(k);
    }
    // Two channels of two bytes make four bytes per sample frame. The size is asserted first
    // because the loop below indexes `bytes` by the expected length.
    ASSERT_EQ(bytes.size(), expected.size() * 4) << "one sample frame per source sample frame";
    // Errors are counted and reported once, with the first position, since a shift would make
    // thousands of samples wrong. The starting value, the list's length, stands for no error
    // found.
    std::size_t wrong = 0, firstWrong = expected.size();
    for (std::size_t j = 0; j < expected.size(); ++j)
        for (unsigned c = 0; c < 2; ++c) {
            const std::size_t at = (j * 2 + c) * 2;
            // The low byte comes first in s16le, so the value is put together by hand and does not
            // depend on the machine's byte order.
            const std::uint16_t got = std::uint16_t(bytes[at] | bytes[at + 1] << 8);
            // Both sides are cut to 16 bits because the clip's count wraps: sample frame 38400,
            // where the second trim starts, holds 76800 - 65536 = 11264 in channel 0.
            if (got != std::uint16_t(expected[j] * 2 + c)) {
                ++wrong;
                firstWrong = std::min(firstWrong, j);
            }
        }
    EXPECT_EQ(wrong, 0u) << "first wrong sample frame " << firstWrong;
}

// A solid colour beneath a clip that covers the frame is never drawn: the movie must be the
// clip's, every frame byte for byte. Where the clip leaves some of the colour visible (scaled
// down, or half opaque as in a dissolve), the colour is there.
TEST_F(ExportTest, ASolidColourShowsOnlyWhereTheClipAboveLeavesItVisible)
{
    constexpr unsigned frames = 8;
    const fs::path clip = dir_.path() / "clip.mov";
    qbfixture::MovieSpec spec;
    spec.width = kWidth, spec.height = kHeight, spec.frames = frames;
    ASSERT_TRUE(qbfixture::writeMovie(clip.string(), spec));
    const std::array<std::uint8_t, 3> solid = {30, 60, 240};  // blue, green, red

    // Alone is the clip without the colour and serves as the reference for the other three.
    enum class Place { Alone, Covering, HalfSize, HalfOpaque };
    // Builds, exports and decodes one arrangement. The checks inside are EXPECT ones because
    // ASSERT returns without a value, which a lambda returning frames cannot do.
    auto exportOf = [&](Place place) {
        std::unique_ptr<Standard> playlist(Standard::Create(kWidth, kHeight, 1, 25, 48000, 1.0));
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
            QBMediaPlayerPlayListEntryVisualVideo::Create(clip.string()));
        EXPECT_NE(video, nullptr);
        // The empty list makes the caller's check on the number of frames fail, so a missing clip
        // cannot pass unnoticed.
        if (!video) return std::vector<Bytes>{};
        if (place == Place::HalfSize) {
            // Automatic fitting is turned off so that the factors below decide the size and the
            // corner is left uncovered.
            EXPECT_EQ(video->SetAutoFit(QBMediaPlayerPlayListEntryVisual::AutoFitNone), 0u);
            EXPECT_EQ(video->SetScalingFactors(0.5, 0.5), 0u);
        }
        if (place == Place::HalfOpaque) EXPECT_EQ(video->SetOpacity(0.5), 0u);
        if (place != Place::Alone) {
            // Create takes red, green and blue, while `solid` is stored in the pixels' order of
            // blue, green and red, so the indexes run backwards. The colour lasts as many frames
            // as the clip.
            std::unique_ptr<QBMediaPlayerPlayListEntryVisualSolidColor> colour(
                QBMediaPlayerPlayListEntryVisualSolidColor::Create(solid[2] / 255.0, solid[1] / 255.0,
                                                                   solid[0] / 255.0, 1, frames, 1, 25));
            EXPECT_EQ(playlist->SetPlayListEntryVisual(colour.get(), 0, 0, true, nullptr), 0u);
        }
        // The clip goes on layer 1, above the colour on layer 0; alone, it takes layer 0 itself.
        EXPECT_EQ(playlist->SetPlayListEntryVisual(video.get(), place == Place::Alone ? 0 : 1, 0, true, nullptr), 0u);
        // The number of the arrangement is part of the name, so the four exports do not overwrite
        // each other.
        const fs::path movie = out_ / ("place" + std::to_string(int(place)) + ".mov");
        auto target = qbhdTarget(movie);
        Export e(target.get(), playlist.get());
        EXPECT_EQ(e.run(), 0u);
        return codecFrames(movie);
    };

    const std::vector<Bytes> alone = exportOf(Place::Alone);
    ASSERT_EQ(alone.size(), frames);
    // The lists are compared inside EXPECT_TRUE, which keeps a failure from printing the bytes of
    // whole frames.
    EXPECT_TRUE(exportOf(Place::Covering) == alone) << "the covered colour changed the movie";

    // The offset is (35 * 64 + 63) * 4 = 9212. The half-size clip does not reach this pixel, so
    // the plain colour must be there.
    const std::size_t corner = (std::size_t(kHeight - 1) * kWidth + (kWidth - 1)) * 4;  // bottom right
    const std::vector<Bytes> halfSize = exportOf(Place::HalfSize);
    const std::vector<Bytes> halfOpaque = exportOf(Place::HalfOpaque);
    ASSERT_EQ(halfSize.size(), frames);
    ASSERT_EQ(halfOpaque.size(), frames);
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < 3; ++c) {
            EXPECT_NEAR(halfSize[f][corner + c], solid[c], 2) << "frame " << f << " byte " << c;
            // Half opacity gives the mean of the two: a solid red of 240 over a clip value of 100
            // makes 170. The clip's value is taken from the Alone export, so its own coding error
            // is already in the expected number.
            EXPECT_NEAR(halfOpaque[f][corner + c], (solid[c] + alone[f][corner + c]) / 2.0, 3)
                << "frame " << f << " byte " << c;
        }
}
