// What the frame, view and child-frame sources share.
#pragma once
#include <QIcon>
#include <Qt>

#include <cstdint>

class QWidget;

namespace ui {
class Bitmap;
class FrameWnd;
class Window;
}  // namespace ui

namespace ui::detail {

// The view that holds the focus widget becomes its frame's active one.
void follow_focus(QWidget* now);
// Whether the frame is a child whose multiple-document frame is switching
// children: the focus moves meanwhile are Qt's.
bool switching_child(FrameWnd* f);
// The window of a widget or of the nearest widget above it that has one.
Window* window_above(const QWidget* w);
// A captioned frame's flags: title, system menu, close button and the boxes
// its style asks for.
Qt::WindowFlags frame_flags(Qt::WindowFlags kind, std::uint32_t style);
QIcon icon_of(const Bitmap* image);

}  // namespace ui::detail
