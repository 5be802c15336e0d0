// What a control's native control shows, asked of the native control itself (the QWidget on
// Qt, the window on Win32), never of the control's fields: for tests that change a property
// and check the widget set passed it on. One implementation per widget set.
#pragma once

#include "vcl/StdCtrls.h"

#include <string>

namespace testing_support::native {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

std::string Text(const vcl::TControl& control);
// Types the keys into the field as a user would; what the field holds then.
std::string TypeInto(const vcl::TEdit& edit, const std::string& keys);
bool Editable(const vcl::TComboBox& combo);
int Count(const vcl::TComboBox& combo);
int ItemHeight(const vcl::TComboBox& combo);
int ItemHeight(const vcl::TListBox& list);
int Width(const vcl::TControl& control);
bool Enabled(const vcl::TControl& control);
// The pixel height of the font the control shows its text in.
int FontHeight(const vcl::TControl& control);
// Whether the pointer over the control shows that cursor.
bool ShowsCursor(const vcl::TControl& control, vcl::TCursor cursor);
// Where the form's window is on the screen, and the screen's usable area.
Rect Place(const vcl::TControl& form);
Rect ScreenArea();
// Where the control is inside its parent, and its size.
Rect Bounds(const vcl::TControl& control);
// Tells the form's window, as the system does, that it is now on a monitor of `ppi` pixels an
// inch and suggests `suggested` for it; false on a widget set that scales by itself (Qt),
// where no such message comes.
bool SendDensityChange(const vcl::TControl& form, int ppi, const Rect& suggested);

} // namespace testing_support::native
