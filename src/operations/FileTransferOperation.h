#pragma once

namespace sorvandel {

// The operation of a paste, drop or duplicate.
enum class FileTransferOperation { copy, move };

} // namespace sorvandel
