#pragma once

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>
#include <optional>

namespace sorvandel::test {

// The share of its work that a test which splits its own work runs in this process. CTest runs each such
// test that would take too long alone as several entries (see cmake/SorvandelSuiteTests.cmake), each with
// SORVANDEL_TEST_PART=<index>/<count> in its environment, index from 1; together the parts do the whole.
struct TestPart {
    int index = 1;
    int count = 1;
};

// The part this process runs: the whole (1/1) without SORVANDEL_TEST_PART. A malformed value fails the
// calling test and gives nothing, so that no part is skipped unseen.
inline std::optional<TestPart> testPart() {
    const QByteArray value = qgetenv("SORVANDEL_TEST_PART");
    if (value.isEmpty())
        return TestPart{};
    const QList<QByteArray> fields = value.split('/');
    bool indexRead = false;
    bool countRead = false;
    const TestPart part{fields.value(0).toInt(&indexRead), fields.value(1).toInt(&countRead)};
    if (fields.size() != 2 || !indexRead || !countRead || part.count < 1 || part.index < 1 ||
        part.index > part.count) {
        ADD_FAILURE() << "SORVANDEL_TEST_PART is not <index>/<count>: " << value.toStdString();
        return std::nullopt;
    }
    return part;
}

} // namespace sorvandel::test
