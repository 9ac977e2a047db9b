/*
 * Registers the first database object as the process-wide instance and answers its lookups, loads
 * and saves as misses or failures.
 */
#include "Asset/ms3d/M3DMeshHeaderDatabase.h"

#include <atomic>

namespace {
std::atomic<M3DMeshHeaderDatabase*> g_database{nullptr};
}  // namespace

M3DMeshHeaderDatabase* M3DMeshHeaderDatabase::getInstance() { return g_database.load(); }

// The exchange succeeds only while no database is registered, so a second object leaves the first
// in place.
M3DMeshHeaderDatabase::M3DMeshHeaderDatabase() {
    M3DMeshHeaderDatabase* expected = nullptr;
    g_database.compare_exchange_strong(expected, this);
}

// Unregisters only itself; destroying an unregistered object changes nothing.
M3DMeshHeaderDatabase::~M3DMeshHeaderDatabase() {
    M3DMeshHeaderDatabase* expected = this;
    g_database.compare_exchange_strong(expected, nullptr);
}

bool M3DMeshHeaderDatabase::loadDatabase(const std::string& path) {
    database_path_ = path;
    hits_ = 0;
    misses_ = 0;
    return false;
}

ref_ptr<M3DFileInfoContent> M3DMeshHeaderDatabase::findFileInfo(const std::string&) const { return nullptr; }

void M3DMeshHeaderDatabase::setFileInfo(const std::string&, ref_ptr<M3DFileInfoContent> summary) { summary = nullptr; }

bool M3DMeshHeaderDatabase::saveDatabase(const std::string&) const { return false; }
