#include <gtest/gtest.h>

#include "Core/FileIO/FilePackageIOInterface.h"
#include "Core/FileIO/FilePackager.h"
#include "Core/Kernel/KernelUtils.h"
#include "PackageTestFixture.h"

namespace {

class PackageMountTest : public PackageTestFixture {
protected:
    // Packages first, then the media folder, as the engine mounts them.
    void mount(const std::string& package, const std::string& digest = "") {
        packages_ = new FilePackageIOInterface(nullptr, 3);
        ASSERT_TRUE(packages_->addPackage(path(package), digest));
        io().addInterfaceMapping(IOInterfaceMappingDesc("media:/", "media:/", packages_, '/'));
        io().addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", "pmedia:/", packages_, '/'));
        mapMediaFolder();
    }

    void buildPackage(const std::string& package) {
        writeFile("src/Textures/Sky.dds", "sky-bytes");
        writeFile("src/both.txt", "from package");
        const std::string src = path("src") + "/";
        ASSERT_TRUE(FilePackager::createPackageFile({src + "Textures/Sky.dds", src + "both.txt"}, path(package),
                                                    {{src, "media:/"}}));
    }

    ref_ptr<FilePackageIOInterface> packages_;
};

TEST_F(PackageMountTest, EntriesReadThroughTheIOEngineLikeFiles) {
    buildPackage("p.package");
    writeFile("media/both.txt", "from folder");
    writeFile("media/loose.txt", "loose");
    mount("p.package");
    std::string s;
    ASSERT_EQ(io().readEntireFileBlocking("media:/TEXTURES\\sky.DDS", s), IOSTATUS_OK);
    EXPECT_EQ(s, "sky-bytes");
    ASSERT_EQ(io().readEntireFileBlocking("media:/both.txt", s), IOSTATUS_OK);
    EXPECT_EQ(s, "from package");
    ASSERT_EQ(io().readEntireFileBlocking("media:/loose.txt", s), IOSTATUS_OK);
    EXPECT_EQ(s, "loose");
    EXPECT_EQ(io().getFileSize("media:/textures/sky.dds"), 9u);
    EXPECT_TRUE(io().doesFileExist("media:/textures/sky.dds"));
    EXPECT_NE(io().getLastFileWriteTime("media:/textures/sky.dds"), 0u);
}

TEST_F(PackageMountTest, BackEndAnswers) {
    buildPackage("p.package");
    FilePackageIOInterface back(nullptr, 3);
    ASSERT_TRUE(back.addPackage(path("p.package"), ""));
    IONativeHandle h = back.open("MEDIA:/textures/sky.dds", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(h, IO_INVALID_HANDLE);
    EXPECT_EQ(back.getFileSize(h), 9u);
    EXPECT_EQ(back.getFileSize("media:/textures/sky.dds"), 9u);
    EXPECT_EQ(back.getFileSize("media:/none"), 0u);
    char buf[16];
    uint64_t read = 0;
    ASSERT_TRUE(back.read(h, buf, 3, read));
    EXPECT_EQ(std::string(buf, read), "sky");
    EXPECT_EQ(back.getFilePointer(h), 3u);
    ASSERT_TRUE(back.read(h, buf, 100, read));
    EXPECT_EQ(std::string(buf, read), "-bytes");
    EXPECT_TRUE(back.setFilePointer(h, IOMOVE_END, 0));
    EXPECT_EQ(back.getFilePointer(h), 9u);
    ASSERT_TRUE(back.read(h, buf, 4, read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(back.setFilePointer(h, IOMOVE_BEGIN, 4));
    EXPECT_TRUE(back.setFilePointer(h, IOMOVE_CURRENT, 1));
    EXPECT_EQ(back.getFilePointer(h), 5u);
    EXPECT_FALSE(back.setFilePointer(h, static_cast<IOMoveMethod>(3), 0));
    EXPECT_TRUE(back.setEndOfFile(h));
    EXPECT_EQ(back.getFilePointer(h), 9u);
    EXPECT_FALSE(back.write(h, "x", 1));
    EXPECT_TRUE(back.close(h));
    EXPECT_FALSE(back.close(IO_INVALID_HANDLE));
    EXPECT_FALSE(back.read(IO_INVALID_HANDLE, buf, 1, read));

    EXPECT_EQ(back.open("media:/textures/sky.dds", IO_ACCESS_UNBUFFERED_READ, IODISPOSITION_OPEN_EXISTING),
              IO_INVALID_HANDLE);
    EXPECT_EQ(back.open("media:/none", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING), IO_INVALID_HANDLE);
    EXPECT_FALSE(back.deleteFile("media:/both.txt"));
    EXPECT_FALSE(back.createDirectory("media:/x"));
    EXPECT_FALSE(back.removeDirectory("media:/textures"));
    EXPECT_FALSE(back.isFileCorrupt("media:/both.txt"));
    EXPECT_EQ(back.getWindowsHandle(h), -1);
    EXPECT_EQ(back.listFiles("media:/textures/", "*"), (std::vector<std::string>{"media:/textures/sky.dds"}));
}

TEST_F(PackageMountTest, OpenHandleOutlivesClosedPackages) {
    buildPackage("p.package");
    FilePackageIOInterface back(nullptr, 3);
    ASSERT_TRUE(back.addPackage(path("p.package"), ""));
    IONativeHandle h = back.open("media:/both.txt", IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    ASSERT_NE(h, IO_INVALID_HANDLE);
    back.getPackager().closePackages();
    char buf[16];
    uint64_t read = 99;
    EXPECT_TRUE(back.read(h, buf, sizeof buf, read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(back.getFileSize(h), 12u);
    EXPECT_TRUE(back.close(h));
}

TEST_F(PackageMountTest, DigestIsCheckedWhenGiven) {
    buildPackage("p.package");
    const std::string bytes = readFile("p.package");
    const std::string digest = md5Base64(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(digest.size(), 24u);
    FilePackager packager;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(packager.registerPackage(path("p.package"), "AAAAAAAAAAAAAAAAAAAAAA=="));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "FilePackager::checkPackageMD5 md5 does not match '" + digest + "'    'AAAAAAAAAAAAAAAAAAAAAA=='\n");
    EXPECT_TRUE(packager.getFileTable().empty());
    EXPECT_TRUE(packager.registerPackage(path("p.package"), digest));
    EXPECT_TRUE(FilePackager::checkPackageMD5(path("p.package"), digest));
    EXPECT_TRUE(FilePackager::checkPackageMD5(path("absent"), ""));
    EXPECT_FALSE(FilePackager::checkPackageMD5(path("absent"), digest));
}

TEST_F(PackageMountTest, MountedWithDigest) {
    buildPackage("p.package");
    const std::string bytes = readFile("p.package");
    mount("p.package", md5Base64(bytes.data(), static_cast<uint32_t>(bytes.size())));
    std::string s;
    EXPECT_EQ(io().readEntireFileBlocking("media:/both.txt", s), IOSTATUS_OK);
    EXPECT_EQ(s, "from package");
}

TEST_F(PackageMountTest, FolderRegistration) {
    std::filesystem::create_directories(folder_.root() / "packs");
    writeFile("packs/readme.txt", "not a package");
    buildPackage("packs/a.package");
    FilePackager packager;
    EXPECT_TRUE(packager.registerPackagesInFolder(path("packs") + "/", "*.package"));
    EXPECT_TRUE(packager.isFileInPackage("media:/both.txt"));
}

}  // namespace

#include <thread>

namespace {

TEST_F(PackageMountTest, ConcurrentReadsOfOnePackageGetTheirOwnBytes) {
    std::vector<std::string> list;
    const std::string src = path("src") + "/";
    for (int i = 0; i < 4; ++i) {
        writeFile("src/f" + std::to_string(i) + ".bin", std::string(4096, static_cast<char>('a' + i)));
        list.push_back(src + "f" + std::to_string(i) + ".bin");
    }
    ASSERT_TRUE(FilePackager::createPackageFile(list, path("c.package"), {{src, "media:/"}}));
    FilePackageIOInterface back(nullptr, 3);
    ASSERT_TRUE(back.addPackage(path("c.package"), ""));
    std::vector<int> bad(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string name = "media:/f" + std::to_string(t) + ".bin";
            for (int round = 0; round < 50; ++round) {
                IONativeHandle h = back.open(name, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
                char buf[512];
                uint64_t read = 0;
                while (back.read(h, buf, sizeof buf, read) && read > 0) {
                    for (uint64_t i = 0; i < read; ++i) bad[t] += buf[i] != static_cast<char>('a' + t);
                }
                back.close(h);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad, (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
