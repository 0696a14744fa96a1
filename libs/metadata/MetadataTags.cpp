/*
 * Holds the fixed tables that say how each tag is stored and what it is called, and answers
 * lookups in them. The compact groups are unfolded into a hash map keyed by the tag's 32-bit code
 * on the first lookup, and the display names go into a map of their own. The stream reader and
 * writer both choose their layout from the same entry, so changing a tag's kind changes both
 * directions at once. Neither map changes after it is built.
 */
#include "MetadataTags.h"

#include <unordered_map>

namespace qb {
namespace {

// One row describes every tag in its list, so a tag that differs in kind, count or accepted values
// needs a row of its own.
struct TagGroup {
    // The table builder steps by five characters, so the single space matters, also at the end of
    // a literal that continues on the next line. Without it the following tags would be cut at the
    // wrong places.
    std::string_view tags;  // four-character tags separated by one space
    TagKind kind;
    // Checked for FloatGroup rows and for ArrayOfCount values, and 0 elsewhere. The stream writer
    // collects a group in an array of 12 doubles, which COLM fills exactly, so a larger count
    // needs that array enlarged too.
    std::uint8_t count;
    // Governs addObject alone. A row marked Nothing can still be read from a stream or written to
    // one: DOSF, for instance, is handled there like the other pairs of floats.
    TagAccepts accepts;
};

// clang-format off
constexpr TagGroup kTagGroups[] = {
    {"ANKE ANKF ANKG ANKN ASPI ATC1 ATC2 ATC3 ATC4 ATC5 AUDI CAML CMDL DATE DFFM DFMT DFNT "
     "DISK DPNG DPXF DSCP DSCR FIRM INKD INKE INKF INKG INKN KNDU KNEN KNST LABR LKEX LOGC "
     "LOOK NAME PULI PULO REEA REEL SCES SDAT SDUR SEND SOUN SPIO STIM TAPE TC24 TC25 TC30 "
     "TC3N TC4A TC5P TC60 TIMA TIMC TIME TIMF TIMS TRNS UNCP VFXF VFXR",
                                                        TagKind::Text,          0, TagAccepts::Anything},
    {"DTAG",                                            TagKind::FourCC,        0, TagAccepts::Anything},
    {"AFFI BMTX CHNL CPUM DEMO DPLX DTDR DTFI DTFO DTIN HIST IGNR MRKG NUMC PRCS SPIP SUBT "
     "UFRM VTSP WVFM ZVST",                             TagKind::IntegerL,      0, TagAccepts::Number},
    {"ACDL ATZM CACT CADN CALI CCRV CHFP CLSF CLSR CLSY CMIX CMVL CQUL CSWP CV67 DCRV DJST "
     "ECRV FORC LCRC LYUV OVER PCRV PF3D PRNT TOOL VCHN",
                                                        TagKind::IntegerH,      0, TagAccepts::Number},
    {"GHTL GHTR",                                       TagKind::IntegerHOut,   0, TagAccepts::Nothing},
    {"PIXR",                                            TagKind::PixelRatio,    0, TagAccepts::Number},
    {"GAIN KNED MDFr SCEN SHOT SHUT TAKE",              TagKind::Integer16,     0, TagAccepts::Number},
    {"BFMT CAMR PROJ TIMB TIMD",                        TagKind::Integer8,      0, TagAccepts::Number},
    {"ASCS BLSH CTRS DFSZ DSWD DXPS DYPS DZOM EXPS HOFF HPNT HSAT KYST MSKL MSKR OFFC OFFD "
     "OFFH OFFR OFFW OFFX OFFY ROFF SATU SMCR SMSG SMVD SPLT TILT VGNE VGNG VGNS VOFF ZOOM",
                                                        TagKind::Float,         0, TagAccepts::Number},
    {"DASF DPNS DPOS DTSF WBKT",                        TagKind::FloatGroup,    2, TagAccepts::ArrayOfCount},
    {"DOSF",                                            TagKind::FloatGroup,    2, TagAccepts::Nothing},
    {"GAMT RGBG RGBO",                                  TagKind::FloatGroup,    3, TagAccepts::ArrayOfCount},
    {"DBCL DFCL DSCL WBAL",                             TagKind::FloatGroup,    4, TagAccepts::ArrayOfCount},
    {"MASK",                                            TagKind::FloatGroup,    8, TagAccepts::ArrayOfCount},
    {"ASCM",                                            TagKind::FloatGroup,    9, TagAccepts::ArrayOfCount},
    {"COLM",                                            TagKind::FloatGroup,   12, TagAccepts::ArrayOfCount},
    {"DPXI DPXM DPXO DPXT DPXU FREE GUID NOPP",         TagKind::Raw,           0, TagAccepts::Data},
    {"BADP",                                            TagKind::IntegerArray,  0, TagAccepts::Nothing},
    {"SNID",                                            TagKind::IntegerArray,  0, TagAccepts::Anything},
    {"COL1 COL2",                                       TagKind::Nested,        0, TagAccepts::Anything},
    {"DSPm",                                            TagKind::NestedList,    0, TagAccepts::Anything},
    {"CTLp",                                            TagKind::Keyframes,     0, TagAccepts::Anything},
    {"SCPg",                                            TagKind::IntegerList,   0, TagAccepts::Nothing},
    {"CMId DRPt DRTr KWRd LOCn PRDl PROd SHTy",         TagKind::TextList,      0, TagAccepts::Nothing},
    {"REGN",                                            TagKind::RegisterName,  0, TagAccepts::Nothing},
    {"REGV",                                            TagKind::RegisterValue, 0, TagAccepts::Nothing},
    {"TAGN",                                            TagKind::TagName,       0, TagAccepts::Nothing},
    {"TAGV",                                            TagKind::TagValue,      0, TagAccepts::Nothing},
};

// Kept apart from the groups because many tags have no display name; a lookup here does not
// consult the groups, nor they this list.
constexpr std::pair<std::string_view, std::string_view> kDisplayNames[] = {
    {"COLM", "Color Matrix"},   {"BMTX", "Unity Matrix"},     {"SATU", "Saturation"},
    {"BLSH", "BlurSharpen"},    {"RGBG", "RGB Gain"},         {"RGBO", "RGB Black Offset"},
    {"TIMC", "Timecode"},       {"TIMA", "Timecode ALT"},     {"TIMB", "Timecode Base"},
    {"TIMD", "TC Dropframe"},   {"REEL", "Reel name"},        {"REEA", "Reel name ALT"},
    {"LOGC", "Log comment"},    {"WBAL", "White balance"},    {"LOOK", "LOOK file"},
    {"LCRC", "LOOK CRC"},       {"ECRV", "Encode Curve"},     {"DCRV", "Decode Curve"},
    {"CCRV", "Primaries Curve"},{"TAKE", "Take number"},      {"SHOT", "Shot number"},
    {"SCEN", "Scene number"},   {"PROJ", "Project number"},   {"CAMR", "Camera number"},
    {"DATE", "Encode Date"},    {"TIME", "Encode Time"},      {"SDAT", "Source Date"},
    {"STIM", "Source Time"},    {"PRNT", "Fingerprint"},      {"PIXR", "Pixel ratio"},
    {"BFMT", "Bayer format"},   {"SUBT", "QBHD subtype"},     {"GAMT", "Channel gamma"},
    {"MKGD", "Mark good take"}, {"UFRM", "Unique frame num"}, {"GAIN", "Camera gain"},
    {"SHUT", "Shutter speed"},  {"CLSY", "Color space YUV"},  {"CLSR", "Color space RGB"},
    {"PCRV", "Encode preset"},  {"ANKE", "Aux Ink out"},      {"ANKF", "Aux Ink film type"},
    {"ANKG", "Aux Ink edge type"}, {"ANKN", "Aux Ink"},       {"ASCM", "ASC_SOP"},
    {"ASCS", "ASC_SAT"},        {"WBKT", "WB Kelvin/tint"},
};
// clang-format on

const std::unordered_map<std::uint32_t, TagInfo>& tagTable()
{
    // Built once, on the first call, and the language guards that initialisation between threads.
    // The map is constant afterwards, so pointers to its entries stay valid.
    static const auto table = [] {
        std::unordered_map<std::uint32_t, TagInfo> t;
        // For "GHTL GHTR", nine characters long, the inner loop takes the tags at 0 and 5 and
        // stops at 10. Should a tag stand in two rows, emplace keeps the first.
        for (const auto& g : kTagGroups)
            for (std::size_t i = 0; i + 4 <= g.tags.size(); i += 5)
                t.emplace(tagCode(g.tags.substr(i, 4)), TagInfo{g.kind, g.count, g.accepts});
        return t;
    }();
    return table;
}

}  // namespace

// Answers a pointer into the shared table, which the caller must not free. The stream reader uses
// this form because it already has the code, and skips a tuple when the answer is null.
const TagInfo* findTag(std::uint32_t code)
{
    const auto& t = tagTable();
    auto it = t.find(code);
    return it == t.end() ? nullptr : &it->second;
}

const TagInfo* findTag(std::string_view tag)
{
    // tagCode reads four characters without checking, so other lengths must stop here. This also
    // turns away longer dictionary keys such as "CTLPData".
    if (tag.size() != 4) return nullptr;
    return findTag(tagCode(tag));
}

std::optional<std::string_view> tagDisplayName(std::string_view tag)
{
    // Keys and names are views of string literals, which live as long as the program, so the map
    // copies no text and the view handed out stays valid.
    static const auto names = [] {
        std::unordered_map<std::string_view, std::string_view> m;
        for (const auto& [t, n] : kDisplayNames) m.emplace(t, n);
        return m;
    }();
    // The comparison is exact, so letter case counts, and a text of any length may be asked for.
    auto it = names.find(tag);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

}  // namespace qb
