// Sidecars and thumbnails: corrections files restored with their dates and only over older ones,
// thumbnails whole for ffprobe and named after their package, codec clips' metadata saved byte for
// byte and taken back at a revert.
#include "app/document/tests/support/PackageTestSupport.h"

namespace {

using namespace package_test;

TEST(Sidecar, RestoresBytesAndDate)
{
    TempDir dir;
    const std::string name = std::string(kGuid) + ".colr";
    const Data content = bytesOf("look data that is longer than twelve bytes");
    std::string error;
    const auto record = readSidecar(sidecarOf(name, content), error);
    ASSERT_TRUE(record) << error;
    EXPECT_TRUE(sidecarBelongsTo(*record, kGuid));
    // restoreSidecar is given the folder above "db" and has to make the missing folders itself,
    // since nothing here has made them. The empty function means that nobody can be asked, which
    // does not matter while no file stands in the way.
    ASSERT_EQ(restoreSidecar(*record, dir.path / "luts", {}, error), SidecarRestore::written) << error;
    const fs::path file = dir.path / "luts" / "db" / name;
    EXPECT_EQ(readText(file), std::string(content.begin(), content.end()));
    // The date is read back as local time because the record holds a plain wall-clock time.
    // 14:05:09 must come out whatever zone the machine is set to.
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    std::tm local{};
    ::localtime_r(&st.st_mtim.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0, so June 2025 is held as 125 and 5.
    EXPECT_EQ(local.tm_year + 1900, 2025);
    EXPECT_EQ(local.tm_mon + 1, 6);
    EXPECT_EQ(local.tm_mday, 30);
    EXPECT_EQ(local.tm_hour, 14);
    EXPECT_EQ(local.tm_min, 5);
    EXPECT_EQ(local.tm_sec, 9);
}

// A sidecar restores only its own clip's file, and never over a newer one unless the user says so.
TEST(Sidecar, RestoresOnlyItsOwnClipAndAsksBeforeReplacingANewerFile)
{
    TempDir dir;
    const std::string other = "0A1B2C3D-0000-4000-8000-00000000000B";
    std::string error;
    // Another clip's record is well formed, so readSidecar accepts it. Whose it is remains a
    // separate question, which has to be put to sidecarBelongsTo before anything is restored.
    const auto foreign = readSidecar(sidecarOf(other + ".colr", bytesOf("another clip's metadata file")), error);
    ASSERT_TRUE(foreign) << error;
    EXPECT_FALSE(sidecarBelongsTo(*foreign, kGuid));
    EXPECT_TRUE(sidecarBelongsTo(*foreign, other));

    const fs::path file = dir.path / "luts" / "db" / (std::string(kGuid) + ".colr");
    fs::create_directories(file.parent_path());
    const std::string newer = "the user's newer metadata";
    writeText(file, newer);  // dated now, after the record's 2025
    const auto own = readSidecar(sidecarOf(std::string(kGuid) + ".colr", bytesOf("older metadata of the clip")), error);
    ASSERT_TRUE(own) << error;
    // Counts the calls of the question, so that a question asked and declined can be told from one
    // that was never asked.
    int asked = 0;
    EXPECT_EQ(restoreSidecar(*own, dir.path / "luts", {}, error), SidecarRestore::keptNewer);
    // The comma expression counts the call and then answers no. A refusal ends like having nobody
    // to ask: the newer file stays.
    EXPECT_EQ(restoreSidecar(*own, dir.path / "luts", [&](const std::string&) { return ++asked, false; }, error),
              SidecarRestore::keptNewer);
    EXPECT_EQ(readText(file), newer);
    EXPECT_EQ(restoreSidecar(*own, dir.path / "luts", [&](const std::string&) { return ++asked, true; }, error),
              SidecarRestore::written);
    // Two questions were put, one declined and one accepted. The first restore had an empty
    // function and reached keptNewer without adding to the count.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(readText(file), "older metadata of the clip");
}

TEST(Thumbnails, JpegIsWholeForFfprobe)
{
    TempDir dir;
    runtime::RgbaImage image{320, 180, {}};
    image.pixels.resize(320 * 180 * 4);
    // The cast keeps the low eight bits of a rising pattern: i = 110 gives 770 / 3 = 256, which is
    // stored as 0. Varied pixels give the encoder more to do than one flat colour would.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = std::uint8_t(i * 7 / 3);
    const auto jpeg = encodeJpeg(image);
    ASSERT_TRUE(jpeg);
    const fs::path file = dir.path / "thumb.jpg";
    writeText(file, std::string(jpeg->begin(), jpeg->end()));
    const std::string out = (dir.path / "probe.txt").string();
    // With csv=p=0 ffprobe leaves out the section name and prints one bare line that can be
    // compared whole. The quotes keep a path with spaces in one piece.
    const std::string cmd = "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                            file.string() + "' > '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(readText(out), "mjpeg,320,180\n");
    // And decodes every frame without error.
    const std::string decode = "ffmpeg -v error -xerror -i '" + file.string() + "' -f null - 2>&1";
    // A probe can succeed on the headers alone. -xerror makes ffmpeg stop with a failing status at
    // an error, so a picture whose data is cut short is caught here.
    EXPECT_EQ(std::system(decode.c_str()), 0);

    const auto back = decodeJpeg(*jpeg);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 320u);
    EXPECT_EQ(back->height, 180u);
    EXPECT_FALSE(decodeJpeg(bytesOf("not a jpeg")));
    // An image without size or pixels gives an empty result and no file of zero size. Callers have
    // to test the result before they dereference it, as they do with decodeJpeg.
    EXPECT_FALSE(encodeJpeg(runtime::RgbaImage{}));
}

TEST_F(PackageDocumentTest, SidecarsComeBackIntoTheLutFolderWithTheirDates)
{
    const std::string name = std::string(kGuid) + ".colr";
    const Data content = bytesOf("colour look of the clip, more than twelve bytes");
    // The same GUID ties three names together: the record in the edit bin, the .fdb entry and the
    // .colr name inside the sidecar. The record names no movie, so the file has to come back even
    // though no clip can be built from it. The year 2024 is passed in so that the date checked
    // below can come from this record alone.
    const fs::path p = package("Trip",
                               (std::string("{\"fileversion\": 1, \"EditBin\": [{\"itemType\": 1024, \"GUID\": \"") +
                                kGuid + "\"}]}")
                                   .c_str(),
                               {{std::string(entry::kSidecarFiles) + "/" + kGuid + ".fdb", sidecarOf(name, content, 2024)}});
    ZQSController document;
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    const fs::path restored = lutDb() / name;
    EXPECT_EQ(readText(restored), std::string(content.begin(), content.end()));
    struct stat st{};
    ASSERT_EQ(::stat(restored.c_str(), &st), 0);
    std::tm local{};
    ::localtime_r(&st.st_mtim.tv_sec, &local);
    EXPECT_EQ(local.tm_year + 1900, 2024);
    EXPECT_EQ(local.tm_hour, 14);
}

// Save As writes the template thumbnail under the new name only: the package holds no picture
// named after the project it was saved from.
TEST_F(PackageDocumentTest, SaveAsNamesTheTemplateThumbnailAfterTheNewPackage)
{
    const fs::path p = templatedPackage();
    ZQSController document;
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    // Lists the files at the top level and leaves folders out, so that the sets compared below
    // hold the main file and the picture and nothing else.
    const auto rootNames = [](const fs::path& package) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(package))
            if (!e.is_directory()) names.insert(e.path().filename().string());
        return names;
    };
    // One document is saved twice in a row. At the second save it was last written as Voyage, so
    // neither Trip.jpg nor Voyage.jpg may turn up in the Untitled package.
    for (const char* name : {"Voyage", "Untitled"}) {
        SCOPED_TRACE(name);
        const fs::path target = dir() / (std::string(name) + ".zqs");
        QString error;
        ASSERT_TRUE(document.saveToURL(urlOf(target), ZQSController::kProjectType, ZQSController::SaveOperation::SaveAs, &error)) << error.toStdString();
        EXPECT_EQ(rootNames(target), (std::set<std::string>{std::string(name) + ".jpg", std::string(name) + ".zqs"}));
        const std::string picture = readText(target / (std::string(name) + ".jpg"));
        // Decoding shows that the new name holds a real picture and is not just an empty file that
        // satisfies the list of names.
        EXPECT_TRUE(decodeJpeg(Data(picture.begin(), picture.end()))) << "no picture under the new name";
    }
    EXPECT_EQ(rootNames(p), (std::set<std::string>{"Trip.jpg", "Trip.zqs"})) << "the first package was left as it was";
}

// An edit-bin codec clip whose corrections live in a metadata file of the colour database: its
// package record and sidecar as a save writes them.
struct CodecClipOnDisk {
    // Empty when the clip could not be built or has no metadata file. Tests assert that it is not
    // empty before they use the other members.
    fs::path metadata;
    std::string guid;
    // The clip's state as a dictionary, completed with itemType and playlistArray, ready to stand
    // in the EditBin list of a main file.
    Value record;
    Data sidecar;
};

// Builds a real clip from a freshly written movie, corrects it and collects what a package needs
// to hold it. The clip itself is gone when the function returns, while its metadata file stays on
// disk for the tests to change. Checks are EXPECT because the fatal ASSERT macros cannot be used
// in a function that returns a value.
CodecClipOnDisk codecClip(const fs::path& folder, platform::Executor& mainThread)
{
    CodecClipOnDisk c;
    const fs::path movie = folder / "clip.mov";
    EXPECT_TRUE(ctest::writeClip(movie, ctest::ClipSpec{}));
    QBMediaPlayerPlayListEntryVisual* v =
        storyboard_test::Video::CreateFromFileInfo(movie.string(), storyboard_test::movie(5), true, nullptr);
    QBObjCMediaPlayerPlayListEntryVisual entry(&v);
    auto clip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD::CreateFromSourceBinAssetVideo(
        &entry, nullptr, mainThread);
    EXPECT_TRUE(clip);
    if (!clip) return c;
    // The correction comes before the identifier, the path and the record are read, so that all of
    // them describe the corrected clip.
    EXPECT_EQ(clip->setValueForKey(Value(1.2), "redGain"), corrections::KeyStatus::ok);
    auto* state = clip->metadataStateParser();
    c.guid = state->GUIDString();
    c.metadata = state->pathToMetadata().value_or(fs::path());
    Dictionary record = state->asDictionary();
    record["itemType"] = 1024;
    record["playlistArray"] = *clip->serialize()->array();
    c.record = std::move(record);
    // Appends to a buffer that is still empty, so the sidecar holds this one metadata file and
    // nothing before it.
    EXPECT_TRUE(corrections::appendDatabase(c.metadata, c.sidecar));
    return c;
}

TEST_F(PackageDocumentTest, RevertTakesClipMetadataFromTheSidecarAndKeepsWhatHasNone)
{
    const auto clip = codecClip(dir(), mainThread);
    ASSERT_FALSE(clip.metadata.empty());
    const std::string original = readText(clip.metadata);
    std::string why;
    const auto main = valueToJson(Dictionary{{"fileversion", 1}, {"EditBin", Array{clip.record}}}, true, &why);
    ASSERT_TRUE(main) << why;
    const fs::path p = package("Trip", main->c_str(), {{std::string(entry::kSidecarFiles) + "/" + clip.guid + ".fdb", clip.sidecar}});

    ZQSController document;
    // The executor has to be set before the read, because the clips are made during it. Each
    // pump() comes after a read or revert and before the bins or files are looked at.
    document.setPackageMainThread(&mainThread);
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    pump();
    ASSERT_EQ(document.bins().editBinItems().size(), 1u);
    auto* state = ZQSController::extractVideoStateParserFromAEPLVideoClip(document.bins().editBinItems()[0].get());
    ASSERT_TRUE(state);
    // The clip that was read must use the very file the helper left behind. Otherwise the writes
    // to clip.metadata below would prove nothing about the revert.
    ASSERT_EQ(state->pathToMetadata(), clip.metadata);

    // The sidecar wins over a later change of the file.
    writeText(clip.metadata, "changed since the save");
    // The file was written after the sidecar was made, yet the revert has to put the saved bytes
    // back, since going back to the package includes its corrections.
    ASSERT_TRUE(document.revertToContentsOfURL(urlOf(p), ZQSController::kProjectType));
    pump();
    EXPECT_EQ(readText(clip.metadata), original);

    // Without a sidecar the file is not lost.
    fs::remove(p / entry::kSidecarFiles / (clip.guid + ".fdb"));
    writeText(clip.metadata, "kept without a sidecar");
    ASSERT_TRUE(document.revertToContentsOfURL(urlOf(p), ZQSController::kProjectType));
    pump();
    EXPECT_EQ(readText(clip.metadata), "kept without a sidecar");
    // One entry in the folder means that no copy set aside during the two reverts was left beside
    // the metadata file.
    EXPECT_EQ(std::distance(fs::directory_iterator(clip.metadata.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PackageDocumentTest, SaveStoresTheCodecClipsSidecarByteForByte)
{
    const auto clip = codecClip(dir(), mainThread);
    ASSERT_FALSE(clip.metadata.empty());
    std::string why;
    const auto main = valueToJson(Dictionary{{"fileversion", 1}, {"EditBin", Array{clip.record}}}, true, &why);
    ASSERT_TRUE(main) << why;
    // The package is made without a sidecar, so the one found in the copy must have been built
    // from the metadata file on disk during the save.
    const fs::path p = package("Trip", main->c_str());
    ZQSController document;
    document.setPackageMainThread(&mainThread);
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    pump();

    const fs::path copy = dir() / "Copy.zqs";
    QString error;
    ASSERT_TRUE(document.saveToURL(urlOf(copy), ZQSController::kProjectType, ZQSController::SaveOperation::SaveTo, &error)) << error.toStdString();
    EXPECT_EQ(readText(copy / entry::kSidecarFiles / (clip.guid + ".fdb")), std::string(clip.sidecar.begin(), clip.sidecar.end()));
    const auto saved = parseMainFile(readText(copy / "Copy.zqs"), why);
    ASSERT_TRUE(saved) << why;
    ASSERT_EQ(saved->editBin.size(), 1u);
    // text() gives null for a value that is not text. The empty string then fails the comparison
    // with a readable message in place of a null dereference.
    EXPECT_EQ(saved->editBin[0].find("GUID")->text() ? *saved->editBin[0].find("GUID")->text() : "", clip.guid);
    EXPECT_EQ(saved->editBin[0].find("itemType")->toInt64(), 1024);
    EXPECT_TRUE(saved->editBin[0].find("playlistArray"));
}

// A codec movie without an identifier, added to the edit bin and corrected: its eyes carry the
// codec's "no offsets" marker, a data value, which the main file keeps as a list of bytes.
TEST_F(PackageDocumentTest, ACorrectedClipWithoutIdentifierSavesAndReadsBack)
{
    using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
    const fs::path movie = dir() / "A001.mov";
    // Works on a copy, so that correcting the clip and saving the project stay inside the
    // temporary folder.
    fs::copy_file(storyboard_test::onDisk("/clips/A001.mov"), movie);
    const fs::path first = dir() / "Trip.zqs", second = dir() / "Again.zqs";
    const Value noOffsets = Dictionary{{"NOPP", Array{0, 0, 0, 0}}};
    // A saved main file carries the name of its package, so p / p.filename() finds it. If the bin
    // does not hold exactly one entry the result is an empty Value, which fails the checks that
    // follow.
    auto editBinRecord = [](const fs::path& p) {
        std::string why;
        auto main = parseMainFile(readText(p / p.filename()), why);
        EXPECT_TRUE(main) << why;
        return main && main->editBin.size() == 1 ? main->editBin[0] : Value();
    };
    Value saved;
    {
        ZQSController document;
        document.setPackageMainThread(&mainThread);
        document.importQuorbeamMov(QString::fromStdString(movie.string()));
        pump();
        ASSERT_EQ(document.bins().editBinItems().size(), 1u);
        auto* clip = dynamic_cast<CodecClip*>(document.bins().editBinItems()[0].get());
        ASSERT_TRUE(clip);
        ASSERT_EQ(clip->metadataStateParser()->GUIDString(), "");
        ASSERT_EQ(clip->setValueForKey(Value(1.25), "redGain"), corrections::KeyStatus::ok);
        QString error;
        ASSERT_TRUE(document.saveToURL(urlOf(first), ZQSController::kProjectType, ZQSController::SaveOperation::SaveTo, &error)) << error.toStdString();
        saved = editBinRecord(first);
        const Value* metadata = saved.find("metadata");
        ASSERT_TRUE(metadata);
        EXPECT_EQ(*metadata->find("COL1"), noOffsets);
        EXPECT_EQ(*metadata->find("COL2"), noOffsets);
        // Only the red gain was set: 1.25 takes the first place and green and blue keep their
        // neutral 1.0.
        EXPECT_EQ(*metadata->find("RGBG"), (Array{1.25, 1.0, 1.0}));
        EXPECT_EQ(*saved.find("metadatadata"),
                  Value(*clip->metadataStateParser()->currentData()->metadataString()));
    }

    // The package opens again with the clip in its edit bin; corrected as before, it is written
    // as it was the first time.
    ZQSController reopened;
    reopened.setPackageMainThread(&mainThread);
    ASSERT_TRUE(reopened.readFromURL(urlOf(first), ZQSController::kProjectType));
    pump();
    ASSERT_EQ(reopened.bins().editBinItems().size(), 1u);
    auto* clip = dynamic_cast<CodecClip*>(reopened.bins().editBinItems()[0].get());
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->setValueForKey(Value(1.25), "redGain"), corrections::KeyStatus::ok);
    QString error;
    ASSERT_TRUE(reopened.saveToURL(urlOf(second), ZQSController::kProjectType, ZQSController::SaveOperation::SaveTo, &error)) << error.toStdString();
    const Value again = editBinRecord(second);
    // A key absent from a record counts as an empty Value, so it has to be absent from both saves
    // or equal in both.
    for (const char* key : {"metadata", "metadatadata", "GUID"})
        EXPECT_EQ(again.find(key) ? *again.find(key) : Value(), saved.find(key) ? *saved.find(key) : Value()) << key;
    // gtest evaluates the streamed part only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(PackageDocumentTest, ImportItemsOfOneBaseNameKeepTheirOwnThumbnails)
{
    // Two clips named alike on two cards: the second thumbnail was stored under a unique name.
    auto picture = [](std::uint8_t red) {
        runtime::RgbaImage image{320, 180, Data(320 * 180 * 4, 255)};
        // Steps over whole pixels of four bytes and sets the first one, red. Green, blue and alpha
        // stay at 255.
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i] = red;
        return *encodeJpeg(image);
    };
    const fs::path p = package("Trip",
                               "{\"fileversion\": 1, \"ImportBin\": ["
                               "{\"Path\": [\"file:///cardA/GOPR0001.MP4\"], \"thumbnailpath\": \"GOPR0001.jpg\"},"
                               "{\"Path\": [\"file:///cardB/GOPR0001.MP4\"], \"thumbnailpath\": \"GOPR0001-2.jpg\"}]}",
                               {{std::string(entry::kImportThumbnails) + "/GOPR0001.jpg", picture(20)},
                                {std::string(entry::kImportThumbnails) + "/GOPR0001-2.jpg", picture(230)}});
    ZQSController document;
    ASSERT_TRUE(document.readFromURL(urlOf(p), ZQSController::kProjectType));
    ASSERT_EQ(document.bins().sourceItems().size(), 2u);

    const fs::path copy = dir() / "Copy.zqs";
    QString error;
    ASSERT_TRUE(document.saveToURL(urlOf(copy), ZQSController::kProjectType, ZQSController::SaveOperation::SaveTo, &error)) << error.toStdString();
    std::string why;
    const auto saved = parseMainFile(readText(copy / "Copy.zqs"), why);
    ASSERT_TRUE(saved) << why;
    ASSERT_EQ(saved->importBin.size(), 2u);
    const std::uint8_t reds[] = {20, 230};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string* name = saved->importBin[i].find("thumbnailpath")->text();
        ASSERT_TRUE(name);
        // The picture is found through the name in the saved record, not through an expected name,
        // because the save may number the files anew.
        const fs::path jpeg = copy / entry::kImportThumbnails / *name;
        const std::string probe = (dir() / "probe.txt").string();
        ASSERT_EQ(std::system(("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                               jpeg.string() + "' > '" + probe + "'")
                                  .c_str()),
                  0);
        EXPECT_EQ(readText(probe), "mjpeg,320,180\n");
        const auto image = decodeJpeg(bytesOf(readText(jpeg)));
        ASSERT_TRUE(image);
        // JPEG is lossy, so a difference of up to 8 is allowed. Swapped pictures would be about
        // 210 apart, 20 against 230, and cannot pass.
        EXPECT_NEAR(int(image->pixels[0]), int(reds[i]), 8) << *name;
    }
    EXPECT_NE(*saved->importBin[0].find("thumbnailpath")->text(), *saved->importBin[1].find("thumbnailpath")->text());
}

}  // namespace
