/*
 * Drives the connection sheet and the credentials dialog through their own widgets and checks what
 * comes out of them. A sheet works on the fixture's model, which passes mount requests to the fake
 * mounter, so a test reads `mounted` for what was asked and `closes` for whether the sheet
 * finished. The model has to be made before a sheet is. The credentials dialog needs no model: a
 * request goes in through the prompt function, and an optional answer comes back through a
 * callback.
 */
#include "sidebar/SidebarTestSupport.h"

#include "sidebar/ui/NetworkShareConnectionView.h"
#include "sidebar/ui/ShareCredentialsDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

class ConnectionViewTest : public SidebarTest {
protected:
    // The sheet gets the bare pointer to the current model, so call makeModel() first and not
    // again while a sheet is alive, as it destroys the old model.
    std::unique_ptr<NetworkShareConnectionView> makeSheet() {
        auto sheet = std::make_unique<NetworkShareConnectionView>(model.get());
        QObject::connect(sheet.get(), &QDialog::finished, [this] { ++closes; });
        sheet->show();
        return sheet;
    }
    // Matches the whole visible label and returns the first hit, or null if no button carries it.
    QPushButton* button(QWidget* in, const QString& text) {
        for (QPushButton* candidate : in->findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }
    int closes = 0;
};

TEST_F(ConnectionViewTest, EnablesConnectOnlyForAcceptableAddresses) {
    makeModel();
    auto sheet = makeSheet();
    // One sheet serves all cases, so the button has to switch off again too: `https` after the
    // accepted `server/share` must disable it.
    const QList<std::pair<QString, bool>> cases{
        {u""_s, false},
        {u"   "_s, false},
        {u"server/share"_s, true},
        {u"https://a/b"_s, false},
        {u"afp://mac/Volume"_s, true},
    };
    for (const auto& [typed, enabled] : cases) {
        sheet->addressField()->setText(typed);
        EXPECT_EQ(sheet->confirmButton()->isEnabled(), enabled) << typed.toStdString();
    }
}

TEST_F(ConnectionViewTest, ReturnConnectsTheAddressAsTypedAndCloses) {
    makeModel();
    auto sheet = makeSheet();
    QTest::keyClicks(sheet->addressField(), u"https://x"_s);
    QTest::keyClick(sheet->addressField(), Qt::Key_Return);
    EXPECT_TRUE(mounter.mounted.isEmpty());
    EXPECT_EQ(closes, 0);

    // keyClicks types into the text already there, so the refused address has to go first.
    sheet->addressField()->clear();
    QTest::keyClicks(sheet->addressField(), u"nas/photos"_s);
    QTest::keyClick(sheet->addressField(), Qt::Key_Return);
    EXPECT_EQ(mounter.mounted, QStringList{u"smb://nas/photos"_s});
    EXPECT_EQ(closes, 1);
}

TEST_F(ConnectionViewTest, CancelClosesWithoutAnyCall) {
    makeModel();
    auto sheet = makeSheet();
    // A connectable address, so that the empty `mounted` list shows Cancel itself held the call
    // back.
    sheet->addressField()->setText(u"nas/photos"_s);
    QTest::mouseClick(button(sheet.get(), u"キャンセル"_s), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(mounter.mounted.isEmpty());
}

TEST_F(ConnectionViewTest, ListsRecentSharesAndReconnectsWithoutClosing) {
    SidebarModel& sidebar = makeModel();
    {
        auto empty = makeSheet();
        EXPECT_FALSE(empty->findChild<QGroupBox*>()->isVisible());
    }
    volumes.setMountinfo(u"20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         u"40 20 0:60 / /mnt/team rw - cifs //server/team rw\n"_s);
    defaults.set(key + u".networkShares.v1"_s, QVariantList{u"smb://nas/photos"_s});
    sidebar.refreshVolumes();
    ASSERT_TRUE(waitUntil([&] { return sidebar.networkShares().size() == 2; }));
    auto sheet = makeSheet();
    EXPECT_TRUE(sheet->findChild<QGroupBox*>()->isVisible());
    QPushButton* connected = button(sheet.get(), u"接続済み"_s);
    ASSERT_NE(connected, nullptr);
    EXPECT_FALSE(connected->isEnabled());
    QPushButton* reconnect = button(sheet.get(), u"再接続"_s);
    ASSERT_NE(reconnect, nullptr);
    ASSERT_NE(sheet->findChild<QWidget*>(u"recentShare:smb://nas/photos"_s), nullptr);
    QTest::mouseClick(reconnect, Qt::LeftButton);
    EXPECT_EQ(mounter.mounted, QStringList{u"smb://nas/photos"_s});
    EXPECT_EQ(closes, 0);
    // The rows are rebuilt from the list the reconnection published, and shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // processEvents() by itself leaves deferred deletions waiting when no event loop runs, so they
    // are sent separately before it; otherwise the lookup below could find a row about to go.
    QCoreApplication::processEvents();
    QWidget* row = sheet->findChild<QWidget*>(u"recentShare:smb://nas/photos"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    sheet->grab().save(u"/tmp/sorvandel-connect-to-server.png"_s);
}

TEST_F(ConnectionViewTest, TheRowButtonConnects) {
    int presses = 0;
    NetworkShareConnectButton connectButton;
    QObject::connect(&connectButton, &QPushButton::clicked, [&] { ++presses; });
    EXPECT_EQ(connectButton.text(), u"接続"_s);
    EXPECT_EQ(connectButton.toolTip(), u"この共有に接続します"_s);
    QTest::mouseClick(&connectButton, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

// The prompt hands back no dialog, so it is looked up among the top-level widgets. The visibility
// check skips one that was answered but still exists.
ShareCredentialsDialog* shownCredentialsDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<ShareCredentialsDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

TEST(ShareCredentialsDialogTest, AnswersOnceWithWhatWasTypedOrNothing) {
    ShareCredentialsRequest request;
    request.message = u"nas のパスワードが必要です"_s;
    request.defaultUser = u"me"_s;
    request.needsUser = true;
    request.needsPassword = true;
    request.anonymousAllowed = true;
    // A list rather than a single value, so that a second answer to the same request would show in
    // the size.
    QList<std::optional<ShareCredentials>> answers;
    const auto prompt = ShareCredentialsDialog::prompt(nullptr);
    prompt(request, [&](std::optional<ShareCredentials> answer) { answers.append(std::move(answer)); });
    auto* dialog = shownCredentialsDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->grab().save(u"/tmp/sorvandel-share-credentials.png"_s);
    // Only the password is typed; the user name expected below comes from `defaultUser`.
    dialog->findChild<QLineEdit*>(u"shareCredentialsPasswordField"_s)->setText(u"hunter2"_s);
    dialog->findChild<QPushButton*>(u"shareCredentialsConnectButton"_s)->click();
    ASSERT_EQ(answers.size(), 1);
    ASSERT_TRUE(answers.at(0));
    EXPECT_EQ(answers.at(0)->user, u"me"_s);
    EXPECT_EQ(answers.at(0)->password, u"hunter2"_s);
    EXPECT_FALSE(answers.at(0)->anonymous);

    prompt(request, [&](std::optional<ShareCredentials> answer) { answers.append(std::move(answer)); });
    dialog = shownCredentialsDialog();
    ASSERT_NE(dialog, nullptr);
    // Rejecting still calls back, with an empty optional, so the count goes from 1 to 2.
    dialog->reject();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_FALSE(answers.at(1));
}

} // namespace
