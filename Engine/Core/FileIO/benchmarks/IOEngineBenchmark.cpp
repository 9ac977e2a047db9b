// Reading a tree of media files through the IO engine against plain POSIX
// reads and plain fread of the same files, to show the engine's own cost per
// file. The goal: a loose file through the engine at most 1.1 times fread.
// Each run first checks that the three give the same bytes for every file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/MemoryManager.h"

namespace {
constexpr int kFolders = 8;
constexpr int kFilesPerFolder = 32;

// A tree of mixed-case files under a fresh temporary folder, kept for the run.
class MediaTree {
public:
    explicit MediaTree(size_t fileBytes) {
        char pattern[] = "/tmp/fileio_bench_XXXXXX";
        root_ = mkdtemp(pattern);
        std::string content(fileBytes, 'x');
        for (int f = 0; f < kFolders; ++f) {
            std::string folder = "Textures" + std::to_string(f);
            std::filesystem::create_directories(root_ + "/Media/" + folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                std::string name = folder + "/Tex_" + std::to_string(i) + ".DDS";
                std::ofstream(root_ + "/Media/" + name, std::ios::binary) << content;
                // The engine asks in lower case; the disk keeps the media's own spelling.
                prefixed_.push_back("media:/" + lower(name));
                exact_.push_back("media:/" + name);
                native_.push_back(root_ + "/Media/" + name);
            }
        }
    }
    ~MediaTree() { std::filesystem::remove_all(root_); }
    const std::string& root() const { return root_; }
    const std::vector<std::string>& prefixed() const { return prefixed_; }
    const std::vector<std::string>& exact() const { return exact_; }
    const std::vector<std::string>& native() const { return native_; }

private:
    static std::string lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    std::string root_;
    std::vector<std::string> prefixed_;
    std::vector<std::string> exact_;
    std::vector<std::string> native_;
};

// A whole file by fread, sized by seeking to its end, as a plain program reads one.
bool freadWhole(const std::string& path, std::string& data) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(file) : -1;
    ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        data.resize(static_cast<size_t>(size));
        ok = std::fread(data.data(), 1, data.size(), file) == data.size();
    }
    std::fclose(file);
    return ok;
}

bool posixWhole(const std::string& path, std::string& data) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    data.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == data.size();
}

// The engine as the game sets it up for media: a plain folder behind the media prefix.
struct EngineOver {
    explicit EngineOver(const MediaTree& tree) : plain(new DefaultIOInterface(&engine, 3)) {
        engine.setFallbackMapping(IOInterfaceMappingDesc("", "", plain, '\\'));
        engine.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, tree.root() + "/Media/", plain, '\\'));
    }
    // Reads take the memory manager's IO ownership, as in the running engine.
    MemoryManager manager;
    IOEngine engine;
    ref_ptr<IODirectInterface> plain;
};

// The same bytes from the engine (both spellings), from read and from fread, for every file.
bool sameAnswers(const MediaTree& tree) {
    EngineOver io(tree);
    std::string lowered, exact, posix, plain;
    for (size_t i = 0; i < tree.native().size(); ++i) {
        if (io.engine.readEntireFileBlocking(tree.prefixed()[i], lowered) != IOSTATUS_OK) return false;
        if (io.engine.readEntireFileBlocking(tree.exact()[i], exact) != IOSTATUS_OK) return false;
        if (!posixWhole(tree.native()[i], posix) || !freadWhole(tree.native()[i], plain)) return false;
        if (lowered != plain || exact != plain || posix != plain) return false;
    }
    return true;
}

// range(1) 0: lower-case names as the engine asks for them; 1: the names'
// own spelling, which leaves out the case-blind lookup.
void BM_ReadTreeThroughIOEngine(benchmark::State& state) {
    MediaTree tree(static_cast<size_t>(state.range(0)));
    const std::vector<std::string>& paths = state.range(1) ? tree.exact() : tree.prefixed();
    if (!sameAnswers(tree)) {
        state.SkipWithError("the engine, read and fread gave different bytes");
        return;
    }
    EngineOver io(tree);
    IOEngine& engine = io.engine;
    std::string data;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : paths) {
            if (engine.readEntireFileBlocking(path, data) != IOSTATUS_OK) state.SkipWithError("read failed");
            bytes += data.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tree.prefixed().size()));
}

// A plain peer's loop: every native path read whole by `readWhole`, whose failure is named `failure`.
template <class ReadWhole>
void readNativeTree(benchmark::State& state, ReadWhole readWhole, const char* failure) {
    MediaTree tree(static_cast<size_t>(state.range(0)));
    if (!sameAnswers(tree)) {
        state.SkipWithError("the engine, read and fread gave different bytes");
        return;
    }
    std::string data;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : tree.native()) {
            if (!readWhole(path, data)) {
                state.SkipWithError(failure);
                break;
            }
            bytes += data.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tree.native().size()));
}

void BM_ReadTreeWithPlainReads(benchmark::State& state) { readNativeTree(state, posixWhole, "read failed"); }

void BM_ReadTreeWithFread(benchmark::State& state) { readNativeTree(state, freadWhole, "fread failed"); }
}  // namespace

BENCHMARK(BM_ReadTreeThroughIOEngine)
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Args({65536, 0})
    ->Args({65536, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTreeWithPlainReads)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTreeWithFread)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);
