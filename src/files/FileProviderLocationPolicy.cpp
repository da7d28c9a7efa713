#include "FileProviderLocationPolicy.h"

#include <QSet>
#include <climits>
#include <cstdlib>

#include "platform/MainThread.h"
#include "platform/MountTable.h"
#include "platform/PathCodec.h"

namespace sorvandel::FileProviderLocationPolicy {

using namespace Qt::StringLiterals;

namespace {

// The standardized path and, off the main thread, when it exists, the path with symbolic links resolved.
// On the main thread, and for a path on a network mount, the path keeps its one spelling: resolving it
// asks the volume about each component, and a volume that stopped answering (a network server, or a
// local FUSE server) would hold the caller until it answers again.
QSet<QString> spellings(const QString& path) {
    QSet<QString> result{PathCodec::standardize(path)};
    if (isMainThread() || MountTable::remoteMountPointOf(path))
        return result;
    char resolved[PATH_MAX];
    if (::realpath(PathCodec::encode(path).constData(), resolved))
        result.insert(PathCodec::standardize(PathCodec::decode(resolved)));
    return result;
}

bool isAtOrBelow(const QString& candidate, const QString& root) {
    return candidate == root || (candidate.startsWith(root) && candidate.at(root.size()) == u'/');
}

} // namespace

const QStringList& managedCloudRoots() {
    static const QStringList roots{u"Library/CloudStorage"_s, u"Library/Mobile Documents"_s};
    return roots;
}

bool isCloudProviderMount(const QString& path, const QString& homePath) {
    const QSet<QString> candidates = spellings(path);
    for (const QString& home : spellings(homePath)) {
        for (const QString& entry : managedCloudRoots()) {
            const QString root = PathCodec::join(home, entry);
            for (const QString& candidate : candidates) {
                if (isAtOrBelow(candidate, root))
                    return true;
            }
        }
    }
    return false;
}

} // namespace sorvandel::FileProviderLocationPolicy
