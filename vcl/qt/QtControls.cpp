#include "QtControls.h"

namespace vcl::qt {

QColor ToQColor(TColor c) {
    if (IsSystemColor(c)) {
        switch (c & 0xFF) {
        case 0x05:
            return QColor(0xFF, 0xFF, 0xFF); // clWindow
        case 0x0F:
            return QColor(0xF0, 0xF0, 0xF0); // clBtnFace
        default:
            return QColor(0xF0, 0xF0, 0xF0);
        }
    }
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace vcl::qt
