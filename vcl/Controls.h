// Controls: their state lives in fields; a setter stores the value and pushes it to the native
// control when one exists; creating the native control replays every field.
#pragma once

#include "Classes.h"

#include <memory>

namespace vcl {

// What a setter changed, for the native control to pick up from the fields.
enum class Prop {
    Bounds,
    Caption,
    Enabled,
    Visible,
    Color,
    ReadOnly,
    Text,
    Items,
    ItemIndex,
    Alignment
};

class NativeControl {
public:
    virtual ~NativeControl() = default;
    virtual void Push(Prop changed) = 0;
};

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11; // negative: character height in pixels
};

class TWinControl;

class TControl : public TComponent {
public:
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop) { tabStop_ = tabStop; }

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    NativeControl* Native() const { return native_.get(); }
    // Creates the native control (and those of the children), replaying every field.
    virtual void CreateNative();
    void DestroyNative() { native_.reset(); }

protected:
    void Push(Prop p) {
        if (native_) native_->Push(p);
    }

private:
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::string caption_;
    bool enabled_ = true, visible_ = true, tabStop_ = false;
    TColor color_ = clDefault;
    TCursor cursor_ = crDefault;
    int tabOrder_ = -1;
    TWinControl* parent_ = nullptr;
    std::unique_ptr<NativeControl> native_;
};

class TWinControl : public TControl {
public:
    const std::vector<TControl*>& Controls() const { return children_; }
    // Children in tab order: ordered by TabOrder, then by creation.
    std::vector<TControl*> ControlsInTabOrder() const;
    void CreateNative() override;

private:
    friend class TControl;
    std::vector<TControl*> children_;
};

// The widget set behind the stand-in: one implementation per platform (vcl/qt, vcl/win32).
class TForm;
class WidgetSet {
public:
    virtual ~WidgetSet() = default;
    virtual void Initialize() = 0;
    virtual std::unique_ptr<NativeControl> CreateNative(TControl& control) = 0;
    // Called once a form's native controls all exist: focus order, placement.
    virtual void FormCreated(TForm& form) = 0;
    virtual void Run(TForm& mainForm) = 0;
    virtual void ProcessMessages() = 0;
    // Wakes the message loop so it sees that the application is ending.
    virtual void Terminate() = 0;
    virtual void SetScreenCursor(TCursor cursor) = 0;
    virtual void ShowException(const std::string& title, const std::string& message) = 0;
    virtual void SetApplicationTitle(const std::string& title) = 0;
};

WidgetSet& TheWidgetSet();

} // namespace vcl
