/*
 * Passes menu commands to a playing movie instance and mirrors their effect in memory, so the
 * screen can be read back even without an instance. Calls, numbers and texts take one path: on to
 * the instance, through apply into the mirror, then into a bounded log. Arrays, objects and images
 * write their own maps and skip apply. describeScreen reads the mirror, while count, last and all
 * search the log, so a dropped call can no longer be found there although its effect remains.
 */
#include "Tarvisk/hud/MenuHUDMovie.h"

#include <array>
#include <cstdio>
#include <sstream>

#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformMovieInstance.h"

namespace {

std::string valueText(const swf::Value& value) {
    switch (value.kind) {
    case swf::Value::INTEGER: return std::to_string(value.integer);
    case swf::Value::NUMBER: {
        std::ostringstream out;
        // The classic locale keeps the decimal point a dot whatever the global locale is. The
        // stream's default precision gives six significant digits, so 0.1234567 reads 0.123457.
        out.imbue(std::locale::classic());
        out << value.number;
        return out.str();
    }
    case swf::Value::TEXT: return "\"" + value.text + "\"";
    case swf::Value::FLAG: return value.integer ? "true" : "false";
    default: return "undefined";
    }
}

ScaleformArgument toArgument(const swf::Value& value) {
    switch (value.kind) {
    case swf::Value::INTEGER: return ScaleformArgument(static_cast<int>(value.integer));
    case swf::Value::NUMBER: return ScaleformArgument(value.number);
    case swf::Value::TEXT: return ScaleformArgument(value.text);
    case swf::Value::FLAG: return ScaleformArgument(value.integer != 0);
    // An undefined value becomes a default argument, which the player takes as the end of the
    // list.
    default: return ScaleformArgument();
    }
}

// A missing argument reads as 0, and a number loses its fraction, so 2.9 becomes 2. Flags are read
// from the integer field, where valueText looks for them too.
int32_t intOf(const std::vector<swf::Value>& args, size_t i) {
    if (i >= args.size()) return 0;
    return args[i].kind == swf::Value::NUMBER ? static_cast<int32_t>(args[i].number) : args[i].integer;
}

std::string textOf(const std::vector<swf::Value>& args, size_t i) { return i < args.size() ? args[i].text : ""; }

// Pairs a movie path with the popup kind it opens. apply compares the whole path, so the leading
// underscore of the last one matters.
const char* kPopupPaths[][2] = {{"root.showWaitingMessage", "waiting"},
                                {"root.showError", "error"},
                                {"root.showNotification", "notification"},
                                {"_root.showTeamPopup", "team"}};

}  // namespace

std::string MenuHUDMovie::Call::toString() const {
    std::string text = path;
    if (kind == NUMBER || kind == TEXT) return text + " = " + (args.empty() ? "" : valueText(args[0]));
    // setArray logs just the element count as the first argument; the elements themselves are in
    // arrays_.
    if (kind == ARRAY) return text + " = [" + std::to_string(args.empty() ? 0 : args[0].integer) + " elements]";
    if (kind == OBJECT) return text + " = {object}";
    if (kind == IMAGES) return "refreshMovieImages()";
    // Reads the first argument without a check, so an image call must be logged with its picture
    // name, as overrideImage does.
    if (kind == IMAGE) return "overrideImageFromTexture(\"" + path + "\", " + valueText(args[0]) + ")";
    text += "(";
    for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + valueText(args[i]);
    return text + ")";
}

MenuHUDMovie::MenuHUDMovie(ref_ptr<ScaleformMovieInstance> movie) : movie_(std::move(movie)) {}

MenuHUDMovie::~MenuHUDMovie() = default;

void MenuHUDMovie::invoke(const std::string& path, const std::vector<swf::Value>& args) {
    Call call{Call::INVOKE, path, args};
    if (movie_) {
        // The player takes up to 17 arguments and ends the list at the first
        // empty one, so an undefined value is passed as the end of the list.
        std::array<ScaleformArgument, 17> a;
        // Three arguments fill a[0] to a[2], and the default ones after them end the list.
        // Arguments past the 17th are not passed on but still appear in the log.
        for (size_t i = 0; i < args.size() && i < a.size(); ++i) a[i] = toArgument(args[i]);
        movie_->invoke(path, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                       a[14], a[15], a[16]);
    }
    // Must come before keep, which moves the call away.
    apply(call);
    keep(std::move(call));
}

void MenuHUDMovie::setNumber(const std::string& path, double value) {
    if (movie_) movie_->setNumber(path, value);
    Call call{Call::NUMBER, path, {swf::Value::ofNumber(value)}};
    apply(call);
    keep(std::move(call));
}

void MenuHUDMovie::setText(const std::string& path, const std::string& value) {
    if (movie_) movie_->setText(path, value);
    Call call{Call::TEXT, path, {swf::Value::ofText(value)}};
    apply(call);
    keep(std::move(call));
}

void MenuHUDMovie::setArray(const std::string& path, const std::vector<Members>& elements) {
    // Each element is written under its index, giving paths such as
    // "root.games_list.server_list_[0].first_value".
    for (size_t i = 0; i < elements.size(); ++i) passMembers(path + "[" + std::to_string(i) + "]", elements[i]);
    arrays_[path] = elements;
    keep(Call{Call::ARRAY, path, {swf::Value::ofInteger(static_cast<int32_t>(elements.size()))}});
}

void MenuHUDMovie::setObject(const std::string& path, const Members& members) {
    passMembers(path, members);
    objects_[path] = members;
    keep(Call{Call::OBJECT, path, {}});
}

void MenuHUDMovie::overrideImage(const std::string& image, const std::string& picture, Texture2* texture) {
    // The name is recorded even when there is no texture or instance, so getImage tells what was
    // asked for.
    images_[image] = picture;
    if (movie_ && texture) movie_->overrideImageFromTexture(image, texture);
    keep(Call{Call::IMAGE, image, {swf::Value::ofText(picture)}});
}

std::string MenuHUDMovie::getImage(const std::string& image) const {
    auto it = images_.find(image);
    return it == images_.end() ? std::string() : it->second;
}

void MenuHUDMovie::passMembers(const std::string& path, const Members& members) {
    // The player holds plain variables only: an object reaches it as its members.
    if (!movie_) return;
    for (const auto& [name, value] : members) {
        const std::string member = path + "." + name;
        if (value.kind == swf::Value::TEXT) {
            movie_->setText(member, value.text);
        } else if (value.kind == swf::Value::NUMBER) {
            // Numbers use the number field; integers and flags share the integer field and go over
            // as numbers in the branch below. Undefined members are not sent.
            movie_->setNumber(member, value.number);
        } else if (value.kind != swf::Value::UNDEFINED) {
            movie_->setNumber(member, value.integer);
        }
    }
}

void MenuHUDMovie::keep(Call call) {
    // Dropping the oldest call first keeps the log at kMaxCalls. Pointers from last and all stay
    // valid until their own call is dropped or the log is cleared, since a deque does not move its
    // other elements.
    if (calls_.size() == kMaxCalls) calls_.pop_front();
    calls_.push_back(std::move(call));
}

void MenuHUDMovie::refreshImages() { keep(Call{Call::IMAGES, "refreshMovieImages", {}}); }

void MenuHUDMovie::apply(const Call& call) {
    const std::vector<swf::Value>& args = call.args;
    if (call.kind == Call::NUMBER) {
        // Needs an argument to be present, which setNumber and setText provide. The calls below
        // may be short, so they go through textOf and intOf.
        numbers_[call.path] = args[0].number;
        return;
    }
    if (call.kind == Call::TEXT) {
        texts_[call.path] = args[0].text;
        return;
    }
    if (call.path == "root.state_transition_to") {
        page_ = textOf(args, 0);
    } else if (call.path == "root.closePopup") {
        // Closes only the topmost popup, and does nothing when none is open.
        if (!popups_.empty()) popups_.pop_back();
    } else if (call.path == "root.game_lobby.setSlotData") {
        const int32_t slot = intOf(args, 0);
        // A slot outside the array is ignored before anything is written, while the call itself
        // still reaches the log.
        if (slot < 0 || slot >= static_cast<int32_t>(slots_.size())) return;
        Slot& s = slots_[static_cast<size_t>(slot)];
        s.who = intOf(args, 1);
        // The name is argument 3, as argument 2 holds the tag that the mirror does not keep.
        s.name = textOf(args, 3);
        s.level = intOf(args, 4);
        s.ready = args.size() > 5 && args[5].integer != 0;
    } else if (call.path == "root.game_lobby.setReadyTimer") {
        ready_timer_ = intOf(args, 0);
    } else if (call.path == "root.game_lobby.setChatText") {
        chat_text_ = textOf(args, 0);
    } else {
        for (const auto& popup : kPopupPaths) {
            if (call.path != popup[0]) continue;
            // Text is taken before title here, so a call that sends its title first needs the two
            // swapped.
            Popup shown{popup[1], textOf(args, 0), textOf(args, 1)};
            // The notification takes its title first.
            if (shown.kind == "notification") std::swap(shown.text, shown.title);
            // A waiting message shown again only changes its text.
            if (shown.kind == "waiting" && !popups_.empty() && popups_.back().kind == "waiting") {
                popups_.back() = shown;
            } else {
                // A waiting message is stacked too when another kind of popup lies on top, so the
                // one below it is still there after a close.
                popups_.push_back(shown);
            }
        }
    }
}

size_t MenuHUDMovie::count(const std::string& path) const {
    size_t n = 0;
    for (const Call& call : calls_) n += call.path == path ? 1 : 0;
    return n;
}

const MenuHUDMovie::Call* MenuHUDMovie::last(const std::string& path) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->path == path) return &*it;
    }
    return nullptr;
}

std::vector<const MenuHUDMovie::Call*> MenuHUDMovie::all(const std::string& path) const {
    std::vector<const Call*> found;
    for (const Call& call : calls_) {
        if (call.path == path) found.push_back(&call);
    }
    return found;
}

// Returns false and leaves the value untouched when the path was never set, so a caller can tell
// that from a stored 0.
bool MenuHUDMovie::getNumber(const std::string& path, double& value) const {
    auto it = numbers_.find(path);
    if (it == numbers_.end()) return false;
    value = it->second;
    return true;
}

// A variable never written and one set to empty text give the same result.
std::string MenuHUDMovie::getText(const std::string& path) const {
    auto it = texts_.find(path);
    return it == texts_.end() ? std::string() : it->second;
}

// The pointer leads into the stored map, so a later setArray at the same path changes what it
// shows.
const std::vector<MenuHUDMovie::Members>* MenuHUDMovie::getArray(const std::string& path) const {
    auto it = arrays_.find(path);
    return it == arrays_.end() ? nullptr : &it->second;
}

const MenuHUDMovie::Members* MenuHUDMovie::getObject(const std::string& path) const {
    auto it = objects_.find(path);
    return it == objects_.end() ? nullptr : &it->second;
}

std::vector<std::string> MenuHUDMovie::describeScreen() const {
    std::vector<std::string> lines;
    lines.push_back("page " + page_);
    if (const Members* player = getObject("root1.player_data")) {
        std::string line = "player";
        for (const auto& [name, value] : *player) line += " " + name + "=" + valueText(value);
        lines.push_back(line);
    }
    const std::string version = getText("root.version_number");
    if (!version.empty()) lines.push_back("version " + version);
    if (page_ == "lobby") {
        lines.push_back("lobby \"" + getText("root.game_lobby.lobby_name") + "\"");
        for (size_t s = 0; s < slots_.size(); ++s) {
            const Slot& slot = slots_[s];
            // Odd slots are shooters and even ones drivers, the same order in which MenuHUD writes
            // them.
            std::string line = "slot " + std::to_string(s) + (s % 2 ? " shooter " : " driver ");
            line += slot.who == 0 ? "empty" : "\"" + slot.name + "\" level " + std::to_string(slot.level);
            if (slot.who != 0 && slot.ready) line += " ready";
            lines.push_back(line);
        }
        // A countdown of 0 is still listed; only a negative value hides it.
        if (ready_timer_ >= 0) lines.push_back("countdown " + std::to_string(ready_timer_));
    } else if (page_ == "games_list") {
        if (const std::vector<Members>* list = getArray("root.games_list.server_list_")) {
            for (const Members& element : *list) {
                std::string line = "game";
                // Prints the text field alone and without quotes, which suits the game rows
                // because MenuHUD sends all their members as text.
                for (const auto& member : element) line += " " + member.second.text;
                lines.push_back(line);
            }
        }
    }
    // Lists the popups from the bottom of the stack to the top, so the last line is the one
    // closePopup would remove.
    for (const Popup& popup : popups_) {
        lines.push_back("popup " + popup.kind + " \"" + popup.title + "\" \"" + popup.text + "\"");
    }
    return lines;
}
