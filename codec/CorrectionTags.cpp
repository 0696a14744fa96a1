// What a sample's tuples and the decoder's active metadata ask of the output stage: the values
// read and checked, keyframes evaluated at the sample's frame, a stereo eye's offsets folded in,
// the curves named by their codes and the look tables read from the looks folder.

#include "codec/Corrections.h"

#include "libs/common/FileUtil.h"
#include "libs/metadata/LookFileRef.h"
#include "libs/metadata/MetadataTupleStream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>

namespace qbhd {
namespace {


// ---- reading values ----

std::optional<double> number(const qb::Dictionary& d, const char* tag) {
  // A tag that is missing, not a number, or infinite or NaN gives nothing, so no such value
  // reaches the arithmetic further down.
  const auto it = d.find(tag);
  if (it == d.end() || !it->second.isNumber()) return std::nullopt;
  const auto v = it->second.toDouble();
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Reads all or nothing: an array of another length, or one with a single bad element, gives no
// value at all rather than a partly filled one.
template <size_t N>
std::optional<std::array<double, N>> numbers(const qb::Dictionary& d, const char* tag) {
  const auto it = d.find(tag);
  if (it == d.end()) return std::nullopt;
  const qb::Array* a = it->second.array();
  if (!a || a->size() != N) return std::nullopt;
  std::array<double, N> out{};
  for (size_t i = 0; i < N; ++i) {
    const auto v = (*a)[i].isNumber() ? (*a)[i].toDouble() : std::nullopt;
    if (!v || !std::isfinite(*v)) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

bool present(const qb::Dictionary& d, const char* tag) { return d.count(tag) != 0; }

// Both ends are included, and a NaN fails both comparisons.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// A value that is absent takes its neutral value; one that is present must be a number in range,
// or `ok` turns false and the caller leaves the group out.
double checked(const qb::Dictionary& d, const char* tag, double neutral, double lo, double hi,
               bool& ok) {
  // `ok` is only ever turned false here, never back to true, so one flag can run through the reads
  // of a whole group and is false at the end if any of them failed. The caller sets it to true
  // again before the next group.
  if (!present(d, tag)) return neutral;
  const auto v = number(d, tag);
  if (!v || !within(*v, lo, hi)) {
    ok = false;
    return neutral;
  }
  return *v;
}

template <size_t N>
std::array<double, N> checkedArray(const qb::Dictionary& d, const char* tag, double neutral,
                                   double lo, double hi, bool& ok) {
  // Absent and bad input both return the neutral array; only `ok` tells them apart. The range
  // applies to each element, and one element outside it discards the others too.
  std::array<double, N> out;
  out.fill(neutral);
  if (!present(d, tag)) return out;
  const auto v = numbers<N>(d, tag);
  if (!v) {
    ok = false;
    return out;
  }
  for (double x : *v)
    if (!within(x, lo, hi)) {
      ok = false;
      return out;
    }
  return *v;
}

// ---- keyframes ----

struct Group {
  // Compared with the first element of a keyframe's "CTLPData" to pick the keyframes that belong
  // to this group.
  uint32_t type;  // "CTLPData" element 0: the type's characters in reading order, little-endian
  std::vector<std::pair<const char*, int>> fields;  // tag, count (1 or an array length)
  // Runs parallel to the fields laid out flat, so a field with count 3 takes three entries. When a
  // field is added or resized the entries here must follow, since the reader walks both with one
  // index.
  std::vector<double> defaults;                     // NaN: required
};

// The first character lands in the lowest byte: "CPPR" gives 0x52505043. The casts through uint8_t
// keep a character with its top bit set from spreading sign bits over the others. The array length
// of 5 is four characters and the terminator.
constexpr uint32_t typeWord(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

const std::vector<Group>& keyframeGroups() {
  // NaN can mark a required value because values that are read must be finite, so it cannot be
  // confused with a real one.
  const double req = std::nan("");
  static const std::vector<Group> groups = {
      {typeWord("CPPR"),
       {{"RGBG", 3}, {"GAMT", 3}, {"RGBO", 3}, {"SATU", 1}, {"EXPS", 1}, {"CTRS", 1}, {"BLSH", 1}},
       {req, req, req, req, req, req, req, req, req, req, req, req, 0}},
      {typeWord("CPWB"), {{"WBAL", 4}}, {req, req, req, req}},
      {typeWord("CPFR"),
       {{"OFFX", 1}, {"OFFY", 1}, {"ZOOM", 1}, {"OFFR", 1}, {"OFFH", 1}, {"OFFD", 1}, {"VGNS", 1},
        {"VGNE", 1}, {"VGNG", 1}},
       {0, 0, 1, 0, 1, 1, 1, 1, 0}},
      {typeWord("CP3D"),
       {{"HOFF", 1}, {"VOFF", 1}, {"DZOM", 1}, {"ROFF", 1}, {"KYST", 1}, {"TILT", 1}, {"MSKL", 1},
        {"MSKR", 1}},
       {0, 1, 0, 0, 0, 0, 0, 0}},
  };
  return groups;
}

// One keyframe's values in the group's field order; nothing when it is not of the group or a
// required value is missing or not a number.
std::optional<std::vector<double>> keyframeValues(const Group& g, const qb::Dictionary& k) {
  // The array is tested for being empty before its front element is looked at.
  const auto it = k.find("CTLPData");
  if (it == k.end() || !it->second.array() || it->second.array()->empty()) return std::nullopt;
  const auto type = it->second.array()->front().toInt64();
  if (!type || uint32_t(*type) != g.type) return std::nullopt;
  std::vector<double> out;
  // Position in `defaults`. It advances by the field's count whether the field was present or
  // filled in, so it stays level with the flat layout.
  size_t d = 0;
  for (const auto& [tag, count] : g.fields) {
    const auto f = k.find(tag);
    if (f == k.end()) {
      // A missing array field is filled element by element, and a single required element among
      // them rejects the whole keyframe.
      for (int i = 0; i < count; ++i, ++d) {
        if (std::isnan(g.defaults[d])) return std::nullopt;
        out.push_back(g.defaults[d]);
      }
      continue;
    }
    if (count == 1) {
      const auto v = number(k, tag);
      if (!v) return std::nullopt;
      out.push_back(*v);
    } else {
      const qb::Array* a = f->second.array();
      if (!a || a->size() != size_t(count)) return std::nullopt;
      for (const qb::Value& e : *a) {
        const auto v = e.isNumber() ? e.toDouble() : std::nullopt;
        if (!v || !std::isfinite(*v)) return std::nullopt;
        out.push_back(*v);
      }
    }
    d += size_t(count);
  }
  return out;
}

// Replaces each keyed group's tags by its keyframes' values at `frame`: the end values outside
// the keyed span, a linear mix between two keyframes.
void evaluateKeyframes(qb::Dictionary& tags, uint32_t frame) {
  const auto it = tags.find("CTLp");
  if (it == tags.end() || !it->second.array()) return;
  // A copy, because the loop below writes into `tags` while it still walks the keyframes.
  const qb::Array keyframes = *it->second.array();
  for (const Group& g : keyframeGroups()) {
    std::vector<std::pair<uint32_t, std::vector<double>>> keys;
    for (const qb::Value& kv : keyframes) {
      const qb::Dictionary* k = kv.dictionary();
      if (!k) continue;
      const auto f = k->find("UFRM");
      const auto n = f == k->end() ? std::nullopt : f->second.toInt64();
      // A keyframe without a usable frame number is skipped; the others still count.
      if (!n || *n < 0 || *n > int64_t(UINT32_MAX)) continue;
      if (auto v = keyframeValues(g, *k)) keys.emplace_back(uint32_t(*n), std::move(*v));
    }
    // Without a valid keyframe of this type the group's plain tags stay as they were given.
    if (keys.empty()) continue;
    // The stream need not be in frame order. Being stable, the sort leaves keyframes on the same
    // frame in list order, so inside the span the last of them starts the mix that follows.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> v;
    if (frame <= keys.front().first) {
      v = keys.front().second;
    } else if (frame >= keys.back().first) {
      v = keys.back().second;
    } else {
      // Looks for the first key after `frame`. The search cannot run off the end, since the branch
      // above has taken every frame at or past the last key.
      size_t b = 1;
      while (keys[b].first <= frame) ++b;
      const auto& [fa, va] = keys[b - 1];
      const auto& [fb, vb] = keys[b];
      // Here fa <= frame < fb, so the unsigned differences do not wrap and the divisor is not
      // zero. With keys at 10 and 20, frame 15 gives t = 0.5, and a ZOOM going from 1 to 2 comes
      // out as 1.5.
      const double t = double(frame - fa) / double(fb - fa);
      v.resize(va.size());
      for (size_t i = 0; i < va.size(); ++i) v[i] = va[i] + t * (vb[i] - va[i]);
    }
    size_t d = 0;
    // Every field of the group is written, including those the keyframes left to their defaults,
    // so a plain tag of the same name does not survive once its group is keyed.
    for (const auto& [tag, count] : g.fields) {
      if (count == 1) {
        tags.insert_or_assign(tag, qb::Value(v[d++]));
      } else {
        qb::Array a;
        for (int i = 0; i < count; ++i) a.emplace_back(v[d++]);
        tags.insert_or_assign(tag, qb::Value(std::move(a)));
      }
    }
  }
}

// ---- eye offsets ----

// The eye's dictionary folded into the main values as the eye model combines them. The 3D values
// are left to the alignment, which splits them between the eyes.
void foldEye(qb::Dictionary& tags, const qb::Dictionary& eye) {
  // Combines element by element. A tag the eye does not carry leaves the main value alone; a
  // malformed eye value puts a text in its place, which the range-checked reads later refuse.
  auto combineArray = [&](const char* tag, size_t n, bool multiply) {
    const auto it = eye.find(tag);
    if (it == eye.end()) return;
    const qb::Array* e = it->second.array();
    const auto m = tags.find(tag);
    const qb::Array* main = m == tags.end() ? nullptr : m->second.array();
    if (!e || e->size() != n) {
      tags.insert_or_assign(tag, qb::Value("bad eye value"));  // leaves the group out
      return;
    }
    // `main` points into `tags`, so the result is gathered here and stored only after the last
    // element has been read.
    qb::Array out;
    for (size_t i = 0; i < n; ++i) {
      const auto ev = (*e)[i].toDouble();
      const double neutral = multiply ? 1.0 : 0.0;
      // A main array that is missing or of another length counts as neutral, which leaves the
      // eye's value as the result: 1 when multiplying, 0 when adding.
      const double mv =
          main && main->size() == n ? (*main)[i].toDouble().value_or(neutral) : neutral;
      if (!ev) {
        tags.insert_or_assign(tag, qb::Value("bad eye value"));
        return;
      }
      out.emplace_back(multiply ? *ev * mv : *ev + mv);
    }
    tags.insert_or_assign(tag, qb::Value(std::move(out)));
  };
  // Gains multiply and offsets add: a main WBAL element of 2 with an eye value of 1.1 gives 2.2,
  // while RGBO values of 0.05 and 0.02 give 0.07.
  combineArray("WBAL", 4, true);
  combineArray("RGBG", 3, true);
  combineArray("GAMT", 3, false);
  combineArray("RGBO", 3, false);
  auto combine = [&](const char* tag, double mainMissing, bool multiply) {
    if (!present(eye, tag)) return;
    const auto ev = number(eye, tag);
    if (!ev) {
      tags.insert_or_assign(tag, qb::Value("bad eye value"));
      return;
    }
    const double mv = number(tags, tag).value_or(mainMissing);
    tags.insert_or_assign(tag, qb::Value(multiply ? *ev * mv : *ev + mv));
  };
  // A missing main value counts as 1 in all three. An eye CTRS of 0.2 then gives a contrast of
  // 1.2, and an eye EXPS of 0.5 an exposure of 0.5.
  combine("CTRS", 1, false);
  combine("EXPS", 1, true);
  combine("SATU", 1, false);
}

}  // namespace

// ---- curves ----

Curve Curve::fromCode(int64_t code) {
  // Bits 16 to 23 hold the kind. With bit 30 set the low 16 bits are the parameter as a whole
  // number: 0x4001005A is kind 1 with p = 90. Otherwise it is a fraction, the second lowest byte
  // over the lowest: 0x0002160A is kind 2 with p = 22 / 10 = 2.2.
  Curve c;
  const uint32_t w = uint32_t(code);
  c.kind = int((w >> 16) & 0xFF);
  if (w & 0x40000000u) {
    c.p = double(w & 0xFFFF);
  } else {
    // A zero denominator gives p = 0, which the range checks below refuse for kinds 1 and 2; the
    // other kinds do not use p.
    const uint32_t den = w & 0xFF;
    c.p = den ? double((w >> 8) & 0xFF) / den : 0;
  }
  // Kind 1 needs p above 1, because its formulas divide by p - 1 and by log(p).
  const bool ok = (c.kind == 1 && c.p > 1) || (c.kind == 2 && c.p >= 0.1 && c.p <= 10) ||
                  c.kind == 4 || c.kind == 5 || c.kind == 7;
  if (!ok || code < 0 || code > int64_t(UINT32_MAX)) return Curve{0, 0};
  // These kinds have fixed formulas. Setting p to one value makes codes that differ only in the
  // unused parameter give the same Curve.
  if (c.kind == 4 || c.kind == 5 || c.kind == 7) c.p = 1;
  return c;
}

double Curve::toLinear(double v) const {
  // Each case is the inverse of the same case in `fromLinear`, so the two must be changed
  // together. Kind 4 and unknown kinds fall through to the default and return the value as it is.
  switch (kind) {
    case 1: return (std::pow(p, v) - 1) / (p - 1);
    // A negative base with a fractional exponent would give NaN, hence the clamp. Kinds 5 and 7
    // need none, as negative values take their straight segment.
    case 2: return std::pow(std::max(v, 0.0), p);
    case 5: return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
    case 7: return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    default: return v;
  }
}

double Curve::fromLinear(double v) const {
  switch (kind) {
    // Negative light is clamped to 0 for kinds 1 and 2, so values below black do not survive a
    // round trip through these curves.
    case 1: return std::log1p((p - 1) * std::max(v, 0.0)) / std::log(p);
    case 2: return std::pow(std::max(v, 0.0), 1 / p);
    case 5: return v < 0.018 ? 4.5 * v : 1.099 * std::pow(v, 0.45) - 0.099;
    case 7: return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    default: return v;
  }
}

bool Corrections::colour() const {
  // Equal encode and decode curves change nothing by themselves, so on their own they do not call
  // for the colour steps. Sharpening is counted here although it reads neighbouring pixels.
  return (curves && !(encode == decode)) || whiteBalance || matrix || gains || tone ||
         look != nullptr || sharpen != 0;
}

bool Corrections::geometry() const {
  return framing || align || flipH || flipV || mask || edgeLeft > 0 || edgeRight > 0 || vignette;
}

// ---- looks ----

namespace {

// The tables some decoder of the process holds, by file. The folder is part of the key, since
// the looks folder follows the environment.
struct SharedLooks {
  std::mutex mutex;
  // Weak references: a table is freed when the last holder lets go of it, and this list does not
  // keep it alive.
  std::vector<std::pair<std::string, std::weak_ptr<const LookTable>>> tables;

  std::shared_ptr<const LookTable> find(const std::string& file) {
    std::lock_guard lock(mutex);
    for (const auto& [f, t] : tables)
      if (f == file) return t.lock();
    return nullptr;
  }
  // The table already kept for `file` when another decoder read it meanwhile, else `table`.
  std::shared_ptr<const LookTable> keep(const std::string& file, std::shared_ptr<const LookTable> table) {
    std::lock_guard lock(mutex);
    // Freed entries are dropped whenever a table is added, so the list does not grow with every
    // look ever used.
    std::erase_if(tables, [](const auto& e) { return e.second.expired(); });
    for (const auto& [f, t] : tables)
      if (f == file)
        if (auto kept = t.lock()) return kept;
    tables.emplace_back(file, table);
    return table;
  }
};

SharedLooks& sharedLooks() {
  static SharedLooks looks;
  return looks;
}

// The table in `file`, or null when it is missing, corrupt or not a table.
std::shared_ptr<LookTable> readLook(const std::filesystem::path& file) {
  std::error_code ec;
  const auto bytes = qb::readWholeFile(file, ec);
  constexpr size_t kHeader = qb::LookFileRef::kHeaderSize;
  // The size is tested first, so the signature and the table size are not read past the end of a
  // short file.
  if (bytes && bytes->size() >= kHeader && std::memcmp(bytes->data(), "QBLK", 4) == 0) {
    uint32_t n;
    std::memcpy(&n, bytes->data() + 12, 4);
    // The product may wrap for a huge `n`, but the test below checks the range of `n` before it
    // uses `entries`.
    const size_t entries = size_t(n) * n * n;
    // An entry is three floats, 12 bytes: n = 17 needs 17 * 17 * 17 * 12 = 58956 bytes after the
    // header. A longer file is accepted and the rest of it ignored.
    if (n >= 2 && n <= uint32_t(qb::LookFileRef::kMaxTableSize) &&
        bytes->size() >= kHeader + entries * 12) {
      auto t = std::make_shared<LookTable>();
      t->n = int(n);
      t->rgb.resize(entries * 3);
      std::memcpy(t->rgb.data(), bytes->data() + kHeader, entries * 12);
      // A table with a value that is not a number is no look.
      if (std::all_of(t->rgb.begin(), t->rgb.end(), [](float v) { return std::isfinite(v); })) {
        t->padded = padLook(t->rgb);
        return t;
      }
    }
  }
  return nullptr;
}

}  // namespace

// Looks in three places in turn: this cache, the tables other decoders hold, then the file. The
// lock is held throughout, so threads sharing this cache wait while one of them reads a file and
// do not read it twice.
std::shared_ptr<const LookTable> LookCache::get(uint32_t crc) {
  std::lock_guard lock(mutex_);
  for (const auto& [c, t] : tables_)
    if (c == crc) return t;
  const auto file = qb::LookFileRef::lutFilePath(crc);
  std::shared_ptr<const LookTable> table = sharedLooks().find(file.string());
  // A missing or bad file is not shared: the next decoder looks again, in case it was written since.
  if (!table)
    if (auto read = readLook(file)) table = sharedLooks().keep(file.string(), std::move(read));
  // A null is remembered as well, so this cache does not go back to the disk for a look it failed
  // to load.
  tables_.emplace_back(crc, table);
  return table;
}

// ---- tags ----

qb::Dictionary correctionTags(const uint8_t* sampleTuples, size_t sampleSize,
                              const std::vector<uint8_t>& activeStream,
                              const std::vector<uint8_t>& activeValues) {
  auto read = [](const uint8_t* p, size_t n) {
    std::error_code ec;
    if (!p || !n) return qb::Dictionary{};
    return qb::MetadataTupleStream::read(std::span(p, n), int64_t(n), nullptr, ec);
  };
  // Later sources win: the sample's own tuples come first, then the active stream, then the active
  // single values.
  qb::Dictionary tags = read(sampleTuples, sampleSize);
  const auto frame = tags.find("UFRM");
  // Copied out before the active metadata is merged, as that may carry a "UFRM" of its own. The
  // sample's frame number is put back at the end; if the sample had none, one from the active
  // metadata stands.
  const std::optional<qb::Value> ufrm =
      frame == tags.end() ? std::nullopt : std::optional<qb::Value>(frame->second);
  for (auto& [k, v] : read(activeStream.data(), activeStream.size())) tags.insert_or_assign(k, v);
  // The single values hold one tuple a tag: lists are taken from the stream alone.
  for (auto& [k, v] : read(activeValues.data(), activeValues.size()))
    if (k != "CTLp" && k != "DSPm") tags.insert_or_assign(k, v);
  if (ufrm) tags.insert_or_assign("UFRM", *ufrm);
  return tags;
}

Corrections resolveCorrections(const qb::Dictionary& given, int eye, bool stereo,
                               LookCache& looks) {
  // The order matters: keyframes are evaluated first, so that an eye's offsets apply to the value
  // at this frame, and only then are the groups read. Each group needs its bit in `prcs`, and a
  // bad value costs its own group without touching the others.
  Corrections c;
  qb::Dictionary tags = given;
  // Without a valid frame number no keyframe is evaluated and the plain tags are used.
  if (const auto f = number(tags, "UFRM"); f && *f >= 0 && *f <= double(UINT32_MAX))
    evaluateKeyframes(tags, uint32_t(*f));
  // The eye's offsets, kept for the alignment below.
  qb::Dictionary eyeTags;
  if (stereo) {
    const auto it = tags.find(eye == 0 ? "COL1" : "COL2");
    if (it != tags.end() && it->second.dictionary()) eyeTags = *it->second.dictionary();
    eyeTags.erase("NOPP");
    foldEye(tags, eyeTags);
  }
  if (const auto p = tags.find("PRCS"); p != tags.end()) {
    const auto v = p->second.isNumber() ? p->second.toInt64() : std::nullopt;
    // Only a tag that is present but unreadable takes kPrcsDefault here; without the tag the field
    // keeps its initial value.
    c.prcs = v ? uint32_t(*v) : kPrcsDefault;
  }
  const uint32_t on = c.prcs;

  // Without "ECRV" the picture's curve is not known, and it is left as it is.
  if ((on & kPrcsCurves) && present(tags, "ECRV")) {
    auto curve = [&](const char* tag) {
      const auto v = number(tags, tag);
      return v && *v >= 0 && *v <= double(UINT32_MAX) ? Curve::fromCode(int64_t(*v)) : Curve{0, 0};
    };
    c.encode = curve("ECRV");
    // Without "DCRV" the picture goes back to the curve it came in. A "DCRV" that is present but
    // bad is not replaced this way: it makes the curve unknown and turns the curve step off.
    c.decode = present(tags, "DCRV") ? curve("DCRV") : c.encode;
    c.primaries = present(tags, "CCRV") ? curve("CCRV") : Curve{};
    if (!c.primaries.known()) c.primaries = Curve{};
    c.curves = c.encode.known() && c.decode.known();
  }
  if (on & kPrcsWhiteBalance) {
    bool ok = true;
    const auto wb = checkedArray<4>(tags, "WBAL", 1, 1e-3, 16, ok);
    if (ok) {
      c.wb[0] = wb[0];
      // Four gains become three, the middle two averaged: {2, 1, 1.2, 1.5} gives 2, 1.1 and 1.5.
      c.wb[1] = (wb[1] + wb[2]) / 2;
      c.wb[2] = wb[3];
      c.whiteBalance = c.wb[0] != 1 || c.wb[1] != 1 || c.wb[2] != 1;
    }
  }
  if (on & kPrcsPrimaries) {
    bool ok = true;
    const auto m = checkedArray<12>(tags, "COLM", 0, -16, 16, ok);
    static constexpr double kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // An absent tag reads as twelve zeros with `ok` still true, so its presence is tested too;
    // otherwise a missing matrix would turn the picture black.
    if (ok && present(tags, "COLM") && !std::equal(m.begin(), m.end(), kIdentity)) {
      std::copy(m.begin(), m.end(), c.colm);
      c.matrix = true;
    }
    // Started afresh so that a bad matrix does not cost the gains.
    ok = true;
    const auto g = checkedArray<3>(tags, "RGBG", 1, 0, 16, ok);
    const auto y = checkedArray<3>(tags, "GAMT", 1, 0.01, 16, ok);
    const auto l = checkedArray<3>(tags, "RGBO", 0, -1, 1, ok);
    if (ok) {
      for (int i = 0; i < 3; ++i) {
        c.gain[i] = g[size_t(i)];
        c.gamma[i] = y[size_t(i)];
        c.lift[i] = l[size_t(i)];
        c.gains = c.gains || c.gain[i] != 1 || c.gamma[i] != 1 || c.lift[i] != 0;
      }
    }
  }
  if (on & kPrcsTone) {
    bool ok = true;
    const double e = checked(tags, "EXPS", 1, 1e-3, 64, ok);
    const double k = checked(tags, "CTRS", 1, 0, 16, ok);
    const double s = checked(tags, "SATU", 1, 0, 16, ok);
    double hp = checked(tags, "HPNT", 1, 1e-3, 16, ok);
    const double sharpen = checked(tags, "BLSH", 0, -1, 4, ok);
    if (ok) {
      c.exposure = e;
      c.contrast = k;
      c.saturation = s;
      // Values above 1 are accepted but act as 1, which is the neutral setting.
      c.highlight = std::min(hp, 1.0);
      c.tone = e != 1 || k != 1 || s != 1 || c.highlight < 1;
      // Not part of `tone`, but in its group: a bad "BLSH" also drops exposure, contrast and
      // saturation, and a bad one of those drops the sharpening.
      c.sharpen = sharpen;
    }
  }
  if (on & kPrcsLook) {
    const auto crc = number(tags, "LCRC");
    // The checksum may be stored as a signed or an unsigned 32-bit number. Going through int64_t
    // maps both to the same bits, -1 to 0xFFFFFFFF, where converting a negative double straight to
    // uint32_t would be undefined. Zero means no look.
    if (crc && *crc != 0 && *crc >= INT32_MIN && *crc <= UINT32_MAX)
      c.look = looks.get(uint32_t(int64_t(*crc)));
  }
  if (on & kPrcsFraming) {
    bool ok = true;
    c.offX = checked(tags, "OFFX", 0, -4, 4, ok);
    c.offY = checked(tags, "OFFY", 0, -4, 4, ok);
    c.zoom = checked(tags, "ZOOM", 1, 0.01, 100, ok);
    c.rotation = checked(tags, "OFFR", 0, -3600, 3600, ok);
    c.hZoom = checked(tags, "OFFH", 1, 0.01, 100, ok);
    c.dynZoom = checked(tags, "OFFD", 1, 0.01, 100, ok);
    c.framing = ok && (c.offX != 0 || c.offY != 0 || c.zoom != 1 || c.rotation != 0 ||
                       c.hZoom != 1 || c.dynZoom != 1);
    // The fields were filled before the whole group was known to be good, so they go back to
    // neutral when the framing is left out.
    if (!c.framing) c.offX = c.offY = c.rotation = 0, c.zoom = c.hZoom = c.dynZoom = 1;
    // The vignette is judged apart from the framing, so either can be dropped without the other.
    ok = true;
    c.vigStart = checked(tags, "VGNS", 1, 0, 4, ok);
    c.vigEnd = checked(tags, "VGNE", 1.3, 0, 8, ok);
    c.vigGain = checked(tags, "VGNG", 0, -1, 4, ok);
    c.vignette = ok && c.vigGain != 0;
  }
  if ((on & kPrcs3D) && stereo) {
    // The main values are split between the eyes, left +half and right -half; each eye's own
    // offsets add to its share.
    const double sign = eye == 0 ? 1 : -1;
    bool ok = true;
    auto share = [&](const char* tag, double lo, double hi) {
      // With a main HOFF of 0.02 the left eye gets 0.01 and the right -0.01; an offset of 0.003 of
      // the right eye's own makes that -0.007.
      const double m = checked(tags, tag, 0, lo, hi, ok);
      const double e = checked(eyeTags, tag, 0, lo, hi, ok);
      return sign * m / 2 + e;
    };
    c.alignH = share("HOFF", -1, 1);
    c.alignV = share("VOFF", -1, 1);
    c.alignRot = share("ROFF", -360, 360);
    c.keystone = share("KYST", -1, 1);
    c.tilt = share("TILT", -1, 1);
    const double dz = checked(tags, "DZOM", 1, 0.01, 100, ok);
    const double dze = checked(eyeTags, "DZOM", 1, 0.01, 100, ok);
    // The split is made on the distance from 1: a DZOM of 1.1 gives 1.05 for the left eye and 0.95
    // for the right.
    c.alignZoom = 1 + sign * (dz - 1) / 2 + (dze - 1);
    // The edges are not split: each eye gets the main value in full plus its own. Two values in
    // range can still add up to 1 or more, which the check below refuses.
    c.edgeLeft = checked(tags, "MSKL", 0, 0, 1, ok) + checked(eyeTags, "MSKL", 0, 0, 1, ok);
    c.edgeRight = checked(tags, "MSKR", 0, 0, 1, ok) + checked(eyeTags, "MSKR", 0, 0, 1, ok);
    ok = ok && c.alignZoom > 0.01 && c.edgeLeft < 1 && c.edgeRight < 1;
    c.align = ok && (c.alignH != 0 || c.alignV != 0 || c.alignRot != 0 || c.keystone != 0 ||
                     c.tilt != 0 || c.alignZoom != 1);
    if (!ok) c.edgeLeft = c.edgeRight = 0;
    if (!c.align) c.alignH = c.alignV = c.alignRot = c.keystone = c.tilt = 0, c.alignZoom = 1;
  }
  if (on & kPrcsFlips) {
    const auto f = number(tags, "CHFP");
    if (f && *f >= 0 && *f <= 15) {
      // The low two bits are for the left eye or a mono picture, the next two for the right eye. A
      // value of 9 flips the left eye horizontally (9 & 1) and the right eye vertically (9 >> 2 =
      // 2).
      const int bits = int(*f) >> (stereo && eye == 1 ? 2 : 0);
      c.flipH = bits & 1;
      c.flipV = bits & 2;
    }
  }
  if (on & kPrcsMask) {
    bool ok = true;
    const auto m = checkedArray<8>(tags, "MASK", 0, 0, 1, ok);
    if (ok && present(tags, "MASK")) {
      // Four corners as x, y pairs, reduced to the upright rectangle around them, so a slanted
      // outline masks less than its own shape. A rectangle without area, or one covering the whole
      // picture, sets no mask.
      const double x0 = std::min({m[0], m[2], m[4], m[6]}), x1 = std::max({m[0], m[2], m[4], m[6]});
      const double y0 = std::min({m[1], m[3], m[5], m[7]}), y1 = std::max({m[1], m[3], m[5], m[7]});
      const bool none = x0 == 0 && x1 == 0 && y0 == 0 && y1 == 0;
      if (!none && x1 > x0 && y1 > y0 && (x0 > 0 || y0 > 0 || x1 < 1 || y1 < 1)) {
        c.mask = true;
        c.maskRect[0] = x0, c.maskRect[1] = y0, c.maskRect[2] = x1, c.maskRect[3] = y1;
      }
    }
  }
  if (on & kPrcsSplit) {
    const auto s = number(tags, "SPLT");
    // Both ends are excluded; any other value leaves the split as it was initialised.
    if (s && *s > 0 && *s < 1) c.split = *s;
  }
  if (on & kPrcsBurnIn) c.overlays = resolveOverlays(tags, eye, stereo);
  // Taken whatever the bits of `prcs` say.
  if (const auto it = tags.find("LKEX"); it != tags.end() && it->second.text())
    c.lookExport = *it->second.text();
  return c;
}

}  // namespace qbhd
