#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "files/SessionFileReferenceResolver.h"

namespace sorvandel {

class BrowserTab;

// The workspace's side of a volume's loss and return, over its tab list. Main thread.
namespace BrowserVolumeRecovery {

// Whether a folder exists at a path; called off the main thread, on a thread of the pool of the path's
// volume (ThreadPools::forPath of the utility pool), since the volume may be slow to answer or stopped.
using FolderExists = std::function<bool(const QString& path)>;
bool folderExists(const QString& path);

// The volume at `volumeURL` went away: every tab whose browser shows or is opening a location on it
// keeps a durable reference of its location (taken before the browser is emptied), stops its recursive
// search with the results kept, and its browser stops and, when it showed the volume, is emptied and
// marked disconnected. Tabs are handled in order.
void handleUnmountedVolume(const QList<std::shared_ptr<BrowserTab>>& tabs, const QString& volumeURL,
                           const SessionFileReferenceResolving& resolver);

// The volume at `volumeURL` was mounted: every disconnected tab whose location is found again on it (at
// its old path or through its reference, each looked at off the main thread on the pool of its own
// volume) is re-based onto the volume's mount point and reloaded. Each tab is looked for on its own and
// restored as soon as its folder is found, so a volume that does not answer holds only the tabs whose
// locations lie on it. Finishes once every look has answered and the tabs found have been restored; a tab
// closed, or no longer disconnected, by then is left alone.
QCoro::Task<> handleMountedVolume(QList<std::shared_ptr<BrowserTab>> tabs, QString volumeURL,
                                  const SessionFileReferenceResolving& resolver,
                                  FolderExists exists = &folderExists);

} // namespace BrowserVolumeRecovery

} // namespace sorvandel
