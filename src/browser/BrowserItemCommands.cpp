// The commands on the selected items: create and rename (BrowserItemCommandsCreateRename.cpp), batch
// rename (BrowserItemCommandsBatchRename.cpp), tags and label colours (BrowserItemCommandsTags.cpp), ZIP
// archives (BrowserItemCommandsArchives.cpp) and the Trash (BrowserItemCommandsTrash.cpp).

#include "BrowserItemCommands.h"

namespace sorvandel {

BrowserItemCommands::BrowserItemCommands(BrowserItemCommandHost& host, BrowserSelectionSource& selection,
                                         BrowserOperationQueue& queue, BrowserUndoRecorder& history,
                                         FileOperationActivity& activity, Environment environment,
                                         QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_selection(selection)
    , m_queue(queue)
    , m_history(history)
    , m_activity(activity)
    , m_environment(std::move(environment)) {}

QThreadPool* BrowserItemCommands::poolFor(QThreadPool* pool, const QString& path) const {
    return m_environment.poolFor ? m_environment.poolFor(pool, path) : pool;
}

} // namespace sorvandel
