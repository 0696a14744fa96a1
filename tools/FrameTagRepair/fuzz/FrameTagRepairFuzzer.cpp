// libFuzzer: the repair's atom walk, tables and frame rewrites on any bytes. The input is
// written to a movie in a folder of the fuzzer's own, where the repair may also leave its record.
#include "tools/FrameTagRepair/QTRepairMovie.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string scratchMovie()
{
    std::string folder = (std::filesystem::temp_directory_path() / "frametagrepair-fuzz-XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::abort();
    return folder + "/movie.mov";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string movie = scratchMovie();
    const int fd = ::open(movie.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const bool whole = ::write(fd, data, size) == ssize_t(size);
    ::close(fd);
    if (whole) {
        qb::repair::QTRepairMovie repair;
        repair.repairGUIDandUFRMinFile(movie, nullptr, true);
    }
    std::error_code ec;
    std::filesystem::remove(qb::repair::QTRepairMovie::recordPathFor(movie), ec);
    return 0;
}
