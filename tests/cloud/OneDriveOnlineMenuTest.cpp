/*
 * Checks when the online menu item is offered and where it leads: to the page of one account or to
 * an alert. The offer is decided from the paths alone, while opening asks the metadata service of
 * a fixture home for the account. Tests either trigger the described item or call open() directly,
 * then wait until the recording browser or the alert recorder has something to compare.
 */
#include "cloud/OneDriveOnlineMenu.h"
#include "OneDriveFixture.h"
#include "platform/ThreadPools.h"
#include "support/QtPrinters.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RecordingURLOpener.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

const QUrl myFiles(u"https://onedrive.live.com/my?id=/personal/abc/Documents"_s);

// The sync client's files of one personal account, a metadata service of the fixture home and an
// opener that records the pages it is asked to open.
class OnlineMenu : public ClientHome {
protected:
    // Created with the fixture, before a test body calls standardClient(), so the service has not
    // yet seen the account's files.
    std::unique_ptr<OneDriveFolderColorService> service = makeService();
    RecordingURLOpener browser;
    // Must stay below browser, whose list it is bound to during construction.
    const QList<QUrl>& opened = browser.opened;

    // Hands out a plain pointer; the fixture keeps the ownership and has to outlive the work
    // started with it.
    OneDriveOnlineMenu::Environment environment() {
        return {service.get(), browser.opener(), ThreadPools::utility()};
    }

    // Opens the paths and waits until a page was handed over or an alert shown.
    void openAndWait(const QStringList& paths, RecordingAlertPresenter& alerts) {
        // Counts what earlier calls in the same test left behind, so the wait below needs a new
        // entry and is not satisfied by an old one.
        const qsizetype before = opened.size() + alerts.alerts.size();
        OneDriveOnlineMenu::open(paths, environment());
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() + alerts.alerts.size() > before; }));
    }
};

void expectAlert(const AlertRequest& alert, const QString& message, const QString& informative) {
    EXPECT_EQ(alert.message, message);
    EXPECT_EQ(alert.informativeText, informative);
    EXPECT_TRUE(alert.buttons.isEmpty());
}

} // namespace

TEST(OneDriveOnlineMenuApplies, WhenOneItemLiesInAOneDriveContainer) {
    const QString outside = u"/home/u/Documents/a.txt"_s;
    // One item inside a container is enough, even beside an outside one. The folder must be named
    // OneDrive or start with OneDrive and a hyphen, so OneDriveX does not count.
    const struct {
        QStringList paths;
        bool applies;
    } cases[] = {
        {{}, false},
        {{outside}, false},
        {{u"/home/u/Library/CloudStorage/OneDriveX/a.txt"_s}, false},
        {{u"/home/u/Library/CloudStorage/OneDrive/a.txt"_s}, true},
        {{outside, u"/home/u/Library/CloudStorage/OneDrive-Personal/Docs"_s}, true},
        {{u"/home/u/Library/CloudStorage/OneDrive-共有ライブラリ-Contoso/x.docx"_s}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OneDriveOnlineMenu::applies(c.paths), c.applies) << c.paths.join(u',').toStdString();
        EXPECT_EQ(OneDriveOnlineMenu::item(c.paths).has_value(), c.applies)
            << c.paths.join(u',').toStdString();
    }
}

TEST_F(OnlineMenu, TheMenuItemOpensTheAccountPageOfItsItems) {
    standardClient();
    RecordingAlertPresenter alerts;
    // Described before the account's files are read: the forced refresh finds the account.
    std::optional<OneDriveOnlineMenu::Item> item =
        OneDriveOnlineMenu::item({docs(), docs() + u"/a/b.txt"_s}, environment());
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->title, u"オンラインで開く"_s);
    EXPECT_EQ(item->toolTip, u"このアカウントのOneDrive「マイファイル」をブラウザで開きます。"_s);
    EXPECT_EQ(item->actionId, u"openOneDriveOnline"_s);
    EXPECT_TRUE(item->enabled);

    item->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty() || !alerts.alerts.isEmpty(); }));
    // Two items of the same account lead to one page, not one page per item.
    EXPECT_EQ(opened, QList<QUrl>{myFiles});
    EXPECT_TRUE(alerts.alerts.isEmpty());
}

TEST_F(OnlineMenu, ItemsOfNoSingleAccountOrNoBrowserEndInAnAlert) {
    standardClient();
    RecordingAlertPresenter alerts;
    const QString noAccount = u"OneDriveのアカウントを特定できませんでした"_s;
    const QString noAccountText =
        u"同じOneDriveアカウントの項目だけを選択してください。OneDriveの設定を読み取れない場合も開けません。"_s;

    // The item is offered for such a mixed selection, but opening refuses it because the second
    // path belongs to no account.
    openAndWait({docs(), home.path(u"Documents/a.txt"_s)}, alerts);
    // This folder has the form of a container, yet no account of the fixture belongs to it.
    openAndWait({home.path(u"Library/CloudStorage/OneDrive-Other/a.txt"_s)}, alerts);
    ASSERT_EQ(alerts.alerts.size(), 2);
    for (const AlertRequest& alert : alerts.alerts)
        expectAlert(alert, noAccount, noAccountText);
    EXPECT_TRUE(opened.isEmpty());

    // The browser now refuses, but the recorder still notes the page. That is why the list below
    // holds one URL although the user got an alert.
    browser.opens = false;
    openAndWait({docs()}, alerts);
    ASSERT_EQ(alerts.alerts.size(), 3);
    expectAlert(alerts.alerts[2], u"ブラウザを開けませんでした"_s,
                u"既定のWebブラウザの設定を確認してください。"_s);
    EXPECT_EQ(opened, QList<QUrl>{myFiles});
}

TEST_F(OnlineMenu, AnAccountAddedAfterTheLastRefreshIsFound) {
    RecordingAlertPresenter alerts;
    ASSERT_FALSE(service->refresh(false)); // nothing yet; the next unforced refresh would be throttled
    standardClient();
    // Succeeds only if open() reads the account files again in spite of the throttle.
    openAndWait({docs()}, alerts);
    EXPECT_EQ(opened, QList<QUrl>{myFiles});
    EXPECT_TRUE(alerts.alerts.isEmpty());
}
