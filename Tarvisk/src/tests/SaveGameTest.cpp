/*
 * Runs SaveGame against a real file in a temporary folder and judges it by the bytes that land
 * there. The fixture sets up the memory manager, the IO engine and the user data mapping for each
 * test, and the tests then save, read the raw file, alter or remove it, and load again. Two ways
 * of writing are covered: save(true), whose file is read straight after the call, and save(false),
 * whose job has to be pumped to its end first. Failed writes are provoked through a disk space
 * budget that is shared platform state, so it is put back after each fixture test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "Kernel/MemoryManager.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/SaveGame.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"
#include "win32/win32_file.h"
#include "win32/win32_time.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SaveGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        memory_ = new MemoryManager();
        io_ = IOEngine::createInstance();
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(io_, 3));
        // Writing a file brings the userdata folder into being before the mapping points at it.
        folder_.write("userdata/.keep", "");
        io_->addInterfaceMapping(IOInterfaceMappingDesc(IO_USERDATA_PREFIX, folder_ / "userdata/", plain, '/'));
        save_.setEnabled(true);
    }
    void TearDown() override {
        KestruneSettings::destroy();
        delete memory_;
        IOEngine::deleteInstance();
        // Some tests leave the budget at 2; without this reset, saves in later tests would fail
        // too.
        platform::setDiskSpaceBudget(-1);
    }
    Bytes file() const {
        const std::string text = folder_.read("userdata/playerdata.zkq");
        return Bytes(text.begin(), text.end());
    }
    void writeFile(const Bytes& bytes) {
        folder_.write("userdata/playerdata.zkq", std::string(bytes.begin(), bytes.end()));
    }
    static Bytes withVersion(Bytes bytes, int32_t version) {
        // The version follows the 24-byte name and four single bytes, hence offset 28. The bytes
        // come in by value, so the caller's copy keeps its version.
        std::memcpy(bytes.data() + 28, &version, 4);
        return bytes;
    }
    // Polls a write job to its end, pumping the jobs as a frame would.
    void finishWrite() {
        // Gives up after 2000 rounds, roughly two seconds or more of sleeping, and reports nothing
        // itself; a caller that cares must check isWritePending afterwards.
        for (int i = 0; i < 2000 && save_.isWritePending(); ++i) {
            memory_->doEvents();
            save_.update();
            if (save_.isWritePending()) Sleep(1);
        }
    }

    TempFolder folder_;
    MemoryManager* memory_ = nullptr;
    IOEngine* io_ = nullptr;
    SaveGame save_;
};

// The format string adds up to the forty bytes: 24 for the name, 4 single bytes, 4 each for
// version and stamp, and 4 for the end mark. Its "<" means little endian without padding.
TEST_F(SaveGameTest, ASaveIsFortyBytesThatAnIndependentReaderDecodes) {
    ASSERT_EQ(save_.save(true), 1);
    const Bytes bytes = file();
    ASSERT_EQ(bytes.size(), SaveGame::kBytes);
    const std::string script =
        "import struct,sys\n"
        "name,e0,e1,e2,e3,version,stamp,end=struct.unpack('<24s4Bii4s',open(sys.argv[1],'rb').read())\n"
        "print(name.decode(), e0+e1+e2+e3, version, stamp, end.decode())\n";
    folder_.write("decode.py", script);
    int status = -1;
    const std::string out =
        runProgram("python3 " + (folder_ / "decode.py") + " " + (folder_ / "userdata/playerdata.zkq"), status);
    ASSERT_EQ(status, 0) << out;
    // The zero bytes are appended as characters because a string literal would be cut at the first
    // one. The four single bytes are unsigned, so a sum of 0 proves each of them is 0.
    EXPECT_EQ(out, std::string("TARVISK_SAVEGAME_HEADER") + '\0' + " 0 70 " + std::to_string(save_.getCurrentStamp()) +
                       " end" + '\0' + "\n");
}

TEST_F(SaveGameTest, OnlyTheLastSaveIsTheCurrentOneAndAFailedSaveKeepsTheOneBefore) {
    ASSERT_EQ(save_.save(true), 1);
    const Bytes first = file();
    EXPECT_TRUE(save_.isCurrentSave(first.size(), first.data()));
    ASSERT_EQ(save_.save(true), 1);
    const Bytes second = file();
    // Two saves in quick succession can come out byte for byte the same, and then the first still
    // counts as current.
    if (first != second) {
        EXPECT_FALSE(save_.isCurrentSave(first.size(), first.data()));
    }
    EXPECT_TRUE(save_.isCurrentSave(second.size(), second.data()));
    platform::setDiskSpaceBudget(2);
    LogCapture log;
    EXPECT_NE(save_.save(true), 1);
    EXPECT_TRUE(log.has({"could not be saved"}));
    EXPECT_TRUE(save_.isCurrentSave(second.size(), second.data()));
    EXPECT_FALSE(save_.isCurrentSave(second.size() - 1, second.data()));  // a cut save is none
}

TEST_F(SaveGameTest, LoadTakesVersionsSixtyEightToSeventyAndTheStampCountsFromSixtyNine) {
    ASSERT_EQ(save_.save(true), 1);
    const Bytes good = file();
    struct Case {
        int32_t version;
        bool loads, current;
    };
    // Only the version differs between the cases, so version 68 is not current even though its
    // stamp matches. The last case also shows that a refused load clears the loaded state left by
    // version 70.
    for (const Case& c : {Case{67, false, false}, Case{68, true, false}, Case{69, true, true}, Case{70, true, true},
                          Case{71, false, false}}) {
        SCOPED_TRACE(c.version);
        const Bytes bytes = withVersion(good, c.version);
        writeFile(bytes);
        EXPECT_EQ(save_.load(), c.loads);
        EXPECT_EQ(save_.isLoaded(), c.loads);
        EXPECT_EQ(save_.isCurrentSave(bytes.size(), bytes.data()), c.current);
    }
}

TEST_F(SaveGameTest, DamagedMissingOrDisabledSavesDoNotLoad) {
    ASSERT_EQ(save_.save(true), 1);
    const Bytes good = file();
    // Each bad save breaks one thing: the length (39 bytes), the first letter of the name, the
    // first byte after the name, or everything, as an empty file.
    Bytes cut(good.begin(), good.end() - 1);
    Bytes name = good;
    name[0] = 'X';
    Bytes endian = good;
    endian[24] = 2;
    for (const Bytes& bad : {cut, name, endian, Bytes()}) {
        writeFile(bad);
        LogCapture log;
        EXPECT_FALSE(save_.load());
        EXPECT_TRUE(log.has({"is not a save"}));
    }
    std::remove((folder_ / "userdata/playerdata.zkq").c_str());
    EXPECT_FALSE(save_.load());
    save_.setEnabled(false);
    // The good file is put back so that the refusal can only come from saving being disabled, not
    // from the file.
    writeFile(good);
    EXPECT_FALSE(save_.load());
    EXPECT_EQ(save_.save(true), 0);
    EXPECT_EQ(file(), good);
}

TEST_F(SaveGameTest, AWriteJobIsCollectedAndASaveWhileOneRunsWaitsForIt) {
    KestruneSettings::initialize("gameplay/gameplay.config");
    ASSERT_EQ(save_.save(false), 1);
    EXPECT_TRUE(save_.isWritePending());
    EXPECT_FLOAT_EQ(save_.getSavedIndicator(), 1.0f);
    // Returns 1 although a job was still pending, so a caller need not poll before saving again.
    ASSERT_EQ(save_.save(false), 1);  // the first job ends before the second starts
    finishWrite();
    EXPECT_FALSE(save_.isWritePending());
    const Bytes bytes = file();
    EXPECT_TRUE(save_.isCurrentSave(bytes.size(), bytes.data()));

    // A job that fails puts the stamp of the save before back.
    platform::setDiskSpaceBudget(2);
    const int32_t before = save_.getCurrentStamp();
    LogCapture log;
    // The result is not checked here; what counts is the state after the job has been pumped to
    // its end.
    save_.save(false);
    finishWrite();
    EXPECT_EQ(save_.getCurrentStamp(), before);
    EXPECT_TRUE(log.has({"could not be saved"}));
    EXPECT_TRUE(save_.isCurrentSave(bytes.size(), bytes.data()));
}

// Stands outside the fixture because it needs an engine without a user data mapping. Both ways of
// saving must fail at the call itself, with no job left pending and the stamp untouched.
TEST(SaveGameNoFolderTest, ASaveWithoutAWritableFolderFailsAndChangesNothing) {
    IOEngine::createInstance();
    SaveGame save;
    save.setEnabled(true);
    const int32_t stamp = save.getCurrentStamp();
    LogCapture log;
    EXPECT_NE(save.save(false), 1);
    EXPECT_NE(save.save(true), 1);
    EXPECT_EQ(save.getCurrentStamp(), stamp);
    EXPECT_FALSE(save.isWritePending());
    IOEngine::deleteInstance();
}

}  // namespace
