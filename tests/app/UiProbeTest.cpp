/*
 * Checks UiProbe, which takes a query as a JSON object and answers with a JSON object on the
 * widgets of the running program. The tests build real widgets, bring them into a known state and
 * compare the answer with what the same widgets report through Qt, so positions hold wherever the
 * window lands. Most call UiProbe::answer directly; the last sends queries as lines over a local
 * socket and reads one answer line for each. Showing, activating and scrolling take effect with a
 * delay, so a test waits for the state before it asks.
 */
#include "app/UiProbe.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocalSocket>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Reads both shapes a list in an answer can have: objects carrying their text under "text", and
// plain strings. A missing key or a value that is no array gives an empty list, so a comparison
// with expected texts fails rather than crashes.
QStringList probeTestTexts(const QJsonValue& items) {
    QStringList texts;
    for (const QJsonValue& item : items.toArray())
        texts.append(item.isObject() ? item.toObject().value(u"text"_s).toString() : item.toString());
    return texts;
}

// A shown window with a field, two lists side by side (the right one made first) under a named group,
// and a menu that is never shown.
class UiProbeWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        m_window.setObjectName(u"window"_s);
        auto* layout = new QHBoxLayout(&m_window);
        auto* field = new QLineEdit(u"hello world"_s, &m_window);
        field->setObjectName(u"field"_s);
        layout->addWidget(field);
        auto* group = new QWidget(&m_window);
        group->setObjectName(u"group"_s);
        auto* lists = new QHBoxLayout(group);
        auto* right = new QListView(group);
        auto* left = new QListView(group);
        // The layout gets left before right although right was constructed first, so the order of
        // children and the order on screen differ. A lookup by index that followed the order of
        // construction would find the wrong list.
        for (QListView* list : {left, right}) {
            // Both lists share one name on purpose: a query has to tell them apart by index.
            list->setObjectName(u"list"_s);
            list->setModel(&m_model);
            lists->addWidget(list);
        }
        layout->addWidget(group);
        // Only the right list gets a selection. Each view has a selection model of its own over
        // the shared model, so the left one stays without and the answers show which list was
        // found.
        right->selectionModel()->select(m_model.index(1, 0), QItemSelectionModel::Select);
        right->selectionModel()->select(m_model.index(2, 0), QItemSelectionModel::Select);
        // NoUpdate moves the current row to "gamma" without touching the two selected rows.
        right->selectionModel()->setCurrentIndex(m_model.index(2, 0), QItemSelectionModel::NoUpdate);
        m_right = right;
        m_menu.setObjectName(u"menu"_s);
        m_menu.addAction(u"Open"_s)->setObjectName(u"openAction"_s);
        m_menu.addSeparator();
        m_menu.addAction(u"Close"_s)->setEnabled(false);
        m_window.resize(600, 300);
        m_window.show();
        ASSERT_TRUE(waitUntil([&] { return m_window.isVisible(); }));
        field->setFocus();
        // "hello " takes positions 0 to 5, so five characters from position 6 are "world".
        field->setSelection(6, 5);
    }

    // Declared before the window, hence destroyed after it: the lists, which the window deletes,
    // never outlive their model.
    QStringListModel m_model{{u"alpha"_s, u"beta"_s, u"gamma"_s}};
    QWidget m_window;
    QMenu m_menu;
    // Not owned: the group deletes it along with the window.
    QListView* m_right = nullptr;
};

} // namespace

TEST_F(UiProbeWidgets, AnswersWhatEachKindOfWidgetShows) {
    const QJsonObject field = UiProbe::answer({{u"widget"_s, u"field"_s}});
    EXPECT_TRUE(field.value(u"found"_s).toBool());
    EXPECT_EQ(field.value(u"text"_s).toString(), u"hello world"_s);
    EXPECT_EQ(field.value(u"selectedText"_s).toString(), u"world"_s);
    EXPECT_EQ(field.value(u"class"_s).toString(), u"QLineEdit"_s);

    // Lists in reading order: the second one made stands right of the first.
    const QJsonObject right =
        UiProbe::answer({{u"widget"_s, u"list"_s}, {u"index"_s, 1}, {u"parent"_s, u"group"_s}});
    ASSERT_TRUE(right.value(u"found"_s).toBool()) << QJsonDocument(right).toJson().toStdString();
    // The count is that of the widgets matching name and parent, here the two lists, not that of
    // the three rows.
    EXPECT_EQ(right.value(u"count"_s).toInt(), 2);
    const QJsonArray geometry = right.value(u"geometry"_s).toArray();
    // Positions are in global coordinates, with x first.
    EXPECT_EQ(geometry.at(0).toInt(), m_right->mapToGlobal(QPoint()).x());
    EXPECT_EQ(probeTestTexts(right.value(u"items"_s)), (QStringList{u"alpha"_s, u"beta"_s, u"gamma"_s}));
    EXPECT_EQ(probeTestTexts(right.value(u"selected"_s)), (QStringList{u"beta"_s, u"gamma"_s}));
    EXPECT_EQ(right.value(u"current"_s).toString(), u"gamma"_s);
    const QJsonArray row = right.value(u"items"_s).toArray().at(1).toObject().value(u"rect"_s).toArray();
    // visualRect is relative to the viewport, so the expected point is mapped through the
    // viewport; mapping through the list itself would miss the width of its frame.
    const QRect expected = m_right->visualRect(m_model.index(1, 0));
    EXPECT_EQ(QPoint(row.at(0).toInt(), row.at(1).toInt()),
              m_right->viewport()->mapToGlobal(expected.topLeft()));

    // A hidden menu only when asked for hidden widgets; its separator is no entry.
    EXPECT_FALSE(UiProbe::answer({{u"widget"_s, u"menu"_s}}).value(u"found"_s).toBool());
    const QJsonObject menu = UiProbe::answer({{u"widget"_s, u"menu"_s}, {u"hidden"_s, true}});
    const QJsonArray entries = menu.value(u"items"_s).toArray();
    // Three actions were added and the separator drops out. The size must hold before the entries
    // are read: a missing second entry would also read as not enabled, and the check on it would
    // pass for nothing.
    ASSERT_EQ(entries.size(), 2) << QJsonDocument(menu).toJson().toStdString();
    EXPECT_EQ(entries.at(0).toObject().value(u"name"_s).toString(), u"openAction"_s);
    EXPECT_FALSE(entries.at(1).toObject().value(u"enabled"_s).toBool());

    // Absent, out of range, below a parent that holds none, and a query that is none.
    for (const QJsonObject& query :
         {QJsonObject{{u"widget"_s, u"nothing"_s}}, QJsonObject{{u"widget"_s, u"list"_s}, {u"index"_s, 2}},
          QJsonObject{{u"widget"_s, u"field"_s}, {u"parent"_s, u"group"_s}}})
        EXPECT_FALSE(UiProbe::answer(query).value(u"found"_s).toBool(true));
    // The lookups above read "found" with true as the default, so an answer without that key fails
    // there; this query names no widget at all and must be answered with an error.
    EXPECT_TRUE(UiProbe::answer({{u"what"_s, 1}}).contains(u"error"_s));
}

// A header answers its shown sections from left to right, a table its sideways offset and viewport, and a
// label the advance of its text.
TEST_F(UiProbeWidgets, AnswersAHeadersSectionsATablesSidewaysOffsetAndALabelsTextWidth) {
    QStandardItemModel model(3, 4);
    model.setHorizontalHeaderLabels({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    QWidget window;
    auto* table = new QTableView(&window);
    table->setObjectName(u"table"_s);
    table->setModel(&model);
    // Scrolling per pixel makes the scroll bar's value an offset in pixels; per item it would
    // count columns.
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* header = table->horizontalHeader();
    header->setObjectName(u"header"_s);
    header->hideSection(2);
    // Takes "d" from the last visual place to the first: a b c d becomes d a b c, and with "c"
    // hidden d, a, b remain.
    header->moveSection(3, 0);
    auto* label = new QLabel(u"ラベル_text"_s, &window);
    label->setObjectName(u"label"_s);
    label->move(0, 200);
    table->resize(150, 150);
    window.resize(300, 300);
    window.show();
    // Until the table is laid out, the scroll bar has no range and would clamp the 40 set next to
    // 0.
    ASSERT_TRUE(waitUntil([&] { return table->isVisible() && table->horizontalScrollBar()->isVisible(); }));
    table->horizontalScrollBar()->setValue(40);

    const QJsonObject sections = UiProbe::answer({{u"widget"_s, u"header"_s}});
    EXPECT_EQ(probeTestTexts(sections.value(u"sections"_s)), (QStringList{u"d"_s, u"a"_s, u"b"_s}));
    const QJsonArray first =
        sections.value(u"sections"_s).toArray().at(0).toObject().value(u"rect"_s).toArray();
    // The first section starts 40 pixels left of the header's viewport once the table is scrolled,
    // so its rectangle is expected uncut, with its full width at index 2.
    EXPECT_EQ(first.at(0).toInt(),
              header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(3), 0)).x());
    EXPECT_EQ(first.at(2).toInt(), header->sectionSize(3));

    const QJsonObject shown = UiProbe::answer({{u"widget"_s, u"table"_s}});
    EXPECT_EQ(shown.value(u"horizontalOffset"_s).toInt(), 40);
    EXPECT_TRUE(shown.value(u"scrollsSideways"_s).toBool());
    const QJsonArray viewport = shown.value(u"viewport"_s).toArray();
    EXPECT_EQ(viewport.at(0).toInt(), table->viewport()->mapToGlobal(QPoint()).x());
    EXPECT_EQ(viewport.at(2).toInt(), table->viewport()->width());

    EXPECT_EQ(UiProbe::answer({{u"widget"_s, u"label"_s}}).value(u"textWidth"_s).toInt(),
              label->fontMetrics().horizontalAdvance(label->text()));
}

// A plain scroll area answers its viewport and which of its scroll bars show.
TEST_F(UiProbeWidgets, AnswersAScrollAreasViewportAndItsScrollBars) {
    QScrollArea area;
    area.setObjectName(u"area"_s);
    auto* content = new QWidget;
    // Against an area of 200 × 150, content of 100 × 400 is too tall but not too wide, so just the
    // vertical bar shows.
    content->setFixedSize(100, 400);
    // The area takes ownership of the content, which was made without a parent.
    area.setWidget(content);
    area.resize(200, 150);
    area.show();
    ASSERT_TRUE(waitUntil([&] { return area.verticalScrollBar()->isVisible(); }));
    const QJsonObject shown = UiProbe::answer({{u"widget"_s, u"area"_s}});
    EXPECT_TRUE(shown.value(u"scrollsDown"_s).toBool());
    EXPECT_FALSE(shown.value(u"scrollsSideways"_s).toBool());
    const QJsonArray viewport = shown.value(u"viewport"_s).toArray();
    EXPECT_EQ(viewport.at(1).toInt(), area.viewport()->mapToGlobal(QPoint()).y());
    EXPECT_EQ(viewport.at(3).toInt(), area.viewport()->height());
}

// A key goes to the active window's focus widget, to a menu open over it, and to a dialog of the window
// once that is active: the dialog's widgets lie within the dialog, not within the window it is a child of.
TEST_F(UiProbeWidgets, AnswersWhereAKeyGoesNow) {
    // Lists the names from the widget that gets the key outwards to its window.
    const auto within = [] {
        return probeTestTexts(UiProbe::answer({{u"keys"_s, true}}).value(u"within"_s));
    };
    m_window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return m_window.isActiveWindow(); }));
    EXPECT_EQ(within(), (QStringList{u"field"_s, u"window"_s}));

    // popup returns at once, where exec would block the test until the menu closes.
    m_menu.popup(m_window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == &m_menu; }));
    EXPECT_EQ(within(), QStringList{u"menu"_s});
    m_menu.close();
    ASSERT_TRUE(waitUntil([&] { return !QApplication::activePopupWidget(); }));

    auto* dialog = new QDialog(&m_window);
    dialog->setObjectName(u"sheet"_s);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(new QPushButton(u"OK"_s, dialog));
    dialog->show();
    dialog->activateWindow();
    // Being active is not enough: the answer starts at the focus widget, which the dialog must
    // have by then.
    ASSERT_TRUE(waitUntil([&] { return dialog->isActiveWindow() && dialog->focusWidget(); }));
    // An unnamed widget by its class.
    EXPECT_EQ(within(), (QStringList{u"QPushButton"_s, u"sheet"_s}));
    // Hidden only; the window deletes it as its child.
    dialog->hide();
}

// The offscreen platform's clipboard lives in the process: nothing of the machine's is read or written.
TEST_F(UiProbeWidgets, AnswersWithTheClipboardsPlainText) {
    QApplication::clipboard()->setText(u"sorvandel-virtual://applications"_s);
    // Compares the whole object, so the answer may hold nothing besides the clipboard's text.
    EXPECT_EQ(UiProbe::answer({{u"clipboard"_s, true}}),
              (QJsonObject{{u"clipboard"_s, u"sorvandel-virtual://applications"_s}}));
    QApplication::clipboard()->clear();
    // The default "none" tells a missing key from an empty text: only a string that is there and
    // empty passes.
    EXPECT_EQ(UiProbe::answer({{u"clipboard"_s, true}}).value(u"clipboard"_s).toString(u"none"_s), QString());
}

TEST_F(UiProbeWidgets, AnswersLinesInOrderOnASocketOnlyItsUserMayOpen) {
    QTemporaryDir folder;
    const QString path = folder.filePath(u"probe"_s);
    UiProbe probe(nullptr);
    ASSERT_TRUE(probe.listen(path));
    struct stat status {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &status), 0);
    // 077 masks the bits of group and others: mode 0600 leaves 0, while 0755 would leave 055.
    EXPECT_EQ(status.st_mode & 077, 0u);
    // A path where something stands is left alone: neither the socket nor a file there is taken over.
    UiProbe second(nullptr);
    EXPECT_FALSE(second.listen(path));
    const QString file = folder.filePath(u"file"_s);
    // Opening creates the file, and the temporary QFile closes it at the end of the statement.
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    EXPECT_FALSE(second.listen(file));
    ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &status), 0);
    // Still a regular file, so the refused listen did not put a socket in its place.
    EXPECT_TRUE(S_ISREG(status.st_mode));

    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(waitUntil([&] { return client.state() == QLocalSocket::ConnectedState; }));
    // Two queries and a broken line in one write, the last query split across two.
    client.write("{\"focus\": true}\n{\"widget\": \"field\"}\nnot json\n{\"windows\"");
    // The fourth query becomes a whole line only with this newline; the part sent before must be
    // kept until then.
    client.write(": true}\n");
    QList<QJsonObject> answers;
    // Answers gather over several rounds of waiting, and canReadLine keeps a half-arrived one from
    // being parsed. The broken line counts too: without an answer to it there would be three and
    // the wait would fail.
    ASSERT_TRUE(waitUntil([&] {
        while (client.canReadLine())
            answers.append(QJsonDocument::fromJson(client.readLine()).object());
        return answers.size() == 4;
    }));
    // Answers are matched to queries by position alone, which is why their order matters.
    EXPECT_EQ(answers[0].value(u"name"_s).toString(), u"field"_s);
    EXPECT_EQ(answers[0].value(u"ancestors"_s).toArray().first().toString(), u"window"_s);
    EXPECT_EQ(answers[1].value(u"text"_s).toString(), u"hello world"_s);
    EXPECT_TRUE(answers[2].contains(u"error"_s));
    // Searches all listed windows, as neither their number nor their order is taken for granted.
    bool listed = false;
    for (const QJsonValue& window : answers[3].value(u"windows"_s).toArray())
        listed = listed || window.toObject().value(u"name"_s).toString() == u"window"_s;
    EXPECT_TRUE(listed) << QJsonDocument(answers[3]).toJson().toStdString();
}
