/*
 * Checks which paths the launcher takes over and what becomes of a document after that. Two tests
 * use a resolver and an opener that record their calls, so a case can compare the address lookups,
 * the URL handed over, the alert and the local fallback. The last test keeps the standard
 * environment except for the opener and resolves against a fixture home with a hand-built sync
 * database. open() returns whether it takes the path, while the outcome may arrive later, so the
 * tests wait on the recorders before comparing.
 */
#include "cloud/OneDriveOfficeDocumentLauncher.h"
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
namespace Launcher = OneDriveOfficeDocumentLauncher;

namespace {

const QString library = u"/home/u/Library/CloudStorage/OneDrive-共有ライブラリ-Contoso"_s;
const QUrl documentURL(u"https://contoso.sharepoint.com/sites/Team/Lib/Plan/a%20b.xlsx"_s);

// The launcher with a resolver and an opener that record their calls.
struct FakeDesktop : RecordingURLOpener {
    // No value here means that no online address was found for the document.
    std::optional<QUrl> resolved = documentURL;
    // Atomic because the resolver may run on the thread pool handed over beside it, while the test
    // reads the count from its own thread.
    std::atomic<int> resolutions{0};
    int fallbacks = 0;

    // The resolver captures this object, so a test must not let the desktop go out of scope while
    // a resolution is still running.
    Launcher::Environment environment() {
        return {[this](const QString&) {
                    ++resolutions;
                    return resolved;
                },
                opener(), ThreadPools::userInitiated()};
    }
    bool open(const QString& path) {
        return Launcher::open(
            path, [this] { ++fallbacks; }, environment());
    }
};

} // namespace

TEST(OneDriveOfficeDocumentLauncher, TakesOverOnlyOfficeDocumentsOfSharedLibraries) {
    // Form D splits the ブ of the folder name into フ and a combining mark. The assertion below
    // makes sure that the two spellings really differ; otherwise the decomposed case would prove
    // nothing.
    const QString decomposed = library.normalized(QString::NormalizationForm_D);
    ASSERT_NE(decomposed, library);
    // The extension is matched without regard to case, but old.xls is left alone. The container
    // must be a shared library directly under Library/CloudStorage of an absolute path: the same
    // folder name under Documents, or a relative path, is not enough.
    const struct {
        QString path;
        bool takenOver;
    } cases[] = {
        {library + u"/Plan/a.xlsx"_s, true},
        {library + u"/Plan/Budget.XLSX"_s, true},
        {decomposed + u"/deck.pptm"_s, true},
        {library + u"/Plan/old.xls"_s, false},
        {library + u"/Plan/notes.txt"_s, false},
        {u"/home/u/Library/CloudStorage/OneDrive-Personal/a.docx"_s, false},
        {u"/home/u/Library/CloudStorage/OneDrive/a.docx"_s, false},
        {u"/home/u/Documents/OneDrive-共有ライブラリ-Contoso/a.docx"_s, false},
        {u"Library/CloudStorage/OneDrive-共有ライブラリ-Contoso/a.docx"_s, false},
    };
    RecordingAlertPresenter alerts;
    for (const auto& c : cases) {
        // A fresh desktop per case keeps the counts of one case out of the next.
        FakeDesktop desktop;
        EXPECT_EQ(desktop.open(c.path), c.takenOver) << c.path.toStdString();
        // Waiting also keeps the desktop alive until its opener has been called. A refused path
        // must not even reach the resolver.
        if (c.takenOver)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty(); })) << c.path.toStdString();
        else
            EXPECT_EQ(desktop.resolutions, 0) << c.path.toStdString();
    }
    EXPECT_TRUE(alerts.alerts.isEmpty());
}

TEST(OneDriveOfficeDocumentLauncher, HandsTheOfficeUriToTheDesktopOrAsksTheUser) {
    const QString path = library + u"/Plan/a b.xlsx"_s;
    // The %7C is an encoded bar, so this reads ofe|u|address. The space stays %20 and is not
    // encoded a second time to %2520.
    const QUrl uri(u"ms-excel:ofe%7Cu%7Chttps://contoso.sharepoint.com/sites/Team/Lib/Plan/a%20b.xlsx"_s);
    // The answer is the index of the pressed button: 0 cancels, 1 opens locally, and -1 stands for
    // an alert that could not be shown, which must not run the fallback. With no handler the URL
    // is still recorded before the alert, whereas an http address is turned down before it reaches
    // the opener.
    const struct {
        const char* name;
        std::optional<QUrl> resolved;
        bool opens;
        int answer;
        QList<QUrl> opened;
        bool alerted;
        int fallbacks;
    } cases[] = {
        {"opened online", documentURL, true, 0, {uri}, false, 0},
        {"no address, cancelled", std::nullopt, true, 0, {}, true, 0},
        {"no address, opened locally", std::nullopt, true, 1, {}, true, 1},
        {"no handler, opened locally", documentURL, false, 1, {uri}, true, 1},
        {"address not https", QUrl(u"http://contoso.sharepoint.com/a.xlsx"_s), true, 1, {}, true, 1},
        {"no alert could be shown", std::nullopt, true, -1, {}, true, 0},
    };
    for (const auto& c : cases) {
        RecordingAlertPresenter alerts(c.answer);
        FakeDesktop desktop;
        desktop.resolved = c.resolved;
        desktop.opens = c.opens;
        ASSERT_TRUE(desktop.open(path)) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty() || !alerts.alerts.isEmpty(); }))
            << c.name;
        // The wait ends at the first URL or alert. In the "no handler" case that can be the
        // refused URL, so events already posted are delivered here to let the alert and the
        // fallback follow before the counts are compared.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(desktop.opened, c.opened) << c.name;
        EXPECT_EQ(desktop.fallbacks, c.fallbacks) << c.name;
        // Must be fatal, since the checks below read the first alert.
        ASSERT_EQ(alerts.alerts.size(), c.alerted ? 1 : 0) << c.name;
        if (!c.alerted)
            continue;
        EXPECT_EQ(alerts.alerts[0].message, u"Officeファイルをオンラインで開けませんでした"_s);
        EXPECT_EQ(alerts.alerts[0].informativeText,
                  u"OneDriveの同期完了を確認するか、Excelなどの「オンラインの場所」から開いてください。"
                  u"ローカルで開く場合、自動保存が使えないことがあります。"_s);
        EXPECT_EQ(alerts.alerts[0].buttons,
                  (QStringList{u"キャンセル"_s, u"ファイルマネージャ準拠で開く"_s}));
    }
}

// The standard resolver over a home with the sync client's files: a shared library whose synced
// folder "Docs" is the library folder "Projects".
TEST_F(TempHomeTest, OpensADocumentOfASyncedLibraryThroughTheRealResolver) {
    const QString visible = home.path(u"Library/CloudStorage/OneDrive-共有ライブラリ-Contoso"_s);
    if (!setDomainAttribute(visible, domainValue))
        GTEST_SKIP() << "the file system refuses user extended attributes";
    const QString database = syncDatabasePath(home.root(), u"Business1"_s);
    {
        // The builder lives in its own block, so it is gone before the resolver opens the
        // database.
        SyncDatabaseBuilder db(database);
        db.scope(u"LIB"_s, std::nullopt, u"https://contoso.sharepoint.com/sites/Team"_s,
                 u"Shared Documents"_s);
        // The list id ties the scope to its policy file: AB-12 becomes ab12 in
        // clientpolicy_ab12_1.ini, which supplies the library address that the expected URL starts
        // with.
        db.exec("UPDATE od_ScopeInfo_Records SET listID = 'AB-12' WHERE scopeID = 'LIB'");
        db.scope(u"S1"_s, visible + u"/Docs"_s, std::nullopt, std::nullopt);
        // The synced folder Docs hangs below the library folder Projects, so Docs/Plan on disk
        // becomes Shared Documents/Projects/Plan online.
        db.folder({u"S1"_s, u"LIB"_s, u"Projects"_s, std::nullopt});
        db.folder({u"R1"_s, u"S1"_s, u"Plan"_s, std::nullopt});
        db.file(u"F1"_s, u"R1"_s, u"budget.xlsx"_s);
    }
    home.write(u"Library/Application Support/OneDrive/settings/Business1/clientpolicy_ab12_1.ini"_s,
               "DavUrlNamespace=https://contoso.sharepoint.com/sites/Team/Lib\n");

    RecordingAlertPresenter alerts(0);
    RecordingURLOpener desktop;
    const QList<QUrl>& opened = desktop.opened;
    auto environment = Launcher::Environment::standard();
    environment.openURL = desktop.opener();
    ASSERT_TRUE(Launcher::open(
        visible + u"/Docs/Plan/budget.xlsx"_s, [] {}, environment));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty() || !alerts.alerts.isEmpty(); }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(
        opened[0].toString(QUrl::FullyEncoded),
        u"ms-excel:ofe%7Cu%7Chttps://contoso.sharepoint.com/sites/Team/Lib/Shared%20Documents/Projects/Plan/"
        u"budget.xlsx"_s);

    // A file the database does not know yet is not opened; the user is asked.
    ASSERT_TRUE(Launcher::open(
        visible + u"/Docs/Plan/unsynced.xlsx"_s, [] {}, environment));
    // Waits for the alert alone, because the opened list still holds the first document and would
    // end the wait at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.alerts.isEmpty(); }));
    EXPECT_EQ(opened.size(), 1);
}
