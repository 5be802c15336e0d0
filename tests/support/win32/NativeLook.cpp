// What the Win32 windows show.
#include "support/NativeLook.h"

#include <windows.h>

#include <vector>

namespace testing_support::native {
namespace {

HWND Of(const vcl::TControl& control) {
    return static_cast<HWND>(control.Widget()->Handle());
}

} // namespace

std::string Text(const vcl::TControl& control) {
    char text[1024] = {};
    // Copies at most 1023 characters and the terminator; longer text is cut.
    GetWindowTextA(Of(control), text, sizeof text);
    return text;
}

std::string TypeInto(const vcl::TEdit& edit, const std::string& keys) {
    const LRESULT end = GetWindowTextLengthA(Of(edit));
    // Equal start and end leave no selection and put the caret last, so the characters below are
    // appended.
    SendMessageA(Of(edit), EM_SETSEL, static_cast<WPARAM>(end), end);
    // Each char goes through unsigned char: where char is signed, 0xE9 would otherwise be
    // sign-extended to a huge WPARAM.
    for (char c : keys)
        SendMessageA(Of(edit), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
    return Text(edit);
}

bool Editable(const vcl::TComboBox& combo) {
    // CBS_DROPDOWNLIST (3) contains the bit of CBS_DROPDOWN (2), so both bits are masked and
    // compared; testing for 2 alone would also accept a pure list.
    return (GetWindowLongPtrA(Of(combo), GWL_STYLE) & CBS_DROPDOWNLIST) == CBS_DROPDOWN;
}

int Count(const vcl::TComboBox& combo) {
    return static_cast<int>(SendMessageA(Of(combo), CB_GETCOUNT, 0, 0));
}

int ItemHeight(const vcl::TComboBox& combo) {
    // Index 0 asks for the list items' height; -1 would ask for the selection field's.
    return static_cast<int>(SendMessageA(Of(combo), CB_GETITEMHEIGHT, 0, 0));
}

int ItemHeight(const vcl::TListBox& list) {
    return static_cast<int>(SendMessageA(Of(list), LB_GETITEMHEIGHT, 0, 0));
}

int Width(const vcl::TControl& control) {
    RECT r{};
    GetWindowRect(Of(control), &r);
    return r.right - r.left;
}

bool Enabled(const vcl::TControl& control) {
    // Looks at this window's own state: a child of a disabled parent still counts as enabled.
    return IsWindowEnabled(Of(control)) != FALSE;
}

int FontHeight(const vcl::TControl& control) {
    const auto font = reinterpret_cast<HFONT>(SendMessageA(Of(control), WM_GETFONT, 0, 0));
    LOGFONTA look{};
    if (!font || GetObjectA(font, sizeof look, &look) == 0) return 0;
    // A negative lfHeight is a character height and a positive one a cell height; -11 comes back
    // as 11.
    return look.lfHeight < 0 ? -look.lfHeight : look.lfHeight;
}

// Asks the control's parent chain what the pointer over its inside shows, as Windows asks when
// the mouse moves.
bool ShowsCursor(const vcl::TControl& control, vcl::TCursor cursor) {
    HWND hwnd = Of(control);
    // Clears the cursor first, so one left from earlier can't pass for the answer.
    SetCursor(nullptr);
    SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    const char* id = cursor == vcl::crHourGlass ? IDC_WAIT
                     : cursor == vcl::crIBeam   ? IDC_IBEAM
                                                : IDC_ARROW;
    // Handles can be compared because LoadCursor returns the same shared handle for a system
    // cursor each time.
    return GetCursor() == LoadCursor(nullptr, id);
}

Rect Place(const vcl::TControl& form) {
    RECT r{};
    GetWindowRect(Of(form), &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Rect Bounds(const vcl::TControl& control) {
    HWND hwnd = Of(control);
    RECT r{};
    GetWindowRect(hwnd, &r);
    // Two points, the corners of r, go from screen coordinates to the parent's client area.
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

bool SendDensityChange(const vcl::TControl& form, int ppi, const Rect& suggested) {
    // RECT holds edges, not sizes: left 10 and width 200 make right 210.
    RECT r{suggested.left, suggested.top, suggested.left + suggested.width,
           suggested.top + suggested.height};
    // SendMessage returns only after the window has handled the message, so pointing to the local
    // r is enough.
    SendMessageA(Of(form), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(ppi, ppi),
                 reinterpret_cast<LPARAM>(&r));
    return true;
}

Rect ScreenArea() {
    RECT r{};
    // The primary monitor's area without the taskbar.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

} // namespace testing_support::native
