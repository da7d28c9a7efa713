/*
 * Checks how an errno value and the kind of access together become an error domain and code, one
 * table row for each pair.
 */
#include "platform/AppError.h"
#include "support/QtPrinters.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace sorvandel;

TEST(AppError, ErrnoMapsByKindOfAccess) {
    struct Case {
        int error;
        FileAccess access;
        ErrorDomain domain;
        int code;
    };
    // The access can decide the code: ENOENT gives 260 when reading but 4 when writing. EIO keeps
    // its own number in the Posix domain, and ECANCELED goes to a domain of its own.
    const Case cases[] = {
        {ENOENT, FileAccess::Reading, ErrorDomain::Foundation, 260},
        {EACCES, FileAccess::Reading, ErrorDomain::Foundation, 257},
        {ENOENT, FileAccess::Writing, ErrorDomain::Foundation, 4},
        {EPERM, FileAccess::Writing, ErrorDomain::Foundation, 513},
        {EROFS, FileAccess::Writing, ErrorDomain::Foundation, 642},
        {EROFS, FileAccess::Reading, ErrorDomain::Foundation, 642},
        {ENOSPC, FileAccess::Writing, ErrorDomain::Foundation, 640},
        {EEXIST, FileAccess::Writing, ErrorDomain::Foundation, 516},
        {EIO, FileAccess::Reading, ErrorDomain::Posix, EIO},
        {ECANCELED, FileAccess::Writing, ErrorDomain::Cancelled, 3072},
    };
    for (const Case& c : cases) {
        const AppError e = AppError::fromErrno(c.error, c.access, QStringLiteral("/x/y"));
        EXPECT_EQ(e.domain, c.domain) << c.error;
        EXPECT_EQ(e.code, c.code) << c.error;
        EXPECT_FALSE(e.description.isEmpty());
    }
}
