/*
 * Picks an Office URI scheme from the local file's extension and puts the document's web address
 * behind it. make() asks scheme() first, so a file of another kind is refused before its address
 * is looked at.
 */
#include "OfficeDocumentURI.h"

#include "platform/PathCodec.h"

namespace sorvandel::OfficeDocumentURI {

using namespace Qt::StringLiterals;

std::optional<QString> scheme(const QString& filePath) {
    const QString name = PathCodec::fileName(filePath);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts no extension and a trailing one leaves it empty: ".xlsx" and "report."
    // give nothing, "a.b.XLSX" gives "xlsx".
    if (dot <= 0 || dot == name.size() - 1)
        return std::nullopt;
    const QString extension = name.mid(dot + 1).toLower();
    if (extension == u"xlsx" || extension == u"xlsm" || extension == u"xlsb")
        return u"ms-excel"_s;
    if (extension == u"docx" || extension == u"docm")
        return u"ms-word"_s;
    if (extension == u"pptx" || extension == u"pptm")
        return u"ms-powerpoint"_s;
    return std::nullopt;
}

std::optional<QUrl> make(const QUrl& documentURL, const QString& filePath) {
    const auto kind = scheme(filePath);
    if (!kind)
        return std::nullopt;
    if (!documentURL.isValid() || documentURL.scheme() != u"https" || !documentURL.userName().isEmpty() ||
        !documentURL.password().isEmpty() || documentURL.hasQuery() || documentURL.hasFragment())
        return std::nullopt;
    // The separators are written as %7C because strict parsing refuses a bare "|". The encoded
    // address is plain ASCII, so fromLatin1 loses nothing.
    const QString text = *kind + u":ofe%7Cu%7C"_s + QString::fromLatin1(documentURL.toEncoded());
    const QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid())
        return std::nullopt;
    return uri;
}

} // namespace sorvandel::OfficeDocumentURI
