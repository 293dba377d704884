/*
 * Draws one owner-drawn side-bar button and holds the GDI objects it needs. The constructor
 * creates the brushes, `SetAccentColor` and `SetFont` replace the accent brush and the font, and
 * the destructor deletes whatever is left. `Draw` runs for each WM_DRAWITEM. It paints a white tab
 * polygon and an accent stripe polygon, paints the stripe black while the button is pressed, then
 * writes the window caption in the rotated font. It places the caption from the text's measured
 * size and offsets scaled to the system DPI. `Attach` must come before `SetFont` and `Draw`, since
 * both read the button's window.
 */
#include "ui/win32/page_button.h"

#include <string>

#include "notify/dpi_scale.h"
#include "notify/win32/dpi.h"
#include "text/encoding.h"
#include "ui/frame_control_rules.h"

namespace lw {

namespace {
// Copies `count` points into the Win32 POINT array that `Polygon` needs.
void ToPoints(const Point* from, POINT* to, int count) {
    for (int i = 0; i < count; ++i) to[i] = POINT{from[i].x, from[i].y};
}
}  // namespace

// The accent brush starts from the default colour; `SetAccentColor` replaces it later, and the
// destructor deletes all three brushes.
CPageButton::CPageButton()
    : accent_(kPageButtonDefaultAccent),
      accentBrush_(CreateSolidBrush(accent_)),
      white_(CreateSolidBrush(RGB(255, 255, 255))),
      black_(CreateSolidBrush(RGB(0, 0, 0))) {}

CPageButton::~CPageButton() {
    DeleteObject(accentBrush_);
    DeleteObject(white_);
    DeleteObject(black_);
    // `font_` exists only after `SetFont` has run.
    if (font_) DeleteObject(font_);
}

void CPageButton::SetAccentColor(COLORREF color) {
    accent_ = color;
    // The old brush is deleted before its replacement is made. The accent pen is not stored;
    // `Draw` builds it from `accent_` on each call.
    DeleteObject(accentBrush_);
    accentBrush_ = CreateSolidBrush(color);
}

void CPageButton::SetFont(std::string_view faceCp932, int points, bool bold, bool italic, bool underline) {
    // Reads the button's vertical pixels per inch so that `points` can become a pixel height, so
    // `Attach` must have run first.
    HDC dc = GetDC(button_);
    const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(button_, dc);
    LOGFONTW lf{};
    lf.lfHeight = FontHeightOfPoints(points, ppi);
    // Escapement and orientation are in tenths of a degree, so 900 turns the text 90 degrees
    // counter-clockwise and the caption reads upwards.
    lf.lfEscapement = 900;
    lf.lfOrientation = 900;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = FF_MODERN | VARIABLE_PITCH;
    const std::wstring face = Cp932ToUtf16(faceCp932);
    // Copies at most LF_FACESIZE - 1 characters. Because `lf` was zero-filled, the face name
    // always stays terminated, and a longer name is cut short.
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    if (font_) DeleteObject(font_);
    font_ = CreateFontIndirectW(&lf);
    // TRUE asks the button to redraw with the new font.
    SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

void CPageButton::Draw(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    // The shape gives five tab corners and four stripe corners, both taken from the item
    // rectangle.
    const PageButtonShape shape = PageButtonShapeIn(r.left, r.top, r.right, r.bottom);
    POINT tab[5], stripe[4];
    ToPoints(shape.tab, tab, 5);
    ToPoints(shape.stripe, stripe, 4);

    SetBkMode(dc, TRANSPARENT);
    HPEN whitePen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN accentPen = CreatePen(PS_SOLID, 1, accent_);
    HGDIOBJ oldPen = SelectObject(dc, whitePen);
    HGDIOBJ oldBrush = SelectObject(dc, white_);
    Polygon(dc, tab, 5);
    SelectObject(dc, accentPen);
    SelectObject(dc, accentBrush_);
    Polygon(dc, stripe, 4);
    // While pressed, the stripe is painted again in black over the accent fill.
    if (item.itemState & ODS_SELECTED) {
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, black_);
        Polygon(dc, stripe, 4);
    }
    ::SetTextColor(dc, text_);
    // Falls back to the stock GUI font when `SetFont` never ran.
    HGDIOBJ oldFont = SelectObject(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    wchar_t text[256] = {};
    // Reads at most 255 characters of caption; `length` is the count actually copied.
    const int length = GetWindowTextW(button_, text, 256);
    // The substitute fonts of some systems are larger than the intended one: keep the caption inside.
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    const int dpi = SystemDpi();
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The text is rotated, so the line height (`tmHeight`) spans the button's width and the text
    // extent (`extent.cx`) spans its height. Each position comes from one of these, the matching
    // button side and a DPI-scaled offset.
    const int x = PageButtonTextX(metrics.tmHeight, r.right - r.left, ScaleToDpi(kPageButtonTextAt.x, dpi));
    const int y = PageButtonTextY(extent.cx, r.bottom - r.top, ScaleToDpi(kPageButtonTextAt.y, dpi));
    TextOutW(dc, r.left + x, r.top + y, text, length);
    // The original objects are selected back before the pens are deleted, because GDI objects must
    // not be deleted while they are selected into a DC.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(whitePen);
    DeleteObject(accentPen);
}

}  // namespace lw
