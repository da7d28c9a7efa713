#pragma once

#include "operations/JournalRegistry.h"
#include "platform/PathCodec.h"

#include <QString>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace sorvandel::test {

// Exchanges the folders `judged` and `other` by path (renameat2 RENAME_EXCHANGE) at the first stat of a
// journal made while it lives: once recovery has opened the judged folder and is reading what it holds,
// as another user would, timed to the moment. The journal's stat call is the system's again afterwards.
// One at a time; the test's thread.
class FolderExchangeAtFirstJournal {
public:
    FolderExchangeAtFirstJournal(const QString& judged, const QString& other) {
        JournalRegistry::journalStatCall() = [this, judged = PathCodec::encode(judged),
                                              other = PathCodec::encode(other)](int fd, struct stat* status) {
            if (!std::exchange(m_exchanged, true)) {
                EXPECT_EQ(::syscall(SYS_renameat2, AT_FDCWD, judged.constData(), AT_FDCWD, other.constData(),
                                    RENAME_EXCHANGE),
                          0);
            }
            return ::fstat(fd, status);
        };
    }
    ~FolderExchangeAtFirstJournal() {
        JournalRegistry::journalStatCall() = [](int fd, struct stat* status) { return ::fstat(fd, status); };
    }
    FolderExchangeAtFirstJournal(const FolderExchangeAtFirstJournal&) = delete;
    FolderExchangeAtFirstJournal& operator=(const FolderExchangeAtFirstJournal&) = delete;

    // Whether the folders were exchanged.
    bool exchanged() const { return m_exchanged; }

private:
    bool m_exchanged = false;
};

} // namespace sorvandel::test
