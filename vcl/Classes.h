// The class-library stand-in's basics: colours, cursors, events, the exception class, string
// lists and the component that every control and form is.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

// Colours as 0x00BBGGRR; values with the high byte 0xFF are system colours (the low byte is the
// system colour index), resolved by the widget set.
using TColor = uint32_t;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clSkyBlue = 0x00F0CAA6;
constexpr TColor clDefault = 0x20000000;
inline bool IsSystemColor(TColor c) {
    return (c & 0xFF000000u) == 0xFF000000u;
}

enum TCursor { crDefault = 0, crArrow = -2, crIBeam = -4, crHourGlass = -11 };

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum class TComboBoxStyle { csDropDown, csDropDownList };
enum class TPosition { poDesigned, poDesktopCenter, poScreenCenter };

// value * m / d rounded to the nearest integer, halves away from zero: the rule by which the
// class library scales a form and its controls from one pixel density to another.
inline int ScaledBy(int value, int m, int d) {
    const long long product = static_cast<long long>(value) * m;
    const long long half = d / 2;
    return static_cast<int>(((product < 0) == (d < 0) ? product + half : product - half) / d);
}

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11; // negative: character height in pixels
};
inline bool operator==(const TFont& a, const TFont& b) {
    return a.Name == b.Name && a.Height == b.Height;
}
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = std::function<void(TObject* sender)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// An ordered list of texts whose owner hears of every change.
class TStrings {
public:
    enum class Change { Added, Cleared, Replaced };
    void Add(const std::string& s);
    void Clear();
    void Assign(const std::vector<std::string>& items);
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
    const std::vector<std::string>& Strings() const { return items_; }
    void OnChange(std::function<void(Change)> callback) { onChange_ = std::move(callback); }

private:
    void Notify(Change c) {
        if (onChange_) onChange_(c);
    }
    std::vector<std::string> items_;
    std::function<void(Change)> onChange_;
};

class TComponent : public TObject {
public:
    virtual const char* ClassName() const = 0;
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    // The place among its owner's components, from 0 in the order they were added (for a form's
    // controls, the order of its description); -1 for one that has no owner.
    int ComponentIndex() const { return componentIndex_; }
    void SetComponentIndex(int index) { componentIndex_ = index; }

private:
    std::string name_;
    int componentIndex_ = -1;
};

} // namespace vcl
