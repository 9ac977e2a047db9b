// The menu movie as the menu HUD talks to it. Every call is passed on to the
// playing movie instance where the player takes it, applied to the state the
// movie's own script would hold (the page shown, the popups over it, its
// variables, lists and lobby slots) and kept in order among the last kMaxCalls.
// The screen can be read back as text lines, which is what the movie would
// draw.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "SwfPlayer.h"

class ScaleformMovieInstance;
class Texture2;

class MenuHUDMovie {
public:
    struct Call {
        enum Kind { INVOKE, NUMBER, TEXT, ARRAY, OBJECT, IMAGE, IMAGES };
        Kind kind = INVOKE;
        std::string path;
        std::vector<swf::Value> args;
        // "path(a, b)" for a call, "path = v" for a variable.
        std::string toString() const;
    };
    struct Popup {
        std::string kind;  // "waiting", "error", "notification" or "team"
        std::string text;
        std::string title;
    };
    struct Slot {
        int32_t who = 0;  // 0 empty, 1 the local player, 2 another
        std::string name;
        int32_t level = 0;
        bool ready = false;
    };
    // One array element or object: named members.
    typedef std::vector<std::pair<std::string, swf::Value>> Members;

    explicit MenuHUDMovie(ref_ptr<ScaleformMovieInstance> movie);
    ~MenuHUDMovie();
    MenuHUDMovie(const MenuHUDMovie&) = delete;
    MenuHUDMovie& operator=(const MenuHUDMovie&) = delete;

    const ref_ptr<ScaleformMovieInstance>& getInstance() const { return movie_; }

    void invoke(const std::string& path, const std::vector<swf::Value>& args = {});
    void setNumber(const std::string& path, double value);
    void setText(const std::string& path, const std::string& value);
    // Resizes the array to the elements and writes them from index 0.
    void setArray(const std::string& path, const std::vector<Members>& elements);
    void setObject(const std::string& path, const Members& members);
    // Shows a picture in place of a named image of the movie.
    // Records the picture's name; with a texture the movie's image shows it.
    void overrideImage(const std::string& image, const std::string& picture, Texture2* texture = nullptr);
    void refreshImages();

    // The lobby writes its slots and timer every frame for as long as it
    // shows, so older calls are dropped; what they did stays in the state.
    static constexpr size_t kMaxCalls = 512;
    const std::deque<Call>& getCalls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // These three look among the kept calls only.
    size_t count(const std::string& path) const;
    // The last call or variable write at the path; null when none.
    const Call* last(const std::string& path) const;
    // Every call at the path, oldest first.
    std::vector<const Call*> all(const std::string& path) const;

    const std::string& getPage() const { return page_; }
    const std::vector<Popup>& getPopups() const { return popups_; }
    bool getNumber(const std::string& path, double& value) const;
    std::string getText(const std::string& path) const;
    const std::vector<Members>* getArray(const std::string& path) const;
    const Members* getObject(const std::string& path) const;
    // The picture shown for a named image; empty when none was put there.
    std::string getImage(const std::string& image) const;
    const Slot& getSlot(int slot) const { return slots_[static_cast<size_t>(slot)]; }
    const std::string& getChatText() const { return chat_text_; }
    int32_t getShownReadyTimer() const { return ready_timer_; }

    // What the movie would show now, one line of text each.
    std::vector<std::string> describeScreen() const;

private:
    void apply(const Call& call);
    void keep(Call call);
    void passMembers(const std::string& path, const Members& members);

    ref_ptr<ScaleformMovieInstance> movie_;
    std::deque<Call> calls_;
    std::string page_ = "home";
    std::vector<Popup> popups_;
    std::map<std::string, double> numbers_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, std::vector<Members>> arrays_;
    std::map<std::string, Members> objects_;
    std::map<std::string, std::string> images_;
    std::array<Slot, 8> slots_{};
    std::string chat_text_;
    int32_t ready_timer_ = -1;
};
