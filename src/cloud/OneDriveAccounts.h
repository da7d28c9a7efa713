#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "cloud/OneDriveAccountIdentity.h"

namespace sorvandel {

// The sync client's accounts, read from its property lists. Thread-safe; blocks on the file system.
namespace OneDriveAccounts {

// The two account property lists, the standalone group's first.
QStringList accountPreferenceFiles(const QString& homePath);
// Accounts by slot; a slot recorded differently in two lists is left out.
QHash<QString, OneDriveAccountIdentity> loadAccounts(const QStringList& files);

} // namespace OneDriveAccounts

} // namespace sorvandel
