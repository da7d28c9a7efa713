#include "platform/Trash.h"
#include "platform/Clock.h"
#include "platform/PathCodec.h"

#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray recordOf(const QString& trashedItem) {
    QFile record(Trash::infoPathOf(trashedItem));
    return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
}

} // namespace

// The record's deletion date is the present time of the clock the caller passes, in local time.
class TrashTest : public TempHomeTest {};

TEST_F(TrashTest, RecordsTheDeletionDateOfItsClock) {
    home.write(u"docs/a.txt"_s, "a");
    ManualScheduler time;
    time.advance(std::chrono::hours(30));
    const QByteArray expected =
        "DeletionDate=" + time.now().toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s).toLatin1() + "\n";

    const Result<QString> trashed = Trash::trashItem(home.path(u"docs/a.txt"_s), time);
    ASSERT_TRUE(trashed.has_value()) << trashed.error().description.toStdString();
    EXPECT_TRUE(recordOf(*trashed).endsWith(expected)) << recordOf(*trashed).toStdString();

    ASSERT_TRUE(Trash::removeInfoOf(*trashed).has_value());
    time.advance(std::chrono::minutes(5));
    ASSERT_TRUE(Trash::writeInfoOf(*trashed, home.path(u"docs/a.txt"_s), time).has_value());
    EXPECT_TRUE(recordOf(*trashed).endsWith(
        "DeletionDate=" + time.now().toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s).toLatin1() + "\n"));
}
