// The Qt widget set's common part: every control's widget is a QWidget placed at the exact
// pixel geometry of the form description (no layouts), with the class library's colours.
#pragma once

#include "vcl/WidgetSet.h"

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace vcl::qt {

QColor ToQColor(TColor c);
// The pointer shape of a cursor; crDefault gives `own`, the control's own.
Qt::CursorShape ToCursorShape(TCursor cursor, Qt::CursorShape own);
inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
// The QWidget of a widget made by this widget set.
inline QWidget* WidgetOf(const WSControl& control) {
    // The handle is this widget set's own: a QWidget, as QtControl::Handle gives it.
    return static_cast<QWidget*>(control.Handle());
}

// Enables or disables a widget as the class library does its controls: a focused control that
// is disabled leaves the focus with its window, which remembers it, and gets the focus back
// when it is enabled again.
void EnableFocused(QWidget* widget, bool enabled);

// The properties every control has, on a widget of type W, for the widget-set interface I.
template <typename I, typename W> class QtControl : public I {
public:
    explicit QtControl(W* widget) : widget_(widget) {}
    ~QtControl() override { delete widget_.data(); }

    void SetBounds(int left, int top, int width, int height) override {
        if (widget_) widget_->setGeometry(left, top, width, height);
    }
    void SetCaption(const std::string&) override {}
    void SetHint(const std::string& hint) override {
        // As rich text, so that a long reason wraps instead of running off the screen.
        if (widget_)
            widget_->setToolTip(
                hint.empty() ? QString()
                             : "<qt>" + Q(hint).toHtmlEscaped().replace('\n', "<br>") + "</qt>");
    }
    void SetEnabled(bool enabled) override {
        if (widget_) EnableFocused(widget_, enabled);
    }
    void SetVisible(bool visible) override {
        if (widget_) widget_->setVisible(visible);
    }
    void SetCursor(TCursor cursor) override {
        if (widget_) widget_->setCursor(ToCursorShape(cursor, OwnCursor()));
    }
    void SetColor(TColor color) override {
        if (!widget_ || color == clDefault) return;
        QPalette palette = widget_->palette();
        palette.setColor(BackgroundRole(), ToQColor(color));
        if (BackgroundRole() == QPalette::Window) widget_->setAutoFillBackground(true);
        widget_->setPalette(palette);
    }
    void* Handle() const override { return widget_.data(); }

protected:
    // Fields take their colour as the base of their text; other widgets as their window.
    virtual QPalette::ColorRole BackgroundRole() const { return QPalette::Window; }
    // The pointer a control shows when its cursor is crDefault.
    virtual Qt::CursorShape OwnCursor() const { return Qt::ArrowCursor; }
    W* Widget() const { return widget_.data(); }

private:
    QPointer<W> widget_;
};

} // namespace vcl::qt
