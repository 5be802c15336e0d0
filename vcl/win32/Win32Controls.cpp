#include "Win32Controls.h"

namespace vcl::win32 {

TCursor screenCursor = crDefault;

Win32Widget::~Win32Widget() {
    if (IsWindow(hwnd_)) {
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (brush_) DeleteObject(brush_);
}

Win32Widget* Win32Widget::Of(HWND hwnd) {
    return hwnd ? reinterpret_cast<Win32Widget*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)) : nullptr;
}

void Win32Widget::Attach(HWND hwnd, HFONT font) {
    hwnd_ = hwnd;
    font_ = font;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (font) SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void Win32Widget::SetBrushColor(TColor color) {
    if (brush_) DeleteObject(brush_);
    brush_ = nullptr;
    if (color != clDefault) {
        color_ = IsSystemColor(color) ? GetSysColor(static_cast<int>(color & 0xFF))
                                      : static_cast<COLORREF>(color & 0x00FFFFFF);
        brush_ = CreateSolidBrush(color_);
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
}

namespace {

const char* const ActiveControlProperty = "KamploActiveControl";

} // namespace

void EnableFocused(HWND control, bool enabled) {
    HWND form = GetAncestor(control, GA_ROOT);
    if (!enabled && GetFocus() == control) {
        SetPropA(form, ActiveControlProperty, control);
        // Disabling the focused window would leave the focus nowhere: Tab and Enter would do
        // nothing until a click.
        SetFocus(form);
    }
    EnableWindow(control, enabled);
    if (enabled && GetPropA(form, ActiveControlProperty) == control) {
        RemovePropA(form, ActiveControlProperty);
        if (GetFocus() == form || GetFocus() == nullptr) SetFocus(control);
    }
}

namespace {

// Colours of child controls, the read-only edits (which ask as statics) included.
LRESULT HandleColor(WPARAM wParam, LPARAM lParam, bool* handled) {
    const Win32Widget* widget = Win32Widget::Of(reinterpret_cast<HWND>(lParam));
    if (!widget || !widget->Brush()) return 0;
    SetBkColor(reinterpret_cast<HDC>(wParam), widget->ColorRef());
    *handled = true;
    return reinterpret_cast<LRESULT>(widget->Brush());
}

} // namespace

LRESULT HandleContainerMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
    switch (msg) {
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_STATIC) return 0;
        if (Win32Widget* widget = Win32Widget::Of(item->hwndItem)) widget->Draw(*item);
        *handled = true;
        return TRUE;
    }
    case WM_COMMAND:
        if (Win32Widget* widget = Win32Widget::Of(reinterpret_cast<HWND>(lParam)))
            widget->Command(HIWORD(wParam));
        *handled = true;
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
        return HandleColor(wParam, lParam, handled);
    case WM_SETCURSOR:
        if (screenCursor != crDefault) {
            SetCursor(LoadCursor(nullptr, IDC_WAIT));
            *handled = true;
            return TRUE;
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace vcl::win32
