// Controls: their state lives in fields; a setter stores the value and, when the native control
// exists, passes it to the control's widget; creating the native control replays every field.
#pragma once

#include "Classes.h"
#include "WidgetSet.h"

#include <memory>

namespace vcl {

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
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop) { tabStop_ = tabStop; }

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);
    // This control as a container of others, or null for one that holds none.
    virtual const TWinControl* AsContainer() const { return nullptr; }

    // Scales the control from one pixel density to another (m over d): its left and top edges,
    // and its right and bottom edges, so that controls that touch keep touching.
    virtual void ChangeScale(int m, int d);

    // The native control's widget, or null before it is created.
    WSControl* Widget() const { return widget_.get(); }
    // Creates the native control (and those of the children), replaying every field.
    virtual void CreateNative();
    void DestroyNative() { widget_.reset(); }

protected:
    // Makes this control's widget through the factory, keeping a typed pointer to it.
    virtual std::unique_ptr<WSControl> MakeWidget(WSControl* parent) = 0;
    // Passes every field to the new widget; subclasses add their own after the base's.
    virtual void Replay();
    bool HasWidget() const { return widget_ != nullptr; }

public:
    // The font of the form this control is on has changed (auto-sized labels fit it again).
    virtual void ParentFontChanged() {}

private:
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::string caption_;
    bool enabled_ = true, visible_ = true, tabStop_ = false, showHint_ = false;
    std::string hint_;
    TColor color_ = clDefault;
    TCursor cursor_ = crDefault;
    int tabOrder_ = -1;
    TWinControl* parent_ = nullptr;
    std::unique_ptr<WSControl> widget_;
};

class TWinControl : public TControl {
public:
    const std::vector<TControl*>& Controls() const { return children_; }
    // Children in tab order: ordered by TabOrder, then by creation.
    std::vector<TControl*> ControlsInTabOrder() const;
    const TWinControl* AsContainer() const override { return this; }
    void CreateNative() override;

private:
    friend class TControl;
    std::vector<TControl*> children_;
};

} // namespace vcl
