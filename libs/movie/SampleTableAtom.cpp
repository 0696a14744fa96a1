/*
 * Parses, edits, prints and writes the tables that map a media sample to its time, chunk, size and
 * file position. A lookup by time first turns the time into a sample index through 'stts'. The
 * index gives a chunk through 'stsc', the chunk's position through 'stco' or 'co64', and a byte
 * distance inside it through 'stsz' or the audio frame size. Appends extend the tables one chunk
 * per call; those for video and audio need an 'stts' table, made by a PrepareFor call or by Read.
 * Three tables cache an index that the next lookup rebuilds after a change.
 */
#include "libs/movie/SampleTableAtom.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <new>

namespace QuorbeamQuickTime64Atom {

namespace {

// Reads the full-atom header of a table and its entry count, and checks that `count`
// entries of `entryBytes` fit in the atom before anything is allocated for them.
template <class Atom>
bool ReadTableHeader(Atom& atom, FileBuffer& buffer, int64_t start, uint32_t& count, uint64_t entryBytes,
                     bool (*holds)(const Atom&, const FileBuffer&, int64_t, uint64_t, uint64_t)) {
    if (atom.QuickTimeAtomStandardToFlags::Read(buffer, atom.type) != kOk) return false;
    return buffer.ReadUInt32BE(count) && holds(atom, buffer, start, count, entryBytes);
}

// Ten entries to a line, each line indented two levels below the atom.
template <class F>
void DumpEntries(DumpSink& out, unsigned indent, size_t count, F&& entry) {
    // Twelve entries give one line of ten and one of two. An empty table prints nothing, not even
    // a newline.
    for (size_t i = 0; i < count; ++i) {
        if (i % 10 == 0) out.Prefix(indent + 2);
        entry(i);
        if (i % 10 == 9 || i + 1 == count) out.Raw("\n", 1);
    }
}

}  // namespace

// Access to the protected bound check for the table reader above.
struct TableAccess : QuickTimeAtom {
    template <class Atom>
    static bool Holds(const Atom& atom, const FileBuffer& buffer, int64_t start, uint64_t count, uint64_t entryBytes) {
        // C++ lets a derived class name a protected base member only through itself, so the
        // pointer is formed as &TableAccess::HoldsEntries. Its type still belongs to the base,
        // which is why it can be applied to an atom that is no TableAccess.
        return (static_cast<const QuickTimeAtom&>(atom).*&TableAccess::HoldsEntries)(buffer, start, count, entryBytes);
    }
};

// ---- 'stts'

int TimeToSampleAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    uint32_t count = 0;
    // The 8 is the two 32-bit fields of an entry. This check covers the whole table, so the loop
    // below does not test each read.
    if (!ReadTableHeader<TimeToSampleAtom>(*this, buffer, start, count, 8, &TableAccess::Holds<TimeToSampleAtom>)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    numberOfEntries = count;
    entries.assign(count, {});
    for (auto& e : entries) {
        buffer.ReadUInt32BE(e.sampleCount);
        buffer.ReadUInt32BE(e.sampleDuration);
    }
    // Code that changes entries must clear this flag, or the lookups would answer from arrays
    // built for the old table.
    indexed_ = false;
    SkipToEnd(buffer, start);
    return kOk;
}

int TimeToSampleAtom::Write(FileBuffer& buffer) {
    if (numberOfEntries != entries.size()) return kNoRoom;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteUInt32BE(numberOfEntries)) return kNoRoom;
    for (const auto& e : entries)
        if (!buffer.WriteUInt32BE(e.sampleCount) || !buffer.WriteUInt32BE(e.sampleDuration)) return kNoRoom;
    return kOk;
}

void TimeToSampleAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "TimeToSampleAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "NumberOfEntries: %u", numberOfEntries);
    out.Line(indent + 1, "TimeToSampleTable: (Sample Count, Sample Duration)");
    DumpEntries(out, indent, entries.size(),
                [&](size_t i) { out.Text("%u,%u  ", entries[i].sampleCount, entries[i].sampleDuration); });
    out.End(indent, "TimeToSampleAtom");
}

void TimeToSampleAtom::BuildIndex() const {
    // Builds three arrays parallel to entries. For entries (3,100) and (2,50), startTime_ is 0,
    // 300, samplesBefore_ is 0, 3 and samplesEnd_ is 3, 5. The products are taken in 64 bits
    // because a count times a duration can exceed 32. Const lookups call this, so they may write
    // to the object.
    startTime_.clear();
    samplesBefore_.clear();
    samplesEnd_.clear();
    int64_t time = 0;
    uint64_t samples = 0;
    for (const auto& e : entries) {
        startTime_.push_back(time);
        samplesBefore_.push_back(samples);
        time += static_cast<int64_t>(uint64_t(e.sampleCount) * e.sampleDuration);
        samples += e.sampleCount;
        samplesEnd_.push_back(samples);
    }
    indexed_ = true;
}

int TimeToSampleAtom::MapSampleTimeToSampleIndex(int64_t t, uint32_t* index) const {
    // With entries (3,100) and (2,50), time 320 lies 20 into the second entry, which starts at 300
    // with 3 samples before it, so the index is 3 + 20 / 50 = 3. Time 400 is the end of the table
    // and is refused.
    if (!index || entries.empty() || t < 0) return kBadArgument;
    if (!indexed_) BuildIndex();
    // The last entry that starts at or before t is the only one that can cover it.
    auto it = std::upper_bound(startTime_.begin(), startTime_.end(), t);
    if (it == startTime_.begin()) return kBadArgument;
    // An entry with no samples or no duration shares its start time with the next one; upper_bound
    // goes past all equal starts, so k is the last of them.
    const size_t k = static_cast<size_t>(it - startTime_.begin()) - 1;
    const auto& e = entries[k];
    const int64_t span = static_cast<int64_t>(uint64_t(e.sampleCount) * e.sampleDuration);
    if (e.sampleDuration == 0 || t - startTime_[k] >= span) return kBadArgument;
    const uint64_t i = samplesBefore_[k] + static_cast<uint64_t>(t - startTime_[k]) / e.sampleDuration;
    if (i > UINT32_MAX) return kBadArgument;
    *index = static_cast<uint32_t>(i);
    return kOk;
}

int TimeToSampleAtom::MapSampleIndexToSampleTime(uint32_t index, int64_t* mediaTime) const {
    if (!mediaTime || entries.empty()) return kBadArgument;
    if (!indexed_) BuildIndex();
    // Finds the first entry whose end lies above index, so entries without samples are skipped.
    // With ends 3 and 5, index 3 picks the second entry and gives its start time, while index 5
    // finds none and is refused.
    auto it = std::upper_bound(samplesEnd_.begin(), samplesEnd_.end(), uint64_t{index});
    if (it == samplesEnd_.end()) return kBadArgument;
    const size_t k = static_cast<size_t>(it - samplesEnd_.begin());
    *mediaTime = startTime_[k] + static_cast<int64_t>(uint64_t(entries[k].sampleDuration) * (index - samplesBefore_[k]));
    return kOk;
}

int TimeToSampleAtom::SetSampleCountAndDuration(uint32_t count, uint32_t duration) {
    // Appending (1,100), (1,100) and (1,50) to an empty table leaves two entries, (2,100) and
    // (1,50). Only the last entry is compared, so a duration that comes back later starts a new
    // entry and the order of samples is kept.
    if (!entries.empty() && entries.back().sampleDuration == duration) {
        entries.back().sampleCount += count;
    } else {
        entries.push_back({});
        entries.back().sampleCount = count;
        entries.back().sampleDuration = duration;
        ++numberOfEntries;
    }
    indexed_ = false;
    return kOk;
}

// ---- 'stss'

int SyncSampleAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    uint32_t count = 0;
    if (!ReadTableHeader<SyncSampleAtom>(*this, buffer, start, count, 4, &TableAccess::Holds<SyncSampleAtom>)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    numberOfEntries = count;
    samples.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        buffer.ReadUInt32BE(n);
        samples.insert(n);
    }
    // Repeated sample numbers collapse in the container, so 1, 5, 5 leaves 2 elements against a
    // count of 3 and the atom is refused. The members already hold the new data at that point;
    // only the cursor is put back.
    if (samples.size() != count) {
        buffer.SetCursor(start);
        return kShortData;
    }
    SkipToEnd(buffer, start);
    return kOk;
}

int SyncSampleAtom::Write(FileBuffer& buffer) {
    if (numberOfEntries != samples.size()) return kNoRoom;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteUInt32BE(numberOfEntries)) return kNoRoom;
    for (uint32_t n : samples)
        if (!buffer.WriteUInt32BE(n)) return kNoRoom;
    return kOk;
}

void SyncSampleAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "SyncSampleAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "NumberOfEntries: %u", numberOfEntries);
    out.Line(indent + 1, "SyncSampleTable: ");
    auto it = samples.begin();
    DumpEntries(out, indent, samples.size(), [&](size_t) { out.Text("%010u  ", *it++); });
    out.End(indent, "SyncSampleAtom");
}

int SyncSampleAtom::IsKeyFrame(uint64_t index, uint8_t* isKey) const {
    // Callers count samples from 0, while the table numbers them from 1: index 0 is looked up as
    // 1.
    if (!isKey) return kBadArgument;
    *isKey = samples.count(static_cast<uint32_t>(index) + 1u) ? 1 : 0;
    return kOk;
}

// ---- 'stsc'

int SampleToChunkAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    uint32_t count = 0;
    if (!ReadTableHeader<SampleToChunkAtom>(*this, buffer, start, count, 12, &TableAccess::Holds<SampleToChunkAtom>)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    numberOfEntries = count;
    entries.assign(count, {});
    for (auto& e : entries) {
        buffer.ReadUInt32BE(e.firstChunk);
        buffer.ReadUInt32BE(e.samplesPerChunk);
        buffer.ReadUInt32BE(e.sampleDescriptionID);
    }
    indexed_ = false;
    SkipToEnd(buffer, start);
    return kOk;
}

int SampleToChunkAtom::Write(FileBuffer& buffer) {
    if (numberOfEntries != entries.size()) return kNoRoom;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteUInt32BE(numberOfEntries)) return kNoRoom;
    for (const auto& e : entries)
        if (!buffer.WriteUInt32BE(e.firstChunk) || !buffer.WriteUInt32BE(e.samplesPerChunk) ||
            !buffer.WriteUInt32BE(e.sampleDescriptionID))
            return kNoRoom;
    return kOk;
}

void SampleToChunkAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "SampleToChunkAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "NumberOfEntries: %u", numberOfEntries);
    out.Line(indent + 1, "SampleToChunkTable: (FirstChunk, SamplesPerChunk, SampleDescriptionID)");
    DumpEntries(out, indent, entries.size(), [&](size_t i) {
        out.Text("%u,%u,%u  ", entries[i].firstChunk, entries[i].samplesPerChunk, entries[i].sampleDescriptionID);
    });
    out.End(indent, "SampleToChunkAtom");
}

void SampleToChunkAtom::BuildIndex() const {
    // Element k holds the number of samples in runs 0 to k, which is also the number before run k
    // + 1. A run's chunk count is known only from the next run's first chunk, so the last run is
    // left out and the array is one shorter than entries. Runs (1,10) and (4,5), as first chunk
    // and samples per chunk, give three chunks of 10 and the single element 30.
    samplesBefore_.clear();
    uint64_t s = 0;
    for (size_t k = 0; k + 1 < entries.size(); ++k) {
        // Runs whose first chunks do not rise hold no chunks.
        const uint64_t chunks = entries[k + 1].firstChunk > entries[k].firstChunk
                                    ? entries[k + 1].firstChunk - entries[k].firstChunk
                                    : 0;
        s += chunks * entries[k].samplesPerChunk;
        samplesBefore_.push_back(s);
    }
    indexed_ = true;
}

int SampleToChunkAtom::MapSampleToChunk(uint64_t index, uint32_t* chunkNumber, uint32_t* indexInChunk,
                                        uint32_t* samplesPerChunk) const {
    // For runs (1,10) and (4,5), sample 37 is 7 past the 30 samples of the first run, so it lies
    // in chunk 4 + 7 / 5 = 5 at place 7 % 5 = 2. The result is kOk on every path; chunk 0 tells
    // the caller that nothing was found, since chunk numbers start at 1.
    uint32_t chunk = 0, inChunk = 0, perChunk = 0;
    if (!entries.empty()) {
        if (!indexed_) BuildIndex();
        const size_t k = static_cast<size_t>(
            std::upper_bound(samplesBefore_.begin(), samplesBefore_.end(), index) - samplesBefore_.begin());
        const auto& run = entries[k];
        const uint64_t before = k ? samplesBefore_[k - 1] : 0;
        perChunk = run.samplesPerChunk;
        if (perChunk != 0) {
            const uint64_t r = index - before;
            const uint64_t c = uint64_t(run.firstChunk) + r / perChunk;
            // perChunk is already set when a chunk number beyond 32 bits is dropped here, so
            // callers must test the chunk number and not perChunk.
            if (c <= UINT32_MAX) {
                chunk = static_cast<uint32_t>(c);
                inChunk = static_cast<uint32_t>(r % perChunk);
            }
        }
    }
    if (chunkNumber) *chunkNumber = chunk;
    if (indexInChunk) *indexInChunk = inChunk;
    if (samplesPerChunk) *samplesPerChunk = perChunk;
    return kOk;
}

int SampleToChunkAtom::GetNumberOfSamples(uint32_t chunkCount, uint32_t* count) const {
    if (!count || entries.empty()) return kBadArgument;
    const auto& last = entries.back();
    // A smaller chunkCount would make the unsigned subtraction below wrap. With runs (1,10) and
    // (4,5), 6 chunks hold 30 + (6 - 4 + 1) * 5 = 45 samples.
    if (chunkCount < last.firstChunk) return kBadArgument;
    if (!indexed_) BuildIndex();
    const uint64_t total = (samplesBefore_.empty() ? 0 : samplesBefore_.back()) +
                           uint64_t(chunkCount - last.firstChunk + 1) * last.samplesPerChunk;
    if (total > UINT32_MAX) return kBadArgument;
    *count = static_cast<uint32_t>(total);
    return kOk;
}

int SampleToChunkAtom::SetNumberOfSamples(uint32_t n) {
    // Each call stands for one new chunk. A chunk with as many samples as the last run only
    // advances nextChunkNumber: the run has no stored end, so neither entries nor the cached index
    // changes. With nextChunkNumber at 1 and no entries, calls with 10, 10 and 5 leave runs (1,10)
    // and (3,5).
    if (!entries.empty() && entries.back().samplesPerChunk == n) {
        ++nextChunkNumber;
        return kOk;
    }
    entries.push_back({});
    entries.back().firstChunk = nextChunkNumber;
    entries.back().samplesPerChunk = n;
    entries.back().sampleDescriptionID = 1;
    ++numberOfEntries;
    ++nextChunkNumber;
    indexed_ = false;
    return kOk;
}

// ---- 'stsz'

int SampleSizeAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    // A nonzero sampleSize means all samples share it and no table follows, so 0 bytes per entry
    // are asked for. With sampleSize 0, each entry must have its 4 bytes in the atom before sizes
    // is resized.
    if (QuickTimeAtomStandardToFlags::Read(buffer, FourCC("stsz")) != kOk || !buffer.ReadUInt32BE(sampleSize) ||
        !buffer.ReadUInt32BE(numberOfEntries) || !HoldsEntries(buffer, start, numberOfEntries, sampleSize == 0 ? 4 : 0))
        return fail();
    sizes.clear();
    if (sampleSize == 0) {
        sizes.resize(numberOfEntries);
        for (auto& s : sizes) buffer.ReadUInt32BE(s);
    }
    indexed_ = false;
    SkipToEnd(buffer, start);
    return kOk;
}

int SampleSizeAtom::Write(FileBuffer& buffer) {
    if (sampleSize == 0 && numberOfEntries != sizes.size()) return kNoRoom;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteUInt32BE(sampleSize) ||
        !buffer.WriteUInt32BE(numberOfEntries))
        return kNoRoom;
    for (uint32_t s : sizes)
        if (!buffer.WriteUInt32BE(s)) return kNoRoom;
    return kOk;
}

void SampleSizeAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "SampleSizeAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "SampleSize: %u", sampleSize);
    out.Line(indent + 1, "NumberOfEntries: %u", numberOfEntries);
    out.Line(indent + 1, "SampleSizeTable: ");
    DumpEntries(out, indent, sizes.size(), [&](size_t i) { out.Text("%010u  ", sizes[i]); });
    out.End(indent, "SampleSizeAtom");
}

void SampleSizeAtom::BuildIndex() const {
    // prefix_[i] is the sum of the first i sizes, with one element more than sizes: 10, 20, 30
    // gives 0, 10, 30, 60. The leading zero lets a range that starts at sample 0 use the same
    // subtraction as the others.
    prefix_.assign(sizes.size() + 1, 0);
    for (size_t i = 0; i < sizes.size(); ++i) prefix_[i + 1] = prefix_[i] + sizes[i];
    indexed_ = true;
}

int SampleSizeAtom::GetSampleSize(uint64_t index, uint32_t* out, uint8_t* isConstant) const {
    if (!out) return kBadArgument;
    if (sampleSize != 0) {
        *out = sampleSize;
        if (isConstant) *isConstant = 1;
        return kOk;
    }
    if (index >= sizes.size()) return kBadArgument;
    *out = sizes[index];
    if (isConstant) *isConstant = 0;
    return kOk;
}

int SampleSizeAtom::SumOfSizes(uint64_t first, uint64_t count, uint64_t* sum) const {
    if (sampleSize != 0) {
        *sum = count * sampleSize;
        return kOk;
    }
    // Testing first on its own keeps the subtraction from wrapping, and first + count is not
    // formed until it is known to fit. For sizes 10, 20, 30, two samples from sample 1 give 60 -
    // 10 = 50.
    if (first > sizes.size() || count > sizes.size() - first) return kBadArgument;
    if (!indexed_) BuildIndex();
    *sum = prefix_[first + count] - prefix_[first];
    return kOk;
}

int SampleSizeAtom::SetSampleSize(uint32_t s) { return SetSamplesSize(s, 1); }

int SampleSizeAtom::SetSamplesSize(uint32_t s, uint32_t count) {
    // Zero in sampleSize marks the table form, so it cannot be appended as a sample's size.
    if (s == 0) return kBadArgument;
    if (uint64_t(numberOfEntries) + count > UINT32_MAX) return kBadArgument;
    // The first append chooses the constant form. The first differing size then spreads the old
    // constant over one entry per existing sample, which must happen before sampleSize is cleared
    // and numberOfEntries grows. Three samples of 100 followed by one of 80 give the sizes 100,
    // 100, 100, 80 and sampleSize 0.
    if (numberOfEntries == 0 && sizes.empty()) {
        sampleSize = s;
    } else if (sampleSize != 0 && s != sampleSize) {
        sizes.assign(numberOfEntries, sampleSize);
        sampleSize = 0;
    }
    if (sampleSize == 0) sizes.insert(sizes.end(), count, s);
    numberOfEntries += count;
    indexed_ = false;
    return kOk;
}

// ---- 'stco' / 'co64'

int ChunkOffsetAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&](int code) {
        buffer.SetCursor(start);
        return code;
    };
    // The type is read before it is judged because two are accepted, and it stays in the member to
    // steer Size and Write. The version, flags and count are therefore read by hand below.
    if (QuickTimeAtom::Read(buffer) != kOk) return fail(kShortData);
    if (type != FourCC("stco") && type != FourCC("co64")) return fail(kWrongType);
    uint32_t count = 0;
    const uint64_t width = type == FourCC("co64") ? 8 : 4;
    if (!buffer.ReadUInt8(version) || !buffer.ReadBytes(flags, 3) || !buffer.ReadUInt32BE(count) ||
        !HoldsEntries(buffer, start, count, width))
        return fail(kShortData);
    numberOfEntries = count;
    offsets.assign(count, 0);
    for (auto& o : offsets) {
        if (width == 8) {
            buffer.ReadUInt64BE(o);
        } else {
            uint32_t o32 = 0;
            buffer.ReadUInt32BE(o32);
            o = o32;
        }
    }
    SkipToEnd(buffer, start);
    return kOk;
}

uint64_t ChunkOffsetAtom::Size() const {
    // The 8 covers version, flags and the entry count. Three offsets take 8 + 12 bytes after the
    // header as 'stco' and 8 + 24 as 'co64', so a change of type changes this atom's size and with
    // it the parent's.
    if (type == FourCC("stco")) return HeaderLength() + 8 + 4 * offsets.size();
    if (type == FourCC("co64")) return HeaderLength() + 8 + 8 * offsets.size();
    return 0;
}

int ChunkOffsetAtom::Write(FileBuffer& buffer) {
    if (numberOfEntries != offsets.size()) return kNoRoom;
    if (type != FourCC("stco") && type != FourCC("co64")) return kNoRoom;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteUInt32BE(numberOfEntries)) return kNoRoom;
    for (uint64_t o : offsets) {
        bool ok = type == FourCC("co64") ? buffer.WriteUInt64BE(o) : buffer.WriteUInt32BE(static_cast<uint32_t>(o));
        if (!ok) return kNoRoom;
    }
    return kOk;
}

void ChunkOffsetAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "ChunkOffsetAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "NumberOfEntries: %u", numberOfEntries);
    out.Line(indent + 1, "ChunkOffsetTable: ");
    DumpEntries(out, indent, offsets.size(),
                [&](size_t i) { out.Text("%012llu  ", static_cast<unsigned long long>(offsets[i])); });
    out.End(indent, "ChunkOffsetAtom");
}

int ChunkOffsetAtom::SetOffset(uint64_t offset) {
    offsets.push_back(offset);
    ++numberOfEntries;
    // One type governs the whole table, so a single offset of 4294967296 or more makes every entry
    // 8 bytes wide when written. Later small offsets do not turn it back.
    if (offset > UINT32_MAX) type = FourCC("co64");
    return kOk;
}

// ---- 'stbl'

SampleTableAtom::SampleTableAtom(uint32_t kind)
    : QuickTimeAtom(FourCC("stbl")), sampleDescription(kind), mediaKind(kind) {}

int SampleTableAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, FourCC("stbl")) != kOk || !Fits(buffer, start)) return fail();
    const int64_t body = buffer.Cursor();
    const uint64_t range = size - static_cast<uint64_t>(body - start);
    // Each search is given the whole body, so the children may come in any order. A child that is
    // not found is no error here, and its member keeps what it held before; one that cannot be
    // read fails the whole atom.
    auto find = [&](uint32_t code) { return FindChild(buffer, body, range, code); };
    int r = find(FourCC("stsd"));
    if (r == kShortData || (r == kOk && sampleDescription.Read(buffer) != kOk)) return fail();
    r = find(FourCC("stsz"));
    if (r == kShortData || (r == kOk && sampleSize.Read(buffer) != kOk)) return fail();
    r = find(FourCC("stsc"));
    if (r == kShortData || (r == kOk && sampleToChunk.Read(buffer) != kOk)) return fail();
    r = find(FourCC("stco"));
    // 'co64' is looked for only when there is no 'stco'; both are read into the same member, which
    // takes its type from the child it finds.
    if (r == kNotFound) r = find(FourCC("co64"));
    if (r == kShortData || (r == kOk && chunkOffset.Read(buffer) != kOk)) return fail();
    if (ReadOptionalChild(buffer, body, range, FourCC("stts"), timeToSample, new (std::nothrow) TimeToSampleAtom) !=
            kOk ||
        ReadOptionalChild(buffer, body, range, FourCC("stss"), syncSample, new (std::nothrow) SyncSampleAtom) != kOk)
        return fail();
    kept.clear();
    // A child type that gets a member of its own must be listed here too, or it would be both
    // parsed and kept and so written twice.
    static const uint32_t kKnown[] = {FourCC("stsd"), FourCC("stsz"), FourCC("stsc"), FourCC("stco"),
                                      FourCC("co64"), FourCC("stts"), FourCC("stss")};
    if (KeepOtherChildren(buffer, body, start + static_cast<int64_t>(size), kKnown, std::size(kKnown), kept) != kOk)
        return fail();
    SkipToEnd(buffer, start);
    return kOk;
}

uint64_t SampleTableAtom::Size() const {
    // This has to count the same children as Write puts out, with optional tables only when
    // present and the kept ones included.
    uint64_t n = HeaderLength() + sampleDescription.Size() + sampleSize.Size() + sampleToChunk.Size() +
                 chunkOffset.Size();
    if (timeToSample) n += timeToSample->Size();
    if (syncSample) n += syncSample->Size();
    return n + DiskSizeOfUnparsedAtoms(kept);
}

int SampleTableAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk || sampleDescription.Write(buffer) != kOk ||
        sampleSize.Write(buffer) != kOk || sampleToChunk.Write(buffer) != kOk || chunkOffset.Write(buffer) != kOk)
        return kNoRoom;
    if (timeToSample && timeToSample->Write(buffer) != kOk) return kNoRoom;
    if (syncSample && syncSample->Write(buffer) != kOk) return kNoRoom;
    for (auto& [code, atom] : kept)
        if (atom.Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void SampleTableAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "SampleTableAtom");
    DumpHeader(out, indent + 1);
    sampleDescription.Dump(out, indent + 1);
    sampleSize.Dump(out, indent + 1);
    sampleToChunk.Dump(out, indent + 1);
    chunkOffset.Dump(out, indent + 1);
    if (timeToSample) timeToSample->Dump(out, indent + 1);
    if (syncSample) syncSample->Dump(out, indent + 1);
    for (const auto& [code, atom] : kept) atom.Dump(out, indent + 1);
    out.End(indent, "SampleTableAtom");
}

// ---- lookups

int SampleTableAtom::GetNumberOfSamples(uint32_t* count) const {
    if (!count) return kBadArgument;
    *count = sampleSize.numberOfEntries;
    return kOk;
}

int SampleTableAtom::Locate(uint64_t index, uint32_t* chunk, uint32_t* indexInChunk, uint32_t* perChunk) const {
    // The return value carries no information here, since a failed lookup shows as chunk 0. Past
    // this test, chunk - 1 is a valid position in offsets, and the callers rely on that. The chunk
    // pointer must not be null.
    sampleToChunk.MapSampleToChunk(index, chunk, indexInChunk, perChunk);
    if (*chunk == 0 || *chunk > chunkOffset.offsets.size()) return kBadArgument;
    return kOk;
}

int SampleTableAtom::FindVideoSampleOffsetInChunk(uint64_t index, uint32_t indexInChunk, uint64_t* offset) const {
    // index - indexInChunk is the chunk's first sample. For sample 37 at place 2, the sizes of
    // samples 35 and 36 are added; the first sample of a chunk gets 0.
    if (!offset) return kBadArgument;
    return sampleSize.SumOfSizes(index - indexInChunk, indexInChunk, offset);
}

int SampleTableAtom::FindVideoChunkSize(uint64_t index, uint32_t indexInChunk, uint32_t samplesPerChunk,
                                        uint64_t* chunkSize) const {
    if (!chunkSize) return kBadArgument;
    return sampleSize.SumOfSizes(index - indexInChunk, samplesPerChunk, chunkSize);
}

int SampleTableAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffsetOut,
                                                                       uint32_t* chunkSizeOut,
                                                                       uint64_t* offsetInChunkOut,
                                                                       uint32_t* sampleSizeOut) const {
    // All results are worked out before the first one is stored, so on failure the caller's
    // variables are untouched. With 5 samples of 100 bytes per chunk, a sample at place 2 gets
    // offset 200 in a chunk of 500 bytes.
    uint32_t chunk = 0, k = 0, perChunk = 0;
    if (Locate(index, &chunk, &k, &perChunk) != kOk) return kBadArgument;
    uint64_t inChunk = 0, chunkBytes = 0;
    uint32_t bytes = 0;
    int r = FindVideoSampleOffsetInChunk(index, k, &inChunk);
    if (r == kOk) r = sampleSize.GetSampleSize(index, &bytes, nullptr);
    if (r == kOk && sampleSize.sampleSize == 0 && index >= sampleSize.sizes.size()) r = kBadArgument;
    if (r == kOk) r = FindVideoChunkSize(index, k, perChunk, &chunkBytes);
    if (r != kOk) return r;
    if (chunkBytes > UINT32_MAX) return kBadArgument;
    if (chunkOffsetOut) *chunkOffsetOut = chunkOffset.offsets[chunk - 1];
    if (chunkSizeOut) *chunkSizeOut = static_cast<uint32_t>(chunkBytes);
    if (offsetInChunkOut) *offsetInChunkOut = inChunk;
    if (sampleSizeOut) *sampleSizeOut = bytes;
    return kOk;
}

int SampleTableAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* sampleOffset,
                                                                       uint32_t* sampleSizeOut) const {
    if (!sampleOffset && !sampleSizeOut) return kOk;
    // Position and size are found independently. Asking for the size alone skips the chunk lookup,
    // and a failing size lookup can leave sampleOffset already stored.
    if (sampleOffset) {
        uint32_t chunk = 0, k = 0, perChunk = 0;
        if (Locate(index, &chunk, &k, &perChunk) != kOk) return kBadArgument;
        uint64_t inChunk = 0;
        int r = FindVideoSampleOffsetInChunk(index, k, &inChunk);
        if (r != kOk) return r;
        *sampleOffset = chunkOffset.offsets[chunk - 1] + inChunk;
    }
    if (sampleSizeOut) {
        if (sampleSize.sampleSize == 0 && index >= sampleSize.sizes.size()) return kBadArgument;
        return sampleSize.GetSampleSize(index, sampleSizeOut, nullptr);
    }
    return kOk;
}

int SampleTableAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t mediaTime, uint64_t* chunkOffsetOut,
                                                                      uint32_t* chunkSizeOut,
                                                                      uint64_t* offsetInChunkOut,
                                                                      uint32_t* sampleSizeOut) const {
    // A lookup by time needs 'stts'; mediaTime is in the same units as the sample durations.
    if (!timeToSample) return kAbsent;
    uint32_t index = 0;
    int r = timeToSample->MapSampleTimeToSampleIndex(mediaTime, &index);
    if (r != kOk) return r;
    return GetVideoSampleRetrievalInformationFromSampleIndex(index, chunkOffsetOut, chunkSizeOut, offsetInChunkOut,
                                                             sampleSizeOut);
}

int SampleTableAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t mediaTime, uint64_t* sampleOffset,
                                                                      uint32_t* sampleSizeOut) const {
    if (!timeToSample) return kAbsent;
    uint32_t index = 0;
    int r = timeToSample->MapSampleTimeToSampleIndex(mediaTime, &index);
    if (r != kOk) return r;
    return GetVideoSampleRetrievalInformationFromSampleIndex(index, sampleOffset, sampleSizeOut);
}

int SampleTableAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* chunkOffsetOut,
                                                                     uint32_t* chunkBytes, uint64_t* offsetInChunk,
                                                                     uint32_t* frameSizeOut) const {
    uint32_t chunk = 0, k = 0, perChunk = 0;
    // A frame is looked up in 'stsc' as if it were a sample, but the byte counts come from the
    // frame size in the sample description, not from 'stsz'. With 1000 frames of 4 bytes per
    // chunk, the frame at place 10 lies 40 bytes into a chunk of 4000.
    if (Locate(frame, &chunk, &k, &perChunk) != kOk) return kBadArgument;
    uint32_t frameSize = 0;
    int r = sampleDescription.GetAudioFrameSize(&frameSize);
    if (r != kOk) return r;
    const uint64_t bytes = uint64_t(perChunk) * frameSize;
    if (bytes > UINT32_MAX) return kBadArgument;
    if (chunkOffsetOut) *chunkOffsetOut = chunkOffset.offsets[chunk - 1];
    if (chunkBytes) *chunkBytes = static_cast<uint32_t>(bytes);
    if (offsetInChunk) *offsetInChunk = uint64_t(k) * frameSize;
    if (frameSizeOut) *frameSizeOut = frameSize;
    return kOk;
}

int SampleTableAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* frameOffset,
                                                                     uint32_t* frameSizeOut) const {
    uint64_t base = 0, inChunk = 0;
    uint32_t frameSize = 0;
    int r = GetAudioFrameRetrievalInformationFromFrameIndex(frame, &base, nullptr, &inChunk, &frameSize);
    if (r != kOk) return r;
    if (frameOffset) *frameOffset = base + inChunk;
    if (frameSizeOut) *frameSizeOut = frameSize;
    return kOk;
}

int SampleTableAtom::GetTimeCodeRetrievalInformation(uint64_t* chunkOffsetOut, uint32_t* chunkSize,
                                                     uint64_t* offsetInChunk, uint32_t* sampleSizeOut) const {
    return GetVideoSampleRetrievalInformationFromSampleIndex(0, chunkOffsetOut, chunkSize, offsetInChunk,
                                                             sampleSizeOut);
}

int SampleTableAtom::GetTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration,
                                                       uint8_t* framesPerSecond, char* reelName,
                                                       uint32_t reelNameLength) const {
    if (timeScale && sampleDescription.GetTimeCodeTimeScale(timeScale) != kOk) return kEmpty;
    if (frameDuration && sampleDescription.GetTimeCodeFrameDuration(frameDuration) != kOk) return kEmpty;
    if (framesPerSecond && sampleDescription.GetTimeCodeNumberOfRealFramesPerSecond(framesPerSecond) != kOk)
        return kEmpty;
    // A zero length is skipped because the length minus 1 below would wrap. A buffer of 8 gets at
    // most 7 characters, and a missing name leaves an empty string.
    if (reelName && reelNameLength) {
        std::memset(reelName, 0, reelNameLength);
        // The copy always leaves a terminating zero, even for a name that fills the buffer.
        if (const char* name = sampleDescription.GetTimeCodeReelName())
            std::strncpy(reelName, name, reelNameLength - 1);
    }
    return kOk;
}

int SampleTableAtom::IsKeyFrame(uint32_t index, uint8_t* isKey) const {
    if (!isKey) return kBadArgument;
    // Without an 'stss' table every sample counts as a key frame.
    if (!syncSample) {
        *isKey = 1;
        return kOk;
    }
    return syncSample->IsKeyFrame(index, isKey);
}

int SampleTableAtom::GetVideoSampleSize(uint32_t index, uint32_t* out) const {
    if (!timeToSample || !out) return kAbsent;
    return sampleSize.GetSampleSize(index, out, nullptr);
}

// ---- appends

int SampleTableAtom::PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing,
                                     uint16_t depth, uint32_t dataFormat, uint32_t vendor, uint16_t version,
                                     const char* compressorName) {
    // The new table is allocated before the old one is released, so running out of memory leaves
    // the old 'stts' in place, though the sample description has already been changed. The other
    // tables are not cleared here.
    if (mediaKind != FourCC("vide")) return kEmpty;
    int r = sampleDescription.PrepareForVideo(width, height, hSpacing, vSpacing, depth, dataFormat, vendor, version,
                                              compressorName);
    if (r != kOk) return r;
    auto* stts = new (std::nothrow) TimeToSampleAtom;
    if (!stts) return kNoMemory;
    timeToSample.reset(stts);
    return kOk;
}

int SampleTableAtom::PrepareForAudio(uint16_t numChannels, uint32_t bytesPerSample, uint16_t bitsPerSample,
                                     uint32_t sampleRate, SoundSampleDescription::SupportedCodecFormats format,
                                     SoundSampleDescription::Endian endian) {
    if (mediaKind != FourCC("soun")) return kEmpty;
    int r = sampleDescription.PrepareForAudio(numChannels, bytesPerSample, bitsPerSample, sampleRate, format, endian);
    if (r != kOk) return r;
    auto* stts = new (std::nothrow) TimeToSampleAtom;
    if (!stts) return kNoMemory;
    timeToSample.reset(stts);
    return kOk;
}

int SampleTableAtom::PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames) {
    if (mediaKind != FourCC("tmcd")) return kEmpty;
    int r = sampleDescription.PrepareForTimeCode(timeScale, frameDuration, numberOfFrames);
    if (r != kOk) return r;
    auto* stts = new (std::nothrow) TimeToSampleAtom;
    if (!stts) return kNoMemory;
    timeToSample.reset(stts);
    return kOk;
}

int SampleTableAtom::SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t sampleCount,
                                                       const uint32_t* sampleSizes, uint32_t sampleDuration) {
    // One call appends one chunk and has to advance sizes, chunk run, offset and durations
    // together, since lookups combine them by sample index and chunk number. A zero size stops the
    // call with the sizes before it already added.
    if (sampleCount && !sampleSizes) return kBadArgument;
    for (uint32_t i = 0; i < sampleCount; ++i)
        if (sampleSize.SetSampleSize(sampleSizes[i]) != kOk) return kEmpty;
    sampleToChunk.SetNumberOfSamples(sampleCount);
    chunkOffset.SetOffset(offset);
    if (!timeToSample) return kEmpty;
    return timeToSample->SetSampleCountAndDuration(sampleCount, sampleDuration);
}

int SampleTableAtom::SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t sampleCount,
                                                       const uint32_t* sampleSizes, const uint32_t* sampleDurations) {
    if (sampleCount && (!sampleSizes || !sampleDurations)) return kBadArgument;
    for (uint32_t i = 0; i < sampleCount; ++i)
        if (sampleSize.SetSampleSize(sampleSizes[i]) != kOk) return kEmpty;
    sampleToChunk.SetNumberOfSamples(sampleCount);
    chunkOffset.SetOffset(offset);
    if (!timeToSample) return kEmpty;
    for (uint32_t i = 0; i < sampleCount; ++i) timeToSample->SetSampleCountAndDuration(1, sampleDurations[i]);
    return kOk;
}

int SampleTableAtom::SetAudioFramesChunkRetrievalInformation(uint64_t offset, uint32_t frameCount) {
    // Each frame is stored with size 1 and duration 1, so media time equals the frame number and
    // 'stsz' counts frames, not bytes. Starting from empty tables, two chunks of 1000 frames leave
    // a constant size with 2000 entries and one (2000,1) duration entry.
    if (sampleSize.SetSamplesSize(1, frameCount) != kOk) return kEmpty;
    sampleToChunk.SetNumberOfSamples(frameCount);
    chunkOffset.SetOffset(offset);
    if (!timeToSample) return kEmpty;
    return timeToSample->SetSampleCountAndDuration(frameCount, 1);
}

int SampleTableAtom::SetTimeCodeChunkRetrievalInformation(uint64_t offset, uint32_t bytes) {
    // A time code chunk holds one sample, whose size is the byte count; a count of 0 is refused
    // before any table changes. No duration is recorded here.
    if (sampleSize.SetSamplesSize(bytes, 1) != kOk) return kEmpty;
    sampleToChunk.SetNumberOfSamples(1);
    chunkOffset.SetOffset(offset);
    return kOk;
}

}  // namespace QuorbeamQuickTime64Atom
