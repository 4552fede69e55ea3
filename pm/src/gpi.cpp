// Presentation spaces and fonts: creation, logical fonts, metrics, the font
// list, and the device capabilities of window device contexts.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core.h"

namespace pm::core {
namespace {

// Cuts a name that is too long and always leaves a terminating zero. Clearing the whole field
// first also keeps stale bytes out of structures that are later copied to the program.
void copy_face(char (&dest)[FACESIZE], const std::string& src) {
    std::memset(dest, 0, FACESIZE);
    std::memcpy(dest, src.data(), std::min(src.size(), FACESIZE - 1));
}

}  // namespace

// Translates a backend font into the structure programs see. index is the position in the core's
// font list, or -1 for a font that was not chosen from it.
void fill_metrics(const backend::FontInfo& f, int index, FONTMETRICS& fm) {
    fm = FONTMETRICS{};
    copy_face(fm.szFamilyname, f.face);
    copy_face(fm.szFacename, f.face);
    fm.idRegistry = 0;
    fm.usCodePage = 850;
    fm.lEmHeight = f.em_height;
    fm.lXHeight = f.x_height;
    fm.lMaxAscender = f.ascent;
    // The descent is given here as a positive distance below the baseline; GpiQueryTextBox negates
    // the same value to get a coordinate.
    fm.lMaxDescender = f.descent;
    fm.lLowerCaseAscent = f.x_height;
    fm.lLowerCaseDescent = f.descent;
    fm.lInternalLeading = f.internal_leading;
    fm.lExternalLeading = f.external_leading;
    fm.lAveCharWidth = f.ave_char_width;
    fm.lMaxCharInc = f.max_char_width;
    fm.lEmInc = f.em_height;
    // The same sum that match_font compares with, so a height taken from these metrics and put
    // into a logical font finds this font again with no height difference.
    fm.lMaxBaselineExt = f.ascent + f.descent;
    fm.usWeightClass = f.bold ? 7 : 5;
    fm.usWidthClass = 5;
    fm.sXDeviceRes = static_cast<SHORT>(f.x_res);
    fm.sYDeviceRes = static_cast<SHORT>(f.y_res);
    fm.sFirstChar = static_cast<SHORT>(f.first_char);
    fm.sLastChar = static_cast<SHORT>(f.last_char);
    fm.sDefaultChar = '?';
    fm.sBreakChar = ' ';
    fm.sNominalPointSize = static_cast<SHORT>(f.point_tenths);
    fm.sMinimumPointSize = static_cast<SHORT>(f.point_tenths);
    fm.sMaximumPointSize = static_cast<SHORT>(f.point_tenths);
    fm.fsType = f.fixed_pitch ? FM_TYPE_FIXED : 0;
    fm.fsDefn = f.outline ? FM_DEFN_OUTLINE : 0;
    fm.fsSelection = static_cast<USHORT>((f.bold ? FM_SEL_BOLD : 0) | (f.italic ? FM_SEL_ITALIC : 0));
    fm.lUnderscoreSize = 1;
    fm.lUnderscorePosition = 2;
    fm.lStrikeoutSize = 1;
    fm.lStrikeoutPosition = f.x_height / 2;
    // Match numbers count from 1, so index -1 becomes 0, which match_font treats as "no number
    // given".
    fm.lMatch = index + 1;
}

// Finds the font a presentation space draws with, and its description if info is wanted. A null
// space, the default set or an unknown set yields the system font, so the result can be used
// without a further test.
backend::FontId ps_font(PresSpace* ps, const backend::FontInfo** info) {
    Core* c = core();
    if (ps != nullptr && ps->charset != LCID_DEFAULT) {
        auto it = ps->fonts.find(ps->charset);
        if (it != ps->fonts.end()) {
            if (info != nullptr)
                *info = it->second.font_index >= 0 ? &c->fonts[static_cast<std::size_t>(it->second.font_index)]
                                                   : &c->backend->system_font();
            return it->second.font_id;
        }
    }
    if (info != nullptr) *info = &c->backend->system_font();
    return c->backend->system_font_id();
}

}  // namespace pm::core

using namespace pm::core;

namespace {

// Chooses the display font for a logical font: by match number, else by face
// and size, preferring the selected weight and slant. -1 when none fits.
int match_font(const FATTRS& fa) {
    const auto& fonts = core()->fonts;
    // A match number outside the list is not an error: the search goes on by face name instead.
    if (fa.lMatch > 0 && static_cast<std::size_t>(fa.lMatch) <= fonts.size()) {
        const int base = fa.lMatch - 1;
        const auto& f = fonts[static_cast<std::size_t>(base)];
        const bool want_bold = (fa.fsSelection & FATTR_SEL_BOLD) != 0;
        const bool want_italic = (fa.fsSelection & FATTR_SEL_ITALIC) != 0;
        if (f.bold == want_bold && f.italic == want_italic) return base;
        // The numbered font has the wrong weight or slant, so a sibling with the same face, size
        // and horizontal resolution is looked for. If there is none, the numbered font is returned
        // and GpiCreateLogFont asks the backend for the variant.
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            const auto& g = fonts[i];
            if (g.face == f.face && g.point_tenths == f.point_tenths && g.x_res == f.x_res && g.bold == want_bold &&
                g.italic == want_italic)
                return static_cast<int>(i);
        }
        return base;
    }
    int best = -1;
    long best_score = 0;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const auto& f = fonts[i];
        // The face must match, ignoring case; size, weight and slant only rank the candidates.
        if (strcasecmp(f.face.c_str(), fa.szFacename) != 0) continue;
        // Lower is better. Each pel of difference in height or average width costs 10, and a wrong
        // weight or slant costs 5 each. A font 2 pels too high scores 20 and loses to one of the
        // right height that is not bold, at 5. A height or width of 0 is not compared.
        long score = 0;
        if (fa.lMaxBaselineExt > 0)
            score += std::labs(static_cast<long>(f.ascent + f.descent) - fa.lMaxBaselineExt) * 10;
        if (fa.lAveCharWidth > 0) score += std::labs(static_cast<long>(f.ave_char_width) - fa.lAveCharWidth) * 10;
        if (f.bold != ((fa.fsSelection & FATTR_SEL_BOLD) != 0)) score += 5;
        if (f.italic != ((fa.fsSelection & FATTR_SEL_ITALIC) != 0)) score += 5;
        // The strict comparison keeps the earlier font in the list when two score the same.
        if (best < 0 || score < best_score) {
            best = static_cast<int>(i);
            best_score = score;
        }
    }
    return best;
}

}  // namespace

HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL, ULONG flOptions) {
    Core* c = core();
    // The comma discards fail's own result, so that the caller receives GPI_ERROR. Other functions
    // here that return more than a BOOL use the same form.
    if (c == nullptr || hab != c->hab) return fail(PMERR_INVALID_HAB), GPI_ERROR;
    // Only presentation spaces associated with a window device context exist
    // here: nothing else can be drawn on.
    if (flOptions & GPIA_ASSOC) {
        const HPS h = create_ps_for_dc(hdc);
        if (h == NULLHANDLE) return fail(PMERR_INVALID_HDC), GPI_ERROR;
        return h;
    }
    return fail(PMERR_INVALID_HDC), GPI_ERROR;
}

// Cached spaces are refused: they belong to the core's own cache and are not the program's to
// destroy.
BOOL GpiDestroyPS(HPS hps) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr || ps->cached) return fail(PMERR_INVALID_HPS);
    destroy_ps(hps);
    return TRUE;
}

BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfm) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS);
    if (lMetricsLength <= 0 || pfm == nullptr) return fail(PMERR_INV_LENGTH_OR_COUNT);
    const pm::backend::FontInfo* info = nullptr;
    ps_font(ps, &info);
    // Stays -1 for the default set and for a logical font that fell back to the system font; both
    // need the search by name below.
    int index = -1;
    if (auto it = ps->fonts.find(ps->charset); ps->charset != LCID_DEFAULT && it != ps->fonts.end())
        index = it->second.font_index;
    FONTMETRICS fm;
    fill_metrics(*info, index, fm);
    // The system font was not chosen by index, so its match number is looked up by native name. If
    // it is not in the list, lMatch stays 0.
    if (index < 0) {
        const auto& fonts = core()->fonts;
        for (std::size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i].native_name == info->native_name) fm.lMatch = static_cast<LONG>(i + 1);
    }
    // Adds the attributes the program asked for, because the listed font may lack a weight or
    // slant that the backend was asked to supply.
    if (auto it = ps->fonts.find(ps->charset); ps->charset != LCID_DEFAULT && it != ps->fonts.end())
        fm.fsSelection = static_cast<USHORT>(fm.fsSelection | it->second.attrs.fsSelection);
    // Copies no more than the caller's length, so a program that passes a shorter structure gets
    // its leading fields and nothing is written behind it.
    std::memcpy(pfm, &fm, std::min<std::size_t>(static_cast<std::size_t>(lMetricsLength), sizeof fm));
    return TRUE;
}

// Fills in as many matching fonts as requested and returns how many were left over: with 8 matches
// and 5 requested, 5 are stored and 3 is returned. A request for 0 just counts. The face
// comparison is case-sensitive here, and a null or empty name matches every font.
LONG GpiQueryFonts(HPS hps, ULONG flOptions, PCSZ pszFacename, PLONG plReqFonts, LONG lMetricsLength,
                   PFONTMETRICS afmMetrics) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS), GPI_ALTERROR;
    if (plReqFonts == nullptr || *plReqFonts < 0 || lMetricsLength < 0 ||
        (*plReqFonts > 0 && (afmMetrics == nullptr || lMetricsLength == 0)) ||
        (flOptions & (QF_PUBLIC | QF_PRIVATE)) == 0)
        return fail(PMERR_INV_LENGTH_OR_COUNT), GPI_ALTERROR;
    const auto& fonts = core()->fonts;
    LONG total = 0, returned = 0;
    const std::size_t stride = static_cast<std::size_t>(lMetricsLength);
    auto* out = reinterpret_cast<unsigned char*>(afmMetrics);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (pszFacename != nullptr && *pszFacename != '\0' && fonts[i].face != pszFacename) continue;
        ++total;
        if (returned < *plReqFonts) {
            FONTMETRICS fm;
            fill_metrics(fonts[i], static_cast<int>(i), fm);
            // Entries lie the caller's length apart, not sizeof fm, so the program can step
            // through them with its own structure size.
            std::memcpy(out + stride * static_cast<std::size_t>(returned), &fm, std::min(stride, sizeof fm));
            ++returned;
        }
    }
    *plReqFonts = returned;
    return total - returned;
}

// Binds a set id to a font for this presentation space; GpiSetCharSet must then select it before
// text uses it. An id in use is refused, so its font has to be deleted first and is not lost by
// overwriting.
LONG GpiCreateLogFont(HPS hps, PSTR8, LONG lcid, PFATTRS pfat) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS), GPI_ERROR;
    if (pfat == nullptr || lcid < 1 || lcid > LCID_MAX) return fail(PMERR_INVALID_SETID), GPI_ERROR;
    if (ps->fonts.count(lcid) != 0) return fail(PMERR_SETID_IN_USE), GPI_ERROR;
    LogFont lf;
    lf.attrs = *pfat;
    lf.font_index = match_font(*pfat);
    Core* c = core();
    if (lf.font_index >= 0) {
        // The backend realises a selected weight or slant that the listed
        // font does not have itself (X11: the face's bold or italic variant).
        pm::backend::FontInfo wanted = c->fonts[static_cast<std::size_t>(lf.font_index)];
        wanted.bold |= (pfat->fsSelection & FATTR_SEL_BOLD) != 0;
        wanted.italic |= (pfat->fsSelection & FATTR_SEL_ITALIC) != 0;
        lf.font_id = c->backend->load_font(wanted);
        // Nothing has been stored at this point, so the set id stays free after a failed load.
        if (lf.font_id == 0) return fail(PMERR_FONT_NOT_LOADED), GPI_ERROR;
    } else {
        // No load took place, and font_index stays -1 to record that. GpiDeleteSetId relies on it
        // to avoid releasing the system font.
        lf.font_id = c->backend->system_font_id();
    }
    const LONG result = lf.font_index >= 0 ? FONT_MATCH : FONT_DEFAULT;
    ps->fonts[lcid] = lf;
    return result;
}

BOOL GpiDeleteSetId(HPS hps, LONG lcid) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS);
    auto it = ps->fonts.find(lcid);
    if (it == ps->fonts.end()) return fail(PMERR_INVALID_SETID);
    // The selected set cannot be deleted; the program has to switch to another one first, so
    // charset does not point to an erased entry.
    if (ps->charset == lcid) return fail(PMERR_SETID_IN_USE);
    if (it->second.font_index >= 0) core()->backend->release_font(it->second.font_id);
    ps->fonts.erase(it);
    return TRUE;
}

// Accepts only the default or an existing set. Together with the refusal in GpiDeleteSetId this
// keeps charset referring to a font that ps_font can find.
BOOL GpiSetCharSet(HPS hps, LONG lcid) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS);
    if (lcid != LCID_DEFAULT && ps->fonts.count(lcid) == 0) return fail(PMERR_INVALID_SETID);
    ps->charset = lcid;
    return TRUE;
}

LONG GpiQueryCharSet(HPS hps) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS), GPI_ERROR;
    return ps->charset;
}

BOOL GpiSetCharMode(HPS hps, LONG lMode) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS);
    if (lMode < CM_DEFAULT || lMode > CM_MODE3) return fail(PMERR_INVALID_PARAMETER);
    // The default is stored as the mode it stands for, so GpiQueryCharMode then reports CM_MODE1
    // and not CM_DEFAULT.
    ps->char_mode = lMode == CM_DEFAULT ? CM_MODE1 : lMode;
    return TRUE;
}

LONG GpiQueryCharMode(HPS hps) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS), GPI_ERROR;
    return ps->char_mode;
}

BOOL GpiSetCharBox(HPS hps, PSIZEF psizfxBox) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS);
    if (psizfxBox == nullptr) return fail(PMERR_INVALID_PARAMETER);
    ps->char_box = *psizfxBox;
    return TRUE;
}

BOOL GpiSetColor(HPS hps, LONG lColor) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS);
    if (!valid_colour(lColor) && lColor != CLR_DEFAULT) return fail(PMERR_INVALID_PARAMETER);
    // The default is resolved when it is set. GpiQueryColor therefore returns CLR_NEUTRAL for it,
    // and its error value CLR_DEFAULT is not confused with a colour set here.
    ps->colour = lColor == CLR_DEFAULT ? CLR_NEUTRAL : lColor;
    return TRUE;
}

LONG GpiQueryColor(HPS hps) {
    PresSpace* ps = find_ps(hps);
    return ps != nullptr ? ps->colour : (fail(PMERR_INVALID_HPS), CLR_DEFAULT);
}

BOOL GpiSetBackColor(HPS hps, LONG lColor) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS);
    if (!valid_colour(lColor) && lColor != CLR_DEFAULT) return fail(PMERR_INVALID_PARAMETER);
    ps->back_colour = lColor == CLR_DEFAULT ? CLR_BACKGROUND : lColor;
    return TRUE;
}

LONG GpiQueryBackColor(HPS hps) {
    PresSpace* ps = find_ps(hps);
    return ps != nullptr ? ps->back_colour : (fail(PMERR_INVALID_HPS), CLR_DEFAULT);
}

// Fills alArray with consecutive capabilities starting at lStart, so element i belongs to number
// lStart + i. Numbers not handled below yield 0 instead of an error.
BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, PLONG alArray) {
    Core* c = core();
    if (c == nullptr || c->dcs.count(hdc) == 0) return fail(PMERR_INVALID_HDC);
    if (lStart < 1 || lCount < 0 || (lCount > 0 && alArray == nullptr) || lCount > 1000)
        return fail(PMERR_INV_LENGTH_OR_COUNT);
    for (LONG i = 0; i < lCount; ++i) {
        LONG v = 0;
        switch (lStart + i) {
            case CAPS_WIDTH: v = c->desktop.cx; break;
            case CAPS_HEIGHT: v = c->desktop.cy; break;
            // Turns dots per inch into pels per metre, an inch being 0.0254 metres: 96 gives
            // 960000 / 254 = 3779. Multiplying first keeps the precision in integer arithmetic.
            case CAPS_HORIZONTAL_RESOLUTION: v = c->backend->font_x_res() * 10000 / 254; break;
            case CAPS_VERTICAL_RESOLUTION: v = c->backend->font_y_res() * 10000 / 254; break;
            case CAPS_HORIZONTAL_FONT_RES: v = c->backend->font_x_res(); break;
            case CAPS_VERTICAL_FONT_RES: v = c->backend->font_y_res(); break;
            case CAPS_COLORS: v = 16; break;
            default: v = 0; break;
        }
        alArray[i] = v;
    }
    return TRUE;
}

// Measures with the font that ps_font finds for the selected set. An empty string is allowed, even
// with a null pointer, and gives a box of width 0.
BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCSZ pchString, LONG lCount2, PPOINTL aptlPoints) {
    PresSpace* ps = find_ps(hps);
    if (ps == nullptr) return fail(PMERR_INVALID_HPS);
    if (lCount1 < 0 || lCount2 < 0 || lCount2 > TXTBOX_COUNT || (lCount1 > 0 && pchString == nullptr) ||
        (lCount2 > 0 && aptlPoints == nullptr))
        return fail(PMERR_INV_LENGTH_OR_COUNT);
    const pm::backend::FontInfo* info = nullptr;
    const pm::backend::FontId font = ps_font(ps, &info);
    const LONG width =
        core()->backend->text_width(font, std::string_view(pchString, static_cast<std::size_t>(lCount1)));
    const LONG up = info->ascent, down = -info->descent;
    // Coordinates are relative to the start of the baseline, with y upwards: top left, bottom
    // left, top right, bottom right, then the point where following text would start. With ascent
    // 12, descent 3 and width 40 these are (0,12), (0,-3), (40,12), (40,-3) and (40,0). A smaller
    // lCount2 takes the first ones.
    const POINTL box[TXTBOX_COUNT] = {{0, up}, {0, down}, {width, up}, {width, down}, {width, 0}};
    for (LONG i = 0; i < lCount2; ++i) aptlPoints[i] = box[i];
    return TRUE;
}
