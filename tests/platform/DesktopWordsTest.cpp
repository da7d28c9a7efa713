/*
 * Compares the desktop wording, both fixed texts and those built from a number, path or reason,
 * with the exact Japanese expected, then searches each text for terms that must not appear.
 */
#include "platform/DesktopWords.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sorvandel;
using namespace Qt::StringLiterals;

// Every word the program shows for a thing of the desktop, exactly as the user reads it, and none names
// a program, a volume or a settings path a Linux user does not have.
TEST(DesktopWords, EachWordReadsAsALinuxUserExpects) {
    struct Case {
        const char* name;
        QString shown;
        QString expected;
    };
    // The search for unwanted terms covers only the rows listed here, so a new word needs its own
    // row to be checked.
    const Case cases[] = {
        {"revealInFileManager", DesktopWords::revealInFileManager, u"ファイルマネージャで表示"_s},
        {"fileManager", DesktopWords::fileManager, u"ファイルマネージャ"_s},
        {"likeFileManager", DesktopWords::likeFileManager, u"ファイルマネージャ準拠"_s},
        {"openLikeFileManager", DesktopWords::openLikeFileManager, u"ファイルマネージャ準拠で開く"_s},
        {"fileManagerStandardAppearance", DesktopWords::fileManagerStandardAppearance,
         u"ファイルマネージャ標準"_s},
        {"tags", DesktopWords::tags, u"タグ"_s},
        {"rootVolumeFallbackName", DesktopWords::rootVolumeFallbackName, u"コンピュータ"_s},
        {"noApplicationForFile", DesktopWords::noApplicationForFile,
         u"この種類のファイルを開くアプリケーションが設定されていません。"_s},
        {"folderUnreadableTitle", DesktopWords::folderUnreadableTitle, u"フォルダを読み込めません"_s},
        {"fileFontSizeLabel", DesktopWords::fileFontSizeLabel(18),
         u"ファイルとフォルダの文字サイズ: 18 px"_s},
        {"folderUnreadableMessage", DesktopWords::folderUnreadableMessage(u"/home/a"_s, u"理由"_s),
         u"「/home/a」を読み込めませんでした（理由）。"_s},
        {"settingsUnsavedTitle", DesktopWords::settingsUnsavedTitle, u"設定を保存できません"_s},
        {"settingsUnsavedMessage", DesktopWords::settingsUnsavedMessage(u"/home/a/d.sqlite3"_s),
         u"設定のデータベース「/home/a/d.sqlite3」を開けませんでした。このまま使い続けると、設定、タブ、"
         u"ワークスペースの変更は保存されず、終了すると失われます。"_s},
    };
    // These match anywhere in a text and with exact case. The leading blank in " pt" ties it to a
    // size in points: "18 pt" would be caught, while the expected "18 px" passes.
    const QString foreign[] = {u"Finder"_s, u"Mac"_s, u"システム設定"_s, u"フルディスクアクセス"_s, u" pt"_s};
    for (const Case& c : cases) {
        // Names the row in failures of both checks below, which would otherwise show only the
        // texts.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown, c.expected);
        for (const QString& word : foreign)
            EXPECT_FALSE(c.shown.contains(word)) << word.toStdString();
    }
}
