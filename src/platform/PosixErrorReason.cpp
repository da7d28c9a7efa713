/*
 * Turns an errno value into a Japanese phrase by searching a constant table, with a fallback that
 * carries the number, so that a caller gets a text for any value, listed or not.
 */
#include "PosixErrorReason.h"

#include <cerrno>

namespace sorvandel::PosixErrorReason {

namespace {

// One entry of the table. `reason` points at a string literal, which lives as long as the program,
// so the table can be constexpr and owns nothing.
struct Row {
    int error;
    const char16_t* reason;
};

// EAGAIN and EWOULDBLOCK, ENOTSUP and EOPNOTSUPP are the same values on Linux.
constexpr Row rows[] = {
    {EPERM, u"この操作は許可されていません"},
    {ENOENT, u"該当する項目がありません"},
    {EINTR, u"処理が中断されました"},
    {EIO, u"入出力エラーが発生しました"},
    {ENXIO, u"装置が見つかりません"},
    {E2BIG, u"引数が長すぎます"},
    {EBADF, u"ファイルの参照が正しくありません"},
    {EAGAIN, u"一時的に利用できません"},
    {ENOMEM, u"メモリが足りません"},
    {EACCES, u"アクセス権がありません"},
    {EFAULT, u"アドレスが正しくありません"},
    {EBUSY, u"使用中です"},
    {EEXIST, u"同じ名前の項目がすでにあります"},
    {EXDEV, u"別のボリュームをまたぐ操作はできません"},
    {ENODEV, u"装置が見つかりません"},
    {ENOTDIR, u"フォルダではありません"},
    {EISDIR, u"フォルダです"},
    {EINVAL, u"指定が正しくありません"},
    {ENFILE, u"システム全体で開いているファイルが多すぎます"},
    {EMFILE, u"開いているファイルが多すぎます"},
    {ETXTBSY, u"実行中のファイルです"},
    {EFBIG, u"ファイルが大きすぎます"},
    {ENOSPC, u"ボリュームに空き領域がありません"},
    {ESPIPE, u"位置を移動できない項目です"},
    {EROFS, u"読み出し専用のボリュームです"},
    {EMLINK, u"リンクが多すぎます"},
    {EPIPE, u"接続が切れました"},
    {ERANGE, u"値が範囲を超えています"},
    {EDEADLK, u"資源の競合を避けるため中止しました"},
    {ENAMETOOLONG, u"名前が長すぎます"},
    {ENOLCK, u"ロックを確保できません"},
    {ENOSYS, u"この機能はサポートされていません"},
    {ENOTEMPTY, u"フォルダが空ではありません"},
    {ELOOP, u"シンボリックリンクの階層が深すぎます"},
    {ENODATA, u"データがありません"},
    {ETIME, u"時間切れになりました"},
    {ENOLINK, u"リンクが切断されています"},
    {EOVERFLOW, u"値が大きすぎます"},
    {EILSEQ, u"文字のバイト列が正しくありません"},
    {ENOTSOCK, u"ソケットではありません"},
    {ENOTSUP, u"この操作はサポートされていません"},
    {EADDRINUSE, u"アドレスは使用中です"},
    {ENETDOWN, u"ネットワークが停止しています"},
    {ENETUNREACH, u"ネットワークに到達できません"},
    {ECONNABORTED, u"接続が中止されました"},
    {ECONNRESET, u"接続が相手からリセットされました"},
    {ENOBUFS, u"バッファが足りません"},
    {ENOTCONN, u"接続されていません"},
    {ETIMEDOUT, u"接続が時間切れになりました"},
    {ECONNREFUSED, u"接続が拒否されました"},
    {EHOSTDOWN, u"ホストが停止しています"},
    {EHOSTUNREACH, u"ホストに到達できません"},
    {ESTALE, u"ファイルの参照が古くなっています"},
    {EDQUOT, u"ディスクの使用量の上限を超えました"},
    {ECANCELED, u"操作はキャンセルされました"},
    {EOWNERDEAD, u"所有者が終了しています"},
    {ENOMEDIUM, u"メディアが入っていません"},
    {EMEDIUMTYPE, u"メディアの種類が正しくありません"},
};

} // namespace

// Takes the first row that matches. Two names with one value would compile here without complaint,
// unlike in a switch, and the later row would never be reached; check for aliases before adding a
// row. The order of the rows has no other meaning.
QString text(int error) {
    for (const Row& row : rows) {
        if (row.error == error)
            return QString::fromUtf16(row.reason);
    }
    // An unlisted 9999 gives "不明なエラー（エラー番号 9999）".
    return QStringLiteral(u"不明なエラー（エラー番号 %1）").arg(error);
}

} // namespace sorvandel::PosixErrorReason
