#include "StdCtrls.h"

#include <cctype>

namespace vcl {

void TEdit::SetText(const std::string& text) {
    text_ = ApplyCase(text);
    Push(Prop::Text);
}

void TEdit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    Push(Prop::ReadOnly);
}

void TEdit::SetCharCase(TEditCharCase charCase) {
    charCase_ = charCase;
    SetText(text_);
}

std::string TEdit::ApplyCase(const std::string& text) const {
    if (charCase_ == TEditCharCase::ecNormal) return text;
    std::string out = text;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        c = static_cast<char>(charCase_ == TEditCharCase::ecUpperCase ? std::toupper(u)
                                                                      : std::tolower(u));
    }
    return out;
}

TComboBox::TComboBox() {
    SetTabStop(true);
    SetColor(clWindow);
    items_.OnChange([this](TStrings::Change) {
        if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
        Push(Prop::Items);
    });
}

void TComboBox::SetItemIndex(int index) {
    itemIndex_ = index >= 0 && index < items_.Count() ? index : -1;
    Push(Prop::ItemIndex);
}

std::string TComboBox::Text() const {
    return itemIndex_ >= 0 ? items_[itemIndex_] : std::string();
}

TListBox::TListBox() {
    SetTabStop(true);
    SetColor(clWindow);
    items_.OnChange([this](TStrings::Change change) {
        lastChange_ = change;
        Push(Prop::Items);
    });
}

void TLabel::SetAlignment(TAlignment a) {
    alignment_ = a;
    Push(Prop::Alignment);
}

} // namespace vcl
