#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "cloud/NetworkShare.h"

namespace sorvandel {

// The sidebar's list of network shares. Pure functions; any thread.
namespace NetworkShareCatalog {

// The canonical form under which share addresses are compared and remembered: scheme and host in lower
// case, no password, one trailing "/" removed from a longer path. Text that is no URL comes back
// unchanged.
QString normalizedRemoteURL(const QString& url);

// Remembered addresses and mounted shares, merged by canonical address (a mounted share replaces a
// remembered one, a later mounted one an earlier one), connected shares first, then by name in the
// localized standard order (case ignored, digit runs by value).
QList<NetworkShare> merged(const QStringList& remembered, const QList<NetworkShare>& mounted);

} // namespace NetworkShareCatalog

} // namespace sorvandel
