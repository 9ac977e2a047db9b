/*
 * Passes profile and achievement calls to whichever implementation is installed, and supplies a
 * local one that keeps data blocks as files. The static facades hold only a pointer each, so
 * without an installed object they answer false, empty or nothing. LocalGameProfile gates writing,
 * reading and earning on signIn, which must come first, and checks a block name before making a
 * path of it.
 */
#include "EngineCore/events/GameProfileAccess.h"

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

namespace {
// Null until an implementation is installed. The object is not deleted here, so its installer must
// uninstall it with null before destroying it.
GameProfileAccessInterface* profile_impl = nullptr;

// Text is built by appending: a literal followed by a string draws a false overlap warning from some compilers.
std::string blockPath(const std::string& name) {
    std::string path(LocalGameProfile::kFolder);
    path += name;
    return path;
}

std::string refusal(const std::string& name, const char* what) {
    std::string text("the profile block \"");
    // A refused name may be of any length, so the log gets at most its first 64 bytes.
    text += name.substr(0, LocalGameProfile::kMaxNameBytes);
    text += "\" is not ";
    text += what;
    return text;
}
SentientAccessInterface* sentient_impl = nullptr;
}  // namespace

void GameProfileAccess::setImplementation(GameProfileAccessInterface* implementation) { profile_impl = implementation; }
GameProfileAccessInterface* GameProfileAccess::getImplementation() { return profile_impl; }
// The pointer test stops the call when nothing is installed, so the answer is then false; the
// other forwards work alike.
bool GameProfileAccess::signIn() { return profile_impl && profile_impl->signIn(); }
bool GameProfileAccess::isSignedIn() { return profile_impl && profile_impl->isSignedIn(); }
bool GameProfileAccess::isSignInPending() { return profile_impl && profile_impl->isSignInPending(); }
std::string GameProfileAccess::getSignedInUser() {
    return profile_impl ? profile_impl->getSignedInUser() : std::string();
}
bool GameProfileAccess::signOut() { return profile_impl && profile_impl->signOut(); }
bool GameProfileAccess::writeData(const std::string& name, const void* data, uint32_t size) {
    return profile_impl && profile_impl->writeData(name, data, size);
}
bool GameProfileAccess::readData(const std::string& name, std::string& out) {
    return profile_impl && profile_impl->readData(name, out);
}
AchievementList GameProfileAccess::getAchievmentList() {
    return profile_impl ? profile_impl->getAchievmentList() : AchievementList();
}
bool GameProfileAccess::earnArchievement(uint32_t id) { return profile_impl && profile_impl->earnArchievement(id); }

void SentientAccess::setImplementation(SentientAccessInterface* implementation) { sentient_impl = implementation; }
SentientAccessInterface* SentientAccess::getImplementation() { return sentient_impl; }
void SentientAccess::initialize() {
    if (sentient_impl) sentient_impl->initialize();
}
void SentientAccess::achievementUnlocked(uint32_t first, uint32_t second) {
    if (sentient_impl) sentient_impl->achievementUnlocked(first, second);
}

// "save.1" passes; ".." falls to the test for a leading dot and "a/b" to the slash. With no
// separator allowed, a name stays a single file in the profile folder.
bool LocalGameProfile::isValidBlockName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.') return false;
    for (char c : name) {
        // Ranges are spelled out so that the result does not depend on the locale.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

// Succeeds when a user name was given at construction.
bool LocalGameProfile::signIn() {
    signed_in_ = !user_.empty();
    return signed_in_;
}

// Tells whether someone was signed in, so a second call returns false.
bool LocalGameProfile::signOut() {
    const bool was = signed_in_;
    signed_in_ = false;
    return was;
}

bool LocalGameProfile::writeData(const std::string& name, const void* data, uint32_t size) {
    // Null data is accepted with size 0, which writes an empty block. The limit itself, 16 << 20 =
    // 16777216 bytes, is still allowed.
    if (!signed_in_ || !isValidBlockName(name) || (size > 0 && !data) || size > kMaxBlockBytes) {
        LOG_WARNING(Log::NO_NAME, refusal(name, "written"));
        return false;
    }
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    // The folder may not exist before the first block. The result is not looked at, as the write
    // below decides the outcome.
    io->createDirectory(kFolder);
    return io->writeEntireFileBlocking(blockPath(name), data, size) == IOSTATUS_OK;
}

bool LocalGameProfile::readData(const std::string& name, std::string& out) {
    if (!signed_in_ || !isValidBlockName(name)) {
        LOG_WARNING(Log::NO_NAME, refusal(name, "read"));
        return false;
    }
    IOEngine* io = IOEngine::getInstance();
    // Read into a local string, so out keeps its content when the read fails.
    std::string read;
    if (!io || io->readEntireFileBlocking(blockPath(name), read, kMaxBlockBytes) != IOSTATUS_OK) return false;
    out = std::move(read);
    return true;
}

// Named achievements come first, then earned ones without a name under their number, each group by
// rising id. With names for 1 and 3 and with 3 and 7 earned, the list is 1 not earned, 3 earned, 7
// earned as "7".
AchievementList LocalGameProfile::getAchievmentList() {
    AchievementList list;
    for (const auto& [id, name] : names_) {
        const auto earned = earned_.find(id);
        list.push_back({id, {earned != earned_.end() && earned->second, name}});
    }
    for (const auto& [id, earned] : earned_)
        if (!names_.count(id)) list.push_back({id, {earned, std::to_string(id)}});
    return list;
}

bool LocalGameProfile::earnArchievement(uint32_t id) {
    if (!signed_in_) return false;
    // Inserts false for an id seen for the first time, so one reference serves both the test and
    // the change. A repeat returns false and is not logged again.
    bool& earned = earned_[id];
    if (earned) return false;
    earned = true;
    const auto name = names_.find(id);
    std::string text("achievement ");
    text += std::to_string(id);
    if (name != names_.end()) {
        text += ' ';
        text += name->second;
    }
    text += " earned by ";
    text += user_;
    LOG_INFO(Log::NO_NAME, text);
    return true;
}
