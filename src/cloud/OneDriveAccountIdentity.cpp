/*
 * Turns one account's property map into an identity and gives up at the first required field that
 * fails. The id and the e-mail are lower-cased, so a difference in case does not change them. The
 * display name keeps the stored spelling and still takes part in operator==.
 */
#include "OneDriveAccountIdentity.h"

#include <QRegularExpression>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// A value of another type, such as a number, counts as missing and is not converted to text.
std::optional<QString> textField(const QVariantMap& fields, const QString& key) {
    const auto it = fields.constFind(key);
    if (it == fields.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

bool isUuid(const QString& text) {
    static const QRegularExpression pattern(
        u"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"_s);
    return pattern.match(text).hasMatch();
}

} // namespace

std::optional<OneDriveAccountIdentity> OneDriveAccountIdentity::make(const QString& slot,
                                                                     const QVariantMap& fields) {
    const bool personal = slot == u"Personal"_s;
    if (!personal && !slot.startsWith(u"Business"_s))
        return std::nullopt;
    const auto storedEmail = textField(fields, u"UserEmail"_s);
    if (!storedEmail || !storedEmail->contains(u'@'))
        return std::nullopt;
    const auto cid = textField(fields, u"cid"_s);
    if (!cid || cid->isEmpty())
        return std::nullopt;
    // A personal account may lack a tenant, which leaves the middle of the id empty: client id
    // "AB12" gives "personal||ab12". For a business account the empty text fails isUuid().
    const QString tenant = textField(fields, u"TenantId"_s).value_or(QString()).toLower();
    if (!personal && !isUuid(tenant))
        return std::nullopt;

    OneDriveAccountIdentity identity;
    const QString clientId = cid->toLower();
    identity.id = (personal ? u"personal"_s : u"business"_s) + u'|' + tenant + u'|' + clientId;
    identity.email = storedEmail->trimmed().toLower();
    if (personal)
        identity.consumerCID = clientId;
    const QString owner =
        personal ? u"個人用"_s : textField(fields, u"TenantDisplayName"_s).value_or(u"Business"_s);
    identity.displayName = owner + u" — "_s + *storedEmail;
    return identity;
}

} // namespace sorvandel
