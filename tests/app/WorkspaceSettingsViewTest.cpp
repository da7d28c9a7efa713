/*
 * Drives the workspace settings window through its real widgets and checks both what it shows and
 * what it asks of the model behind it. The model is an in-memory fake whose list, active workspace
 * and refusal flags a test sets directly, and which announces changes to its list with
 * savedWorkspacesChanged. The window is built on the first use of view(), so fields set before
 * that call decide the state it starts from. Widgets are found by object name, and the name sheet
 * is driven by text, clicks and key presses.
 */
#include "app/WorkspaceSettingsView.h"

#include "app/SavedWorkspaceManaging.h"
#include "app/WorkspaceNameEditor.h"

#include "support/QtPrinters.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

// Saved workspaces kept in memory with the rules the window relies on; records every call.
class FakeWorkspaces final : public SavedWorkspaceManaging {
public:
    // The first name becomes the workspace in use. With no names, value(0) gives a default
    // SavedWorkspace, so active would hold that one's id rather than be empty.
    explicit FakeWorkspaces(const QStringList& names) {
        for (const QString& name : names)
            list.append(make(name));
        active = list.value(0).id;
    }

    static SavedWorkspace make(const QString& name) {
        SavedWorkspace workspace;
        workspace.id = QUuid::createUuid();
        workspace.name = name;
        return workspace;
    }

    QList<SavedWorkspace> savedWorkspaces() const override { return list; }
    std::optional<QUuid> activeWorkspaceID() const override { return active; }
    // A name is free when, trimmed, it is not empty and matches no stored name in any case: with
    // Photos in the list, " photos " is taken. The workspace given as excluding is passed over, so
    // a rename may change just the case of its own name; nullopt passes over none.
    bool workspaceNameIsAvailable(const QString& name, const std::optional<QUuid>& excluding) const override {
        if (name.trimmed().isEmpty())
            return false;
        for (const SavedWorkspace& w : list) {
            if (w.id != excluding && w.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return false;
        }
        return true;
    }
    // The attempt is recorded before it is judged, so a refused one shows in calls too. The name
    // is stored as given, not trimmed, and the workspace in use stays the same.
    std::optional<QUuid> createWorkspace(const QString& named) override {
        calls.append(u"create "_s + named);
        if (refuses || !workspaceNameIsAvailable(named, std::nullopt))
            return std::nullopt;
        list.append(make(named));
        // A directly connected listener runs here, before the caller has the new id.
        Q_EMIT savedWorkspacesChanged();
        return list.last().id;
    }
    bool renameWorkspace(const QUuid& id, const QString& to) override {
        calls.append(u"rename "_s + to);
        for (SavedWorkspace& w : list) {
            // Passing the id itself as the exception is what lets a workspace keep or recase its
            // own name.
            if (w.id == id && !refuses && workspaceNameIsAvailable(to, id)) {
                w.name = to;
                Q_EMIT savedWorkspacesChanged();
                // Returning right after the signal matters: a listener that changed the list would
                // invalidate the iterators of this loop.
                return true;
            }
        }
        return false;
    }
    // The copy goes to the end of the list, not next to its source. Its name is not checked, so
    // duplicating one workspace twice gives two equal names. The new name is built before the list
    // grows, and w is not read afterwards, when it may dangle.
    std::optional<QUuid> duplicateWorkspace(const QUuid& id) override {
        for (const SavedWorkspace& w : list) {
            if (w.id == id) {
                list.append(make(w.name + u"のコピー"_s));
                Q_EMIT savedWorkspacesChanged();
                return list.last().id;
            }
        }
        return std::nullopt;
    }
    // toOffset counts positions in the list before the move, so the target drops by one for each
    // moved entry that stood above it. Moving 0 to 3 in a list of three: destination goes from 3
    // to 2, rest keeps two entries, and the moved one is inserted at 2, the end.
    void moveWorkspaces(const QList<int>& fromOffsets, int toOffset) override {
        calls.append(u"move %1 to %2"_s.arg(fromOffsets.value(0)).arg(toOffset));
        QList<SavedWorkspace> moved, rest;
        int destination = toOffset;
        for (int i = 0; i < list.size(); ++i) {
            if (fromOffsets.contains(i)) {
                moved.append(list[i]);
                if (i < toOffset)
                    --destination;
            } else {
                rest.append(list[i]);
            }
        }
        for (int i = 0; i < moved.size(); ++i)
            rest.insert(destination + i, moved[i]);
        list = rest;
        Q_EMIT savedWorkspacesChanged();
    }
    // The return value tells whether the deletion was taken on; the outcome comes through the
    // callback. That runs before the return when the entry goes at once, later when the test
    // answers a deferred one, and not at all when false is returned, as for the last workspace or
    // an unknown id.
    bool deleteWorkspace(const QUuid& id, std::function<void(bool deleted)> deleted) override {
        if (list.size() < 2)
            return false;
        const qsizetype i =
            std::find_if(list.begin(), list.end(), [&](auto& w) { return w.id == id; }) - list.begin();
        if (i == list.size())
            return false;
        // Nothing is removed or announced on this path. The test's answer only runs the stored
        // callback, so even answering true would leave the entry in the list.
        if (active == id && defersActiveDeletion) {
            activeDeletion = std::move(deleted);
            return true;
        }
        list.removeAt(i);
        // The size check above guarantees that an entry is left to take over. It does so before
        // the signal, so listeners do not read the id of a workspace that is gone.
        if (active == id)
            active = list.first().id;
        Q_EMIT savedWorkspacesChanged();
        deleted(true);
        return true;
    }

    QStringList names() const {
        QStringList out;
        for (const SavedWorkspace& w : list)
            out.append(w.name);
        return out;
    }

    QList<SavedWorkspace> list;
    std::optional<QUuid> active;
    bool refuses = false;
    // Holds the create, rename and move attempts in order, as text such as "rename 私用".
    // Duplicating and deleting add nothing to it.
    QStringList calls;
    // When set, a deletion of the active workspace waits, as for the switch away from it, until the test
    // answers it through activeDeletion.
    bool defersActiveDeletion = false;
    std::function<void(bool deleted)> activeDeletion;
};

// QUuid writes its hexadecimal digits in lower case, while the rows' object names carry them in
// upper case, hence the conversion.
QString rowName(const QUuid& id) {
    return u"workspaceRow."_s + id.toString(QUuid::WithoutBraces).toUpper();
}

class WorkspaceSettingsViewTest : public TempHomeTest {
protected:
    // The window stays the same object for the whole test, also after it was closed. It is
    // declared after workspaces and therefore destroyed before the model it points to.
    WorkspaceSettingsView& view() {
        if (!m_view) {
            m_view = std::make_unique<WorkspaceSettingsView>(&workspaces);
            m_view->resize(560, 400);
            m_view->show();
        }
        return *m_view;
    }
    QPushButton* button(const QString& name) { return view().findChild<QPushButton*>(name); }
    QWidget* row(const QUuid& id) { return view().findChild<QWidget*>(rowName(id)); }

    // The open sheet once its field has the focus.
    WorkspaceNameEditor* sheet() {
        WorkspaceNameEditor* editor = view().nameSheet();
        if (!editor)
            return nullptr;
        // If the focus does not come, the expectation fails but the sheet is still returned, so
        // the test goes on.
        EXPECT_TRUE(
            waitUntil([&] { return editor->findChild<QLineEdit*>(u"workspaceNameField"_s)->hasFocus(); }));
        return editor;
    }
    // Needs an open sheet, since the result of sheet() is used without a check. Each use also
    // waits for the focus.
    QLineEdit* field() { return sheet()->findChild<QLineEdit*>(u"workspaceNameField"_s); }

    // The first one is in use. The Latin name is there for the checks that ignore case.
    FakeWorkspaces workspaces{{u"デフォルト"_s, u"仕事"_s, u"Photos"_s}};

private:
    std::unique_ptr<WorkspaceSettingsView> m_view;
};

} // namespace

TEST_F(WorkspaceSettingsViewTest, ListsTheWorkspacesWithTheOneInUseSelectedAndMarked) {
    // Set before the window exists, because the fake sends no signal when a test changes this
    // field.
    workspaces.active = workspaces.list[1].id;
    auto* list = view().findChild<WorkspaceSettingsList*>(u"workspaceSettingsList"_s);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(view().selectedWorkspaceID(), workspaces.list[1].id);
    EXPECT_EQ(list->currentRow(), 1);
    for (int i = 0; i < 3; ++i) {
        QWidget* r = row(workspaces.list[i].id);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->findChild<QLabel*>(u"workspaceName"_s)->text(), workspaces.list[i].name);
        // findChild finds hidden widgets as well, so the rows not in use must lack the mark and
        // the label altogether, not merely hide them.
        EXPECT_EQ(r->findChild<QLabel*>(u"inUseMark"_s) != nullptr, i == 1);
        EXPECT_EQ(r->findChild<QLabel*>(u"inUseLabel"_s) != nullptr, i == 1);
    }
    EXPECT_EQ(row(workspaces.list[1].id)->findChild<QLabel*>(u"inUseLabel"_s)->text(), u"使用中"_s);
    // The picture goes to the folder the environment variable names, or else to the test's
    // temporary one. The result of saving is not checked, so a failed write does not fail the
    // test.
    const QString folder = qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR", home.root());
    view().grab().save(folder + u"/workspace-settings.png"_s);
}

TEST_F(WorkspaceSettingsViewTest, ButtonsNeedASelectionAndDeleteNeedsTwoWorkspaces) {
    // With no workspace in use the window has nothing to select when it opens.
    workspaces.active.reset();
    view();
    EXPECT_FALSE(view().selectedWorkspaceID());
    EXPECT_TRUE(button(u"createWorkspaceButton"_s)->isEnabled());
    for (const QString& name :
         {u"renameWorkspaceButton"_s, u"duplicateWorkspaceButton"_s, u"deleteWorkspaceButton"_s})
        EXPECT_FALSE(button(name)->isEnabled()) << name.toStdString();

    view().setSelectedWorkspaceID(workspaces.list[2].id);
    for (const QString& name :
         {u"renameWorkspaceButton"_s, u"duplicateWorkspaceButton"_s, u"deleteWorkspaceButton"_s})
        EXPECT_TRUE(button(name)->isEnabled()) << name.toStdString();

    // Duplicating selects the copy; deleting selects the workspace now in use.
    button(u"duplicateWorkspaceButton"_s)->click();
    EXPECT_EQ(workspaces.names().last(), u"Photosのコピー"_s);
    EXPECT_EQ(view().selectedWorkspaceID(), workspaces.list.last().id);
    // The first workspace is both in use and selected. Deleting it makes the fake go over to the
    // new first entry, 仕事, and the window has to select that one.
    workspaces.active = workspaces.list[0].id;
    view().setSelectedWorkspaceID(workspaces.list[0].id);
    button(u"deleteWorkspaceButton"_s)->click();
    EXPECT_EQ(workspaces.names(), (QStringList{u"仕事"_s, u"Photos"_s, u"Photosのコピー"_s}));
    EXPECT_EQ(view().selectedWorkspaceID(), workspaces.list[0].id);

    // Each click must shorten the list, or the loop would not end.
    while (workspaces.list.size() > 1) {
        view().setSelectedWorkspaceID(workspaces.list.last().id);
        button(u"deleteWorkspaceButton"_s)->click();
    }
    // The one entry left is selected, so only the number of workspaces can be what turns the
    // button off.
    view().setSelectedWorkspaceID(workspaces.list[0].id);
    EXPECT_FALSE(button(u"deleteWorkspaceButton"_s)->isEnabled());
}

// The workspace in use goes once the switch away from it was made. When that switch is not made (no
// folder of the other workspace is there, or a newer choice overtook it), the window says so.
TEST_F(WorkspaceSettingsViewTest, ADeletionOfTheWorkspaceInUseThatIsNotMadeIsToldWhy) {
    workspaces.defersActiveDeletion = true;
    view().setSelectedWorkspaceID(workspaces.list[0].id);
    button(u"deleteWorkspaceButton"_s)->click();
    ASSERT_TRUE(workspaces.activeDeletion);
    // While the answer is outstanding the window has nothing to report yet.
    EXPECT_EQ(view().findChild<QMessageBox*>(), nullptr);

    // The alert has to exist by the time this call returns, as it is looked up without waiting;
    // only its appearing on screen is waited for.
    workspaces.activeDeletion(false);
    auto* alert = view().findChild<QMessageBox*>(u"workspaceNotDeletedAlert"_s);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(waitUntil([&] { return alert->isVisible(); }));
    EXPECT_TRUE(alert->text().contains(u"「デフォルト」を削除できませんでした"_s))
        << alert->text().toStdString();
    EXPECT_FALSE(alert->informativeText().isEmpty());
    EXPECT_EQ(workspaces.names(), (QStringList{u"デフォルト"_s, u"仕事"_s, u"Photos"_s}));
    EXPECT_EQ(view().selectedWorkspaceID(), workspaces.list[0].id);

    alert->accept();
    // Looked up by type alone: the box must be gone as an object, which may take a turn of the
    // event loop after it was accepted.
    EXPECT_TRUE(waitUntil([&] { return view().findChild<QMessageBox*>() == nullptr; }));
}

TEST_F(WorkspaceSettingsViewTest, CreateSheetRefusesTakenAndEmptyNamesAndConfirmsWithReturn) {
    button(u"createWorkspaceButton"_s)->click();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->objectName(), u"workspaceNameSheet.create"_s);
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_EQ(field()->placeholderText(), u"名前"_s);
    auto* confirm = sheet()->findChild<QPushButton*>(u"confirmWorkspaceNameButton"_s);
    auto* message = sheet()->findChild<QLabel*>(u"workspaceNameMessage"_s);
    EXPECT_EQ(confirm->text(), u"作成"_s);

    struct Case {
        QString typed;
        bool enabled;
        bool message;
    };
    // Empty and blank names turn the button off without a message, while a taken name also says
    // why. "photos" is taken because it differs from Photos only in case. The free name comes
    // last, since Return confirms it after the loop.
    for (const Case& c : {Case{u""_s, false, false}, Case{u"   "_s, false, false},
                          Case{u"photos"_s, false, true}, Case{u"旅行"_s, true, false}}) {
        SCOPED_TRACE(c.typed.toStdString());
        field()->setText(c.typed);
        EXPECT_EQ(confirm->isEnabled(), c.enabled);
        // isVisibleTo tells whether the label would show within the sheet, whatever the state of
        // the sheet's own window.
        EXPECT_EQ(message->isVisibleTo(sheet()), c.message);
        EXPECT_EQ(message->isVisibleTo(sheet()) ? message->text() : QString(),
                  c.message ? u"同じ名前のワークスペースが既にあります。"_s : QString());
    }
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(workspaces.names().last(), u"旅行"_s);
    EXPECT_EQ(view().nameSheet(), nullptr);
    EXPECT_EQ(view().selectedWorkspaceID(), workspaces.list.last().id);
    // Creating selects the new workspace in the list but does not switch to it.
    EXPECT_NE(workspaces.active, workspaces.list.last().id);
}

TEST_F(WorkspaceSettingsViewTest, EscapeClosesWithoutAChangeAndAFailedCallKeepsTheSheetOpen) {
    view().setSelectedWorkspaceID(workspaces.list[1].id);
    button(u"renameWorkspaceButton"_s)->click();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(field()->text(), u"仕事"_s);
    field()->setText(u"私用"_s);
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(view().nameSheet(), nullptr);
    EXPECT_EQ(workspaces.names()[1], u"仕事"_s);
    // Refused attempts are recorded too, so an empty list shows that Escape asked nothing of the
    // model.
    EXPECT_TRUE(workspaces.calls.isEmpty());
    // The sheet's Escape is its own: the window stays.
    EXPECT_TRUE(view().isVisible());

    // The fake's name check ignores this flag: the sheet finds the name free, and the failure
    // comes from the rename call alone.
    workspaces.refuses = true;
    button(u"renameWorkspaceButton"_s)->click();
    ASSERT_NE(sheet(), nullptr);
    field()->setText(u"私用"_s);
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(workspaces.calls, QStringList{u"rename 私用"_s});
    ASSERT_NE(view().nameSheet(), nullptr);
    EXPECT_EQ(field()->text(), u"私用"_s);
}

// Without a window manager the window has no close button: Escape and the close key close it.
TEST_F(WorkspaceSettingsViewTest, EscapeAndTheCloseKeyCloseTheWindow) {
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL, Qt::Key_W)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // The first round closed the window, so the second has to show it again.
        view().show();
        view().activateWindow();
        // Qt's window shortcuts answer only in the active window, so the key is sent once the
        // activation has happened.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
        QTest::keyClick(&view(), key.key(), key.keyboardModifiers());
        EXPECT_FALSE(view().isVisible());
    }
    EXPECT_TRUE(workspaces.calls.isEmpty());
}

TEST_F(WorkspaceSettingsViewTest, RenameKeepsItsOwnNameAvailableAndOpensFromTheNameAndTheRowMenu) {
    const QUuid id = workspaces.list[2].id;
    // A double click on the name selects the row and opens the sheet with the name, focused.
    QLabel* name = row(id)->findChild<QLabel*>(u"workspaceName"_s);
    QTest::mouseDClick(name, Qt::LeftButton);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(view().selectedWorkspaceID(), id);
    EXPECT_EQ(sheet()->objectName(),
              u"workspaceNameSheet.rename."_s + id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(field()->text(), u"Photos"_s);
    auto* confirm = sheet()->findChild<QPushButton*>(u"confirmWorkspaceNameButton"_s);
    EXPECT_EQ(confirm->text(), u"変更"_s);
    EXPECT_TRUE(confirm->isEnabled()); // its own name is not taken
    // Differs from the old name only in case, which passes because the workspace being renamed is
    // left out of the check.
    field()->setText(u"PHOTOS"_s);
    confirm->click();
    EXPECT_EQ(workspaces.names()[2], u"PHOTOS"_s);
    EXPECT_EQ(view().nameSheet(), nullptr);

    // With nothing selected beforehand, the selection checked at the end can only come from the
    // menu item's own row.
    view().setSelectedWorkspaceID(std::nullopt);
    QAction* menuItem = row(workspaces.list[0].id)->findChild<QAction*>(u"renameWorkspaceAction"_s);
    ASSERT_NE(menuItem, nullptr);
    EXPECT_EQ(menuItem->text(), u"名前を変更…"_s);
    // Under this policy Qt shows the widget's own actions as its context menu.
    EXPECT_EQ(row(workspaces.list[0].id)->contextMenuPolicy(), Qt::ActionsContextMenu);
    menuItem->trigger();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(field()->text(), u"デフォルト"_s);
    EXPECT_EQ(view().selectedWorkspaceID(), workspaces.list[0].id);
}

TEST_F(WorkspaceSettingsViewTest, DroppingARowMovesItThroughTheModel) {
    auto* list = view().findChild<WorkspaceSettingsList*>(u"workspaceSettingsList"_s);
    const QRect first = list->visualItemRect(list->item(0));
    const QRect last = list->visualItemRect(list->item(2));
    // A point above a row's middle means before that row, one below it means after: two pixels
    // either side of the first centre give 0 and 1. A point 30 pixels under the last of three rows
    // gives 3, the end.
    EXPECT_EQ(list->destinationAt(first.center() - QPoint(0, 2)), 0);
    EXPECT_EQ(list->destinationAt(first.center() + QPoint(0, 2)), 1);
    EXPECT_EQ(list->destinationAt(last.bottomLeft() + QPoint(4, 30)), 3);

    // The first row dropped on the lower half of the last one.
    list->setCurrentRow(0);
    const QUuid moved = workspaces.list[0].id;
    // Four pixels below the centre of row 2 mean offset 3, which the fake turns into index 2 once
    // the first entry is taken out.
    list->dropSelectedRows(last.center() + QPoint(0, 4));
    EXPECT_EQ(workspaces.calls, QStringList{u"move 0 to 3"_s});
    EXPECT_EQ(workspaces.names(), (QStringList{u"仕事"_s, u"Photos"_s, u"デフォルト"_s}));
    EXPECT_EQ(list->count(), 3);
    EXPECT_NE(row(moved), nullptr);
    // The selection follows the workspace's id to its new place and does not stay at row 0.
    EXPECT_EQ(view().selectedWorkspaceID(), moved);
}
