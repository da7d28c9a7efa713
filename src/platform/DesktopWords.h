#pragma once

#include <QString>

// Words the program shows for things of the desktop it runs on. They name what a Linux user has: the
// desktop's file manager where a request is handed to it, the program's own name for what is its own,
// and sizes in the pixels the views draw with.
namespace sorvandel::DesktopWords {

// The command that hands the selected items to the desktop's file manager.
inline const QString revealInFileManager = QStringLiteral(u"ファイルマネージャで表示");
// The settings' choice that hands the item information to the desktop's file manager.
inline const QString fileManager = QStringLiteral(u"ファイルマネージャ");
// Opening a document as the desktop's file manager would: with the application set for its kind.
inline const QString likeFileManager = QStringLiteral(u"ファイルマネージャ準拠");
inline const QString openLikeFileManager = QStringLiteral(u"ファイルマネージャ準拠で開く");
// The folder colour the desktop's file manager gives a synced folder.
inline const QString fileManagerStandardAppearance = QStringLiteral(u"ファイルマネージャ標準");
// The program's own tag editor.
inline const QString tags = QStringLiteral(u"タグ");
// The startup volume's name when its file system has no label.
inline const QString rootVolumeFallbackName = QStringLiteral(u"コンピュータ");
// Why a file did not open when no application is set for its kind.
inline const QString noApplicationForFile =
    QStringLiteral(u"この種類のファイルを開くアプリケーションが設定されていません。");
// The title of the alert that a folder the program needs at startup could not be read.
inline const QString folderUnreadableTitle = QStringLiteral(u"フォルダを読み込めません");

// The title of the alert that the settings database could not be opened at startup.
inline const QString settingsUnsavedTitle = QStringLiteral(u"設定を保存できません");

// Names the database that could not be opened and what the user loses by going on, e.g.
// "設定のデータベース「/home/a/.config/sorvandel/defaults.sqlite3」を開けませんでした。…".
inline QString settingsUnsavedMessage(const QString& database) {
    return QStringLiteral(u"設定のデータベース「%1」を開けませんでした。このまま使い続けると、設定、タブ、"
                          u"ワークスペースの変更は保存されず、終了すると失われます。")
        .arg(database);
}

// "ファイルとフォルダの文字サイズ: 18 px".
inline QString fileFontSizeLabel(qint64 pixels) {
    return QStringLiteral(u"ファイルとフォルダの文字サイズ: %1 px").arg(pixels);
}

// Names the folder that could not be read and the reason, e.g.
// "「/home/a」を読み込めませんでした（アクセス権がありません）。".
inline QString folderUnreadableMessage(const QString& folder, const QString& reason) {
    return QStringLiteral(u"「%1」を読み込めませんでした（%2）。").arg(folder, reason);
}

} // namespace sorvandel::DesktopWords
