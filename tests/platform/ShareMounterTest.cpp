#include "platform/ShareMounter.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

using namespace sorvandel;
using namespace sorvandel::test;
using namespace Qt::StringLiterals;

namespace {

TEST(ShareMounterTest, LogsAddressesWithoutUserInformation) {
    EXPECT_EQ(GioShareMounter::loggableAddress(u"smb://me:secret@nas/home"_s), u"smb://nas/home"_s);
    EXPECT_EQ(GioShareMounter::loggableAddress(u"nfs://files/export"_s), u"nfs://files/export"_s);
    EXPECT_FALSE(GioShareMounter::loggableAddress(u"smb://me:secret@[bad/x"_s).contains(u"secret"_s));
}

TEST(ShareMounterTest, RefusesAfpAtOnce) {
    GioShareMounter mounter({});
    bool called = false;
    const Result<void> started = mounter.mount(u"afp://host/volume"_s, [&](Result<void>) { called = true; });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, GioShareMounter::unsupportedScheme);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// Without a server (and on CI without the desktop's mount daemons) the mount starts and fails later,
// reported once through the completion, never as a success.
TEST(ShareMounterTest, AMountThatCannotHappenFailsThroughItsCompletion) {
    GioShareMounter mounter([](const ShareCredentialsRequest&, auto answer) { answer(std::nullopt); });
    std::optional<Result<void>> outcome;
    int calls = 0;
    ASSERT_TRUE(mounter.mount(u"smb://127.0.0.1:1/none"_s, [&](Result<void> result) {
        ++calls;
        outcome = std::move(result);
    }));
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 60000));
    ASSERT_FALSE(*outcome);
    EXPECT_FALSE(outcome->error().description.isEmpty()); // it says why
    EXPECT_EQ(calls, 1);
}

TEST(ShareMounterTest, AFailureSaysWhyInJapaneseWhereWeWordIt) {
    EXPECT_EQ(GioShareMounter::failureReason(G_IO_ERROR_HOST_NOT_FOUND, u"Could not resolve host"_s),
              u"サーバーが見つかりません"_s);
    EXPECT_EQ(GioShareMounter::failureReason(G_IO_ERROR_TIMED_OUT, {}), u"サーバーが応答しません"_s);
    // GIO's own words otherwise, without a closing full stop, for the parentheses they go in.
    EXPECT_EQ(GioShareMounter::failureReason(G_IO_ERROR_FAILED, u"Protocol error."_s), u"Protocol error"_s);
    EXPECT_EQ(GioShareMounter::failureReason(std::nullopt, u"共有を開けません。"_s), u"共有を開けません"_s);
    EXPECT_EQ(GioShareMounter::failureReason(std::nullopt, {}), u"理由は不明です"_s);
}

TEST(ShareMounterTest, UnmountingAFolderThatIsNoDesktopMountFails) {
    GioShareMounter mounter({});
    std::optional<Result<void>> outcome;
    mounter.unmount(u"/nowhere/mounted"_s, [&](Result<void> result) { outcome = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().code, GioShareMounter::notMounted);
}

} // namespace
