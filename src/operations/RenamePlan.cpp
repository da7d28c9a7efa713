#include "operations/RenamePlan.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "operations/FileOperationServiceError.h"
#include "operations/JournalRegistry.h"
#include "operations/OperationPaths.h"
#include "operations/PrivateState.h"
#include "operations/RecoveryLeftovers.h"
#include "operations/WorkItemRecords.h"
#include "operations/WorkNames.h"
#include "platform/FileSystemCalls.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"
#include "preferences/AppDiagnostics.h"

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// A plan of a million items stays well below this. Below it, a journal is read only when its size is one
// that its record holds: the size the program wrote.
constexpr qint64 kMaximumPlanJournalSize = 256LL * 1024 * 1024;
const QString kPlanJournalSuffix = u".json"_s;
const QString kPlanTemporaryMarker = u".json.tmp-"_s;
// Work names are always the engine's own hidden names: a journal never moves anything else out of the way.
const QString kWorkNamePrefix = u".sorvandel-"_s;

QString planUuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString planJournalPath(const QString& folder, const QUuid& identifier) {
    return PathCodec::join(folder, WorkNames::renameJournalName(identifier));
}

struct PlanIdentity {
    qint64 inode = -1;
    qint64 fileType = -1;
};

std::optional<PlanIdentity> planIdentityAt(const QString& path) {
    const std::optional<struct stat> st = OperationPaths::lstatOf(path);
    if (!st)
        return std::nullopt;
    return PlanIdentity{static_cast<qint64>(st->st_ino), static_cast<qint64>(st->st_mode & S_IFMT)};
}

// The item `name` of the open plan's folder is the recorded one: its inode and kind, on the folder's
// device (which the journal's record ties to the plan). Inode numbers stay with an item renamed within its
// folder.
bool holdsPlannedItem(int folder, const QString& name, const PlanIdentity& recorded, dev_t folderDevice) {
    struct stat st {};
    return ::fstatat(folder, PathCodec::encode(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == folderDevice && static_cast<qint64>(st.st_ino) == recorded.inode &&
           static_cast<qint64>(st.st_mode & S_IFMT) == recorded.fileType;
}

// A work name of this version (WorkNames::isRenameWorkName) or of earlier ones, which were the marker and a
// UUID alone.
bool isWorkNameOfAnyVersion(const QString& name) {
    return WorkNames::isRenameWorkName(name) ||
           (name.startsWith(kWorkNamePrefix) && !WorkNames::isWorkItemName(PathCodec::encode(name)));
}

// Whether a step gives its item a name that a later pass would hide, remove or take as a work name.
bool movesToReservedName(const QString& oldName, const QString& newName) {
    return newName != oldName && WorkNames::isReservedName(newName);
}

// One folder's part of a plan, as its journal holds it.
struct PlanJournal {
    QUuid identifier;
    qint64 processIdentifier = 0;
    QUuid launchIdentifier;
    QString hostIdentifier;
    bool reverting = false;
    struct Entry {
        QString oldName;
        QString workName;
        QString newName;
        PlanIdentity identity;
    };
    QList<Entry> entries;
};

QByteArray encodePlanJournal(const PlanJournal& journal) {
    QJsonArray steps;
    for (const PlanJournal::Entry& entry : journal.entries) {
        steps.append(QJsonObject{{u"oldName"_s, entry.oldName},
                                 {u"workName"_s, entry.workName},
                                 {u"newName"_s, entry.newName},
                                 {u"inode"_s, entry.identity.inode},
                                 {u"fileType"_s, entry.identity.fileType}});
    }
    const QJsonObject object{{u"version"_s, 1},
                             {u"identifier"_s, planUuidText(journal.identifier)},
                             {u"processIdentifier"_s, journal.processIdentifier},
                             {u"launchIdentifier"_s, planUuidText(journal.launchIdentifier)},
                             {u"hostIdentifier"_s, journal.hostIdentifier},
                             {u"reverting"_s, journal.reverting},
                             {u"steps"_s, steps}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<qint64> exactInteger(const QJsonValue& value) {
    if (!value.isDouble() || value.toDouble() != static_cast<double>(value.toInteger()))
        return std::nullopt;
    return value.toInteger();
}

// Strict decoding: every name a single name of the journal's own folder, every work name one of the
// engine's hidden names and used once, and the journal's file name the one its identifier gives.
std::optional<PlanJournal> decodePlanJournal(const QByteArray& data, const QString& journalName) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<qint64> version = exactInteger(object.value(u"version"_s));
    const std::optional<qint64> pid = exactInteger(object.value(u"processIdentifier"_s));
    const QJsonValue steps = object.value(u"steps"_s);
    const QJsonValue reverting = object.value(u"reverting"_s);
    if (version != 1 || !pid || !steps.isArray() || !reverting.isBool() ||
        !object.value(u"hostIdentifier"_s).isString())
        return std::nullopt;
    PlanJournal journal;
    journal.identifier = QUuid::fromString(object.value(u"identifier"_s).toString());
    journal.launchIdentifier = QUuid::fromString(object.value(u"launchIdentifier"_s).toString());
    journal.processIdentifier = *pid;
    journal.hostIdentifier = object.value(u"hostIdentifier"_s).toString();
    journal.reverting = reverting.toBool();
    if (journal.identifier.isNull() || journal.launchIdentifier.isNull() ||
        journalName != WorkNames::renameJournalName(journal.identifier))
        return std::nullopt;
    QSet<QString> workNames;
    for (const QJsonValue& value : steps.toArray()) {
        const QJsonObject step = value.toObject();
        PlanJournal::Entry entry{step.value(u"oldName"_s).toString(),
                                 step.value(u"workName"_s).toString(),
                                 step.value(u"newName"_s).toString(),
                                 {}};
        const std::optional<qint64> inode = exactInteger(step.value(u"inode"_s));
        const std::optional<qint64> fileType = exactInteger(step.value(u"fileType"_s));
        if (!inode || !fileType || !PathCodec::isSingleName(entry.oldName) ||
            !PathCodec::isSingleName(entry.newName) || !PathCodec::isSingleName(entry.workName) ||
            !isWorkNameOfAnyVersion(entry.workName) || workNames.contains(entry.workName) ||
            movesToReservedName(entry.oldName, entry.newName))
            return std::nullopt;
        workNames.insert(entry.workName);
        entry.identity = {*inode, *fileType};
        journal.entries.append(entry);
    }
    return journal;
}

bool isPlanWriterGone(const PlanJournal& journal, bool includingCurrentProcess) {
    // A journal of another host reaches here only on a local volume (a disk moved between machines).
    return PrivateState::isRecordWriterGone(journal.processIdentifier, journal.launchIdentifier,
                                            journal.hostIdentifier, includingCurrentProcess);
}

enum class PlanPlace { oldName, workName, newName, unknown };

struct PlanSettlement {
    bool moved = false;   // some item changed its name
    bool settled = false; // no item is left under its work name
};

// Completes one folder's part of a plan, or brings its items back under their old names, below the open
// `folder` (never by its path). Each step acts only on its own item, found by its identity under one of
// its three names: three look-ups per step, so the time grows with the steps alone.
PlanSettlement settlePlan(int folder, const PlanJournal& journal) {
    const qsizetype count = journal.entries.size();
    QList<PlanPlace> places(count, PlanPlace::unknown);
    bool moved = false;
    struct stat folderStatus {};
    if (::fstat(folder, &folderStatus) != 0)
        return {false, false};
    for (qsizetype i = 0; i < count; ++i) {
        const PlanJournal::Entry& entry = journal.entries.at(i);
        for (const auto& [place, name] :
             {std::pair(PlanPlace::workName, &entry.workName), std::pair(PlanPlace::newName, &entry.newName),
              std::pair(PlanPlace::oldName, &entry.oldName)}) {
            if (holdsPlannedItem(folder, *name, entry.identity, folderStatus.st_dev)) {
                places[i] = place;
                break;
            }
        }
    }
    const auto move = [&](qsizetype i, PlanPlace from, const QString& fromName, PlanPlace to,
                          const QString& toName) {
        if (places.at(i) != from)
            return false;
        if (FileSystemCalls::renameNoReplaceAt(folder, PathCodec::encode(fromName).constData(), folder,
                                               PathCodec::encode(toName).constData()) != 0)
            return false;
        places[i] = to;
        moved = true;
        return true;
    };

    // Completing is sound only when every item was found: the plan then ends as the user asked for it.
    bool completes = !journal.reverting && !places.contains(PlanPlace::unknown);
    if (completes) {
        for (qsizetype i = 0; i < count && completes; ++i) {
            const PlanJournal::Entry& e = journal.entries.at(i);
            if (e.oldName != e.newName && places.at(i) == PlanPlace::oldName)
                completes = move(i, PlanPlace::oldName, e.oldName, PlanPlace::workName, e.workName);
        }
    }
    if (completes) {
        for (qsizetype i = 0; i < count; ++i) {
            const PlanJournal::Entry& e = journal.entries.at(i);
            if (!move(i, PlanPlace::workName, e.workName, PlanPlace::newName, e.newName))
                move(i, PlanPlace::workName, e.workName, PlanPlace::oldName, e.oldName);
        }
    } else {
        // Every item that took its new name steps aside first, so that exchanged names come free.
        for (qsizetype i = count - 1; i >= 0; --i) {
            const PlanJournal::Entry& e = journal.entries.at(i);
            if (e.oldName != e.newName)
                move(i, PlanPlace::newName, e.newName, PlanPlace::workName, e.workName);
        }
        for (qsizetype i = count - 1; i >= 0; --i) {
            const PlanJournal::Entry& e = journal.entries.at(i);
            if (!move(i, PlanPlace::workName, e.workName, PlanPlace::oldName, e.oldName))
                move(i, PlanPlace::workName, e.workName, PlanPlace::newName, e.newName);
        }
    }
    return {moved, !places.contains(PlanPlace::workName)};
}

// The process id that a journal write's temporary file names, or -1 when the name is not one.
qint64 planTemporaryWriter(const QString& name) {
    const qsizetype marker = name.indexOf(kPlanTemporaryMarker);
    if (!name.startsWith(WorkNames::renameJournalPrefix()) || marker < 0)
        return -1;
    const QString rest = name.mid(marker + kPlanTemporaryMarker.size());
    bool ok = false;
    const qint64 pid = rest.section(u'-', 0, 0).toLongLong(&ok);
    return ok ? pid : -1;
}

} // namespace

RenamePlan::RenamePlan(QList<RenamePlanStep> steps, MoveCall move)
    : m_steps(std::move(steps))
    , m_move(std::move(move))
    , m_identifier(QUuid::createUuid()) {
    QHash<QString, qsizetype> partOfFolder;
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        const QString folder = PathCodec::parent(m_steps.at(i).source);
        auto part = partOfFolder.constFind(folder);
        if (part == partOfFolder.cend()) {
            part = partOfFolder.insert(folder, m_parts.size());
            m_parts.append(
                {folder, RecordedJournal(planJournalPath(folder, m_identifier), m_identifier), {}});
        }
        m_parts[*part].steps.append(i);
    }
}

QString RenamePlan::workPath(const QString& source, const QString& marker) {
    const QString unique = marker + planUuidText(QUuid::createUuid());
    const QString named = PathCodec::boundedName(u"."_s, PathCodec::fileName(source), unique);
    // An old name that holds another work item's marker would make the whole read as that item: the
    // marker and the UUID alone then.
    return PathCodec::join(PathCodec::parent(source), WorkNames::isRenameWorkName(named) ? named : unique);
}

Result<void> RenamePlan::writeJournals(bool reverting) {
    for (FolderPart& part : m_parts) {
        PlanJournal journal;
        journal.identifier = m_identifier;
        journal.processIdentifier = ::getpid();
        journal.launchIdentifier = PrivateState::launchIdentifier();
        journal.hostIdentifier = PrivateState::hostIdentifier();
        journal.reverting = reverting;
        for (const qsizetype i : std::as_const(part.steps)) {
            const RenamePlanStep& step = m_steps.at(i);
            journal.entries.append({PathCodec::fileName(step.source),
                                    PathCodec::fileName(step.work),
                                    PathCodec::fileName(step.destination),
                                    {m_identities.at(i).inode, m_identities.at(i).fileType}});
        }
        const QString& path = part.journal.path();
        const QString temporary = path.chopped(kPlanJournalSuffix.size()) + kPlanTemporaryMarker +
                                  QString::number(::getpid()) + u'-' + planUuidText(QUuid::createUuid());
        if (Result<void> written = part.journal.write(encodePlanJournal(journal), temporary); !written)
            return fail(OperationPaths::namingUserItem(written.error(), {path, temporary}, part.folder));
    }
    return {};
}

void RenamePlan::removeJournals() const {
    for (const FolderPart& part : m_parts) {
        // The new names reach the device before the record of how to undo them goes.
        (void)FileSystemCalls::syncPath(part.folder);
        if (const Result<void> removed = part.journal.remove(); !removed)
            qCWarning(AppDiagnostics::fileOperations())
                << "rename plan journal not removed"
                << AppDiagnostics::privateValue(removed.error().description);
    }
}

std::expected<void, RenamePlan::Failure> RenamePlan::run() {
    m_identities.clear();
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        const RenamePlanStep& step = m_steps.at(i);
        const QString folder = PathCodec::parent(step.source);
        if (PathCodec::parent(step.work) != folder || PathCodec::parent(step.destination) != folder ||
            !WorkNames::isRenameWorkName(PathCodec::fileName(step.work)))
            return std::unexpected(
                Failure{i, AppError::fromErrno(EXDEV, FileAccess::Writing, step.destination), {}});
        // An item under such a name would be hidden, removed or taken for a work item by a later pass.
        if (const QString newName = PathCodec::fileName(step.destination);
            movesToReservedName(PathCodec::fileName(step.source), newName))
            return std::unexpected(Failure{i, FileOperationServiceError::invalidName(newName), {}});
        errno = 0;
        const std::optional<PlanIdentity> identity = planIdentityAt(step.source);
        if (!identity)
            return std::unexpected(
                Failure{i, AppError::fromErrno(errno, FileAccess::Writing, step.source), {}});
        m_identities.append({identity->inode, identity->fileType});
    }
    if (Result<void> recorded = writeJournals(false); !recorded) {
        // Nothing moved: journals written in other folders go, or a later recovery would carry out a
        // plan that was reported as failed.
        removeJournals();
        return std::unexpected(Failure{-1, recorded.error(), {}});
    }

    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        if (Result<void> moved = m_move(m_steps.at(i).source, m_steps.at(i).work); !moved)
            return std::unexpected(rollBack(i, moved.error(), i, 0));
    }
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        if (Result<void> moved = m_move(m_steps.at(i).work, m_steps.at(i).destination); !moved)
            return std::unexpected(rollBack(i, moved.error(), m_steps.size(), i));
    }
    removeJournals();
    return {};
}

RenamePlan::Failure RenamePlan::rollBack(qsizetype failedStep, const AppError& error, qsizetype hidden,
                                         qsizetype named) {
    Failure failure{failedStep, error, {}};
    // Should the process die during the roll-back, recovery goes on with it rather than completing.
    if (Result<void> marked = writeJournals(true); !marked)
        qCWarning(AppDiagnostics::fileOperations())
            << "rename plan roll-back not recorded"
            << AppDiagnostics::privateValue(marked.error().description);
    enum class Place { source, work, destination };
    QList<Place> places(m_steps.size(), Place::source);
    for (qsizetype i = 0; i < hidden; ++i)
        places[i] = i < named ? Place::destination : Place::work;
    // Items that took their new names step aside first, so that exchanged names come free.
    for (qsizetype i = named - 1; i >= 0; --i) {
        const RenamePlanStep& step = m_steps.at(i);
        if (step.destination == step.source || m_move(step.destination, step.work))
            places[i] = step.destination == step.source ? Place::source : Place::work;
    }
    for (qsizetype i = hidden - 1; i >= 0; --i) {
        const RenamePlanStep& step = m_steps.at(i);
        if (places.at(i) != Place::work)
            continue;
        if (m_move(step.work, step.source))
            places[i] = Place::source;
        else if (m_move(step.work, step.destination))
            places[i] = Place::destination;
    }
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        if (places.at(i) == Place::work)
            failure.stranded.append(m_steps.at(i).work);
        else if (places.at(i) == Place::destination)
            failure.stranded.append(m_steps.at(i).destination);
    }
    // An item left under its work name keeps the journal, for recovery to bring it back.
    if (!places.contains(Place::work))
        removeJournals();
    return failure;
}

Result<bool> RenamePlan::recoverFolder(const UniqueFd& folder, const QString& folderPath,
                                       const QStringList& entries, bool includingCurrentProcess,
                                       JournalRegistry::FolderRecords& records, bool shared) {
    const QString standardizedFolder = PathCodec::standardize(folderPath);
    std::optional<bool> onNetworkVolume;
    const auto isNetwork = [&] {
        if (!onNetworkVolume)
            onNetworkVolume = MountTable::isOnRemoteFileSystem(standardizedFolder);
        return *onNetworkVolume;
    };
    bool didSomething = false;
    std::optional<AppError> firstError;
    for (const QString& entry : entries) {
        const QString name = PathCodec::fileName(entry);
        if (!WorkNames::isRenameJournalName(PathCodec::encode(name)))
            continue;
        // Only entries of this folder: a candidate list never leads recovery elsewhere.
        const QString path = PathCodec::join(standardizedFolder, name);
        if (const qint64 writer = planTemporaryWriter(name); writer >= 0) {
            // A journal write that never finished: no item moved on its account.
            // Its writer is named by the name alone, on this host.
            const bool writerGone = PrivateState::isRecordWriterGone(
                writer, {}, PrivateState::hostIdentifier(), includingCurrentProcess);
            // Only a temporary file this program recorded making; another item under its name stays.
            if (!shared && !isNetwork() && writerGone &&
                WorkItemRecords::removeBelow(folder, standardizedFolder, PathCodec::encode(name)))
                didSomething = true;
            continue;
        }
        if (!name.endsWith(kPlanJournalSuffix))
            continue;
        const QUuid identifier = WorkNames::renameJournalIdentifier(name);
        if (identifier.isNull()) {
            records.refuse(name);
            continue;
        }
        // Only a plan this user's program recorded is acted on: anyone who can write the folder can
        // write a file under a plan's name.
        struct stat journalStatus {};
        bool sharedWhenWritten = false;
        const Result<QByteArray> data = records.readRecorded(name, identifier, kMaximumPlanJournalSize,
                                                             &journalStatus, &sharedWhenWritten);
        if (!data) {
            records.refuse(name, data.error());
            continue;
        }
        const std::optional<PlanJournal> journal = decodePlanJournal(*data, name);
        if (!journal) {
            qCWarning(AppDiagnostics::fileOperations())
                << "unreadable rename plan skipped" << AppDiagnostics::privateValue(path);
            continue;
        }
        if (journal->hostIdentifier != PrivateState::hostIdentifier() && isNetwork()) {
            qCInfo(AppDiagnostics::fileOperations())
                << "rename plan of another host skipped" << AppDiagnostics::privateValue(path);
            continue;
        }
        if (!isPlanWriterGone(*journal, includingCurrentProcess))
            continue;
        const PlanSettlement settlement = settlePlan(folder.get(), *journal);
        didSomething = didSomething || settlement.moved;
        if (!settlement.settled) {
            // The journal stays: the items under work names are still recorded for the next pass.
            qCWarning(AppDiagnostics::fileOperations())
                << "rename plan not settled" << AppDiagnostics::privateValue(path);
            if (!firstError)
                firstError = AppError::service(u"RenamePlanError"_s, 1,
                                               u"名前の変更を復旧できません: "_s + standardizedFolder,
                                               standardizedFolder);
            continue;
        }
        (void)::fsync(folder.get());
        // A plan written while the folder was shared vouches for nothing to remove, as one in a folder
        // shared now: anyone there could have put an item of the user's under its name since.
        if (shared || sharedWhenWritten) {
            // The plan file stays for the user to delete; its record goes, so it is never acted on again.
            records.release(identifier);
            RecoveryLeftovers::post(standardizedFolder);
            didSomething = true;
            continue;
        }
        // Only the plan file read above goes, as a file: an item swapped in under its name meanwhile
        // stays, its record released, and the listing shows it.
        const Result<void> removed =
            records.removeJournal(name, identifier, [&journalStatus](const struct stat& status) {
                return status.st_dev == journalStatus.st_dev && status.st_ino == journalStatus.st_ino;
            });
        if (removed || FileSystemCalls::isNotOurItem(removed.error()))
            didSomething = true;
        if (!removed)
            qCWarning(AppDiagnostics::fileOperations())
                << "rename plan settled; journal not removed"
                << AppDiagnostics::privateValue(removed.error().description);
    }
    if (!didSomething && firstError)
        return fail(*firstError);
    return didSomething;
}

} // namespace sorvandel
