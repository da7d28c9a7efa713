#pragma once

#include <QJsonObject>
#include <QObject>

class QLocalServer;
class QLocalSocket;

namespace sorvandel {

// A read-only view of the program's widgets for the end-to-end tests, which drive the program with real X
// input and need to know where a control stands and what a key did to it.
//
// Compiled only into builds with the tests; even there off unless the environment variable
// SORVANDEL_UI_PROBE names a local socket path, on which it then listens (for the current user only).
// A client sends one JSON object per line and gets one JSON object per line back, in order:
//   {"windows": true}
//       the visible top-level windows (name, class, title, active, global geometry) in no set order,
//       and the name of the open popup ("" when none).
//   {"widget": NAME, "parent": NAME?, "index": N?, "hidden": BOOL?}
//       the Nth (0 by default) widget named NAME (below a widget named `parent`, when given; only the
//       visible ones unless `hidden`), counted in reading order of their global positions (top to
//       bottom, then left to right): {"found": false, "count": M} when there is none, else its name,
//       class, visible, enabled, focused, its window's title, global geometry [x, y, w, h], count (of
//       matches) and, as fits its class, "text", "selectedText", "checked", "value", "textWidth" (a
//       label's text's advance), "items" (a menu's or menu bar's visible actions: text, name, enabled,
//       checked, global rect; an item view's rows of its first column: text and global rect),
//       "selected" and "current" (an item view's selected rows and current row, by text),
//       "horizontalOffset", "scrollsSideways", "scrollsDown", "viewport", "sidewaysScrollBar" and
//       "sidewaysThumb" (an item view's or another scroll area's sideways scroll position, whether its
//       sideways and its vertical scroll bar show, and the global rects of its viewport, of its sideways
//       scroll bar and of that bar's thumb as the style draws it), "sections" (a header's shown sections from
//       left to right: title and global rect).
//   {"widget": ..., "picture": true}
//       as above, with "picture": what the widget paints now (QWidget::grab), as a base64 PNG at one
//       pixel per logical pixel, for a test to compare with what the X server shows in its place.
//   {"focus": true}
//       the widget with the keyboard focus, described as above, with the names of its ancestors.
//   {"keys": true}
//       the widget a key pressed now goes to, as Qt routes it: the keyboard grabber; else, while a
//       pop-up is open, the pop-up's focus widget or the pop-up; else the active window's focus widget or
//       that window. Described as above, with "within": its name and those of the widgets it lies in, up
//       to its own window and no further (a sheet's widgets are not within the window it is a child of),
//       an unnamed one by its class. {"found": false} while none of the program's windows is active.
//   {"clipboard": true}
//       the plain text the program's clipboard holds ("" when none), as {"clipboard": TEXT}: the
//       clipboard of the display the program runs on.
// A malformed line gets {"error": ...}.
//
// It never changes a widget, sends no input and triggers nothing (a picture is painted into a pixmap of
// its own, not onto the screen): what the tests do, they do through the X server, so a key the program
// drops still fails them. Main thread; the answer reflects the widgets at the moment the line is read.
class UiProbe final : public QObject {
    Q_OBJECT
public:
    // Starts a probe owned by `parent` when the environment asks for one; else nothing. A socket path that
    // cannot be listened on is logged and leaves the program without a probe.
    static void installFromEnvironment(QObject* parent);

    // The answer to one query (see above).
    static QJsonObject answer(const QJsonObject& query);

    explicit UiProbe(QObject* parent);
    ~UiProbe() override;

    // Listens on `path`; false (with the reason logged) when it cannot, or when something stands at the
    // path already (it is left alone).
    bool listen(const QString& path);

private:
    void accept();
    void readLines(QLocalSocket* client);

    QLocalServer* m_server;
};

} // namespace sorvandel
