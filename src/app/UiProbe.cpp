/*
 * Answers questions about the program's live widgets over a local socket, one JSON object per line
 * in each direction. The socket exists only when an environment variable names its path. Each
 * connected client's complete lines are parsed and passed to answer(), which picks a kind of query
 * by the keys present and calls the matching helper. The helpers build their replies on the spot
 * from Qt's current widget state, with rectangles in global coordinates, and share one description
 * format for a widget found by name, by focus or by key routing.
 */
#include "UiProbe.h"

#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

// A line longer than this is no query: the client is dropped rather than buffered without end.
constexpr qint64 probeLineLimit = 64 * 1024;

// The order is x, y, width, height: [10, 20, 100, 30] has its centre at (60, 35).
QJsonArray probeRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Only the corner is mapped and the size is kept. The rectangle must be in the coordinates of the
// widget passed, which for scrolled content is the viewport and not the view around it.
QRect probeGlobalRect(const QWidget& widget, const QRect& local) {
    return {widget.mapToGlobal(local.topLeft()), local.size()};
}

// The walk starts at the parent, so a widget does not count as its own ancestor. It does not stop
// at a window: a field in a dialog is also below the widget that the dialog was given as parent.
bool probeHasAncestorNamed(const QWidget& widget, const QString& name) {
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (up->objectName() == name)
            return true;
    }
    return false;
}

// The widgets named `name` (below one named `parent` when that is not empty; visible ones unless
// `hidden`), in reading order.
QList<QWidget*> probeMatches(const QString& name, const QString& parent, bool hidden) {
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == name && (hidden || widget->isVisible()) &&
            (parent.isEmpty() || probeHasAncestorNamed(*widget, parent)))
            found.append(widget);
    }
    // Qt promises no order for allWidgets(), so a query's index means something only after this
    // sort. The upper corner comes first, then the left one: (300, 10) precedes (0, 40), and (0,
    // 10) precedes both. Widgets with the same corner have no fixed order between them.
    std::ranges::sort(found, [](const QWidget* a, const QWidget* b) {
        const QPoint pa = a->mapToGlobal(QPoint());
        const QPoint pb = b->mapToGlobal(QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

// The caller supplies the rectangle because menus and menu bars each have their own
// actionGeometry(). Separators and invisible actions are left out, so a position in the result is
// not an index into the action list.
QJsonArray probeActions(const QList<QAction*>& actions, const std::function<QRect(QAction*)>& rectOf) {
    QJsonArray items;
    for (QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        items.append(QJsonObject{{u"text"_s, action->text()},
                                 {u"name"_s, action->objectName()},
                                 {u"enabled"_s, action->isEnabled()},
                                 {u"checked"_s, action->isChecked()},
                                 {u"rect"_s, probeRect(rectOf(action))}});
    }
    return items;
}

// Needs a view that has a model, which probeItemView() checks before calling. The text is that of
// column 0 below the view's root, whatever other columns the view shows.
QString probeRowText(const QAbstractItemView& view, int row) {
    return view.model()->index(row, 0, view.rootIndex()).data(Qt::DisplayRole).toString();
}

// A header's shown sections from left to right: title and global rect.
void probeHeader(const QHeaderView& header, QJsonObject& out) {
    QJsonArray sections;
    for (int visual = 0; visual < header.count(); ++visual) {
        // Sections can be moved: if logical section 2 was dragged to the front, visual position 0
        // yields 2, and its title is listed first.
        const int section = header.logicalIndex(visual);
        if (header.isSectionHidden(section))
            continue;
        const QRect rect(header.sectionViewportPosition(section), 0, header.sectionSize(section),
                         header.viewport()->height());
        sections.append(QJsonObject{
            {u"text"_s, header.model() ? header.model()->headerData(section, header.orientation()).toString()
                                       : QString()},
            {u"rect"_s, probeRect(probeGlobalRect(*header.viewport(), rect))}});
    }
    out.insert(u"sections"_s, sections);
}

// Where the style draws a scroll bar's thumb, as a global rect.
QRect probeThumb(const QScrollBar& bar) {
    QStyleOptionSlider option;
    // initFrom() fills in only what all widgets share, such as rectangle, state and palette. The
    // range, position and steps must be copied by hand, or the style would compute the thumb for a
    // default slider.
    option.initFrom(&bar);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = bar.orientation();
    if (bar.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.orientation() == Qt::Horizontal
                            ? bar.invertedAppearance() != (bar.layoutDirection() == Qt::RightToLeft)
                            : bar.invertedAppearance();
    const QRect thumb =
        bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    return probeGlobalRect(bar, thumb);
}

// Where a scroll area shows its content and which of its scroll bars show.
void probeScrollArea(const QAbstractScrollArea& area, QJsonObject& out) {
    // The bar and thumb rectangles are written even while the bar is hidden, so a client has to
    // look at "scrollsSideways" before it relies on them.
    out.insert(u"horizontalOffset"_s, area.horizontalScrollBar()->value());
    out.insert(u"sidewaysScrollBar"_s,
               probeRect(probeGlobalRect(*area.horizontalScrollBar(), area.horizontalScrollBar()->rect())));
    out.insert(u"sidewaysThumb"_s, probeRect(probeThumb(*area.horizontalScrollBar())));
    out.insert(u"scrollsSideways"_s, area.horizontalScrollBar()->isVisible());
    out.insert(u"scrollsDown"_s, area.verticalScrollBar()->isVisible());
    out.insert(u"viewport"_s, probeRect(probeGlobalRect(*area.viewport(), area.viewport()->rect())));
}

void probeItemView(const QAbstractItemView& view, QJsonObject& out) {
    probeScrollArea(view, out);
    const QAbstractItemModel* model = view.model();
    // Without a model the reply keeps the scroll area's fields but has no "items", "selected" or
    // "current" at all.
    if (!model)
        return;
    QJsonArray items;
    const int rows = model->rowCount(view.rootIndex());
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, view.rootIndex());
        // The rectangle is relative to the viewport and follows scrolling. A row scrolled out of
        // sight can therefore lie outside the reported "viewport", and a client should compare the
        // two before pointing at it.
        const QRect rect = view.visualRect(index);
        items.append(QJsonObject{{u"text"_s, probeRowText(view, row)},
                                 {u"rect"_s, probeRect(probeGlobalRect(*view.viewport(), rect))}});
    }
    out.insert(u"items"_s, items);
    // By the selection's ranges, each row marked once: a probe of a large selection must not hold the
    // thread it measures.
    std::vector<char> isSelected(size_t(std::max(rows, 0)), 0);
    if (const QItemSelectionModel* selection = view.selectionModel()) {
        for (const QItemSelectionRange& range : selection->selection()) {
            // Row numbers count within their own parent. In a tree, a selected child at row 2 of
            // some branch would otherwise mark the root's row 2 as selected.
            if (range.parent() != view.rootIndex())
                continue;
            // Columns play no part: ranges covering rows 2 to 4 in two different columns mark the
            // same three rows, and each is listed once. The bounds keep the index inside the
            // vector.
            for (int row = std::max(range.top(), 0); row <= range.bottom() && row < rows; ++row)
                isSelected[size_t(row)] = 1;
        }
    }
    QJsonArray selected;
    for (int row = 0; row < rows; ++row) {
        if (isSelected[size_t(row)])
            selected.append(probeRowText(view, row));
    }
    out.insert(u"selected"_s, selected);
    // The key is left out when there is no current row or it lies in another branch, which a
    // client can tell apart from a current row with empty text.
    const QModelIndex current = view.currentIndex();
    if (current.isValid() && current.parent() == view.rootIndex())
        out.insert(u"current"_s, probeRowText(view, current.row()));
}

// What the widget shows, as fits its class.
void probeContents(const QWidget& widget, QJsonObject& out) {
    // The order of the tests matters where classes derive from each other. A QHeaderView is also a
    // QAbstractItemView, and that is also a QAbstractScrollArea, so the most derived class is
    // tried first; otherwise a header would be reported as a list of rows. A widget of no listed
    // class adds nothing.
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        out.insert(u"text"_s, field->text());
        out.insert(u"selectedText"_s, field->selectedText());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        out.insert(u"text"_s, button->text());
        out.insert(u"checked"_s, button->isChecked());
    } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        out.insert(u"text"_s, label->text());
        // The width the text string needs on one line in the label's font. Beside "geometry" it
        // shows whether the text fits: 180 in a label 120 wide does not.
        out.insert(u"textWidth"_s, label->fontMetrics().horizontalAdvance(label->text()));
    } else if (const auto* box = qobject_cast<const QComboBox*>(&widget)) {
        out.insert(u"text"_s, box->currentText());
    } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget)) {
        out.insert(u"text"_s, spin->text());
    } else if (const auto* slider = qobject_cast<const QAbstractSlider*>(&widget)) {
        out.insert(u"value"_s, slider->value());
    } else if (const auto* header = qobject_cast<const QHeaderView*>(&widget)) {
        probeHeader(*header, out);
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget)) {
        probeItemView(*view, out);
    } else if (const auto* area = qobject_cast<const QAbstractScrollArea*>(&widget)) {
        probeScrollArea(*area, out);
    } else if (const auto* menu = qobject_cast<const QMenu*>(&widget)) {
        out.insert(u"items"_s, probeActions(menu->actions(), [menu](QAction* action) {
                       return probeGlobalRect(*menu, menu->actionGeometry(action));
                   }));
    } else if (const auto* bar = qobject_cast<const QMenuBar*>(&widget)) {
        out.insert(u"items"_s, probeActions(bar->actions(), [bar](QAction* action) {
                       return probeGlobalRect(*bar, bar->actionGeometry(action));
                   }));
    }
}

// `count` is the number of widgets that matched the query, not a property of this one; the focus
// and key queries pass 1.
QJsonObject probeDescription(const QWidget& widget, int count) {
    QJsonObject out{{u"found"_s, true},
                    {u"count"_s, count},
                    {u"name"_s, widget.objectName()},
                    {u"visible"_s, widget.isVisible()},
                    {u"class"_s, QString::fromLatin1(widget.metaObject()->className())},
                    {u"enabled"_s, widget.isEnabled()},
                    {u"focused"_s, widget.hasFocus()},
                    {u"window"_s, widget.window()->windowTitle()},
                    {u"accessibleName"_s, widget.accessibleName()},
                    {u"geometry"_s, probeRect(probeGlobalRect(widget, widget.rect()))}};
    probeContents(widget, out);
    return out;
}

// What the widget paints, as the program would paint it now: a PNG at one pixel per logical pixel,
// base64-encoded.
QString probePicture(QWidget& widget) {
    QPixmap picture = widget.grab();
    // On a screen with ratio 2, a widget of 200 by 100 is grabbed as 400 by 200 pixels and scaled
    // back to 200 by 100, so picture coordinates match the widget's own.
    if (picture.devicePixelRatio() != 1.0)
        picture = picture.scaled(widget.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QJsonObject probeWidget(const QJsonObject& query) {
    // Keys missing from the query fall back to empty text or false: any parent, visible widgets
    // only.
    const QList<QWidget*> matches =
        probeMatches(query.value(u"widget"_s).toString(), query.value(u"parent"_s).toString(),
                     query.value(u"hidden"_s).toBool());
    const int index = query.value(u"index"_s).toInt(0);
    // The count is returned on failure as well, so a client can tell a wrong index from a missing
    // widget: with two matches, index 2 gives "found" false and "count" 2.
    if (index < 0 || index >= matches.size())
        return {{u"found"_s, false}, {u"count"_s, int(matches.size())}};
    QJsonObject out = probeDescription(*matches.at(index), int(matches.size()));
    // Painting and encoding take time on the thread that answers, so a picture is made only on
    // request.
    if (query.value(u"picture"_s).toBool())
        out.insert(u"picture"_s, probePicture(*matches.at(index)));
    return out;
}

QJsonObject probeFocus() {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return {{u"found"_s, false}, {u"count"_s, 0}};
    QJsonObject out = probeDescription(*focus, 1);
    QJsonArray ancestors;
    // Nearest parent first, with an empty string for each unnamed one. The walk goes on past the
    // window to its owners, unlike the "within" list of probeKeys().
    for (const QWidget* up = focus->parentWidget(); up; up = up->parentWidget())
        ancestors.append(up->objectName());
    out.insert(u"ancestors"_s, ancestors);
    return out;
}

// Where Qt sends a key event that arrives now (QWidgetWindow's routing): nothing while no window of the
// program is active, as the window system then gives the program no keys.
QWidget* probeKeyReceiver() {
    // A keyboard grabber comes before the check for an active window, so it is reported even when
    // there is none.
    if (QWidget* grabber = QWidget::keyboardGrabber())
        return grabber;
    QWidget* window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    // An open popup takes the keys although the window below still remembers its own focus widget,
    // so it has to be asked first.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return window->focusWidget() ? window->focusWidget() : window;
}

QJsonObject probeKeys() {
    const QWidget* receiver = probeKeyReceiver();
    if (!receiver)
        return {{u"found"_s, false}, {u"count"_s, 0}};
    QJsonObject out = probeDescription(*receiver, 1);
    QJsonArray within;
    // The list starts with the receiver and ends with its window. A field named "search" directly
    // in an unnamed QDialog gives "search", "QDialog".
    for (const QWidget* widget = receiver; widget;
         widget = widget->isWindow() ? nullptr : widget->parentWidget())
        within.append(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                     : widget->objectName());
    out.insert(u"within"_s, within);
    return out;
}

// Turns a null widget into an empty name, so the "popup" key is present even when no popup is
// open.
QString probeName(const QWidget* widget) {
    return widget ? widget->objectName() : QString();
}

QJsonObject probeWindows() {
    QJsonArray windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        windows.append(QJsonObject{{u"name"_s, window->objectName()},
                                   {u"class"_s, QString::fromLatin1(window->metaObject()->className())},
                                   {u"title"_s, window->windowTitle()},
                                   {u"active"_s, window->isActiveWindow()},
                                   {u"geometry"_s, probeRect(probeGlobalRect(*window, window->rect()))}});
    }
    return {{u"windows"_s, windows}, {u"popup"_s, probeName(QApplication::activePopupWidget())}};
}

} // namespace

void UiProbe::installFromEnvironment(QObject* parent) {
    const QString path = QProcessEnvironment::systemEnvironment().value(u"SORVANDEL_UI_PROBE"_s);
    if (path.isEmpty())
        return;
    auto* probe = new UiProbe(parent);
    // A probe that cannot listen is deleted at once and the program runs on without it; one that
    // listens is left to its parent.
    if (!probe->listen(path))
        delete probe;
}

// The first test that fits decides, so a query with both "windows" and "focus" set to true gets
// only the windows. A key set to false counts as absent, and a query with nothing else ends in the
// error reply.
QJsonObject UiProbe::answer(const QJsonObject& query) {
    if (query.value(u"windows"_s).toBool())
        return probeWindows();
    if (query.value(u"widget"_s).isString())
        return probeWidget(query);
    if (query.value(u"focus"_s).toBool())
        return probeFocus();
    if (query.value(u"keys"_s).toBool())
        return probeKeys();
    if (query.value(u"clipboard"_s).toBool())
        return {{u"clipboard"_s, QApplication::clipboard()->text()}};
    return {{u"error"_s, u"unknown query"_s}};
}

UiProbe::UiProbe(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this)) {
    // The option applies to the socket that listen() creates, so it must be set before that call.
    // It limits access to the user running the program.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &UiProbe::accept);
}

UiProbe::~UiProbe() = default;

bool UiProbe::listen(const QString& path) {
    // The server would remove whatever stands at the path first: a path taken is refused instead.
    struct stat status {};
    // lstat() does not follow symbolic links, so even a link whose target is gone counts as taken.
    if (::lstat(PathCodec::encode(path).constData(), &status) == 0) {
        qCWarning(AppDiagnostics::lifecycle()).noquote()
            << u"UI プローブのパスは使用中です path=%1"_s.arg(AppDiagnostics::privateValue(path));
        return false;
    }
    if (m_server->listen(path))
        return true;
    qCWarning(AppDiagnostics::lifecycle()).noquote() << u"UI プローブを開けません path=%1 error=%2"_s.arg(
        AppDiagnostics::privateValue(path), m_server->errorString());
    return false;
}

void UiProbe::accept() {
    // Several clients may be waiting by the time the slot runs, so the queue is emptied until it
    // returns null.
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { readLines(client); });
        // Data that arrived before the connection above was made raises no further signal for it,
        // so it is read here; otherwise a client that sends one query and waits could get no
        // answer.
        readLines(client);
    }
}

void UiProbe::readLines(QLocalSocket* client) {
    // One signal can bring several lines, or only part of one. Complete lines are answered in
    // order, and an unfinished one stays in the socket's buffer until the rest arrives.
    while (client->canReadLine()) {
        const QByteArray line = client->readLine(probeLineLimit).trimmed();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        const QJsonObject reply =
            document.isObject() ? answer(document.object()) : QJsonObject{{u"error"_s, error.errorString()}};
        // Compact JSON has no raw line breaks, since those inside strings are escaped, so the
        // newline added here marks the end of the reply.
        client->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    }
    // What remains after the loop has no line end yet.
    if (client->bytesAvailable() > probeLineLimit)
        client->disconnectFromServer();
}

} // namespace sorvandel
