#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <expected>
#include <functional>
#include <optional>

#include "operations/JournalRegistry.h"
#include "platform/AppError.h"
#include "platform/UniqueFd.h"

namespace sorvandel {

// One item's way through a rename plan: from its old name through a hidden work name to its new name,
// all three in one folder. Paths are standardized and absolute.
struct RenamePlanStep {
    QString source;
    QString work;
    QString destination;
};

// Renames a group of items, each within its own folder, where the new names may be old names of other
// items of the group (a → b, b → a): every item first goes to its own hidden work name, then each to its
// new name. No move replaces anything.
//
// Before the first move, the plan (old, work and new name and the identity of each item) is written, on
// the device, to a journal in every folder concerned, each recorded first in the program's own
// JournalRegistry, so that no item is ever under a work name that nothing records. A process that dies
// half-way leaves the journal; recoverFolder(), which the folder's next listing runs, then completes the
// plan when every item is found where the plan can have put it, and otherwise (or when the plan was being
// rolled back) brings every item back under its old name. Recovery acts only on a journal the registry
// vouches for, and each step only on the item whose identity (inode and kind, on the folder's device) the
// journal holds. Once the plan is done, or rolled back in full, the journals go, then their records.
//
// No step may give its item a name that a later pass hides, removes or takes for a work item
// (WorkNames::isReservedName): such a plan is refused before anything moves.
//
// A plain value used by one thread; the moves run on the caller's thread.
class RenamePlan {
public:
    // Moves without replacing anything.
    using MoveCall = std::function<Result<void>(const QString& from, const QString& to)>;

    struct Failure {
        // The step that failed (its move, or the check that its names share a folder and its item
        // exists); -1 when the plan could not be recorded.
        qsizetype step = -1;
        AppError error; // what stopped the plan (naming the work name where the move did)
        // Where items now stand whose roll-back failed too (a new name, or a work name that the journal
        // keeps for recovery); empty when every item is back under its old name.
        QStringList stranded;
    };

    RenamePlan(QList<RenamePlanStep> steps, MoveCall move);

    // A fresh hidden work name beside `source`: ".", the item's name, `marker` (".sorvandel-", a word and
    // "-") and a UUID; the item's name is shortened where the whole would be too long a name, and left out
    // where it holds another work item's marker. Should the plan's journal be lost or no longer be
    // vouched for, the user sees in the hidden name what to rename the item back to. The name is one that
    // WorkNames::isRenameWorkName accepts, and so reserved.
    static QString workPath(const QString& source, const QString& marker);

    // Records, hides every item, names every item, flushes each folder and removes the journals. A step
    // whose three names do not share one folder, whose new name is reserved (FileOperationServiceError's
    // invalidName) or whose item is missing fails the plan before anything moves. When a move fails, every
    // item goes back to its old name (through its work name, so exchanged names never collide); an item that
    // cannot go back stays under its new name or, failing that, under its work name with the journal kept.
    std::expected<void, Failure> run();

    // Recovers the rename plans left in the open `folder` (at `folderPath`, for logs and errors) by
    // processes that are gone (and by this process when `includingCurrentProcess`), and removes the
    // temporary files of journal writes they left. Every look-up, rename and removal acts below `folder`,
    // the folder the caller opened and judged, never by its path. `entries` are absolute paths of the
    // folder's entries; only their names are used. A journal that the registry does not vouch for, that
    // does not decode, or that another host wrote on a network volume, is skipped with a log line. Returns
    // whether anything was done; fails when nothing was done and a plan could not be recovered.
    // `records` are the registry's records of the folder for this pass (opened on `folder`). In a `shared`
    // folder (SharedFolder), and for a plan whose record says its folder was shared when it was written,
    // nothing is removed: the items are renamed without replacing, a settled plan's journal stays, its
    // record released, and the leftovers are said (RecoveryLeftovers); in a shared folder the temporary
    // files of journal writes stay too.
    static Result<bool> recoverFolder(const UniqueFd& folder, const QString& folderPath,
                                      const QStringList& entries, bool includingCurrentProcess,
                                      JournalRegistry::FolderRecords& records, bool shared);

private:
    struct Recorded {
        qint64 inode = -1;
        qint64 fileType = -1;
    };

    Result<void> writeJournals(bool reverting);
    void removeJournals() const;
    Failure rollBack(qsizetype failedStep, const AppError& error, qsizetype hidden, qsizetype named);

    QList<RenamePlanStep> m_steps;
    QList<Recorded> m_identities;
    MoveCall m_move;
    QUuid m_identifier;
    // One folder's share of the plan: its journal and its steps (indexes into m_steps, in order).
    struct FolderPart {
        QString folder;
        RecordedJournal journal;
        QList<qsizetype> steps;
    };
    QList<FolderPart> m_parts; // in the order of their first step
};

} // namespace sorvandel
