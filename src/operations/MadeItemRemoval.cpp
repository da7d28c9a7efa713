#include "operations/MadeItemRemoval.h"

#include <QHash>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "operations/ManagedFileOperationExecutor.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/FileSystemCalls.h"
#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// How often the item is taken again after entries left it: each round moves out what was moved in
// since the last, so only someone racing the removal on purpose outlasts them.
constexpr int kRounds = 3;

// Whether the top item, `name` in the open `folder` with this status, is the one to take.
using TopCheck = std::function<bool(int folder, const QByteArray& name, const struct stat& status)>;

// The item a removal takes: the entry `name` of the open `folder` (at `folderPath`, for errors and for the
// places it tells). Every step of the removal acts below that descriptor.
struct Placed {
    const UniqueFd& folder;
    QString folderPath;
    QByteArray name;
    QString path() const { return PathCodec::join(folderPath, PathCodec::decode(name)); }
};

// Moves the entry `name` (a path below it) of the open `folder` (at `folderPath`) to `visibleName` in the
// same folder where that is free, else to the first free keep-both name, never replacing anything; returns
// the name taken, none when it could not move (errno set).
std::optional<QString> moveToFreeNameAt(const UniqueFd& folder, const QString& folderPath,
                                        const QByteArray& name, const QString& visibleName) {
    const auto taken = [&folder](const QString& path) {
        return ::faccessat(folder.get(), PathCodec::encode(PathCodec::fileName(path)).constData(), F_OK,
                           AT_SYMLINK_NOFOLLOW) == 0;
    };
    QString candidate = visibleName;
    // A free name may be taken between the look and the move: the move never replaces, and a next name
    // is looked for.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (FileSystemCalls::renameNoReplaceAt(folder.get(), name.constData(), folder.get(),
                                               PathCodec::encode(candidate).constData()) == 0)
            return candidate;
        if (errno != EEXIST)
            return std::nullopt;
        candidate = PathCodec::fileName(ManagedFileOperationExecutor::availableConflictDestination(
            PathCodec::join(folderPath, visibleName), folderPath, taken));
    }
    errno = EEXIST;
    return std::nullopt;
}

// One removal of the item: its made entries go, the others are listed in `refused` (paths relative to
// the item, topmost only: a refused folder is not entered) and stay, the item with them under its name.
// The top item is taken only while `vouchesFor` accepts it and it is `made`'s top entry, unchanged.
Result<void> removeOnce(const Placed& item, const CopiedEntries& made, const TopCheck& vouchesFor,
                        bool adopted, QList<QByteArray>* refused) {
    return WorkItemRecords::removeIfBelow(
        item.folder, item.folderPath, item.name,
        [&made, &vouchesFor](int folder, const QByteArray& name, const struct stat& status) {
            return made.holds({}, status) && vouchesFor(folder, name, status);
        },
        !adopted, {},
        [&made, refused](const QByteArray& relative, const struct stat& status) {
            if (made.holds(relative, status))
                return true;
            if (!refused->contains(relative))
                refused->append(relative);
            return false;
        });
}

// Moves the entry `relative` out of the item into the item's folder, under its own name where that is
// free, else the first free keep-both name; appends where it went.
Result<void> moveOut(const Placed& item, const QByteArray& relative, QStringList* releasedTo) {
    const QByteArray entry = item.name + relative;
    const std::optional<QString> placed = moveToFreeNameAt(item.folder, item.folderPath, entry,
                                                           PathCodec::fileName(PathCodec::decode(relative)));
    if (placed) {
        releasedTo->append(PathCodec::join(item.folderPath, *placed));
        return {};
    }
    const QString path = item.path() + PathCodec::decode(relative);
    releasedTo->append(path);
    return fail(AppError::fromErrno(errno, FileAccess::Writing, path));
}

// Removes the item as MadeItemRemoval::remove() says, its top item judged by `vouchesFor`. An `adopted`
// item (an item of the user's set aside to be removed) is removed as `rm` would: a read-only folder
// inside stops it; otherwise folders inside are given owner access first.
Result<void> removeVouched(const Placed& item, const CopiedEntries& made, const TopCheck& vouchesFor,
                           bool adopted, QStringList* releasedTo) {
    for (int round = 1;; ++round) {
        QList<QByteArray> refused;
        const Result<void> removed = removeOnce(item, made, vouchesFor, adopted, &refused);
        if (refused.isEmpty())
            return removed;
        // The item stands under its name again, holding what was refused (and, when the removal failed,
        // what it could not remove).
        struct stat remnant {};
        if (::fstatat(item.folder.get(), item.name.constData(), &remnant, AT_SYMLINK_NOFOLLOW) != 0 ||
            !made.holds({}, remnant))
            return removed ? fail(FileSystemCalls::notOurItem(item.path())) : removed;
        Result<void> allOut;
        for (const QByteArray& relative : std::as_const(refused)) {
            if (const Result<void> out = moveOut(item, relative, releasedTo); !out && allOut)
                allOut = fail(out.error());
        }
        if (!removed)
            return removed;
        // What is left keeps its record, and the list of what was walked that the record names, until the
        // last round has taken it: a kill between rounds leaves recovery every entry this removal knew.
        if (!allOut)
            return allOut;
        if (round == kRounds)
            return fail(AppError::fromErrno(ENOTEMPTY, FileAccess::Writing, item.path()));
    }
}

// The name the user sees for what is left of the abandoned work item `name`: the name of the item a
// partial copy was for, else the work name without its leading dot.
QString visibleNameOf(const QString& name) {
    const QString destination = WorkNames::partialDestinationName(name);
    if (!destination.isEmpty() && !destination.startsWith(u'.'))
        return destination;
    QString visible = name;
    while (visible.startsWith(u'.'))
        visible.remove(0, 1);
    return visible.isEmpty() ? name : visible;
}

// What recovery left of the abandoned work item `name` of the open `folder`, holding the entries `kept`,
// leaves its work name for a name the user sees; returns the note telling where they stand.
QString leaveInView(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                    const QList<QByteArray>& kept) {
    const QString workName = PathCodec::decode(name);
    const QString visibleName = visibleNameOf(workName);
    const std::optional<QString> placed = moveToFreeNameAt(folder, folderPath, name, visibleName);
    // Should no name be free, what is left stays under its work name, which no record vouches for any
    // more: the listing shows it as a hidden item, and the note says where it is.
    if (!placed)
        qCWarning(AppDiagnostics::fileOperations())
            << "what an interrupted operation left stays under its work name"
            << AppDiagnostics::privateValue(PathCodec::join(folderPath, workName));
    const QString remnant = PathCodec::join(folderPath, placed.value_or(workName));
    QStringList places;
    for (const QByteArray& relative : kept)
        places.append(remnant + PathCodec::decode(relative));
    return MadeItemRemoval::abandonedNote(visibleName, places);
}

// What recovery left of moved sources under their work names in the open `folder` (at `folderPath`),
// because their own names were taken (`stranded`: work name to own name), leaves the work name for the first
// free keep-both name beside the own one, never replacing anything; the note telling where each stands is
// appended to `notes`.
void leaveStrandedInView(const UniqueFd& folder, const QString& folderPath,
                         const QHash<QByteArray, QByteArray>& stranded, QStringList* notes) {
    for (auto item = stranded.cbegin(); item != stranded.cend(); ++item) {
        const QString ownName = PathCodec::decode(item.value());
        const std::optional<QString> placed = moveToFreeNameAt(folder, folderPath, item.key(), ownName);
        if (!placed)
            qCWarning(AppDiagnostics::fileOperations())
                << "what is left of an interrupted removal stays under its work name"
                << AppDiagnostics::privateValue(PathCodec::join(folderPath, PathCodec::decode(item.key())));
        // Back under its own name, freed meanwhile, it stands where the user left it.
        if (placed != ownName)
            notes->append(MadeItemRemoval::strandedNote(
                ownName, PathCodec::join(folderPath, placed.value_or(PathCodec::decode(item.key())))));
    }
}

} // namespace

Result<void> MadeItemRemoval::removeAbandoned(const UniqueFd& folder, const QString& folderPath,
                                              const QByteArray& name, QStringList* notes) {
    QList<QByteArray> kept;
    QHash<QByteArray, QByteArray> stranded;
    const Result<void> removed = WorkItemRecords::removeBelow(folder, folderPath, name, &kept, &stranded);
    if (removed && !kept.isEmpty())
        notes->append(leaveInView(folder, folderPath, name, kept));
    leaveStrandedInView(folder, folderPath, stranded, notes);
    return removed;
}

void MadeItemRemoval::keepUnprovenInView(const UniqueFd& folder, const QString& folderPath,
                                         const QByteArray& name, QStringList* notes) {
    const QString workName = PathCodec::decode(name);
    const std::optional<QString> placed = moveToFreeNameAt(folder, folderPath, name, visibleNameOf(workName));
    if (!placed)
        qCWarning(AppDiagnostics::fileOperations())
            << "an item under an interrupted operation's work name stays under it"
            << AppDiagnostics::privateValue(PathCodec::join(folderPath, workName));
    notes->append(unprovenNote(PathCodec::join(folderPath, placed.value_or(workName))));
}

Result<void> MadeItemRemoval::settleAbandonedRemovalFolder(const UniqueFd& folder, const QString& folderPath,
                                                           const QByteArray& name, QStringList* notes) {
    QHash<QByteArray, QList<QByteArray>> kept;
    QHash<QByteArray, QByteArray> stranded;
    const Result<void> settled =
        WorkItemRecords::settleRemovalFolder(folder, folderPath, name, &kept, &stranded);
    for (auto item = kept.cbegin(); item != kept.cend(); ++item)
        notes->append(leaveInView(folder, folderPath, item.key(), item.value()));
    leaveStrandedInView(folder, folderPath, stranded, notes);
    return settled;
}

Result<void> MadeItemRemoval::remove(const QString& path, const CopiedEntries& made,
                                     QStringList* releasedTo) {
    const QString standardized = PathCodec::standardize(path);
    const QString folderPath = PathCodec::parent(standardized);
    const UniqueFd folder(
        ::open(PathCodec::encode(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return fail(AppError::fromErrno(errno, FileAccess::Writing, standardized));
    const Placed item{folder, folderPath, PathCodec::encode(PathCodec::fileName(standardized))};
    // A replaced item this process set aside goes as `rm` would take it. Should another item stand under
    // the name, it is refused all the same.
    struct stat top {};
    const bool adopted = ::fstatat(folder.get(), item.name.constData(), &top, AT_SYMLINK_NOFOLLOW) == 0 &&
                         WorkItemRecords::isAdopted(top);
    return removeVouched(
        item, made,
        [](int folder, const QByteArray& name, const struct stat& status) {
            return WorkItemRecords::Snapshot().vouchesFor(folder, name, status);
        },
        adopted, releasedTo);
}

Result<void> MadeItemRemoval::removeIfBelow(const UniqueFd& folder, const QString& folderPath,
                                            const QByteArray& name, const CopiedEntries& made,
                                            const std::function<bool(const struct stat& status)>& vouchesFor,
                                            QStringList* releasedTo) {
    return removeVouched(
        {folder, folderPath, name}, made,
        [&vouchesFor](int, const QByteArray&, const struct stat& status) { return vouchesFor(status); },
        false, releasedTo);
}

QString MadeItemRemoval::note(const QString& item, const QStringList& releasedTo) {
    if (releasedTo.isEmpty())
        return {};
    return u"“"_s + PathCodec::fileName(item) +
           u"”の作業中の項目に、このプログラムが作ったものではない項目が入っていたため、削除せずに次の場所へ移しました: "_s +
           releasedTo.join(u", "_s);
}

QString MadeItemRemoval::strandedNote(const QString& item, const QString& place) {
    return u"中断された操作で削除できなかった“"_s + item +
           u"”の残りは、元の名前が使われていたため次の場所に残しました: "_s + place;
}

QString MadeItemRemoval::abandonedNote(const QString& item, const QStringList& places) {
    if (places.isEmpty())
        return {};
    return u"中断された操作の作業中の項目（“"_s + item +
           u"”）に、その操作が作ったと確かめられない項目が入っていたため、削除せずに次の場所に残しました: "_s +
           places.join(u", "_s);
}

QString MadeItemRemoval::unprovenNote(const QString& place) {
    return u"中断された操作の作業用の名前に、その操作が作ったと確かめられない中身のある項目があったため、削除せずに次の場所に残しました: "_s +
           place;
}

} // namespace sorvandel
