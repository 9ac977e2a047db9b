/*
 * Tests how the resource engine turns a name into a key, picks a loader for it and caches what the
 * loader returns. A fake loader stands in for real formats: it records the names it is given, and
 * its switches make it fail, return another type or return something that cannot be shared. From
 * those records the tests read which loaders were asked, in what order and with which path. The
 * engine is a fixture member, so each fixture test starts with an empty cache and no loaders.
 */
#include <gtest/gtest.h>

#include <set>

#include "FileIO/ResourceEngine.h"
#include "Kernel/MemoryManageable.h"
#include "Kernel/MemoryManager.h"

namespace {

class TestResource : public Resource {
public:
    explicit TestResource(bool shareable = true) { shareable_ = shareable; }
    unsigned int getByteSize() const override { return 1; }
};

class OtherResource : public Resource {
public:
    unsigned int getByteSize() const override { return 2; }
};

// Extensions and priority are fixed at construction, while the public switches may be changed
// between loads to steer the next result.
class TestLoader : public ResourceLoader {
public:
    TestLoader(int priority, std::set<std::string> extensions, bool addPath = true)
        : priority_(priority), extensions_(std::move(extensions)), addPath_(addPath) {}

    int getPriority() const override { return priority_; }
    bool isExtensionSupported(const std::string& e) const override { return extensions_.count(e) > 0; }
    bool doAddDefaultPath() const override { return addPath_; }
    Resource* load(const std::string& name, const ResourceLoaderParams* params) override {
        // Recorded before the failure switch is looked at, so failed attempts show up in names
        // too.
        names.push_back(name);
        MemoryManager* manager = MemoryManageable::memory_manager_;
        // Stays false when there is no memory manager, as in the tests that do not create one.
        ownedIO = manager && manager->hasIOOwnership();
        lastParams = params;
        if (fail) return nullptr;
        if (other) return new OtherResource;
        return new TestResource(shareable);
    }
    bool write(Resource*, const std::string& name, const ResourceLoaderParams*) override {
        written.push_back(name);
        return true;
    }

    std::vector<std::string> names;
    std::vector<std::string> written;
    const ResourceLoaderParams* lastParams = nullptr;
    bool fail = false;
    bool shareable = true;
    bool other = false;
    bool ownedIO = false;

private:
    int priority_;
    std::set<std::string> extensions_;
    bool addPath_;
};

// The callback is a plain function without a context argument, so its record has to be global.
// SetUp clears it, or entries from one test would show up in the next.
std::vector<std::string> notFound;
void recordNotFound(const char* name) { notFound.push_back(name); }

class ResourceEngineTest : public ::testing::Test {
protected:
    void SetUp() override { notFound.clear(); }
    ResourceEngine engine;
};

TEST_F(ResourceEngineTest, SingletonAndDefaults) {
    // Constructing the fixture's engine is enough to make it the global instance.
    EXPECT_EQ(ResourceEngine::getInstance(), &engine);
    EXPECT_EQ(engine.getDataPath(), "media:/");
    EXPECT_TRUE(engine.useNormalMapCompression());
}

TEST_F(ResourceEngineTest, CacheIsCaseInsensitiveAndTrimmed) {
    ref_ptr<TestLoader> loader(new TestLoader(10, {"m3d"}));
    engine.addLoader(loader.get());
    ref_ptr<Resource> a = engine.loadAs<Resource>(" Media:/Meshes/Car.m3d", true);
    // Both spellings come down to the key "media:/meshes/car.m3d" once the leading space is cut
    // and the letters are lowered. The second load is therefore served from the cache, and the
    // loader has seen one name.
    ref_ptr<Resource> b = engine.loadAs<Resource>("media:/meshes/car.m3d", true);
    ASSERT_TRUE(a.valid());
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->getFileName(), "media:/meshes/car.m3d");
    EXPECT_EQ(loader->names, (std::vector<std::string>{"media:/meshes/car.m3d"}));
    EXPECT_EQ(engine.getAllResources().count("media:/meshes/car.m3d"), 1u);
}

TEST_F(ResourceEngineTest, DataPathOnlyForUnprefixedNamesOfLoadersThatAskForIt) {
    ref_ptr<TestLoader> withPath(new TestLoader(10, {"a"}));
    ref_ptr<TestLoader> withoutPath(new TestLoader(10, {"b"}, false));
    engine.addLoader(withPath.get());
    engine.addLoader(withoutPath.get());
    // The name is lowered before the loader is chosen, so "File.A" matches the extension "a". This
    // loader asks for the data path, which gives "media:/dir/file.a".
    engine.loadAs<Resource>("Dir/File.A", false);
    engine.loadAs<Resource>("Dir/File.B", false);
    // A name that already has a storage prefix keeps it, even with a loader that asks for the data
    // path.
    engine.loadAs<Resource>("pmedia:/x.a", false);
    EXPECT_EQ(withPath->names, (std::vector<std::string>{"media:/dir/file.a", "pmedia:/x.a"}));
    EXPECT_EQ(withoutPath->names, (std::vector<std::string>{"dir/file.b"}));
}

TEST_F(ResourceEngineTest, UnshareableAndUncachedLoadsMakeNewObjects) {
    ref_ptr<TestLoader> loader(new TestLoader(10, {"x"}));
    loader->shareable = false;
    engine.addLoader(loader.get());
    ref_ptr<Resource> a = engine.loadAs<Resource>("a.x", true);
    ref_ptr<Resource> b = engine.loadAs<Resource>("a.x", true);
    // Both references are still held, so the second object cannot have reused the address of the
    // first.
    EXPECT_NE(a.get(), b.get());
    // Caching was asked for, but the resource's own shareable flag overrules it.
    EXPECT_TRUE(engine.getAllResources().empty());

    loader->shareable = true;
    // The reverse case: the resource can be shared, but the caller passes false and it stays out
    // of the cache.
    ref_ptr<Resource> c = engine.loadAs<Resource>("c.x", false);
    ref_ptr<Resource> d = engine.loadAs<Resource>("c.x", false);
    EXPECT_NE(c.get(), d.get());
    EXPECT_TRUE(engine.getAllResources().empty());
}

TEST_F(ResourceEngineTest, LoadersByPriorityAndFallThroughOnNull) {
    ref_ptr<TestLoader> a(new TestLoader(10, {"tex"}));
    ref_ptr<TestLoader> b(new TestLoader(10, {"tex"}));
    ref_ptr<TestLoader> high(new TestLoader(20, {"tex"}));
    engine.addLoader(a.get());
    engine.addLoader(b.get());
    engine.addLoader(high.get());
    std::vector<ResourceLoader*> order;
    for (const auto& l : engine.getLoaders()) order.push_back(l.get());
    // Higher priority comes first, and loaders of equal priority keep the order in which they were
    // added.
    EXPECT_EQ(order, (std::vector<ResourceLoader*>{high.get(), a.get(), b.get()}));

    // The two loaders ahead of b return null, so the engine asks each once and moves on until b
    // delivers.
    high->fail = true;
    a->fail = true;
    ResourceLoaderParams params;
    ref_ptr<Resource> r = engine.loadAs<Resource>("x.tex", true, &params);
    ASSERT_TRUE(r.valid());
    EXPECT_EQ(high->names.size(), 1u);
    EXPECT_EQ(a->names.size(), 1u);
    EXPECT_EQ(b->names.size(), 1u);
    // The loader gets the caller's own pointer, not a copy of the parameters.
    EXPECT_EQ(b->lastParams, &params);

    EXPECT_TRUE(engine.removeLoader(high.get()));
    // The loader is no longer registered, so a second removal reports false.
    EXPECT_FALSE(engine.removeLoader(high.get()));
}

TEST_F(ResourceEngineTest, NotFoundCallbacksGetTheCallersName) {
    ref_ptr<TestLoader> loader(new TestLoader(10, {"x"}));
    loader->fail = true;
    engine.addLoader(loader.get());
    engine.addResourceFileNotFoundCallback(recordNotFound);
    // Registered twice on purpose: the callback then runs twice for each failed load, which makes
    // four entries for the two loads below.
    engine.addResourceFileNotFoundCallback(recordNotFound);
    EXPECT_FALSE(engine.loadAs<Resource>(" Missing.X", true).valid());
    EXPECT_FALSE(engine.loadAs<Resource>("noloader.y", true).valid());
    // The callbacks get the name as the caller wrote it, with its space and capitals, and not the
    // key.
    EXPECT_EQ(notFound, (std::vector<std::string>{" Missing.X", " Missing.X", "noloader.y", "noloader.y"}));
    // One removal takes out both registrations, as the empty record after the next failed load
    // shows.
    engine.removeResourceFileNotFoundCallback(recordNotFound);
    notFound.clear();
    engine.loadAs<Resource>("again.x", true);
    EXPECT_TRUE(notFound.empty());
}

TEST_F(ResourceEngineTest, LoadAsChecksTheType) {
    ref_ptr<TestLoader> loader(new TestLoader(10, {"x"}));
    loader->other = true;
    engine.addLoader(loader.get());
    // The loader does return an object, but of the wrong type, so the caller gets an empty
    // reference.
    EXPECT_FALSE(engine.loadAs<TestResource>("a.x", true).valid());
    EXPECT_TRUE(engine.loadAs<OtherResource>("a.x", true).valid());
}

TEST_F(ResourceEngineTest, UnloadDropsWhatOnlyTheCacheHolds) {
    ref_ptr<TestLoader> loader(new TestLoader(10, {"x"}));
    engine.addLoader(loader.get());
    ref_ptr<Resource> held = engine.loadAs<Resource>("held.x", true);
    // The returned reference is dropped at once, so only the cache keeps this resource alive.
    engine.loadAs<Resource>("free.x", true);
    EXPECT_EQ(engine.getAllResources().size(), 2u);
    engine.unloadResources(false);
    EXPECT_EQ(engine.getAllResources().size(), 1u);
    EXPECT_EQ(engine.getAllResources().count("held.x"), 1u);
    // Gives up the last reference outside the cache, so the next unload can drop this entry as
    // well.
    held = nullptr;
    engine.unloadResources(false);
    EXPECT_TRUE(engine.getAllResources().empty());
}

TEST_F(ResourceEngineTest, WriteKeepsAStoragePrefix) {
    ref_ptr<TestLoader> loader(new TestLoader(10, {"x"}));
    engine.addLoader(loader.get());
    TestResource r;
    // The object lives on the stack. This reference keeps its count above zero while the engine
    // and the loader handle it, so that none of them deletes it.
    r.ref();
    EXPECT_TRUE(engine.write(&r, "dir/a.x"));
    EXPECT_TRUE(engine.write(&r, "userdata:/b.x"));
    // No loader supports this extension, so the call fails and adds nothing to written.
    EXPECT_FALSE(engine.write(&r, "c.none"));
    EXPECT_EQ(loader->written, (std::vector<std::string>{"media:/dir/a.x", "userdata:/b.x"}));
    r.release();
}

TEST_F(ResourceEngineTest, KeyWithoutDotIsItsOwnExtension) {
    ref_ptr<TestLoader> loader(new TestLoader(10, {"plain"}));
    engine.addLoader(loader.get());
    EXPECT_TRUE(engine.loadAs<Resource>("PLAIN", true).valid());
    // Spaces, tabs and line ends are cut from both ends only; the space between the letters stays.
    EXPECT_EQ(ResourceEngine::resourceKey(" \tA B\r\n"), "a b");
}

TEST_F(ResourceEngineTest, LoadersRunHoldingTheIOOwnership) {
    // Creating a manager sets the global pointer that the loader reads, so ownedIO can become true
    // in this test.
    MemoryManager manager;
    ref_ptr<TestLoader> loader(new TestLoader(10, {"x"}));
    engine.addLoader(loader.get());
    ASSERT_TRUE(engine.loadAs<Resource>("a.x", true).valid());
    EXPECT_TRUE(loader->ownedIO);
    // The ownership was held for the load only and has been given back by the time it returns.
    EXPECT_FALSE(manager.hasIOOwnership());
    engine.unloadResources(true);
    EXPECT_TRUE(engine.getAllResources().empty());
}

}  // namespace
