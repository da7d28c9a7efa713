#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace sorvandel {

// The names of the engine's own work items: the markers and prefixes that replacements, partial copies,
// archive work folders and rename plans give the items they leave beside the user's, and the predicates
// that recognise them. Listings, searches, recovery passes and the checks on a name the user gives all
// judge names here, so they agree on which names are the engine's. Pure functions of their arguments;
// thread-safe. Every work item's name begins with a dot; a visible name is always the user's own.
namespace WorkNames {

QString backupMarker();  // ".sorvandel-replacement-"
QString journalMarker(); // ".sorvandel-replacement-transaction-"
QString partialPrefix(); // ".sorvandel-partial-"
// A fresh partial-copy name for a destination name: prefix, this process's id, "-", UUID, "-", the name
// (shortened to a legal name).
QString partialTransferName(const QString& destinationName);
// The destination name a partial-copy name carries (partialTransferName(), so perhaps shortened): what
// follows the process id and the UUID (or, in a name of an earlier form, the word in its place); empty for
// a name of no partial copy.
QString partialDestinationName(const QString& workName);
// The work folders of archive creation and extraction: prefix, process id, "-", UUID.
QString archiveWorkPrefix(); // ".sorvandel-archive-"
QString extractWorkPrefix(); // ".sorvandel-extract-"
// Partial copies and archive work folders: the names that begin with the writer's process id.
QStringList workItemPrefixes();
// Whether a name (native bytes) is one of the engine's work items: a hidden name beginning with the
// partial or archive prefix, the removal folder prefix or the rename journal prefix, or holding the
// backup (or journal) marker. Listings and searches leave these out, except the items under such names
// that no record of the program's vouches for (someone else's, or left by recovery in a shared folder),
// which a listing with hidden items shows (DirectoryService::shownWorkFiles).
bool isWorkItemName(QByteArrayView nativeName);
// Whether an item must never be given this name: a work item's name, any name beginning ".sorvandel-",
// or a rename plan's work name. A later pass would hide, remove or take it.
bool isReservedName(const QString& name);

// Whether `name` has the form of a rename plan's work name (RenamePlan::workPath): hidden, ending in
// ".sorvandel-", a word, "-" and a UUID, and no work item of another kind. Such a name is reserved.
bool isRenameWorkName(const QString& name);

// ".sorvandel-rename-plan-": rename journals are this, the plan's UUID (upper case) and ".json"; the
// temporary file of a journal write adds ".tmp-", the writer's process id, "-" and a UUID.
QString renameJournalPrefix();
// The name of the rename journal of plan `identifier`.
QString renameJournalName(const QUuid& identifier);
// Whether a name (native bytes) is a rename journal or the temporary file of a journal write.
bool isRenameJournalName(QByteArrayView nativeName);
// The plan identifier a rename journal's name carries (renameJournalName()), else a null UUID (a
// temporary file's name, or no name of a journal).
QUuid renameJournalIdentifier(const QString& name);

} // namespace WorkNames

} // namespace sorvandel
