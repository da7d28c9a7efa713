#pragma once

#include "operations/SharedFolder.h"

namespace sorvandel::test {

// Presents every folder as shared (true) or private (false) to the records, the journals' writes and
// recovery for as long as it lives, then puts the judgement it replaced back. Not thread-safe: set it up
// before the work it judges starts.
class FoldersShared {
public:
    explicit FoldersShared(bool shared)
        : m_saved(SharedFolder::call()) {
        SharedFolder::call() = [shared](int) { return shared; };
    }
    ~FoldersShared() { SharedFolder::call() = m_saved; }
    FoldersShared(const FoldersShared&) = delete;
    FoldersShared& operator=(const FoldersShared&) = delete;

private:
    SharedFolder::Call m_saved;
};

} // namespace sorvandel::test
