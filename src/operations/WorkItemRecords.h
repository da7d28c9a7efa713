#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "platform/AppError.h"
#include "platform/UniqueFd.h"

namespace sorvandel {

class CopiedEntries;

// What the program made beside the user's items, by identity: a name is not one. Anyone who may write a
// folder can rename an item of the user's to a work name (a partial copy's, a work folder's, a backup's)
// or swap one in under it, so a work item is removed only when the identity recorded for it is the opened
// item's.
//
// The identity: the volume's key (VolumeKey: the file system's own id where it has one, so a record
// still holds after the volume comes back under another device number; the device number only without
// one), the inode, the kind, and what tells the item from a later one on the same inode: the birth time
// where the file system gives one, else the inode generation, else, for a file, its modification time
// and size. A record therefore never vouches for an item made after its own was deleted. A file on a
// volume with neither birth time nor generation is still this process's to remove while its inode and
// kind are the ones recorded; after a kill it is no longer recognised once written to, and stays as a
// hidden item. Any other item there (a folder, a link) has no stamp at all: only the process that made it
// removes it, and after a kill it stays as a hidden item.
//
// Items that can outlive the process (partial copies, archive and extraction work folders, removal
// folders, journals' temporary files) are recorded persistently, in one record file per
// process in the state folder work-items (PrivateState). Each item is recorded in two steps, both
// before anything is written into it: the intent (the folder's identity, the name, the time) before the item
// is made, its identity once it exists; the intent is released after that. A kill keeps every line written,
// so a kill at any point leaves the item recorded or nothing made; a power cut may lose the last lines, which
// leaves the item unrecorded: never removed, shown as hidden. An item the program takes as its own while
// it stands (a moved source before it is hidden) is recorded in one step, before it is moved.
//
// An intent alone vouches for an item only while all of these hold, so that it never vouches for an
// item of the user's: the item stands under the intent's name in the intent's folder (the same folder
// identity, birth time included); it belongs to this user; the file system gives its birth time, which
// lies at or after the intent's time (read from the clock the kernel stamps items with; earlier only by
// the birth time's own precision); and it holds nothing (an empty file or an empty folder). The item's
// identity is recorded the moment it exists, so an item under an intent's name with none recorded was
// made by a process killed in that moment, or was renamed there by anyone at any time since: whatever it
// holds may be the user's, and only an empty item is the intent's to remove. Anything else stays, and
// recovery brings it into view with a note (Snapshot::isHeldUnderIntent()). Without a birth time an
// intent vouches for nothing: an item made just before a kill then stays as a hidden item.
//
// A record names the folder and the work name of its item and vouches for it under that name only (and
// under the same name inside a removal folder): under any other name the item is the user's
// (a copy moved into place, a source whose move was killed before it was hidden).
//
// Every line is released once its item is gone or has become the user's item: a copy's the moment it is
// placed. Records of processes that are gone are released by a pass over the records themselves, once
// per launch (settleGoneProcessesOnce()), and when the listing has settled the folders they name
// (settleFolder()), in the order of recovery below: a record whose item no longer stands in its folder
// under its work name, and an intent whose name is free, go; a record file with nothing left in it goes
// too. No entry of anyone else's keeps a record. A process removes its own file once it has nothing
// recorded.
//
// The order of recovery after a kill, whatever folder a launch lists first:
// 1. Each listing of a folder recovers that folder first, on the descriptor it opened and judged
//    (FileReplacementTransaction::recoverPendingTransactions): the batch renames a kill interrupted, then
//    the removal folders of killed removals, while the records of what they hold still stand, then the
//    replacements' journals, then the other work items of writers now gone.
// 2. Then the records of gone processes that name that folder and stand for nothing there any more go
//    (settleFolder()).
// 3. The first listing of a launch, whatever folder it lists, then runs the pass over the records of gone
//    processes (settleGoneProcessesOnce()). It releases a record only when its item stands neither under
//    its work name in its folder nor under that name in a removal folder there: an item no recovery has
//    anything left to do with. A record whose item awaits its folder's recovery (one a killed removal had
//    taken included) stays until that folder is listed, however many other folders are listed before it.
//
// If the record file cannot be written (the state folder unusable), the item is still made and only this
// process removes it; after a kill it stays as a hidden item. Record files are input: lines are decoded
// strictly, a file above a size cap is not read, and a line of any other form (one of an earlier version
// of the program included) is ignored, which leaves its item unrecorded: never removed, shown as hidden.
// The user's items the program removes on the user's word (a replacement's backup) are recorded the same
// way, as adopted.
//
// Every record and intent says whether its folder was shared (SharedFolder) when it was written; lines of
// the earlier form, which do not, are read as before. Recovery treats a folder as shared when it is shared
// now or a record says it was (wasShared()), and an intent written in a shared folder vouches for nothing:
// anyone there could have put an item of the user's under its name.
//
// A record vouches for the entries it knows, never for a whole tree. A moved source (recordMovedSource())
// is recorded with its own name and the list of the entries its copy walked, kept in a file of its own in
// the state folder beside the record file (written before the record line, removed after its release; a
// kill between the two leaves a list no record names, which the pass over the records of gone processes
// removes) and removed with the record: recovery removes of the hidden
// source only those entries, each unchanged since (CopiedEntries::holds, on the entry opened), as the
// running move would have; a source whose top item changed, or whose list is lost, loses nothing. What is
// left goes back under the source's own name where that is free (the user then has the copy and what the
// move would have kept), else stays under its work name, shown as a hidden item. A replaced item set aside
// as a replacement's backup is recorded the same way (recordAdopted() with the list), with the replaced
// item's name as its own: the replacement's recovery takes of it only the entries listed
// (walkedEntries()). Any other item a record vouches for (a partial copy, a work folder) loses in recovery
// only the entries inside it that show they were made since it, by their owner and birth time
// (removeBelow()).
//
// Thread-safe; every call blocks on the file system.
namespace WorkItemRecords {

// An item's identity as a record holds it (see above: the volume's key, the inode, the kind and the stamp),
// with the status it was read with. Taken when the program first touches an item (the source of a move
// before its copy starts) and compared at every later removal of it.
struct ItemIdentity {
    QByteArray key;
    struct stat status {};
    friend bool operator==(const ItemIdentity& a, const ItemIdentity& b) { return a.key == b.key; }
};
// The identity of the item at `path` (links not followed); none when it cannot be examined.
std::optional<ItemIdentity> itemIdentityAt(const QString& path);
// The identity of the item `name` in the open `folder`, which shows `status` (lstat); none when the item
// under the name is no longer that one.
std::optional<ItemIdentity> itemIdentityOf(int folder, const QByteArray& name, const struct stat& status);

// The record of one item this process is about to make at `path` (or `name` in the open `folder`): the
// intent is written on construction, before the item exists; made() records its identity; destruction
// releases the intent. Used by one thread.
class Making {
public:
    explicit Making(const QString& path);
    Making(int folder, const QByteArray& name);
    ~Making();
    Making(const Making&) = delete;
    Making& operator=(const Making&) = delete;

    // The item now exists and shows this status (lstat): its identity is recorded, persistently and in
    // memory. An item that no longer stands under the name with this status is recorded in memory only
    // (logged): this process still removes it, no later one does.
    void made(const struct stat& status);

    struct State;

private:
    void begin(UniqueFd folder, const QByteArray& name);

    std::unique_ptr<State> m_state;
};

// The record of the final access (`mode`) that the copy at `partial`, made with this status (lstat), is to
// have once placed under the name of `target` in the same folder: it stays owner-only until it stands there
// (FileCopyOutputs::topAccess). Written on construction, before the placing rename; released on
// destruction, once the access was given (or could not be). A kill in between leaves the record, and the
// next launch's pass over the records of gone processes, or the recovery of the folder, gives the item under
// the target's name that mode (settleGoneProcesses(), settleFolder()), whether others may write the folder
// or not: the item and the mode are the user's own. It does so only while that item,
// examined on the item opened, is the copy recorded, is this user's and is still closed to everyone but
// its owner. A link has no mode and is not recorded. Used by one thread.
class Placing {
public:
    Placing(const QString& partial, const struct stat& made, const QString& target, mode_t mode);
    ~Placing();
    Placing(const Placing&) = delete;
    Placing& operator=(const Placing&) = delete;

private:
    QByteArray m_payload; // the line written, empty when none could be
};

// Records an item already standing at `path` with this status that this process takes as its own work
// item before moving it under a work name (a moved source, an undone replacement's new item): the record
// vouches for it under the name of `workPath`, in the same folder (under its own name when empty).
void recordMade(const QString& path, const struct stat& status, const QString& workPath = {});
// Records an item of the user's at `path` that this process will remove on the user's word (a replaced
// item, kept as the backup at `workPath`): removed only while it is that item, and, by this process, only
// while no read-only folder inside it stops the removal. With `walked` (what the item held as it was walked
// before it is set aside), the record keeps that list as a moved source's does: recovery after a kill
// removes only those entries (walkedEntries()).
void recordAdopted(const QString& path, const struct stat& status, const QString& workPath = {},
                   const CopiedEntries* walked = nullptr);
// Records the source of a move at `path` (lstat `status`) before it is hidden under the name of `workPath`
// in the same folder, with the entries its copy walked: recovery after a kill removes only those
// (see above), and puts what is left back under the source's name.
void recordMovedSource(const QString& path, const struct stat& status, const QString& workPath,
                       const CopiedEntries& walked);
// The entries a record of this process or another lists for the item `name` of the open `folder`, which
// shows `status` (lstat): what was walked of it before it was set aside under that work name
// (recordMovedSource(), recordAdopted() with a list). None when no record of that item under that name
// lists any, or the list is lost: then nothing of the item may be taken on a record's word.
std::optional<CopiedEntries> walkedEntries(int folder, const QByteArray& name, const struct stat& status);
// Whether a record or intent of this process or another, written in the open `folder`, says the folder was
// shared when it was written: recovery there then removes nothing, even if the folder is private now.
bool wasShared(int folder);
// Whether this process recorded the item with this status (device, inode, kind) by recordAdopted(): an
// item of the user's, whose removal stops at a read-only folder inside as `rm` would.
bool isAdopted(const struct stat& status);
// As recordMade() for the item `name` of the open `folder`, under `workName` (its own name when empty): for
// a recovery that opened and judged the folder and must not go by its path again.
void recordMadeBelow(const UniqueFd& folder, const QByteArray& name, const struct stat& status,
                     const QByteArray& workName = {});
// As recordAdopted() for the item `name` of the open `folder`, under its own name and without a list.
void recordAdoptedBelow(const UniqueFd& folder, const QByteArray& name, const struct stat& status);
// As recordMade() for the item at `path` (lstat); fails when it cannot be examined.
Result<void> recordMadeAt(const QString& path);
// Releases the record of an item of this process that has become the user's (a copy moved into place) or
// is gone.
void release(const struct stat& status);
void releaseAt(const QString& path);

// Releases every record of the item with this status (device, inode, kind) on the volume of the open
// `folder`, this process's and those of processes now gone: an item the recovery that opened and judged
// that folder has settled.
void releaseEverywhere(int folder, const struct stat& status);

// Every record of this process or an earlier one, read once: for a caller that asks about many items (a
// listing). The volume's key is looked up once per device. Used by one thread.
class Snapshot {
public:
    Snapshot();
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    // Whether the item `name` of the open `folder`, with this status, is recorded.
    bool vouchesFor(int folder, const QByteArray& name, const struct stat& status);
    // The same for the item at `path`.
    bool vouchesFor(const QString& path, const struct stat& status);
    // Whether the item `name` of the open `folder`, with this status, is one that an intent alone names
    // (see above) and that holds something: no record vouches for it, and recovery keeps it in view.
    bool isHeldUnderIntent(int folder, const QByteArray& name, const struct stat& status);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Removes the work item at `path` when it is a recorded one (FileSystemCalls::removeVerifiedWorkItem),
// then releases its record; an unrecorded item is left alone and the call fails
// (FileSystemCalls::isNotOurItem).
Result<void> remove(const QString& path);
// The same for the item `name` of the open `folder` (at `folderPath`, for errors): every step acts below
// that descriptor, for a recovery that opened and judged the folder and must not go by its path again.
// A recovery no longer knows what the killed operation made, so inside a made item (anything but a moved
// source, whose walked entries decide) an entry goes only when the opened entry shows it was made since the
// item: it is this user's and was born at or after the item (statx birth time; a rename keeps it, so an
// item moved in from elsewhere shows an older one). Where the file system gives no birth time, nothing
// inside goes. The entries left are listed in `kept` (topmost, relative to the item, each beginning with
// "/"); the item holding them, and the folders on their way, stands under its name again, its record
// released. What is left of a moved source that cannot go back under its own name (taken meanwhile) stays
// under its work name, its record released: `stranded`, when given, maps that work name to the source's own
// name.
Result<void> removeBelow(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                         QList<QByteArray>* kept = nullptr,
                         QHash<QByteArray, QByteArray>* stranded = nullptr);

// Removes the work item at `path` when `vouchesFor` accepts its status (an identity recorded elsewhere, as
// a journal records a backup's), the same way as remove(); folders inside are given owner access first
// when `opensUpFolders`. The entries `kept` (paths relative to the item, each beginning with "/") stay,
// and the item with them goes back under its name (FileSystemCalls::WorkItemCheck::kept). The item's
// records (with the list of walked entries one names) are released once it is gone, never while it
// stands under its name again: the caller that goes on with what is left, or gives it back to the user,
// releases them then (release()).
Result<void> removeIf(const QString& path, const std::function<bool(const struct stat& status)>& vouchesFor,
                      bool opensUpFolders = true, const QList<QByteArray>& kept = {});
// As above for the item `name` of the open `folder` (at `folderPath`, for errors), acting only below
// that descriptor (removeBelow()).
Result<void> removeIfBelow(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                           const std::function<bool(const struct stat& status)>& vouchesFor,
                           bool opensUpFolders = true);
// As the removeIf() below, for the item `name` of the open `folder` (at `folderPath`), acting only below that
// descriptor.
Result<void> removeIfBelow(
    const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
    const std::function<bool(int folder, const QByteArray& name, const struct stat& status)>& vouchesFor,
    bool opensUpFolders, const QList<QByteArray>& kept,
    const std::function<bool(const QByteArray& relative, const struct stat& status)>& mayRemoveEntry);
// As above, with the item judged by its name in its open folder too (for a check of its whole identity,
// ItemIdentity), and only the entries inside it that `mayRemoveEntry` accepts removed
// (FileSystemCalls::WorkItemCheck::mayRemoveEntry; every entry when it is empty).
Result<void>
removeIf(const QString& path,
         const std::function<bool(int folder, const QByteArray& name, const struct stat& status)>& vouchesFor,
         bool opensUpFolders, const QList<QByteArray>& kept,
         const std::function<bool(const QByteArray& relative, const struct stat& status)>& mayRemoveEntry);

// Whether the item at `path` is a removal folder that a removal of this process made and has done
// with, but could not remove: one that no removal is using any more.
bool isIdleRemovalFolderOfThisProcess(const QString& path);
// The same for the item with this status (lstat).
bool isIdleRemovalFolderOfThisProcess(const struct stat& status);

// Settles the removal folder `name` of the open `folder` (at `folderPath`) that a killed removal left
// (FileSystemCalls::settleRemovalFolder), acting only below that descriptor,
// when the folder opened is a recorded one; an unrecorded one is left alone and the call fails
// (FileSystemCalls::isNotOurItem). The records of the items it removed are released. What is left of an
// item whose record lists its walked entries goes back under its own name where that is free; should it
// stand under its work name again (a replacement's old item, whose name the new item holds), it keeps its
// record and list, for the recovery that follows to finish its removal with them. A partial copy or
// work folder in it loses only the entries that show they were made since it, as in removeBelow(); it
// goes back beside the folder under its work name holding the others, and, when the folder is settled,
// `kept` maps its name to those entries. A moved source's remnant goes back under its own name, or stays
// beside the folder under its work name, listed in `stranded` as removeBelow() says.
Result<void> settleRemovalFolder(const UniqueFd& folder, const QString& folderPath, const QByteArray& name,
                                 QHash<QByteArray, QList<QByteArray>>* kept = nullptr,
                                 QHash<QByteArray, QByteArray>* stranded = nullptr);

// Releases the records of processes now gone that name the open `folder` (whose recovery pass has just run on
// it) and no longer stand for an item there under their work name (an item under any other name has become
// the user's), and their final accesses once given (Placing), then the record files of gone processes left
// empty, and the walked entries' lists of gone processes that no record names (a kill between writing a list
// and its record line leaves one; a list of a live process, or one a record names, stays). In a `shared`
// folder (SharedFolder) every such record goes: nothing there is removed on a record's word, and the items
// stay for the listing to show. Returns whether a record of an item still standing here went (a shared
// folder's leftovers).
bool settleFolder(const UniqueFd& folder, bool shared);

// Releases the item records of processes now gone whose item no longer stands in its folder under its work
// name, nor under that name in a removal folder there (step 3 of the order of recovery above), and their
// lines of earlier versions, which vouch for nothing; then record files left empty, and lists of walked
// entries left without a record, as settleFolder() does. A
// record's folder is looked up by the path it was recorded in and must still be the folder recorded.
// A final access (Placing) is given to its copy and released. Intents, and records of folders on network
// volumes (whose server may not answer), stay for the listing of their folder (settleFolder()). Blocks on the
// file system.
void settleGoneProcesses();
// settleGoneProcesses(), the first time it is called in this process (the first listing after launch,
// on its worker); later calls return at once.
void settleGoneProcessesOnce();

// The stamp of the item at `path` that tells it from a later item on the same inode, as records hold it:
// "b" and its birth time, else "g" and its inode generation, else, for a file, "m" and its modification
// time and size, else "-"; none when the item under that name no longer has `status`'s device, inode
// and kind.
std::optional<QByteArray> stampAt(const QString& path, const struct stat& status);
// The same for the item `name` of the open `folder`.
std::optional<QByteArray> stampAt(int folder, const QByteArray& name, const struct stat& status);
// Whether a stamp tells a later item on the same inode from this one (a birth time or a generation).
bool isStrongStamp(const QByteArray& stamp);

// How an item's identity is examined (statx with the birth time); replaceable so that tests can present
// an item born at another time on the same inode.
using IdentityStatCall = std::function<int(int folder, const char* name, int flags, struct statx* status)>;
IdentityStatCall& identityStatCall();
// How a line is appended to a record file; replaceable so that tests can stop the program before and after
// each.
using LineWriteCall = std::function<ssize_t(int fd, const void* data, size_t size)>;
LineWriteCall& lineWriteCall();

} // namespace WorkItemRecords

} // namespace sorvandel
