// The Win32 widget set's common part: every control is a standard window (BUTTON, EDIT,
// COMBOBOX, LISTBOX, STATIC) whose window data points to its widget object, so the form's
// message handler reaches the widget of the control a message is about.
#pragma once

#include "vcl/Controls.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

namespace vcl::win32 {

// Control IDs follow the form description: FirstControlId + the component's place in it, so
// UI automation finds a control by the same ID in every run.
constexpr int FirstControlId = 100;

// Enables or disables a control as the class library does: a focused control that is disabled
// leaves the focus with its form, which remembers it as its active control, and gets the focus
// back when it is enabled again; so the keyboard keeps working across an operation.
void EnableFocused(HWND control, bool enabled);

// Shows `text` (UTF-8) as the tooltip of a control, through one tooltip window per top-level
// window; an empty text removes it.
void SetToolTip(HWND control, const std::string& text);

// The part of every widget that the message handlers use.
class Win32Widget {
public:
    virtual ~Win32Widget();
    HWND Hwnd() const { return hwnd_; }
    HFONT Font() const { return font_; }
    // The form's font has changed: this window is shown in `font` from now on.
    virtual void TakeFont(HFONT font);
    // The pointer over this window, or crDefault for its own class's.
    TCursor Cursor() const { return cursor_; }
    // The background brush of a coloured control, or null for the system's.
    HBRUSH Brush() const { return brush_; }
    COLORREF ColorRef() const { return color_; }
    // A notification (WM_COMMAND) from this control.
    virtual void Command(UINT) {}
    // Owner drawing (WM_DRAWITEM) of this control.
    virtual void Draw(const DRAWITEMSTRUCT&) {}

    // The widget of a window made by this widget set, or null.
    static Win32Widget* Of(HWND hwnd);

protected:
    // Takes the window: its data points here, and it gets the font of the parent's widget.
    void Attach(HWND hwnd, HFONT font);
    // Gives the window up, so that its destruction reaches this widget no more.
    void Detach();
    void SetBrushColor(TColor color);
    void SetCursorShape(TCursor cursor) { cursor_ = cursor; }

private:
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH brush_ = nullptr;
    COLORREF color_ = 0;
    TCursor cursor_ = crDefault;
};

// The system's cursor for a class-library cursor other than crDefault.
HCURSOR CursorHandle(TCursor cursor);

// The properties every control has, for the widget-set interface I.
template <typename I> class Win32Control : public I, public Win32Widget {
public:
    void SetBounds(int left, int top, int width, int height) override {
        MoveWindow(Hwnd(), left, top, width, height, TRUE);
    }
    void SetCaption(const std::string& caption) override {
        SetWindowTextA(Hwnd(), caption.c_str());
    }
    void SetEnabled(bool enabled) override { EnableFocused(Hwnd(), enabled); }
    void SetVisible(bool visible) override { ShowWindow(Hwnd(), visible ? SW_SHOW : SW_HIDE); }
    void SetColor(TColor color) override { SetBrushColor(color); }
    void SetCursor(TCursor cursor) override { SetCursorShape(cursor); }
    void SetHint(const std::string& hint) override {
        hint_ = hint;
        SetToolTip(Hwnd(), hint);
    }
    void* Handle() const override { return Hwnd(); }

protected:
    // Makes the child window of `control` inside `parent`, and takes it. A Unicode window
    // (`unicode`) keeps what is typed into it as typed, so that its widget can tell a character
    // the ANSI code page lacks, which an ANSI window turns into a look-alike or "?" unseen.
    void CreateChild(const char* windowClass, DWORD style, DWORD exStyle, const TControl& control,
                     WSControl& parent, bool unicode = false) {
        HWND parentHwnd = static_cast<HWND>(parent.Handle());
        if (control.TabStop()) style |= WS_TABSTOP;
        style |= WS_CHILD | WS_VISIBLE;
        const int id =
            control.ComponentIndex() >= 0 ? FirstControlId + control.ComponentIndex() : 0;
        const auto menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
        HWND hwnd = nullptr;
        if (unicode) {
            const std::wstring wideClass(windowClass, windowClass + std::strlen(windowClass));
            hwnd = CreateWindowExW(exStyle, wideClass.c_str(), L"", style, control.Left(),
                                   control.Top(), control.Width(), control.Height(), parentHwnd,
                                   menu, GetModuleHandleW(nullptr), nullptr);
        } else {
            hwnd = CreateWindowExA(exStyle, windowClass, control.Caption().c_str(), style,
                                   control.Left(), control.Top(), control.Width(), control.Height(),
                                   parentHwnd, menu, GetModuleHandleA(nullptr), nullptr);
        }
        const Win32Widget* parentWidget = Of(parentHwnd);
        Attach(hwnd, parentWidget ? parentWidget->Font() : nullptr);
    }
    const std::string& Hint() const { return hint_; }

private:
    std::string hint_;
};

// The messages a form and a group box handle alike: notifications and colours of their
// children, owner drawing, the busy cursor. `handled` says whether the message was theirs.
LRESULT HandleContainerMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);
// The application-wide cursor: anything but crDefault shows the busy cursor everywhere.
extern TCursor screenCursor;

} // namespace vcl::win32
