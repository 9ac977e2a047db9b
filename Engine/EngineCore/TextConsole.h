// The in-game text console: a drop-down overlay for commands, their answers,
// the piped log and chat with the other players. It reads keys from the
// message engine and chat lines from the network entity, and removes itself
// from both when it goes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/Log.h"
#include "Kernel/RGBA_float.h"
#include "Network/NetworkMessage.h"
#include "Scene/AbstractEntity.h"
#include "EngineCore/Delegate.h"
#include "Scene/MessageSubscriber.h"

class MessageEngine;
class NetworkEntity;

struct ConsoleLine {
    RGBA_float colour;
    std::string text;
    bool chat = false;
};

struct ConsoleCommand {
    std::string name;
    Delegate action;
    std::string action_name;
    std::string help_text;
    bool admin_only = false;
    // The text after the command words, stored before the callbacks run.
    std::string arguments;
};

// Where the console's commands push input actions and switch the key-to-action
// mapping; without one set, the engine's input engine.
class ConsoleInput {
public:
    virtual void pushAction(const std::string& action) = 0;
    virtual void setKeyboardToActionEnabled(bool enabled) = 0;

protected:
    ~ConsoleInput() = default;
};

// Where the console's window is drawn: text at a pixel position and the
// half-transparent background behind it.
class ConsoleDrawer {
public:
    virtual void drawText(float x, float y, const std::string& text, const RGBA_float& colour) = 0;
    virtual void drawBackground(float x, float y, float width, float height, const RGBA_float& colour) = 0;
    // The room from one line of the text to the next, in pixels: the font's own line height.
    virtual float lineHeight() = 0;

protected:
    ~ConsoleDrawer() = default;
};

class TextConsole : public AbstractEntity, public MessageSubscriber, public UserNetworkListener {
public:
    static constexpr size_t kMaxLines = 128;
    static constexpr size_t kMaxHistory = 128;
    static constexpr int kVisibleLines = 32;
    static constexpr float kTextX = 10.0f;
    // The line pitch while the drawer's face cannot tell its own (before it is loaded), in pixels.
    static constexpr float kFallbackLinePitch = 12.0f;
    static constexpr double kChatShowSeconds = 5.0;
    static constexpr int kClosedChatLines = 3;
    // Wrong admin passwords allowed in one run before "admin" stops answering.
    static constexpr int kMaxAdminFailures = 5;

    TextConsole();
    ~TextConsole() override;
    ENTITY_TYPE_OPERATIONS(TextConsole)

    void Init(const char* argument) override;
    void Render() override {}
    void RenderDepth() override {}
    void UpdateFromCamera(const AbstractCamera*) override {}
    void FrameMove(const FrameContext& frame) override;

    void onMessage(GSMessage* message) override;
    void onNetworkMessage(NetworkMessage* message) override;

    void linkCommandToAction(const std::string& name, const std::string& actionName, const std::string& helpText,
                             const Delegate& action, bool adminOnly);
    ConsoleCommand* getCommandByName(const std::string& line, std::string& arguments);
    void executeLine(const std::string& line);
    void executeCommand(ConsoleCommand& command, const std::string& arguments);
    void writeLine(const std::string& text, const RGBA_float& colour, bool chatLine, bool adminOnly);
    void writeChat(const std::string& text);
    void sendChatMessage(const std::string& text);
    void clearChat();
    void printHelp();

    const std::vector<ConsoleLine>& getLineHistory() const { return lines_; }
    const std::list<std::string>& getCommandHistory() const { return history_; }
    const std::string& getInputLine() const { return input_line_; }
    int getScrollOffset() const { return scroll_offset_; }
    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }
    bool isAdmin() const { return admin_; }
    bool isChatMode() const { return chat_mode_; }
    void enableChatDisplay(bool enabled) { chat_display_ = enabled; }
    void setChatColor(const RGBA_float& colour) { chat_colour_ = colour; }
    void setChatUsername(const std::string& name) { chat_user_name_ = name; }
    const std::string& getChatUsername() const { return chat_user_name_; }

    // A password hash in the encoded form crypto_pwhash_str makes (argon2id or argon2i);
    // empty leaves admin mode unavailable. Construction takes it from the application settings.
    void setAdminPasswordHash(const std::string& hash) { admin_hash_ = hash; }
    // The network entity to chat through; by default the engine's one at Init. It must outlive the console.
    void setNetworkEntity(NetworkEntity* network) { network_ = network; }
    void setInput(ConsoleInput* input) { input_ = input; }
    void setDrawer(ConsoleDrawer* drawer) { drawer_ = drawer; }
    // Seconds of the engine's system time by default.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    static TextConsole* getInstance() { return this_; }

private:
    void cmdHelp(const char*, const char*);
    void cmdExit(const char*, const char*);
    void cmdQuit(const char*, const char*);
    void cmdAssert(const char*, const char*);
    void cmdAccessviolation(const char*, const char*);
    void cmdFps(const char*, const char*);
    void cmdVersion(const char*, const char*);
    void cmdAdmin(const char*, const char*);
    void cmdChat(const char*, const char*);
    void cmdPrintSystemInfo(const char*, const char*);
    void cmdClearConsole(const char*, const char*);
    void cmdPipeLog(const char*, const char*);
    void cmdPipeLogEnd(const char*, const char*);
    void cmdEnableLog(const char*, const char*);

    void writeText(const std::string& text) { writeLine(text, kConsoleColour, false, false); }
    void tryAdmin(const std::string& password);
    void pushAction(const std::string& action);
    void setKeyboardToAction(bool enabled);
    void onKeyUp(int32_t key);
    void onChar(char character);
    void drawConsole();
    void drawReadOnlyChat();
    // The drawer's line height, or the fallback while it has none.
    float linePitch() const;
    void drainPipedLog();
    double now() const;
    static bool isAdminLine(const std::string& line);
    static void pipeLogHook(const std::string& entry, const std::string& scope, Log::Logtype type, const char* file,
                            const char* detail, int line, const std::string& text, unsigned int colour);

    static const RGBA_float kConsoleColour;

    bool active_ = false;
    bool admin_ = false;
    bool chat_mode_ = false;
    bool chat_display_ = true;
    double last_chat_time_ = 0.0;
    std::string chat_user_name_ = "unkown";
    RGBA_float chat_colour_{0.0f, 1.0f, 0.0f, 1.0f};
    std::vector<ConsoleLine> lines_;
    int scroll_offset_ = 0;
    std::string input_line_;
    std::list<std::string> history_;
    std::list<std::string>::iterator cursor_;
    std::vector<ConsoleCommand> commands_;

    std::string admin_hash_;
    int admin_failures_ = 0;
    MessageEngine* messages_ = nullptr;
    NetworkEntity* network_ = nullptr;
    bool listening_ = false;
    ConsoleInput* input_ = nullptr;
    bool missing_input_logged_ = false;
    ConsoleDrawer* drawer_ = nullptr;
    std::function<double()> clock_;
    std::thread::id owner_thread_;
    bool piping_ = false;
    std::deque<std::string> piped_lines_;

    static TextConsole* this_;
    // Guards this_ and the piped lines against the log hook on other threads.
    static std::recursive_mutex pipe_lock_;
};
