// Reading a tree of media files through the IO engine against plain POSIX
// reads of the same files, to show the engine's own cost per file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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

// range(1) 0: lower-case names as the engine asks for them; 1: the names'
// own spelling, which leaves out the case-blind lookup.
void BM_ReadTreeThroughIOEngine(benchmark::State& state) {
    MediaTree tree(static_cast<size_t>(state.range(0)));
    const std::vector<std::string>& paths = state.range(1) ? tree.exact() : tree.prefixed();
    // Reads take the memory manager's IO ownership, as in the running engine.
    MemoryManager manager;
    IOEngine engine;
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(&engine, 3));
    engine.setFallbackMapping(IOInterfaceMappingDesc("", "", plain, '\\'));
    engine.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, tree.root() + "/Media/", plain, '\\'));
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

void BM_ReadTreeWithPlainReads(benchmark::State& state) {
    MediaTree tree(static_cast<size_t>(state.range(0)));
    std::string data;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : tree.native()) {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st;
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                state.SkipWithError("open failed");
                break;
            }
            data.resize(static_cast<size_t>(st.st_size));
            size_t done = 0;
            while (done < data.size()) {
                ssize_t n = ::read(fd, data.data() + done, data.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::close(fd);
            bytes += done;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tree.native().size()));
}
}  // namespace

BENCHMARK(BM_ReadTreeThroughIOEngine)
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Args({65536, 0})
    ->Args({65536, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTreeWithPlainReads)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);
