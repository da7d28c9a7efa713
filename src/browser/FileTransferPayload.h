#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include "operations/FileTransferOperation.h"
#include "platform/AppError.h"

namespace sorvandel {

// What the last copy or cut of this instance put on the pasteboard: the items as they were handed over
// (standardized absolute paths, in order), whether a paste moves them, and the pasteboard's change count
// right after they were written. The record stands for the pasteboard only while that count is current.
struct FileTransferPayload {
    QList<QString> urls;
    FileTransferOperation operation = FileTransferOperation::copy;
    int pasteboardChangeCount = 0;

    friend bool operator==(const FileTransferPayload&, const FileTransferPayload&) = default;
};

// The errors of the clipboard writer.
namespace FileTransferPayloadError {

inline const QString serviceName = QStringLiteral("FileTransferPayloadError");
enum Code { pasteboardWriteFailed = 0 };

// "クリップボードへファイル情報を書き込めませんでした。"
AppError pasteboardWriteFailedError();

} // namespace FileTransferPayloadError

} // namespace sorvandel

Q_DECLARE_METATYPE(sorvandel::FileTransferPayload)
Q_DECLARE_METATYPE(std::optional<sorvandel::FileTransferPayload>)
