// Facades through which game code reaches a signed-in user profile and an outside achievement service without
// knowing the platform: each forwards to an installed implementation and gives a neutral answer without one.
// LocalGameProfile is the implementation of this machine: named data blocks in the user-data folder's profile
// folder and achievements kept and logged.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

using AchievementList = std::vector<std::pair<uint32_t, std::pair<bool, std::string>>>;

class GameProfileAccessInterface {
public:
    virtual ~GameProfileAccessInterface() = default;
    virtual bool signIn() = 0;
    virtual bool isSignedIn() = 0;
    virtual bool isSignInPending() = 0;
    virtual std::string getSignedInUser() = 0;
    virtual bool signOut() = 0;
    virtual bool writeData(const std::string& name, const void* data, uint32_t size) = 0;
    virtual bool readData(const std::string& name, std::string& out) = 0;
    virtual AchievementList getAchievmentList() = 0;
    virtual bool earnArchievement(uint32_t id) = 0;
};

class GameProfileAccess {
public:
    GameProfileAccess& operator=(const GameProfileAccess&) { return *this; }
    // Not owned: the installer keeps the object alive while installed.
    static void setImplementation(GameProfileAccessInterface* implementation);
    static GameProfileAccessInterface* getImplementation();
    static bool signIn();
    static bool isSignedIn();
    static bool isSignInPending();
    static std::string getSignedInUser();
    static bool signOut();
    static bool writeData(const std::string& name, const void* data, uint32_t size);
    // Without an implementation, false and the output as it was.
    static bool readData(const std::string& name, std::string& out);
    static AchievementList getAchievmentList();
    static bool earnArchievement(uint32_t id);
};

class SentientAccessInterface {
public:
    virtual ~SentientAccessInterface() = default;
    virtual void initialize() = 0;
    virtual void achievementUnlocked(uint32_t first, uint32_t second) = 0;
};

class SentientAccess {
public:
    SentientAccess& operator=(const SentientAccess&) { return *this; }
    static void setImplementation(SentientAccessInterface* implementation);
    static SentientAccessInterface* getImplementation();
    static void initialize();
    static void achievementUnlocked(uint32_t first, uint32_t second);
};

// The profile of this machine's user: signed in once asked, data blocks as files "userdata:/profile/<name>",
// achievements earned once each and logged.
class LocalGameProfile : public GameProfileAccessInterface {
public:
    static constexpr const char* kFolder = "userdata:/profile/";
    // A block name longer than this, empty or not of [A-Za-z0-9_-] and "." (not leading) is refused: the name
    // comes from the caller and must not reach outside the profile folder.
    static constexpr size_t kMaxNameBytes = 64;
    // A block larger than this is refused, written or read.
    static constexpr uint32_t kMaxBlockBytes = 16u << 20;

    explicit LocalGameProfile(std::string user) : user_(std::move(user)) {}

    bool signIn() override;
    bool isSignedIn() override { return signed_in_; }
    bool isSignInPending() override { return false; }
    std::string getSignedInUser() override { return signed_in_ ? user_ : std::string(); }
    bool signOut() override;
    bool writeData(const std::string& name, const void* data, uint32_t size) override;
    bool readData(const std::string& name, std::string& out) override;
    AchievementList getAchievmentList() override;
    bool earnArchievement(uint32_t id) override;

    // Names the achievement for its list; unknown ids are listed by number.
    void describeAchievement(uint32_t id, const std::string& name) { names_[id] = name; }
    static bool isValidBlockName(const std::string& name);

private:
    std::string user_;
    bool signed_in_ = false;
    std::map<uint32_t, std::string> names_;
    std::map<uint32_t, bool> earned_;
};
