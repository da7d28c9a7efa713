#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace sorvandel {

// The Office application URI that opens a document from its place on the web, so that the application
// saves back to the service. Pure functions, any thread.
namespace OfficeDocumentURI {

// "ms-excel", "ms-word" or "ms-powerpoint" for the seven Office extensions (compared lower-cased), else
// nothing. The kind is always decided by the local file's name.
std::optional<QString> scheme(const QString& filePath);

// scheme + ":ofe%7Cu%7C" + the document's encoded https address. Nothing when the file is no Office
// document, or the address is not https or carries a user, password, query or fragment.
std::optional<QUrl> make(const QUrl& documentURL, const QString& filePath);

} // namespace OfficeDocumentURI

} // namespace sorvandel
