/*
 * Writes a small stamped record as the save file and checks such records when they are read back.
 * save draws a stamp and writes it at once or as a job; update, or the next save, collects the
 * job's result through finishWrite. A failed write puts the previous stamp back, so current_stamp_
 * keeps matching the last record that was not lost. At most one job is tracked at a time, in
 * write_job_, where 0 means none.
 */
#include "Tarvisk/gamestates/SaveGame.h"

#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/IOTypes.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "win32/win32_crt.h"
#include "win32/win32_time.h"

namespace {
// How long a save waits for the write before it; the write of 40 bytes takes far less.
constexpr int kWaitPolls = 5000;
// 5000 polls of at least 1 ms each give a wait of about five seconds before a save gives up.
constexpr DWORD kPollMs = 1;
constexpr char kEndText[] = "end";
}  // namespace

SaveGame::SaveGame() : current_stamp_(crt_rand()) {}

SaveGame::~SaveGame() = default;

std::string SaveGame::filePath() { return IO_USERDATA_PREFIX + kFileName; }

void SaveGame::newStamp() {
    previous_stamp_ = current_stamp_;
    current_stamp_ = crt_rand();
}

int SaveGame::save(bool blocking) {
    if (!enabled_) return 0;
    IOEngine* io = IOEngine::getInstance();
    if (!io) {
        LOG_ERROR(Log::GAMEPLAY, "the game cannot be saved: no file system");
        return IOSTATUS_FAILED;
    }
    // Settles the earlier job before a new stamp is drawn. If A is on disk and the job for B
    // failed, this makes A current again; the new stamp C then has A as its previous one, and a
    // failure of C falls back to A.
    if (!waitForPendingWrite()) {
        LOG_ERROR(Log::GAMEPLAY, "the game is not saved: the save before it is still being written");
        return IOSTATUS_FAILED;
    }
    ByteWriter writer;
    writer.writeBufferValidate(kTypeName, kVersion);
    newStamp();
    writer.writeInt(current_stamp_);
    writer.writeString(kEndText);
    // Back to zero until this save succeeds or its job starts, so a failed attempt does not show
    // as saved.
    saved_indicator_ = 0.0f;
    if (blocking) {
        const IOStatus status = io->writeEntireFileBlocking(filePath(), writer);
        if (status != IOSTATUS_OK) {
            current_stamp_ = previous_stamp_;
            LOG_ERROR(Log::GAMEPLAY, "the game could not be saved to " + filePath());
            return status;
        }
        if (KestruneSettings::getInstance()) saved_indicator_ = 1.0f;
        return IOSTATUS_OK;
    }
    // Kept in a member because the job outlives this call and the local writer does not;
    // finishWrite empties it.
    pending_buffer_.assign(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
    const int32_t job = io->writeEntireFile(filePath(), pending_buffer_);
    if (job <= 0) {
        // No job was made (no such folder, no space): nothing will be written, so this is no save.
        pending_buffer_.clear();
        current_stamp_ = previous_stamp_;
        LOG_ERROR(Log::GAMEPLAY, "the game could not be saved to " + filePath());
        return IOSTATUS_FAILED;
    }
    write_job_ = job;
    if (KestruneSettings::getInstance()) saved_indicator_ = 1.0f;
    return IOSTATUS_OK;
}

// True means no job is left, even if the job ended in failure, since finishWrite clears write_job_
// in both cases. False comes only from running out of polls.
bool SaveGame::waitForPendingWrite() {
    IOEngine* io = IOEngine::getInstance();
    MemoryManager* memory = MemoryManageable::memory_manager_.load();
    for (int poll = 0; write_job_ != 0 && poll < kWaitPolls; ++poll) {
        const int32_t status = io->fetchWriteResult(write_job_);
        if (status != IOSTATUS_PENDING) {
            finishWrite(status);
            break;
        }
        // With streaming off the job runs on this thread's pumps.
        if (memory) memory->doEvents();
        Sleep(kPollMs);
    }
    return write_job_ == 0;
}

void SaveGame::finishWrite(int32_t status) {
    pending_buffer_.clear();
    write_job_ = 0;
    if (status != IOSTATUS_OK) {
        current_stamp_ = previous_stamp_;
        LOG_ERROR(Log::GAMEPLAY, "the game could not be saved to " + filePath());
    }
}

bool SaveGame::isLoadableSave(const uint8_t* bytes, uint32_t count) {
    if (!bytes || count < kBytes) return false;
    ByteReader reader(bytes, count, false);
    const HeaderValidateResult result = reader.validateBuffer(kTypeName, kVersion);
    // Other results, such as a differing version, go on to the range test: versions 68 to 70 pass,
    // 67 and 71 do not.
    if (result == HEADER_WRONG_TYPE || result == HEADER_WRONG_PLATFORM) return false;
    const int32_t version = reader.getValidatedVersion();
    return version >= kOldestLoadable && version <= kVersion;
}

bool SaveGame::load() {
    if (!enabled_) return false;
    // Reset before reading, so a failed load does not leave the answer of an earlier one standing.
    loaded_ = false;
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    if (!io || io->readEntireFileBlocking(filePath(), bytes) != IOSTATUS_OK) return false;
    loaded_ = isLoadableSave(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    if (!loaded_) LOG_WARNING(Log::GAMEPLAY, "the save " + filePath() + " is not a save of this game; it is ignored");
    return loaded_;
}

bool SaveGame::isCurrentSave(unsigned int count, const uint8_t* bytes) const {
    if (!isLoadableSave(bytes, count)) return false;
    ByteReader reader(bytes, count, false);
    reader.validateBuffer(kTypeName, kVersion);
    // A version 68 record can be loaded but is never the current save, because its stamp is not
    // compared.
    if (reader.getValidatedVersion() < kOldestStamped) return false;
    int32_t stamp = 0;
    return reader.readInt(stamp) && stamp == current_stamp_;
}

void SaveGame::update() {
    GameEngine* engine = GameEngine::getGameEngine();
    float seconds = 0.0f;
    if (engine) {
        seconds = engine->getCurrentFrameTime() * 0.001f;
        // With game time stopped, as in a pause, the hardware frame time is used, so the indicator
        // still runs out about a second after being set to 1.
        if (engine->getGameTimeMult() <= 0.0f) seconds = static_cast<float>(engine->getHwFrameTime() * 0.001);
    }
    if (write_job_ != 0) {
        IOEngine* io = IOEngine::getInstance();
        // Without a file system the job counts as failed; otherwise write_job_ would stay set and
        // later saves would keep waiting for it.
        const int32_t status = io ? io->fetchWriteResult(write_job_) : IOSTATUS_FAILED;
        if (status != IOSTATUS_PENDING) finishWrite(status);
    }
    if (saved_indicator_ > 0.0f) saved_indicator_ -= seconds;
}
