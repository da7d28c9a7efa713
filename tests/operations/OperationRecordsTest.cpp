/*
 * Checks the plain records and helpers that file operations pass around: batch results, progress,
 * raw values, the pause and cancel token, conflict plans, error texts and path rules. Each test
 * builds its own values and compares what the helpers return, so no state passes between tests and
 * their order is free. Only the token test starts a second thread. The error tests compare whole
 * Japanese sentences, so a change of wording has to be made here too.
 */
#include "operations/FileConflictResolutionPlan.h"
#include "operations/FileOperationBatchResult.h"
#include "operations/FileOperationCancellationToken.h"
#include "operations/FileOperationExecutionProgress.h"
#include "operations/FileOperationServiceError.h"
#include "operations/ManagedFileOperationKind.h"
#include "operations/ManagedFileOperationState.h"
#include "operations/OperationPaths.h"
#include "platform/Location.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace sorvandel;
using namespace Qt::StringLiterals;

TEST(FileOperationBatchResult, RemainingSourcesAreFailuresThenSkips) {
    FileOperationBatchResult result;
    // The skip is set before the failures yet is expected last, so the order comes from the method
    // and not from the order of filling.
    result.skippedURLs = {u"/c"_s};
    result.failures = {{u"/a"_s, u"x"_s}, {u"/b"_s, u"y"_s}};
    EXPECT_EQ(result.remainingSourceURLs(), (QList<QString>{u"/a"_s, u"/b"_s, u"/c"_s}));
}

TEST(FileOperationExecutionProgress, FractionPrefersBytesThenItemsAndClamps) {
    struct Case {
        std::int64_t completedBytes, totalBytes;
        int completedItems, totalItems;
        std::optional<double> fraction;
    };
    // 50 of 200 bytes gives 0.25 although 9 of 10 items would give 0.9. With no byte total, 1 of 4
    // items decides, and with neither total there is no fraction. 300 of 200 is held to 1.0 and -5
    // of 200 to 0.0.
    const Case cases[] = {
        {50, 200, 9, 10, 0.25}, {0, 0, 1, 4, 0.25},   {0, 0, 0, 0, std::nullopt},
        {300, 200, 0, 0, 1.0},  {-5, 200, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        const FileOperationExecutionProgress progress{c.completedBytes, c.totalBytes, c.completedItems,
                                                      c.totalItems, std::nullopt};
        EXPECT_EQ(progress.fractionCompleted(), c.fraction) << c.completedBytes << " " << c.completedItems;
    }
}

TEST(ManagedFileOperationRecords, RawValuesRoundTripAndFinishedStates) {
    // If two of these kinds shared one raw text, the way back could return only one of them, so
    // the round trip also shows that their texts differ.
    for (auto kind :
         {ManagedFileOperationKind::copy, ManagedFileOperationKind::move, ManagedFileOperationKind::trash,
          ManagedFileOperationKind::compress, ManagedFileOperationKind::extract})
        EXPECT_EQ(fromRawValue<ManagedFileOperationKind>(toRawValue(kind)), kind);
    EXPECT_EQ(toRawValue(ManagedFileOperationState::completedWithIssues), u"completedWithIssues"_s);
    EXPECT_EQ(fromRawValue<ManagedFileOperationState>(u"Running"), std::nullopt);
    EXPECT_FALSE(isFinished(ManagedFileOperationState::running));
    EXPECT_TRUE(isFinished(ManagedFileOperationState::completed));
    EXPECT_TRUE(isFinished(ManagedFileOperationState::failed));
}

TEST(FileOperationCancellationToken, PauseHoldsTheWorkerUntilResumeOrCancel) {
    for (const bool cancelWhilePaused : {false, true}) {
        FileOperationCancellationToken token;
        // A fresh token has to answer at once: no other thread exists yet that could release this
        // call.
        EXPECT_FALSE(token.waitWhilePausedThenIsCancelled());
        token.pause();
        // -1 is neither answer, so a worker that stored nothing cannot pass for one that did.
        std::atomic<int> answer{-1};
        std::thread worker([&] { answer = token.waitWhilePausedThenIsCancelled() ? 1 : 0; });
        // The worker cannot pass while paused; whichever way it is released decides the answer.
        if (cancelWhilePaused)
            token.cancel();
        else
            token.resume();
        // The join comes before the answer is read and before the token, which the worker holds by
        // reference, goes out of scope.
        worker.join();
        EXPECT_EQ(answer, cancelWhilePaused ? 1 : 0);
    }
}

TEST(FileConflictResolutionPlan, ResolvesByStandardizedSourcePath) {
    FileConflictResolutionPlan plan;
    plan.defaultResolution = FileConflictResolution::skip;
    plan.resolutionsBySourcePath.insert(u"/data/a.txt"_s, FileConflictResolution::replace);
    // The "." drops out and "x/.." cancels itself, which leaves the key /data/a.txt.
    EXPECT_EQ(plan.resolution(u"/data/./x/../a.txt"_s), FileConflictResolution::replace);
    EXPECT_EQ(plan.resolution(u"file:///data/a.txt"_s), FileConflictResolution::replace);
    EXPECT_EQ(plan.resolution(u"/data/b.txt"_s), FileConflictResolution::skip);
    // One entry that replaces is enough, even though the default is to skip.
    EXPECT_TRUE(plan.canReplace());
}

TEST(FileOperationServiceError, DescriptionsAndWrapping) {
    namespace E = FileOperationServiceError;
    EXPECT_EQ(E::invalidName({}).description, u"名前を空にすることはできません。"_s);
    EXPECT_EQ(E::invalidName(u"a/b"_s).description, u"使用できない名前です: a/b"_s);
    EXPECT_EQ(E::destinationExists(u"/x/報告書.pdf"_s).description,
              u"同じ名前の項目がすでにあります: 報告書.pdf"_s);
    EXPECT_EQ(E::cannotCopyIntoDescendant(u"/x/資料"_s, u"/x/資料/sub"_s).description,
              u"フォルダを自身の中へコピーできません: 資料 → /x/資料/sub"_s);
    EXPECT_EQ(E::operationFailed(u"名前の変更"_s, u"/x/a.txt"_s, u"理由"_s).description,
              u"名前の変更に失敗しました: a.txt（理由）"_s);
    const AppError posix = AppError::fromErrno(EIO, FileAccess::Writing, u"/x/a"_s);
    const AppError wrapped = E::wrap(posix, u"コピー"_s, u"/x/a"_s);
    EXPECT_TRUE(E::is(wrapped, E::Case::operationFailed));
    // An error that is already an operation failure comes back unchanged, keeping its first
    // operation and path, so messages do not nest.
    EXPECT_EQ(E::wrap(wrapped, u"移動"_s, u"/y"_s), wrapped);
    EXPECT_TRUE(E::wrap(AppError::cancelled(), u"移動"_s, u"/y"_s).isCancelled());
}

TEST(OperationPaths, AcceptsOnlyLocalPathsAndSplitsNamesLikeFoundation) {
    EXPECT_EQ(Location::localPath(u"file:///a/b/../c"_s), u"/a/c"_s);
    EXPECT_EQ(Location::localPath(u"https://x/y"_s), std::nullopt);
    EXPECT_EQ(Location::localPath(u"sorvandel-virtual://applications"_s), std::nullopt);
    EXPECT_EQ(OperationPaths::pathExtension(u".bashrc"_s), QString());
    EXPECT_EQ(OperationPaths::pathExtension(u"a.tar.gz"_s), u"gz"_s);
    EXPECT_EQ(OperationPaths::deletingPathExtension(u"新規ファイル.txt"_s), u"新規ファイル"_s);
    EXPECT_TRUE(OperationPaths::isSameOrInside(u"/a/b/c"_s, u"/a/b"_s));
    // "/a/bc" begins with the text "/a/b" but is a sibling, so a bare prefix comparison would be
    // wrong here.
    EXPECT_FALSE(OperationPaths::isSameOrInside(u"/a/bc"_s, u"/a/b"_s));
}
