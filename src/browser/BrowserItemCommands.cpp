// The commands on the selected items: create and rename (BrowserItemCommandsCreateRename.cpp), batch
// rename (BrowserItemCommandsBatchRename.cpp), tags and label colours (BrowserItemCommandsTags.cpp), ZIP
// archives (BrowserItemCommandsArchives.cpp) and the Trash (BrowserItemCommandsTrash.cpp).

#include "BrowserItemCommands.h"

namespace sorvandel {

BrowserItemCommands::BrowserItemCommands(BrowserItemCommandHost& host, Environment environment,
                                         QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_environment(std::move(environment)) {}

} // namespace sorvandel
