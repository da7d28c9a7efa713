#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace sorvandel {

// The handle by which one caller of a cache withdraws its interest in a pending icon, size or status.
// The caller keeps it while it shows the item and calls cancel() when it stops. Releasing the handle
// without cancel() withdraws nothing. Main thread.
class FileIconRequest final {
public:
    explicit FileIconRequest(std::function<void()> cancellation = {})
        : m_cancellation(std::move(cancellation)) {}

    FileIconRequest(const FileIconRequest&) = delete;
    FileIconRequest& operator=(const FileIconRequest&) = delete;

    // Runs the cancellation once; later calls do nothing.
    void cancel() {
        if (auto action = std::exchange(m_cancellation, nullptr))
            action();
    }

private:
    std::function<void()> m_cancellation;
};

using FileIconRequestPtr = std::shared_ptr<FileIconRequest>;

} // namespace sorvandel
