/*
 * Checks that the shared audio lock can be taken again by the thread that holds it, keeps other
 * threads out until each lock has been undone, and loses no count when four threads compete for
 * it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <vector>

#include "Core/Audio/FMODSoundTools.h"

TEST(AudioLock, RecursiveForItsOwnerExclusiveForOthers) {
    using sound::FMODSoundTools;
    FMODSoundTools::lockAudio();
    FMODSoundTools::lockAudio();
    EXPECT_EQ(FMODSoundTools::getOwner(), GetCurrentThreadId());
    EXPECT_EQ(FMODSoundTools::getLockCount(), 2);
    bool otherGotIt = false;
    std::thread other([&] {
        FMODSoundTools::ScopedLock lock;
        otherGotIt = true;
    });
    FMODSoundTools::unlockAudio();
    EXPECT_EQ(FMODSoundTools::getOwner(), GetCurrentThreadId());
    FMODSoundTools::unlockAudio();
    // Joining has to follow the last unlock, or the other thread would wait for the lock forever.
    other.join();
    EXPECT_TRUE(otherGotIt);
    EXPECT_EQ(FMODSoundTools::getOwner(), 0u);
}

TEST(AudioLock, CountsStayExactUnderContention) {
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                sound::FMODSoundTools::ScopedLock outer;
                sound::FMODSoundTools::ScopedLock inner;
                // A plain int shows lost updates if the nested locks ever let two threads in: 4 x
                // 2000 must give exactly 8000.
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
}
