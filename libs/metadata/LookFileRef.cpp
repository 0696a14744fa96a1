/*
 * Turns XML look files into binary table files and describes such files by name, version and CRC.
 * initFromLookFile reads each table as hexadecimal text, takes the CRC of its bytes and has
 * generateLUTFile store it, behind a header, in the looks folder under a name made from that CRC.
 * It then keeps a copy of the XML file in the same folder. initFromPath goes the other way: the
 * CRC comes from the file name, the version and display name from the header. Comparisons between
 * refs go by display name alone.
 */
#include "LookFileRef.h"

#include "AlertHook.h"
#include "CodecPreferences.h"
#include "Crc32.h"
#include "libs/common/FileUtil.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qb {
namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'B', 'L', 'K'};
constexpr std::uint32_t kHeaderWords[6] = {0, 2, 64, 0, 88577, 136714};  // magic and N filled in

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void putLE32(std::uint8_t* p, std::uint32_t w)
{
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(w >> (8 * i));
}

// Twelve bytes for each of the n * n * n entries: n = 33 gives 431,244 bytes. The callers check
// the range of n first, since a negative one would turn into a huge unsigned number.
std::uint64_t tableBytes(int n) { return 12 * std::uint64_t(n) * std::uint64_t(n) * std::uint64_t(n); }

// The header's version: as stored with the magic in file order, byte-swapped with the magic
// reversed, 0 when there is no magic.
int headerVersion(const std::uint8_t* h)
{
    if (std::equal(kMagic, kMagic + 4, h)) return int(le32(h + 4));
    if (h[0] == kMagic[3] && h[1] == kMagic[2] && h[2] == kMagic[1] && h[3] == kMagic[0])
        return int(__builtin_bswap32(le32(h + 4)));
    return 0;
}

// The first `n` bytes of a file; fewer when it is shorter.
std::optional<std::vector<std::uint8_t>> readHead(const std::filesystem::path& path, std::size_t n,
                                                  std::error_code& ec)
{
    // Look files come from anywhere: no FIFO or device is waited on.
    const int fd = qb::openRegularFile(path, ec);
    if (fd < 0) return std::nullopt;
    std::vector<std::uint8_t> out(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, out.data() + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            // errno is saved before close, which may change it.
            ec = {errno, std::generic_category()};
            ::close(fd);
            return std::nullopt;
        }
        if (r == 0) break;
        got += std::size_t(r);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

std::string withoutExtension(std::string_view name)
{
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    // A dot that starts the name or lies in a folder part is no extension: ".look" and "a.b/c"
    // stay whole, while "a/b.look" becomes "a/b".
    if (dot == std::string_view::npos || dot == 0 || (slash != std::string_view::npos && dot < slash + 2))
        return std::string(name);
    return std::string(name.substr(0, dot));
}

// The name as the header's ASCII field holds it: one '?' for each character outside ASCII.
std::string asciiName(std::string_view name)
{
    std::string out;
    for (const char ch : name) {
        const auto c = std::uint8_t(ch);
        if (c < 0x80)
            out.push_back(ch);
        else if ((c & 0xC0) != 0x80)
            out.push_back('?');
    }
    return out;
}

// Bytes of the header's name field up to its terminator, which a foreign file may lack.
std::string nameField(const std::uint8_t* field)
{
    std::string out;
    for (std::size_t i = 0; i < LookFileRef::kNameField && field[i]; ++i) {
        const auto c = field[i];
        if (c < 0x80) {
            out.push_back(char(c));
        } else {  // Latin-1 to UTF-8
            // For example 0xE9 becomes 0xC3 0xA9.
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

int foldCompare(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast matters: tolower is undefined for negative values, which bytes above 0x7F would
        // be where char is signed. When one name is the start of the other, the shorter sorts
        // first.
        const int x = std::tolower(std::uint8_t(a[i]));
        const int y = std::tolower(std::uint8_t(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string elementText(const pugi::xml_node& node)
{
    // Joins the node's direct text and CDATA children, as the text may be split into several; text
    // inside nested elements is left out.
    std::string s;
    for (const auto& child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) s += child.value();
    return s;
}

// strchr also finds the terminator, so a zero character has to be excluded first.
bool isPunctuation(char c) { return c != 0 && std::strchr("!\"#%&'()*,-./:;?@[\\]_{}", c) != nullptr; }

// The table size: the text with punctuation trimmed from both ends, read as a decimal integer
// after optional blanks and a sign (0 when there are no digits; saturated when too large).
int sizeValue(std::string_view text)
{
    while (!text.empty() && isPunctuation(text.front())) text.remove_prefix(1);
    while (!text.empty() && isPunctuation(text.back())) text.remove_suffix(1);
    std::size_t i = 0;
    while (i < text.size() && std::isspace(std::uint8_t(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    // Capping at 2^32 on each digit keeps v * 10 from overflowing however long the number is. The
    // clamp below then yields INT_MAX, which the caller rejects as too large.
    for (; i < text.size() && std::isdigit(std::uint8_t(text[i])); ++i) v = std::min<long long>(v * 10 + (text[i] - '0'), 1LL << 32);
    v = negative ? -v : v;
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The table text is a hexadecimal dump of the table's bytes, eight digits a word; other
// characters are skipped. Fills `table` and answers how many bytes were given; text beyond
// the table is ignored.
std::size_t parseTable(std::string_view text, std::span<std::uint8_t> table)
{
    std::size_t nibbles = 0;
    const std::size_t capacity = table.size() * 2;
    for (const char c : text) {
        if (nibbles == capacity) break;
        const int d = hexDigit(c);
        if (d < 0) continue;
        std::uint8_t& b = table[nibbles / 2];
        // The first digit of a pair sets the high half and clears the low one, the second fills it
        // in: "3F" gives 0x30, then 0x3F.
        b = (nibbles % 2 == 0) ? std::uint8_t(d << 4) : std::uint8_t(b | d);
        ++nibbles;
    }
    // 20 digits fill 10 bytes but count as 8, so a table that ends within a word is reported as
    // short.
    return nibbles / 8 * 4;  // whole words only
}

void copyUnlessPresent(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec)
{
    // An existing target is success with ec clear; if the check itself fails, ec stays set for the
    // caller.
    if (std::filesystem::exists(to, ec) || ec) return;
    auto bytes = readWholeFile(from, ec);
    if (!bytes) return;
    writeFileAtomically(to, *bytes, ec);
}

}  // namespace

LookFileRef LookFileRef::initNone()
{
    LookFileRef ref;
    ref.displayName_ = "None";
    return ref;
}

// The display name modifier is not copied, so the new ref takes over the bare name.
LookFileRef LookFileRef::initFromRef(const LookFileRef& other)
{
    LookFileRef ref;
    ref.displayName_ = other.displayName_;
    ref.version_ = other.version_;
    ref.fileCRC_ = other.fileCRC_;
    return ref;
}

std::filesystem::path LookFileRef::looksFolder() { return CodecPreferences().lutsPath(); }

std::filesystem::path LookFileRef::lutFilePath(std::uint32_t crc)
{
    char name[32];
    // The padding to eight digits is required, because initFromPath accepts no other length:
    // 0x1A2B gives "00001A2B.qblook".
    std::snprintf(name, sizeof name, "%08X.qblook", unsigned(crc));
    return looksFolder() / name;
}

std::optional<LookFileRef> LookFileRef::initFromPath(const std::filesystem::path& path, std::error_code& ec)
{
    ec.clear();
    const std::string stem = path.stem().string();
    // This check also keeps the stoul below from throwing: eight hexadecimal digits always parse
    // and fit 32 bits.
    if (stem.size() != 8 || !std::all_of(stem.begin(), stem.end(), [](char c) { return hexDigit(c) >= 0; })) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    auto head = readHead(path, kHeaderSize, ec);
    if (!head) return std::nullopt;
    if (head->size() < kHeaderSize) {
        ec = std::make_error_code(std::errc::bad_message);
        return std::nullopt;
    }
    LookFileRef ref;
    ref.fileCRC_ = std::uint32_t(std::stoul(stem, nullptr, 16));
    ref.version_ = headerVersion(head->data());
    // From version 2 on the header carries the name, at byte 24 after six words; any folder part
    // and extension are dropped. Older files, and those without the magic, go by their file name
    // with its extension.
    if (ref.version_ >= 2)
        ref.displayName_ = withoutExtension(std::filesystem::path(nameField(head->data() + 24)).filename().string());
    else
        ref.displayName_ = path.filename().string();
    return ref;
}

// Fills in the header at the front of lutRec and writes the record. A false result has two
// meanings, told apart by ec: set for a failure, clear when a version 2 file for this CRC already
// exists. In both cases the ref keeps its old values.
bool LookFileRef::generateLUTFile(std::uint32_t crc, std::span<std::uint8_t> lutRec, int size,
                                  std::string_view displayName, std::error_code& ec)
{
    ec.clear();
    if (size < 1 || size > kMaxTableSize || lutRec.size() < kHeaderSize + tableBytes(size)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const auto file = lutFilePath(crc);
    std::error_code readEc;
    // Errors go to a separate readEc, because a missing or unreadable file just means that it has
    // to be written. headerVersion reads 8 bytes, hence the size test.
    if (auto head = readHead(file, kHeaderSize, readEc); head && head->size() >= 8 && headerVersion(head->data()) == 2)
        return false;

    std::string name = asciiName(withoutExtension(displayName));
    // Leaves room for at least one zero byte, so that nameField finds the end.
    if (name.size() > kNameField - 1) name.resize(kNameField - 1);
    std::memcpy(lutRec.data(), kMagic, 4);
    for (int i = 1; i < 6; ++i) putLE32(lutRec.data() + 4 * i, i == 3 ? std::uint32_t(size) : kHeaderWords[i]);
    std::memset(lutRec.data() + 24, 0, kNameField);
    std::memcpy(lutRec.data() + 24, name.data(), name.size());
    // The fields are set only after the write has succeeded.
    if (!writeFileAtomically(file, lutRec.first(kHeaderSize + tableBytes(size)), ec)) return false;
    fileCRC_ = crc;
    version_ = int(kVersion);
    displayName_ = std::move(name);
    return true;
}

std::optional<LookFileRef> LookFileRef::initFromLookFile(const std::filesystem::path& path, std::error_code& ec)
{
    ec.clear();
    LookFileRef ref;
    pugi::xml_document doc;
    const auto parsed = doc.load_file(path.c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed) {
        ec = parsed.status == pugi::status_file_not_found ? std::make_error_code(std::errc::no_such_file_or_directory)
             : parsed.status == pugi::status_io_error     ? std::make_error_code(std::errc::io_error)
                                                          : std::make_error_code(std::errc::bad_message);
        return std::nullopt;
    }
    const std::string fileName = path.filename().string();
    for (const auto& lut : doc.document_element().children("LUT")) {
        // The size counts for one LUT element only and must come before its tables; each other
        // child element is read as a table of that size.
        int n = 0;
        for (const auto& child : lut.children()) {
            if (child.type() != pugi::node_element) continue;
            if (std::strcmp(child.name(), "size") == 0) {
                n = sizeValue(elementText(child));
                if (n > kMaxTableSize) {
                    showAlert("Error : LUT (" + fileName + ") is too large, a maximum of 64x64x64 is supported");
                    ec = std::make_error_code(std::errc::value_too_large);
                    return std::nullopt;
                }
                continue;
            }
            if (n <= 0) {
                showAlert("Error : LUT (" + fileName + ") has no defined table size");
                ec = std::make_error_code(std::errc::bad_message);
                return std::nullopt;
            }
            std::vector<std::uint8_t> record(kHeaderSize + tableBytes(n), 0);
            const auto table = std::span(record).subspan(kHeaderSize);
            if (parseTable(elementText(child), table) < table.size()) {
                ec = std::make_error_code(std::errc::bad_message);  // a short table is no look
                return std::nullopt;
            }
            // The CRC covers the table bytes without the header, so the same table under another
            // name maps to the same file.
            const std::uint32_t crc = calccrc(table.data(), table.size());
            // False with ec clear means the table was already stored, and the loop moves on
            // without copying the source file.
            if (ref.generateLUTFile(crc, record, n, fileName, ec)) {
                copyUnlessPresent(path, looksFolder() / fileName, ec);
                if (ec) return std::nullopt;
            } else if (ec) {
                return std::nullopt;
            }
        }
    }
    // Describes the last table this call wrote; if it wrote none, the ref is still as constructed
    // and ec is clear.
    return ref;
}

std::optional<std::string> LookFileRef::displayName() const
{
    if (!displayName_) return std::nullopt;
    if (displayNameModifier_ == 0) return displayName_;
    // A modifier of 2 turns "Film" into "Film_2".
    return *displayName_ + "_" + std::to_string(displayNameModifier_);
}

int LookFileRef::lookNameCompare(const LookFileRef& other) const
{
    // A missing name compares as an empty one, so two refs without names are equal.
    return foldCompare(displayName().value_or(std::string()), other.displayName().value_or(std::string()));
}

bool LookFileRef::isInArray(std::span<const LookFileRef> refs) const
{
    return std::any_of(refs.begin(), refs.end(), [this](const LookFileRef& r) { return lookNameCompare(r) == 0; });
}

}  // namespace qb
