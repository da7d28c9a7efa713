// The commands on the selected items: batch rename (BrowserItemCommandsBatchRename.cpp), tags and label
// colours (BrowserItemCommandsTags.cpp) and ZIP archives (BrowserItemCommandsArchives.cpp).

#include "BrowserItemCommands.h"

namespace sorvandel {

BrowserItemCommands::BrowserItemCommands(BrowserItemCommandHost& host, Environment environment,
                                         QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_environment(std::move(environment)) {}

} // namespace sorvandel
