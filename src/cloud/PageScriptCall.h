#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "platform/AppError.h"

namespace sorvandel {

// One call of an asynchronous function inside a web page. The arguments travel as one JSON text, never
// spliced into the script as code, and the outcome comes back as a console message tagged with a
// random nonce, so that the page cannot answer for another call. Pure, any thread.
class PageScriptCall {
public:
    PageScriptCall(QString functionBody, QStringList parameterNames, QVariantList arguments);

    const QString& nonce() const { return m_nonce; }
    // The text to run: calls the function with the arguments and reports its outcome on the console.
    QString scriptText() const;
    // The outcome carried by a console message of this call; nothing for any other message. A script
    // error becomes an error of the Web domain with the script's message.
    std::optional<Result<QVariant>> outcome(const QString& consoleMessage) const;

private:
    QString m_body;
    QStringList m_names;
    QVariantList m_arguments;
    QString m_nonce;
};

} // namespace sorvandel
