// Graphics services of our Presentation Manager layer: presentation spaces,
// logical fonts, font metrics, device capabilities.
#pragma once

#include "pm/os2def.h"

inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;
inline constexpr LONG GPI_ALTERROR = -1;

// GpiCreatePS options.
inline constexpr ULONG PU_ARBITRARY = 0x0004;
inline constexpr ULONG PU_PELS = 0x0008;
inline constexpr ULONG GPIT_NORMAL = 0x0000;
inline constexpr ULONG GPIT_MICRO = 0x1000;
inline constexpr ULONG GPIA_NOASSOC = 0x0000;
inline constexpr ULONG GPIA_ASSOC = 0x4000;

// Font ids.
inline constexpr LONG LCID_DEFAULT = 0;
inline constexpr LONG LCID_MAX = 254;

// GpiQueryFonts options.
inline constexpr ULONG QF_PUBLIC = 0x0001;
inline constexpr ULONG QF_PRIVATE = 0x0002;

// GpiCreateLogFont results.
inline constexpr LONG FONT_DEFAULT = 1;
inline constexpr LONG FONT_MATCH = 2;

// Character modes.
inline constexpr LONG CM_DEFAULT = 0;
inline constexpr LONG CM_MODE1 = 1;
inline constexpr LONG CM_MODE2 = 2;
inline constexpr LONG CM_MODE3 = 3;

// FONTMETRICS fsType / fsDefn / fsSelection bits.
inline constexpr USHORT FM_TYPE_FIXED = 0x0001;
inline constexpr USHORT FM_TYPE_LICENSED = 0x0002;
inline constexpr USHORT FM_DEFN_OUTLINE = 0x0001;
inline constexpr USHORT FM_DEFN_GENERIC = 0x8000;
inline constexpr USHORT FM_SEL_ITALIC = 0x0001;
inline constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
inline constexpr USHORT FM_SEL_NEGATIVE = 0x0004;
inline constexpr USHORT FM_SEL_OUTLINE = 0x0008;
inline constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
inline constexpr USHORT FM_SEL_BOLD = 0x0020;

// FATTRS fsSelection / fsType / fsFontUse. The selection bits and the font
// use values are fixed by the viewer's design.
inline constexpr USHORT FATTR_SEL_ITALIC = 0x0001;
inline constexpr USHORT FATTR_SEL_UNDERSCORE = 0x0002;
inline constexpr USHORT FATTR_SEL_STRIKEOUT = 0x0010;
inline constexpr USHORT FATTR_SEL_BOLD = 0x0020;
inline constexpr USHORT FATTR_TYPE_FIXED = 0x0002;  // the value the viewer stores
inline constexpr USHORT FATTR_FONTUSE_NOMIX = 0x0002;
inline constexpr USHORT FATTR_FONTUSE_OUTLINE = 0x0004;

inline constexpr std::size_t FACESIZE = 32;

// Metrics of one font, in pels of its device resolution.
struct FONTMETRICS {
    char szFamilyname[FACESIZE];
    char szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lEmHeight;
    LONG lXHeight;
    LONG lMaxAscender;
    LONG lMaxDescender;
    LONG lLowerCaseAscent;
    LONG lLowerCaseDescent;
    LONG lInternalLeading;
    LONG lExternalLeading;
    LONG lAveCharWidth;
    LONG lMaxCharInc;
    LONG lEmInc;
    LONG lMaxBaselineExt;
    SHORT sCharSlope;
    SHORT sInlineDir;
    SHORT sCharRot;
    USHORT usWeightClass;
    USHORT usWidthClass;
    SHORT sXDeviceRes;
    SHORT sYDeviceRes;
    SHORT sFirstChar;
    SHORT sLastChar;
    SHORT sDefaultChar;
    SHORT sBreakChar;
    SHORT sNominalPointSize;
    SHORT sMinimumPointSize;
    SHORT sMaximumPointSize;
    USHORT fsType;
    USHORT fsDefn;
    USHORT fsSelection;
    USHORT fsCapabilities;
    LONG lSubscriptXSize;
    LONG lSubscriptYSize;
    LONG lSubscriptXOffset;
    LONG lSubscriptYOffset;
    LONG lSuperscriptXSize;
    LONG lSuperscriptYSize;
    LONG lSuperscriptXOffset;
    LONG lSuperscriptYOffset;
    LONG lUnderscoreSize;
    LONG lUnderscorePosition;
    LONG lStrikeoutSize;
    LONG lStrikeoutPosition;
    SHORT sKerningPairs;
    SHORT sFamilyClass;
    LONG lMatch;
};
using PFONTMETRICS = FONTMETRICS*;
static_assert(sizeof(FONTMETRICS) == 208, "FONTMETRICS keeps the record length the viewer allocates");

// Attributes of a logical font.
struct FATTRS {
    USHORT usRecordLength;
    USHORT fsSelection;
    LONG lMatch;
    char szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lMaxBaselineExt;
    LONG lAveCharWidth;
    USHORT fsType;
    USHORT fsFontUse;
};
using PFATTRS = FATTRS*;
static_assert(sizeof(FATTRS) == 56, "FATTRS keeps the record length the viewer stores");

// Device capabilities.
inline constexpr LONG CAPS_WIDTH = 3;
inline constexpr LONG CAPS_HEIGHT = 4;
inline constexpr LONG CAPS_HORIZONTAL_RESOLUTION = 7;
inline constexpr LONG CAPS_VERTICAL_RESOLUTION = 8;
inline constexpr LONG CAPS_HORIZONTAL_FONT_RES = 22;
inline constexpr LONG CAPS_VERTICAL_FONT_RES = 23;
inline constexpr LONG CAPS_COLORS = 24;

HPS GpiCreatePS(HAB hab, HDC hdc, PSIZEL psizlSize, ULONG flOptions);
BOOL GpiDestroyPS(HPS hps);
BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics);
// Returns the number of fonts not returned, or GPI_ALTERROR.
LONG GpiQueryFonts(HPS hps, ULONG flOptions, PCSZ pszFacename, PLONG plReqFonts, LONG lMetricsLength,
                   PFONTMETRICS afmMetrics);
LONG GpiCreateLogFont(HPS hps, PSTR8 pName, LONG lcid, PFATTRS pfatAttrs);
BOOL GpiDeleteSetId(HPS hps, LONG lcid);
BOOL GpiSetCharSet(HPS hps, LONG llcid);
LONG GpiQueryCharSet(HPS hps);
BOOL GpiSetCharMode(HPS hps, LONG lMode);
LONG GpiQueryCharMode(HPS hps);
BOOL GpiSetCharBox(HPS hps, PSIZEF psizfxBox);
BOOL GpiSetColor(HPS hps, LONG lColor);
LONG GpiQueryColor(HPS hps);
BOOL GpiSetBackColor(HPS hps, LONG lColor);
LONG GpiQueryBackColor(HPS hps);

BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, PLONG alArray);

// The box a text would take in the presentation space's font, relative to
// its start on the baseline: top left, bottom left, top right, bottom right
// and the point where the next text would start (TXTBOX_CONCAT).
inline constexpr LONG TXTBOX_TOPLEFT = 0;
inline constexpr LONG TXTBOX_BOTTOMLEFT = 1;
inline constexpr LONG TXTBOX_TOPRIGHT = 2;
inline constexpr LONG TXTBOX_BOTTOMRIGHT = 3;
inline constexpr LONG TXTBOX_CONCAT = 4;
inline constexpr LONG TXTBOX_COUNT = 5;
BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCSZ pchString, LONG lCount2, PPOINTL aptlPoints);
