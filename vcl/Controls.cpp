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
    Push(Prop::Bounds);
}

void TControl::SetCaption(const std::string& caption) {
    caption_ = caption;
    Push(Prop::Caption);
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Push(Prop::Enabled);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    Push(Prop::Visible);
}

void TControl::SetColor(TColor color) {
    color_ = color;
    Push(Prop::Color);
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
    native_ = TheWidgetSet().CreateNative(*this);
}

std::vector<TControl*> TWinControl::ControlsInTabOrder() const {
    std::vector<TControl*> ordered = children_;
    // Controls without a tab order (labels) go last, in creation order.
    std::stable_sort(ordered.begin(), ordered.end(), [](TControl* a, TControl* b) {
        int ta = a->TabOrder() < 0 ? 1 << 30 : a->TabOrder();
        int tb = b->TabOrder() < 0 ? 1 << 30 : b->TabOrder();
        return ta < tb;
    });
    return ordered;
}

void TWinControl::CreateNative() {
    TControl::CreateNative();
    // Children in tab order, so a widget set whose focus order is creation order gets it right.
    for (TControl* child : ControlsInTabOrder())
        child->CreateNative();
}

} // namespace vcl
