// The window manager's two names of a top-level window say the same.
//
// Qt writes a window's title twice on X: _NET_WM_NAME with the title as it
// shows it (the program's name for a window without a title of its own: a
// message box without a caption, a dialog before its text is set) and
// WM_NAME, the name older tools and pagers read, with the title alone,
// empty for such a window. A window without a title of its own is given
// the program's name as its window's title, so both names carry it; the
// widget's own title (what the window layer reads back) stays empty.
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "internal.h"

namespace ui::detail {

void name_untitled_window(QWidget* w, QEvent::Type type) {
    if (type != QEvent::Show && type != QEvent::WindowTitleChange && type != QEvent::WinIdChange) return;
    if (!w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) return;
    if (!w->windowTitle().isEmpty()) return;
    QWindow* h = w->windowHandle();
    const QString name = QCoreApplication::applicationName();
    if (h && !name.isEmpty() && h->title() != name) h->setTitle(name);
}

}  // namespace ui::detail
