// The standard controls on Windows: BUTTON, EDIT, COMBOBOX, LISTBOX, owner-drawn STATIC labels
// and BUTTON group boxes that contain their children, each reporting what the user does to its
// control.
#include "Win32Controls.h"
#include "vcl/StdCtrls.h"

// After windows.h, whose types it uses.
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

namespace vcl::win32 {
namespace {

constexpr int ComboDropDownHeight = 240; // the open list; the closed box keeps its own height

std::wstring FromCodePage(const std::string& text) {
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// What an edit field holds, in the ANSI code page. A character the code page lacks becomes SUB
// (0x1A), never a "best fit" look-alike: the text is refused rather than sent changed. (A code
// page of UTF-8 carries every character, and takes neither the flag nor a default character.)
std::string ToCodePage(const std::wstring& text) {
    const UINT codePage = GetACP();
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* substitute = codePage == CP_UTF8 ? nullptr : "\x1A";
    const int length = static_cast<int>(text.size());
    const int n =
        WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, substitute, nullptr);
    std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, flags, text.data(), length, narrow.data(), n, substitute,
                            nullptr);
    return narrow;
}

class Win32Button final : public Win32Control<WSButton> {
public:
    Win32Button(TButton& button, WSControl& parent) : button_(button) {
        CreateChild("BUTTON", BS_PUSHBUTTON, 0, button, parent);
    }
    void Command(UINT code) override {
        if (code == BN_CLICKED) button_.Click();
    }

private:
    TButton& button_;
};

class Win32Edit final : public Win32Control<WSEdit> {
public:
    Win32Edit(TEdit& edit, WSControl& parent) : edit_(edit) {
        CreateChild("EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, edit, parent, true);
    }
    // An edit field's window text is its text, not a caption.
    void SetCaption(const std::string&) override {}
    void SetText(const std::string& text) override {
        if (Current() != text) SetWindowTextW(Hwnd(), FromCodePage(text).c_str());
    }
    void SetReadOnly(bool readOnly) override { SendMessageA(Hwnd(), EM_SETREADONLY, readOnly, 0); }
    // The case styles are among the few an edit control takes after it was made.
    void SetCharCase(TEditCharCase charCase) override {
        LONG_PTR style =
            GetWindowLongPtrA(Hwnd(), GWL_STYLE) & ~LONG_PTR{ES_UPPERCASE | ES_LOWERCASE};
        if (charCase == TEditCharCase::ecUpperCase) style |= ES_UPPERCASE;
        if (charCase == TEditCharCase::ecLowerCase) style |= ES_LOWERCASE;
        SetWindowLongPtrA(Hwnd(), GWL_STYLE, style);
    }
    void Command(UINT code) override {
        if (code == EN_CHANGE) edit_.TextEditedByUser(Current());
    }

private:
    std::string Current() const {
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(Hwnd())) + 1, L'\0');
        text.resize(static_cast<size_t>(
            GetWindowTextW(Hwnd(), text.data(), static_cast<int>(text.size()))));
        return ToCodePage(text);
    }
    TEdit& edit_;
};

class Win32ComboBox final : public Win32Control<WSComboBox> {
public:
    Win32ComboBox(TComboBox& combo, WSControl& parent) : combo_(combo) {
        CreateChild("COMBOBOX", WS_VSCROLL | KindStyle(combo.Style()), 0, combo, parent);
    }
    // The height of a combo box's window includes its open list.
    void SetBounds(int left, int top, int width, int) override {
        MoveWindow(Hwnd(), left, top, width, ComboDropDownHeight, TRUE);
    }
    void SetCaption(const std::string&) override {}
    void SetItems(const std::vector<std::string>& items, int itemIndex) override {
        SendMessageA(Hwnd(), CB_RESETCONTENT, 0, 0);
        for (const std::string& s : items)
            SendMessageA(Hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
        SetItemIndex(itemIndex);
    }
    void SetItemIndex(int index) override {
        SendMessageA(Hwnd(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    void SetItemHeight(int height) override {
        SendMessageA(Hwnd(), CB_SETITEMHEIGHT, 0, height);
        // Some systems take the height of a combo box's items only when it draws them itself:
        // its list is told directly.
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(Hwnd(), &info) && info.hwndList)
            SendMessageA(info.hwndList, LB_SETITEMHEIGHT, 0, height);
    }
    // Windows fixes a combo box's kind when it makes it, as the class library knows: a new
    // window takes the old one's place, with its items, choice, state, font and tooltip.
    void SetStyle(TComboBoxStyle style) override {
        HWND old = Hwnd();
        const LONG_PTR current = GetWindowLongPtrA(old, GWL_STYLE);
        if (static_cast<DWORD>(current & CBS_DROPDOWNLIST) == KindStyle(style)) return;
        const std::vector<std::string> items = Items();
        const int selected = static_cast<int>(SendMessageA(old, CB_GETCURSEL, 0, 0));
        const LRESULT itemHeight = SendMessageA(old, CB_GETITEMHEIGHT, 0, 0);
        const HWND focus = GetFocus();
        const bool focused = focus == old || IsChild(old, focus);
        RECT r{};
        GetWindowRect(old, &r);
        HWND parent = GetParent(old);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        HWND fresh = CreateWindowExA(
            static_cast<DWORD>(GetWindowLongPtrA(old, GWL_EXSTYLE)), "COMBOBOX", "",
            static_cast<DWORD>(current & ~LONG_PTR{CBS_DROPDOWNLIST}) | KindStyle(style), r.left,
            r.top, r.right - r.left, ComboDropDownHeight, parent,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(GetDlgCtrlID(old))),
            GetModuleHandleA(nullptr), nullptr);
        // Right after the old one among its siblings: the same place in the tab order.
        SetWindowPos(fresh, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        const HFONT font = Font();
        SetToolTip(old, "");
        Detach();
        DestroyWindow(old);
        Attach(fresh, font);
        SetItems(items, selected);
        if (itemHeight > 0) SetItemHeight(static_cast<int>(itemHeight));
        if (!Hint().empty()) SetToolTip(fresh, Hint());
        if (focused) SetFocus(fresh);
    }
    void Command(UINT code) override {
        if (code == CBN_SELCHANGE)
            combo_.ItemSelectedByUser(static_cast<int>(SendMessageA(Hwnd(), CB_GETCURSEL, 0, 0)));
    }

private:
    static DWORD KindStyle(TComboBoxStyle style) {
        return style == TComboBoxStyle::csDropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN;
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        const int count = static_cast<int>(SendMessageA(Hwnd(), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            const LRESULT length = SendMessageA(Hwnd(), CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            std::string item(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
            SendMessageA(Hwnd(), CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&item[0]));
            item.resize(static_cast<size_t>(length > 0 ? length : 0));
            items.push_back(item);
        }
        return items;
    }
    TComboBox& combo_;
};

// Menu commands of the log's context menu.
constexpr UINT CopyCommand = 1, CopyAllCommand = 2;
constexpr WPARAM CtrlC = 0x03; // the character Ctrl+C types

// The selected lines of a list box (or all of them) to the clipboard, one a line.
void CopyLines(HWND list, bool all) {
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (!all && SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
        const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) continue;
        std::string line(static_cast<size_t>(length) + 1, '\0');
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&line[0]));
        line.resize(static_cast<size_t>(length));
        text += (text.empty() ? "" : "\r\n") + line;
    }
    if (text.empty() || !OpenClipboard(list)) return;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (void* bytes = GlobalLock(memory)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            // The clipboard owns the memory from here on; on failure it is still ours.
            if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

LRESULT CALLBACK CopyingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR) {
    switch (msg) {
    case WM_CONTEXTMENU: {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, CopyCommand, "Copy");
        AppendMenuA(menu, MF_STRING, CopyAllCommand, "Copy all");
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (lParam == -1) { // from the keyboard: at the list's corner
            RECT r{};
            GetWindowRect(hwnd, &r);
            at = {r.left + 4, r.top + 4};
        }
        TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
        DestroyMenu(menu);
        return 0;
    }
    case WM_COMMAND:
        if (lParam == 0 && (LOWORD(wParam) == CopyCommand || LOWORD(wParam) == CopyAllCommand)) {
            CopyLines(hwnd, LOWORD(wParam) == CopyAllCommand);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == CtrlC) {
            CopyLines(hwnd, false);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

class Win32ListBox final : public Win32Control<WSListBox> {
public:
    Win32ListBox(TListBox& list, WSControl& parent) {
        // A line wider than the log scrolls sideways: the list box shows its horizontal bar
        // once its extent is wider than the box.
        // Lines can be selected and copied: Ctrl+C, or "Copy" and "Copy all" in the context
        // menu.
        CreateChild("LISTBOX",
                    WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_EXTENDEDSEL,
                    WS_EX_CLIENTEDGE, list, parent);
        SetWindowSubclass(Hwnd(), CopyingProc, 1, 0);
    }
    void SetCaption(const std::string&) override {}
    void SetItemHeight(int height) override { SendMessageA(Hwnd(), LB_SETITEMHEIGHT, 0, height); }
    void Add(const std::string& item) override {
        SendMessageA(Hwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        constexpr int TextMargins = 8;
        const int width = TextWidth(item) + TextMargins;
        if (width > extent_) {
            extent_ = width;
            SendMessageA(Hwnd(), LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent_), 0);
        }
    }
    void Clear() override {
        SendMessageA(Hwnd(), LB_RESETCONTENT, 0, 0);
        extent_ = 0;
        SendMessageA(Hwnd(), LB_SETHORIZONTALEXTENT, 0, 0);
    }
    void SetItems(const std::vector<std::string>& items) override {
        Clear();
        for (const std::string& s : items)
            Add(s);
    }

private:
    int TextWidth(const std::string& text) const {
        HDC dc = GetDC(Hwnd());
        HGDIOBJ old = SelectObject(dc, Font());
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(Hwnd(), dc);
        return size.cx;
    }
    int extent_ = 0;
};

class Win32Label final : public Win32Control<WSLabel> {
public:
    // Drawn by the widget set (WM_DRAWITEM): one line, aligned, on the form's face, as the class
    // library draws its labels. The text stays the window's text for screen readers.
    Win32Label(TLabel& label, WSControl& parent) {
        // SS_NOTIFY makes the label answer hit tests itself: the mouse over it shows the arrow,
        // not the form's own cursor.
        CreateChild("STATIC", SS_OWNERDRAW | SS_NOTIFY, 0, label, parent);
    }
    void SetCaption(const std::string& caption) override {
        caption_ = caption;
        SetWindowTextA(Hwnd(), caption.c_str());
        if (autoSize_) FitCaption();
        InvalidateRect(Hwnd(), nullptr, TRUE);
    }
    void SetBounds(int left, int top, int width, int height) override {
        Win32Control::SetBounds(left, top, width, height);
        if (autoSize_) FitCaption();
    }
    void SetAlignment(TAlignment alignment) override {
        alignment_ = alignment;
        InvalidateRect(Hwnd(), nullptr, TRUE);
    }
    void SetAutoSize(bool autoSize) override {
        autoSize_ = autoSize;
        if (autoSize_) FitCaption();
    }
    void FontChanged() override {
        if (autoSize_) FitCaption();
    }
    void Draw(const DRAWITEMSTRUCT& item) override {
        RECT r = item.rcItem;
        FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ old = SelectObject(item.hDC, Font());
        const UINT align = alignment_ == TAlignment::taRightJustify ? DT_RIGHT
                           : alignment_ == TAlignment::taCenter     ? DT_CENTER
                                                                    : DT_LEFT;
        DrawTextA(item.hDC, caption_.c_str(), -1, &r, align | DT_SINGLELINE | DT_TOP);
        SelectObject(item.hDC, old);
    }

private:
    // As wide as the caption in the font it is shown in; the height stays as it is.
    void FitCaption() {
        HDC dc = GetDC(Hwnd());
        HGDIOBJ old = SelectObject(dc, Font());
        SIZE size{};
        GetTextExtentPoint32A(dc, caption_.c_str(), static_cast<int>(caption_.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(Hwnd(), dc);
        RECT r{};
        GetWindowRect(Hwnd(), &r);
        SetWindowPos(Hwnd(), nullptr, 0, 0, size.cx, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::string caption_;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool autoSize_ = false;
};

// A group box passes its children's notifications on as a container must, and paints only its
// frame: its inside is the form's face.
LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) {
    // A group box is transparent to the mouse by default, so the form's own cursor (the
    // I-beam) would show over it: it answers for its own surface, with the arrow.
    if (msg == WM_NCHITTEST) return HTCLIENT;
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    bool handled = false;
    LRESULT result = HandleContainerMessage(hwnd, msg, wParam, lParam, &handled);
    if (msg == WM_CTLCOLORSTATIC && !handled) {
        // Labels in a group box take the form's face colour, not the group box's default.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return handled ? result : DefSubclassProc(hwnd, msg, wParam, lParam);
}

class Win32GroupBox final : public Win32Control<WSGroupBox> {
public:
    Win32GroupBox(TGroupBox& group, WSControl& parent) {
        CreateChild("BUTTON", BS_GROUPBOX | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, group, parent);
        SetWindowSubclass(Hwnd(), GroupBoxProc, 1, 0);
    }
};

} // namespace

} // namespace vcl::win32

namespace vcl::widgetset {

using namespace vcl::win32;

std::unique_ptr<WSButton> CreateButton(TButton& button, WSControl& parent) {
    return std::make_unique<Win32Button>(button, parent);
}
std::unique_ptr<WSEdit> CreateEdit(TEdit& edit, WSControl& parent) {
    return std::make_unique<Win32Edit>(edit, parent);
}
std::unique_ptr<WSComboBox> CreateComboBox(TComboBox& combo, WSControl& parent) {
    return std::make_unique<Win32ComboBox>(combo, parent);
}
std::unique_ptr<WSListBox> CreateListBox(TListBox& list, WSControl& parent) {
    return std::make_unique<Win32ListBox>(list, parent);
}
std::unique_ptr<WSLabel> CreateLabel(TLabel& label, WSControl& parent) {
    return std::make_unique<Win32Label>(label, parent);
}
std::unique_ptr<WSGroupBox> CreateGroupBox(TGroupBox& group, WSControl& parent) {
    return std::make_unique<Win32GroupBox>(group, parent);
}

} // namespace vcl::widgetset

namespace vcl {

// As an edit field with ES_UPPERCASE or ES_LOWERCASE turns what is typed.
std::string ApplyCharCase(const std::string& text, TEditCharCase charCase) {
    std::string out = text;
    if (out.empty() || charCase == TEditCharCase::ecNormal) return out;
    const auto n = static_cast<DWORD>(out.size());
    if (charCase == TEditCharCase::ecUpperCase)
        CharUpperBuffA(out.data(), n);
    else
        CharLowerBuffA(out.data(), n);
    return out;
}

} // namespace vcl
