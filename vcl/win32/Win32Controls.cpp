/*
 * Links standard windows to their widget objects and turns the messages children send to their
 * container into calls on those objects. Attach stores the widget in the window's user data, Of
 * reads it back, and Detach or the destructor clears it, after which messages find no widget to
 * call. HandleContainerMessage relies on that link for drawing, notifications, colours and
 * cursors. The remembered focus and the tooltip window are kept as properties of the top-level
 * window, shared by all controls on it.
 */
#include "Win32Controls.h"

#include <commctrl.h>

namespace vcl::win32 {

TCursor screenCursor = crDefault;

// The window may already be gone with its parent, hence the check. The link is cut first, so that
// messages sent during DestroyWindow do not reach a half-destroyed object. The font is not
// deleted, as other widgets may share it.
Win32Widget::~Win32Widget() {
    if (IsWindow(hwnd_)) {
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (brush_) DeleteObject(brush_);
}

// Any nonzero user data is taken for a widget, so windows handled here must not use it for
// anything else.
Win32Widget* Win32Widget::Of(HWND hwnd) {
    return hwnd ? reinterpret_cast<Win32Widget*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)) : nullptr;
}

void Win32Widget::Attach(HWND hwnd, HFONT font) {
    hwnd_ = hwnd;
    font_ = font;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (font) SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// With the handle cleared, the destructor leaves the window alone as well.
void Win32Widget::Detach() {
    if (IsWindow(hwnd_)) SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
}

void Win32Widget::TakeFont(HFONT font) {
    font_ = font;
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

HCURSOR CursorHandle(TCursor cursor) {
    switch (cursor) {
    case crIBeam:
        return LoadCursor(nullptr, IDC_IBEAM);
    case crHourGlass:
        return LoadCursor(nullptr, IDC_WAIT);
    case crArrow:
    case crDefault:
        break;
    }
    return LoadCursor(nullptr, IDC_ARROW);
}

// Replaces the brush and repaints. Masking with 0x00FFFFFF leaves the three colour bytes, already
// in COLORREF order. With clDefault there is no brush, and HandleColor leaves the colours to the
// system.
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
        // Noted before the focus moves, while this control is still known to hold it.
        SetPropA(form, ActiveControlProperty, control);
        // Disabling the focused window would leave the focus nowhere: Tab and Enter would do
        // nothing until a click.
        SetFocus(form);
    }
    EnableWindow(control, enabled);
    if (enabled && GetPropA(form, ActiveControlProperty) == control) {
        RemovePropA(form, ActiveControlProperty);
        // The focus comes back only if it is still on the form or nowhere; if the user has moved
        // to another control, it stays there.
        if (GetFocus() == form || GetFocus() == nullptr) SetFocus(control);
    }
}

namespace {

const char* const ToolTipProperty = "KamploToolTip";

// The length -1 counts the closing zero, so "ab" needs 3 characters. If the conversion fails, the
// result is one zero character, an empty text.
std::wstring Wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    return wide;
}

} // namespace

void SetToolTip(HWND control, const std::string& text) {
    HWND top = GetAncestor(control, GA_ROOT);
    HWND tip = static_cast<HWND>(GetPropA(top, ToolTipProperty));
    if (!tip) {
        if (text.empty()) return;
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&classes);
        // Owned by the top-level window, so it goes when that window goes.
        tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, top, nullptr, GetModuleHandleA(nullptr),
                              nullptr);
        if (!tip) return;
        SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 600); // long texts wrap
        SetPropA(top, ToolTipProperty, tip);
    }
    std::wstring wide = Wide(text);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // The tool is named by its window handle, and the tooltip subclasses that window to see the
    // mouse itself, so no messages need relaying.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = top;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    const bool known = SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
    // Set only after the query, which fills in the same structure.
    tool.lpszText = wide.data();
    if (text.empty()) {
        if (known) SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else if (known) {
        SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

namespace {

// Colours of child controls, the read-only edits (which ask as statics) included.
LRESULT HandleColor(WPARAM wParam, LPARAM lParam, bool* handled) {
    const Win32Widget* widget = Win32Widget::Of(reinterpret_cast<HWND>(lParam));
    // Without a brush the message stays unhandled and gets the default colours.
    if (!widget || !widget->Brush()) return 0;
    // The brush fills the background, but the text is drawn on the background colour, so both must
    // match.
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
        // The high word of wParam is the notification code. A command from a menu has no window in
        // lParam and finds no widget.
        if (Win32Widget* widget = Win32Widget::Of(reinterpret_cast<HWND>(lParam)))
            widget->Command(HIWORD(wParam));
        *handled = true;
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
        return HandleColor(wParam, lParam, handled);
    case WM_SETCURSOR: {
        if (screenCursor != crDefault) {
            SetCursor(LoadCursor(nullptr, IDC_WAIT));
            *handled = true;
            return TRUE;
        }
        // A control (or the form itself) with a cursor of its own shows it over its inside.
        const Win32Widget* widget = Win32Widget::Of(reinterpret_cast<HWND>(wParam));
        // Only the client area counts, so the borders keep their sizing cursors.
        if (LOWORD(lParam) == HTCLIENT && widget && widget->Cursor() != crDefault) {
            SetCursor(CursorHandle(widget->Cursor()));
            *handled = true;
            return TRUE;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace vcl::win32
