/*
 * Wraps a function body in a script that runs it in a page and reads the result back from the
 * console. scriptText() and outcome() must build the same prefix of tag, nonce and colon, since
 * that prefix alone links a message to its call. Each object draws its own nonce, so the text and
 * the messages must go through the same object.
 */
#include "PageScriptCall.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

const QString tag = u"sorvandel-script-result:"_s;

// Parameter names enter the script as code, unlike the arguments, so only ASCII letters, digits
// and underscores pass, with no digit in front.
bool isIdentifier(const QString& name) {
    if (name.isEmpty() || name.front().isDigit())
        return false;
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() || c == u'_') || c.unicode() > 0x7F)
            return false;
    }
    return true;
}

} // namespace

PageScriptCall::PageScriptCall(QString functionBody, QStringList parameterNames, QVariantList arguments)
    : m_body(std::move(functionBody))
    , m_names(std::move(parameterNames))
    , m_arguments(std::move(arguments))
    , m_nonce(QUuid::createUuid().toString(QUuid::Id128)) {
    m_names.removeIf([](const QString& name) { return !isIdentifier(name); });
}

QString PageScriptCall::scriptText() const {
    const QString arguments = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(m_arguments)).toJson(QJsonDocument::Compact));
    // A JSON document holds an array or an object at its top, so the text is wrapped in an array
    // and the script takes element 0 as a quoted string.
    const QString prefix =
        QString::fromUtf8(QJsonDocument(QJsonArray{tag + m_nonce + u':'}).toJson(QJsonDocument::Compact));
    // The inner function is async, so a throw in the body also arrives as a rejected promise. An
    // undefined result becomes null, because JSON.stringify would leave the field out.
    return u"(function() {\n"
           u"  const __report = "_s +
           prefix + u"[0];\n"_s + u"  const __arguments = "_s + arguments + u";\n"_s +
           u"  (async function("_s + m_names.join(u", "_s) + u") {\n"_s + m_body +
           u"\n  }).apply(null, __arguments).then(\n"
           u"    (value) => console.info(__report + JSON.stringify({ok: true, value: value === undefined ? "
           u"null : value})),\n"
           u"    (error) => console.info(__report + JSON.stringify({ok: false, message: String((error && "
           u"error.message) || error)})));\n"
           u"})();"_s;
}

std::optional<Result<QVariant>> PageScriptCall::outcome(const QString& consoleMessage) const {
    const QString prefix = tag + m_nonce + u':';
    if (!consoleMessage.startsWith(prefix))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(consoleMessage.mid(prefix.size()).toUtf8());
    const QJsonObject object = document.object();
    // A tagged message without an object holding a boolean "ok" is treated as foreign, not as a
    // failed script.
    if (!document.isObject() || !object.value(u"ok"_s).isBool())
        return std::nullopt;
    if (object.value(u"ok"_s).toBool())
        return Result<QVariant>(object.value(u"value"_s).toVariant());
    AppError error;
    error.domain = ErrorDomain::Web;
    error.code = 0;
    error.description = object.value(u"message"_s).toString();
    return Result<QVariant>(std::unexpected(error));
}

} // namespace sorvandel
