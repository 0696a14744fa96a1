#pragma once
// Media for the import tests, made once per test program by the landed fixture makers: a stereo
// pair of camera MP4s in 100_3D_L/100_3D_R, a camera JPEG run, a plain ".MOV", and a Panasonic
// card whose two OP-Atom clips stand in for the eyes of a stereo card pair.

#include <filesystem>
#include <fstream>
#include <string>

#include "libs/common/Value.h"
#include "libs/common/testing/TempDir.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/sources/mxf/PanasonicMxfSource.h"
#include "libs/sources/testing/MxfFixtures.h"
#include "libs/sources/testing/CameraFixtures.h"
#include "libs/sources/testing/StillFixtures.h"

namespace importtest {

namespace fs = std::filesystem;

struct Media {
    qb::test::TempDir dir{"import_media"};
    fs::path right, left, mov, firstStill, cardRoot, cardRight, cardLeft;
    bool made = false;

    Media() {
        const fs::path dcim = dir.path / "CARD" / "DCIM";
        fs::create_directories(dcim / "100_3D_R");
        fs::create_directories(dcim / "100_3D_L");
        right = dcim / "100_3D_R" / "3D_R0001.MP4";
        left = dcim / "100_3D_L" / "3D_L0001.MP4";
        mov = dir.path / "plain" / "CLIP0001.MOV";
        fs::create_directories(mov.parent_path());
        cameratest::CameraMovie m;
        m.frames = 12;
        m.container = "mp4";
        m.audioCodec = "aac";
        cameratest::CameraMovie plain;
        plain.frames = 12;
        plain.camera = false;
        const fs::path stills = dir.path / "CARD" / "DCIM" / "101ZORVI";
        firstStill = stills / "ZVAA0001.JPG";
        cardRoot = dir.path / "P2";
        const fs::path contents = cardRoot / "CONTENTS";
        cardRight = contents / "CLIP" / "0001R0.XML";
        cardLeft = contents / "CLIP" / "0002L0.XML";
        made = cameratest::makeCameraMovie(right.string(), m) && cameratest::makeCameraMovie(left.string(), m) &&
               cameratest::makeCameraMovie(mov.string(), plain) && stilltest::makeStills(stills, "ZVAA", 6) &&
               p2Clip(contents, "0001R0") && p2Clip(contents, "0002L0");
    }

    // A clip file, its AVC-Intra picture and one sound channel, as the card holds them.
    static bool p2Clip(const fs::path& contents, const std::string& name) {
        for (const char* f : {"CLIP", "VIDEO", "AUDIO"}) fs::create_directories(contents / f);
        std::ofstream(contents / "CLIP" / (name + ".XML"))
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<P2Main xmlns=\"urn:schemas-Professional-Plug-in:P2:ClipMetadata:v3.1\"><ClipContent>"
               "<ClipName>" << name << "</ClipName>"
               "<GlobalClipID>060A2B340101010501010D4313000000AB12CD34EF56789001234567890ABCDE</GlobalClipID>"
               "<Duration>4</Duration><EditUnit>1001/60000</EditUnit>"
               "<EssenceList><Video><Codec Class=\"100\">AVC-I_720/59.94p</Codec>"
               "<FrameRate DropFrameFlag=\"true\">59.94p</FrameRate><StartTimecode>01:00:00:00</StartTimecode></Video>"
               "<Audio><SamplingRate>48000</SamplingRate><BitsPerSample>16</BitsPerSample></Audio></EssenceList>"
               "<ClipMetadata><Device><Manufacturer>MakerX</Manufacturer><ModelName>CAM-1</ModelName></Device>"
               "</ClipMetadata></ClipContent></P2Main>\n";
        return qb::test::ffmpeg(qb::test::avcIntraArguments(100, 4, "mxf_opatom"), contents / "VIDEO" / (name + ".MXF")) &&
               qb::test::ffmpeg(qb::test::pcmAtomArguments(4 * 1001.0 / 60000.0, 440),
                                contents / "AUDIO" / (name + "00.MXF"));
    }

    qb::Value movie(const fs::path& p) const { return qb::sources::MovieSource().descriptionFor(p); }
    qb::Value still() const { return qb::sources::StillSequenceSource().descriptionFor(firstStill); }
    qb::Value card(const fs::path& p) const { return qb::sources::PanasonicMxfSource().descriptionFor(p); }
};

// Made on first use, removed when the program ends.
inline const Media& media() {
    static Media m;
    return m;
}

}  // namespace importtest
