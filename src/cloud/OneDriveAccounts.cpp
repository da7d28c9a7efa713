/*
 * Reads the account lists in the given order and gathers their qualifying entries into one map
 * keyed by slot. A list or entry that cannot be used is skipped and the others still count. Slots
 * with conflicting records are only noted while reading and are taken out after the last list.
 */
#include "OneDriveAccounts.h"

#include <QSet>

#include "platform/PathCodec.h"
#include "platform/PropertyList.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// Account lists hold a few entries; anything far larger is not one.
constexpr qsizetype maximumAccountListSize = 4 * 1024 * 1024;

// The text after this prefix is the slot: "AccountInfo_Business1" gives "Business1".
const QString accountKeyPrefix = u"AccountInfo_"_s;

} // namespace

QStringList OneDriveAccounts::accountPreferenceFiles(const QString& homePath) {
    QStringList files;
    // The group's name occurs twice in the path, as the container folder and as the list's file
    // name.
    for (const QString& group :
         {u"UBF8T346G9.OneDriveStandaloneSuite"_s, u"UBF8T346G9.OneDriveSyncClientSuite"_s})
        files.append(PathCodec::join(homePath, u"Library/Group Containers/"_s + group +
                                                   u"/Library/Preferences/"_s + group + u".plist"_s));
    return files;
}

QHash<QString, OneDriveAccountIdentity> OneDriveAccounts::loadAccounts(const QStringList& files) {
    QHash<QString, OneDriveAccountIdentity> accounts;
    QSet<QString> ambiguous;
    for (const QString& file : files) {
        const auto list = PropertyList::readFile(file, maximumAccountListSize);
        if (!list || list->typeId() != QMetaType::QVariantMap) {
            // A list that does not exist is passed over silently. One that fails to read, or whose
            // top level is no dictionary, is logged. Testing list first means error() is asked for
            // only after a failure.
            if (list || !list.error().isFoundation(FoundationCode::fileReadNoSuchFile))
                qCInfo(AppDiagnostics::browsing()).noquote()
                    << "OneDrive account list unreadable:" << AppDiagnostics::privateValue(file);
            continue;
        }
        const QVariantMap entries = list->toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (!it.key().startsWith(accountKeyPrefix))
                continue;
            const QString slot = it.key().mid(accountKeyPrefix.size());
            const auto identity = it->typeId() == QMetaType::QVariantMap
                                      ? OneDriveAccountIdentity::make(slot, it->toMap())
                                      : std::nullopt;
            if (!identity) {
                qCInfo(AppDiagnostics::browsing()).noquote()
                    << "OneDrive account entry skipped:" << AppDiagnostics::privateValue(slot);
                continue;
            }
            const auto existing = accounts.constFind(slot);
            // The comparison covers every field, so even a different display name makes the slot
            // ambiguous.
            if (existing != accounts.cend() && *existing != *identity)
                ambiguous.insert(slot);
            accounts.insert(slot, *identity);
        }
    }
    // Removing a slot at the moment of conflict would let a later list put it back.
    for (const QString& slot : std::as_const(ambiguous))
        accounts.remove(slot);
    return accounts;
}

} // namespace sorvandel
