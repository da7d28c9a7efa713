#pragma once

#include <QStringList>

namespace sorvandel {

// Sharing files by mail through the desktop's mail client ("xdg-email", each file attached).
namespace MailShare {

// Whether the mail client's program is installed; looked up once per process. Thread-safe.
bool isAvailable();

// Starts the mail client with the files attached (an argument vector, never a shell string). False when
// there is no file, no mail client, or it could not be started.
bool share(const QStringList& files);

} // namespace MailShare

} // namespace sorvandel
