#include "QtControls.h"

#include <QVariant>

namespace vcl::qt {

namespace {
const char* const ActiveControlProperty = "kamploActiveControl";
} // namespace

void EnableFocused(QWidget* widget, bool enabled) {
    QWidget* window = widget->window();
    if (!enabled && widget->hasFocus()) {
        window->setProperty(ActiveControlProperty, QVariant::fromValue<QObject*>(widget));
        // The form keeps the focus meanwhile, as on Windows; otherwise Qt would move it on to
        // the next control, which the same operation may disable too.
        window->setFocus(Qt::OtherFocusReason);
    }
    widget->setEnabled(enabled);
    if (enabled && window->property(ActiveControlProperty).value<QObject*>() == widget) {
        window->setProperty(ActiveControlProperty, QVariant());
        widget->setFocus(Qt::OtherFocusReason);
    }
}

Qt::CursorShape ToCursorShape(TCursor cursor, Qt::CursorShape own) {
    switch (cursor) {
    case crArrow:
        return Qt::ArrowCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crHourGlass:
        return Qt::WaitCursor;
    case crDefault:
        break;
    }
    return own;
}

QColor ToQColor(TColor c) {
    if (IsSystemColor(c)) {
        switch (c & 0xFF) {
        case 0x05:
            return QColor(0xFF, 0xFF, 0xFF); // clWindow
        default:
            return QColor(0xF0, 0xF0, 0xF0); // clBtnFace, and what has no colour of its own
        }
    }
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace vcl::qt
