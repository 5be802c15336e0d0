/*
 * Lets a control be filled in before its native side exists. Creation runs down the parent tree: a
 * control makes its widget under its parent's, has its stored fields replayed into it, and then
 * the children follow. The links between parent and child are plain pointers that SetParent keeps
 * in step on both sides; they carry no ownership.
 */
#include "Controls.h"

#include <algorithm>

namespace vcl {

void TStrings::Add(const std::string& s) {
    items_.push_back(s);
    Notify(Change::Added);
}

void TStrings::Clear() {
    items_.clear();
    Notify(Change::Cleared);
}

void TStrings::Assign(const std::vector<std::string>& items) {
    items_ = items;
    Notify(Change::Replaced);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (widget_) widget_->SetBounds(left, top, width, height);
}

void TControl::ChangeScale(int m, int d) {
    // Scales edges, not sizes: a control at left 10 with width 15 and a neighbour at left 25 both
    // scale the number 25, so they still meet. Scaling the width by itself could round to a gap or
    // an overlap.
    const int left = ScaledBy(left_, m, d), top = ScaledBy(top_, m, d);
    SetBounds(left, top, ScaledBy(left_ + width_, m, d) - left,
              ScaledBy(top_ + height_, m, d) - top);
}

void TControl::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (widget_) widget_->SetCaption(caption);
}

void TControl::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    if (widget_) widget_->SetCursor(cursor);
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (widget_) widget_->SetEnabled(enabled);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (widget_) widget_->SetVisible(visible);
}

void TControl::SetColor(TColor color) {
    color_ = color;
    if (widget_) widget_->SetColor(color);
}

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    // While hints are off the widget gets an empty text; hint_ keeps the real one for SetShowHint
    // to send later.
    if (widget_) widget_->SetHint(showHint_ ? hint_ : std::string());
}

void TControl::SetShowHint(bool show) {
    showHint_ = show;
    if (widget_) widget_->SetHint(showHint_ ? hint_ : std::string());
}

void TControl::SetParent(TWinControl* parent) {
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
}

void TControl::CreateNative() {
    TheWidgetSet().Initialize();
    widget_ = MakeWidget(parent_ ? parent_->Widget() : nullptr);
    if (widget_) Replay();
}

void TControl::Replay() {
    widget_->SetBounds(left_, top_, width_, height_);
    widget_->SetCaption(caption_);
    widget_->SetEnabled(enabled_);
    widget_->SetColor(color_);
    widget_->SetCursor(cursor_);
    if (showHint_) widget_->SetHint(hint_);
    // Native controls are created shown within their parent; a form shows itself with Show.
    if (!visible_) widget_->SetVisible(false);
}

std::vector<TControl*> TWinControl::ControlsInTabOrder() const {
    std::vector<TControl*> ordered = children_;
    // Controls without a tab order (labels) go last, in creation order.
    std::stable_sort(ordered.begin(), ordered.end(), [](TControl* a, TControl* b) {
        // A negative order sorts as 1 << 30, so orders 2, -1, 0 come out as 0, 2, -1; the stable
        // sort leaves equal orders as they stood in children_.
        int ta = a->TabOrder() < 0 ? 1 << 30 : a->TabOrder();
        int tb = b->TabOrder() < 0 ? 1 << 30 : b->TabOrder();
        return ta < tb;
    });
    return ordered;
}

void TWinControl::CreateNative() {
    // The container's own widget has to exist first, because each child passes it to MakeWidget as
    // its parent.
    TControl::CreateNative();
    // Children in tab order, so a widget set whose focus order is creation order gets it right.
    for (TControl* child : ControlsInTabOrder())
        child->CreateNative();
}

} // namespace vcl
