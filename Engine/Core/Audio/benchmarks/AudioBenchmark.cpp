// The sound bank loaded by the sound library through the IO engine's file
// callbacks against libsndfile decoding the same sounds from plain files, and
// an uncontended audio lock against std::recursive_mutex. The ratios are the
// figures of interest.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Audio/fmodex/FMODSoundTools.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "platform_fmod/SoundBank.h"

namespace {
constexpr int kSounds = 8;
constexpr int kRate = 48000;

// Eight one-second WAV sounds, packed in a bank and also as loose files.
class Media {
public:
    // The same encoded bytes go into the bank and into the loose files, so both loaders get equal
    // content.
    Media() {
        char pattern[] = "/tmp/audio_bench_XXXXXX";
        // mkdtemp replaces the X characters in place, which is why the pattern is a writable array
        // and not a string literal.
        root_ = mkdtemp(pattern);
        platform::fmod::SoundBankBuilder bank;
        for (int s = 0; s < kSounds; ++s) {
            std::vector<float> samples(kRate);
            // The step is 0.01 * (s + 1) radians a sample, so at 48000 samples a second sound 0 is
            // a tone of about 76 Hz and sound 7 one of about 611 Hz, each peaking at 0.5.
            for (int i = 0; i < kRate; ++i) samples[static_cast<size_t>(i)] = 0.5f * std::sin(0.01f * (s + 1) * i);
            const std::vector<uint8_t> wav = platform::fmod::encodeWav(samples, 1, kRate);
            std::string name(1, 's');
            name.append(std::to_string(s));
            bank.add(name, wav);
            files_.push_back((std::filesystem::path(root_) / (name + ".wav")).string());
            FILE* f = std::fopen(files_.back().c_str(), "wb");
            std::fwrite(wav.data(), 1, wav.size(), f);
            std::fclose(f);
        }
        bank.write(root_ + "/bench.soundbank");
    }
    ~Media() {
        // The error_code overload reports failure without throwing, so a directory that cannot be
        // removed does not end the program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }
    const std::vector<std::string>& files() const { return files_; }

private:
    std::string root_;
    std::vector<std::string> files_;
};

Media& media() {
    // Built on first use and shared by the benchmarks of this file; the directory is removed when
    // the program exits.
    static Media m;
    return m;
}

void BM_BankThroughIOEngineCallbacks(benchmark::State& state) {
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    // Maps the media prefix to the temporary directory, so that a name opened through the IO
    // engine lands on the files written there.
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc(IO_MEDIA_PREFIX, media().root() + "/", plain, 0));
    FMOD::EventSystem* events = nullptr;
    FMOD_EventSystem_Create(&events);
    events->init(32, FMOD_INIT_NORMAL, nullptr);
    FMOD::System* system = nullptr;
    events->getSystemObject(&system);
    // The callbacks must be in place before the first createSound, or the library would open files
    // by itself and bypass the IO engine.
    system->setFileSystem(sound::fmodFileOpenIOEngineCallback, sound::fmodFileCloseIOEngineCallback,
                          sound::fmodFileReadIOEngineCallback, sound::fmodFileSeekIOEngineCallback, nullptr, nullptr,
                          2048);
    for (auto _ : state) {
        FMOD::Sound* bank = nullptr;
        if (system->createSound((IO_MEDIA_PREFIX + "bench.fsb").c_str(), FMOD_DEFAULT, nullptr, &bank) != FMOD_OK) {
            state.SkipWithError("the bank does not load");
            // SkipWithError only marks the run as failed, so the loop has to be left by hand.
            break;
        }
        // Released inside the loop, so each pass pays for a full load and banks do not pile up.
        bank->release();
    }
    // The event system goes first because its file callbacks work through the IO engine.
    events->release();
    IOEngine::deleteInstance();
    // Counts sounds, not banks: 10 passes report 80 items, the same unit as the libsndfile run.
    state.SetItemsProcessed(state.iterations() * kSounds);
}
BENCHMARK(BM_BankThroughIOEngineCallbacks)->Unit(benchmark::kMillisecond);

// Each sound decoded into memory of its own, kept as a loader keeps what it loads.
void BM_LibsndfileFromPlainFiles(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::vector<float>> sounds;
        for (const std::string& file : media().files()) {
            // libsndfile expects a zeroed info structure when opening for reading, and fills it
            // from the file's header.
            SF_INFO info{};
            SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
            // Room for every channel of every frame: a mono second at 48000 Hz needs 48000 floats.
            sounds.emplace_back(static_cast<size_t>(info.frames * info.channels));
            // The readf call counts frames, not single samples, so the channel count is not
            // multiplied in here.
            sf_readf_float(sf, sounds.back().data(), info.frames);
            sf_close(sf);
        }
        benchmark::DoNotOptimize(sounds.data());
    }
    state.SetItemsProcessed(state.iterations() * kSounds);
}
BENCHMARK(BM_LibsndfileFromPlainFiles)->Unit(benchmark::kMillisecond);

void BM_AudioLockUnlock(benchmark::State& state) {
    for (auto _ : state) {
        sound::FMODSoundTools::lock();
        sound::FMODSoundTools::unlock();
    }
}
BENCHMARK(BM_AudioLockUnlock);

void BM_RecursiveMutexLockUnlock(benchmark::State& state) {
    // Static, so constructing the mutex stays out of the timed loop.
    static std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_RecursiveMutexLockUnlock);
}  // namespace

namespace {
// The decoding alone, from the bank's bytes in memory.
void BM_BankDecodedFromMemory(benchmark::State& state) {
    // The file is read once before timing starts, which leaves disk access out of the measured
    // loop.
    FILE* f = std::fopen((media().root() + "/bench.soundbank").c_str(), "rb");
    std::vector<uint8_t> bytes(std::filesystem::file_size(media().root() + "/bench.soundbank"));
    // An error set before the loop keeps its body from running, so a partly filled buffer is not
    // decoded.
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("short read");
    std::fclose(f);
    for (auto _ : state) {
        // A new vector each pass, so allocating and freeing the decoded sounds is part of the
        // time, as in the libsndfile run.
        std::vector<platform::fmod::DecodedSound> sounds;
        std::string error;
        platform::fmod::readSoundBank(bytes.data(), bytes.size(), sounds, error);
        benchmark::DoNotOptimize(sounds.data());
    }
}
BENCHMARK(BM_BankDecodedFromMemory)->Unit(benchmark::kMillisecond);
}  // namespace
