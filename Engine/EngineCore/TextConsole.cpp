/*
 * Runs an in-game console that is command line, chat window and optional view of the log in one.
 * Keyboard messages edit a single input line; Return hands it to executeLine, which passes it to
 * the chat or looks up a command, and the output goes into one bounded list of lines that
 * FrameMove draws. Init links the built-in commands and joins the network, so it has to run before
 * either works. The lines belong to the thread that made the console; log text from other threads
 * waits in a queue under the pipe lock.
 */
#include "EngineCore/TextConsole.h"

#include <sodium.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "Input/InputEngine.h"
#include "Input/InputKeyNames.h"
#include "Input/InputMessages.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/BatcherConsoleDrawer.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/NativeChatMessage.h"

TextConsole* TextConsole::this_ = nullptr;
// Guards this_, piping_ and the queue of piped lines. It is recursive because a log line written
// while a thread holds it comes back into pipeLogHook on that thread, which a plain mutex could
// not survive.
std::recursive_mutex TextConsole::pipe_lock_;
const RGBA_float TextConsole::kConsoleColour(0.0f, 1.0f, 0.0f, 1.0f);

namespace {
const char kAdminWord[] = "admin";
// sizeof counts the closing zero: 6 - 1 = 5.
const size_t kAdminWordLength = sizeof(kAdminWord) - 1;
const char kLeaveChat[] = "leave chat";
const float kBackgroundWidth = 2000.0f;
const float kFirstLineY = 5.0f;
// Below the last line's own height, the background reaches this much further.
const float kBackgroundMargin = 2.0f;
// Together with the <= in drawConsole, remainders 0 to 30 show the cursor and 31 to 59 hide it.
const int kCursorBlinkFrames = 60;
const int kCursorShownFrames = 30;
const RGBA_float kOpenBackground(0.0f, 0.0f, 0.0f, 0.5f);
const RGBA_float kClosedBackground(1.0f, 1.0f, 1.0f, 0.5f);
const int32_t kKeyBackquote = 96;
const int32_t kKeyPageUp = 280;
const int32_t kKeyPageDown = 281;

// Null without an engine, which sends the callers to their one-time warning.
InputEngine* engineInput() { return GameEngine::getGameEngine() ? inputAccess() : nullptr; }
}  // namespace

TextConsole::TextConsole() : AbstractEntity("TextConsole") {
    // The batcher draws the console unless a caller hands it another drawer.
    drawer_ = &BatcherConsoleDrawer::shared();
    {
        std::lock_guard<std::recursive_mutex> guard(pipe_lock_);
        this_ = this;
    }
    // This id decides which log lines are written at once and which are queued, so the console has
    // to be made on the thread that runs its frames.
    owner_thread_ = std::this_thread::get_id();
    messages_ = msgAccess();
    if (messages_) messages_->addSubscriber(this);
    // tryAdmin checks passwords against this hash; an empty one leaves admin mode unavailable.
    if (GameEngine* engine = GameEngine::getGameEngine()) admin_hash_ = engine->getSettings().console_admin_hash_;
    writeText("Chat Mode, enter 'leave chat' for console commands");
    chat_mode_ = true;
    // Points past the oldest entry, so Up does nothing until a command has been entered.
    cursor_ = history_.end();
}

TextConsole::~TextConsole() {
    // Nothing may reach a console that is gone: not the log hook, the message engine or the network.
    {
        std::lock_guard<std::recursive_mutex> guard(pipe_lock_);
        // Hook and pointer are cleared under one lock: a hook call already running on another
        // thread finishes first, and a later one finds no console.
        if (piping_) Log::getInstance().setExternalLogFunc(nullptr);
        if (this_ == this) this_ = nullptr;
    }
    // The message engine may have been replaced or shut down since, so the stored pointer is used
    // only while it is still the current one.
    if (messages_ && messages_ == msgAccess()) messages_->removeSubscriber(this);
    if (network_ && listening_) network_->removeSystemListener(this);
}

// Commands act in two ways: a delegate runs a method here, and an action name is pushed to the
// input engine. Linking replaces a command of the same name and listening_ guards the network
// part, so a second call adds no duplicates.
void TextConsole::Init(const char*) {
    Delegate none;
    linkCommandToAction("help", "", "displays this dialog", Delegate(this, &TextConsole::cmdHelp), false);
    linkCommandToAction("exit", "", "closes the console", Delegate(this, &TextConsole::cmdExit), false);
    linkCommandToAction("quit", "", "quits the application", Delegate(this, &TextConsole::cmdQuit), false);
    linkCommandToAction("assert false", "", "generates an assert(false) to test the crash dumper",
                        Delegate(this, &TextConsole::cmdAssert), true);
    linkCommandToAction("accessviolation", "",
                        "generates an access violation reading location 0, to test the crash dumper",
                        Delegate(this, &TextConsole::cmdAccessviolation), true);
    linkCommandToAction("fps", "", "prints out the current frames per second", Delegate(this, &TextConsole::cmdFps),
                        false);
    linkCommandToAction("version", "", "prints out the current game version", Delegate(this, &TextConsole::cmdVersion),
                        false);
    linkCommandToAction("admin", "", "changes to admin mode, some commands need to be executed as admin",
                        Delegate(this, &TextConsole::cmdAdmin), false);
    linkCommandToAction("chat", "", "starts the chat mode", Delegate(this, &TextConsole::cmdChat), false);
    // Has no action name and an empty delegate, so no action is pushed for it.
    linkCommandToAction("format c:", "", "formats your harddisk", none, true);
    linkCommandToAction("print systeminfo", "", "prints some information about the current system",
                        Delegate(this, &TextConsole::cmdPrintSystemInfo), false);
    linkCommandToAction("clear", "", "clears console", Delegate(this, &TextConsole::cmdClearConsole), false);
    linkCommandToAction("enable tweaker", "EnableTweaker", "enables the tweaker visualization", none, true);
    linkCommandToAction("enable profiler", "EnableProfiler", "enables the profiler visualization", none, true);
    linkCommandToAction("toggle physic", "TogglePhysic", "enable/disables physic framemove", none, false);
    linkCommandToAction("toggle freecam", "ToggleFreeCam", "enable/disables the free cam", none, false);
    linkCommandToAction("toggle ui", "ToggleUI", "enable/disables scaleform rendering", none, false);
    linkCommandToAction("toggle physic viz", "TogglePhysicViz", "enable/disables physic debug rendering", none, false);
    linkCommandToAction("toggle perfhud", "TogglePerformanceHUD", "enable/disables the performance stat hud", none,
                        false);
    linkCommandToAction("toggle gpu perfhud", "ToggleGPUPerformanceHUD", "enable/disables the performance stat hud",
                        none, false);
    linkCommandToAction("finish race", "FinishRace", "immediately finishes the current race", none, true);
    linkCommandToAction("reload shader", "ReloadShader", "reloads all changed shaders", none, true);
    linkCommandToAction("pipe log", "", "pipe the application log to console", Delegate(this, &TextConsole::cmdPipeLog),
                        true);
    linkCommandToAction("pipe log end", "", "pipe the application log to console",
                        Delegate(this, &TextConsole::cmdPipeLogEnd), true);
    linkCommandToAction("enable log", "",
                        "[arg user] enables the log for a specific developer, disables the current log user",
                        Delegate(this, &TextConsole::cmdEnableLog), true);

    // A network that is already set is kept; otherwise the shared instance is taken. With neither,
    // chat stays local.
    if (!network_) network_ = NetworkEntity::getInstance();
    if (network_ && !listening_) {
        network_->registerMessageType(new NativeChatMessage(), true);
        network_->addSystemListener(this);
        listening_ = true;
    }
}

double TextConsole::now() const {
    // A clock that has been set takes precedence. With neither clock nor engine the time stays 0,
    // so the chat timer does not advance.
    if (clock_) return clock_();
    GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->getCurrentTimeReliable().seconds : 0.0;
}

void TextConsole::FrameMove(const FrameContext&) {
    // Drained before drawing, so that waiting log lines already show in this frame.
    drainPipedLog();
    if (active_) {
        drawConsole();
    } else if (chat_display_ && now() - last_chat_time_ < kChatShowSeconds) {
        drawReadOnlyChat();
    }
}

void TextConsole::linkCommandToAction(const std::string& name, const std::string& actionName,
                                      const std::string& helpText, const Delegate& action, bool adminOnly) {
    // Names are kept unique by removing the old record first. The replacement goes to the end,
    // which is also where the help then lists it.
    for (auto it = commands_.begin(); it != commands_.end(); ++it) {
        if (it->name == name) {
            commands_.erase(it);
            break;
        }
    }
    ConsoleCommand command;
    command.name = name;
    command.action = action;
    command.action_name = actionName;
    command.help_text = helpText;
    command.admin_only = adminOnly;
    commands_.push_back(std::move(command));
}

// Matches by prefix, and the longest name wins: "pipe log end" fits both "pipe log" with 8
// characters and "pipe log end" with 12, so the second is taken. For "enable log bob" the name has
// 10 characters, so the arguments start at position 11 and give "bob". The pointer returned goes
// into commands_ and holds only until the next linking.
ConsoleCommand* TextConsole::getCommandByName(const std::string& line, std::string& arguments) {
    ConsoleCommand* best = nullptr;
    for (ConsoleCommand& command : commands_) {
        if (line.compare(0, command.name.size(), command.name) != 0) continue;
        if (!best || command.name.size() > best->name.size()) best = &command;
    }
    arguments.clear();
    // The one character after the command words is skipped, whatever it is.
    if (best && line.size() > best->name.size() + 1) arguments = line.substr(best->name.size() + 1);
    return best;
}

// A plain prefix test: any text may follow the word. onChar uses it as well, to keep such lines
// out of the history.
bool TextConsole::isAdminLine(const std::string& line) { return line.compare(0, kAdminWordLength, kAdminWord) == 0; }

void TextConsole::executeLine(const std::string& line) {
    // In chat mode no command is looked up; writeChat handles the words that lead back.
    if (chat_mode_) {
        writeChat(line);
    } else {
        std::string arguments;
        ConsoleCommand* command = getCommandByName(line, arguments);
        // The admin secret is never shown or kept: only the command word is echoed.
        writeText("> " + (isAdminLine(line) ? std::string(kAdminWord) : line));
        if (command) {
            // A bare Return echoes the prompt and gives no error.
            executeCommand(*command, arguments);
        } else if (!line.empty()) {
            writeText("unkown command '" + line + "' try 'help'");
        }
    }
    input_line_.clear();
}

void TextConsole::executeCommand(ConsoleCommand& command, const std::string& arguments) {
    // Tested before anything runs, so it covers pushed actions and delegates alike.
    if (command.admin_only && !admin_) {
        writeText("you need to be an admin to access this command, use admin [pw]");
        return;
    }
    if (!command.action_name.empty()) pushAction(command.action_name);
    command.arguments = arguments;
    // A copy: a callback may re-link commands and so move the record.
    Delegate action = command.action;
    std::string text = command.arguments;
    // The text is a local string, so a callback has to copy what it wants to keep after the call.
    action.invoke(text.c_str());
}

void TextConsole::writeLine(const std::string& text, const RGBA_float& colour, bool chatLine, bool adminOnly) {
    // Such a line is dropped, not hidden: becoming admin later does not bring it back.
    if (adminOnly && !admin_) return;
    if (lines_.size() >= kMaxLines) lines_.erase(lines_.begin());
    lines_.push_back(ConsoleLine{colour, text, chatLine});
    // Each new line takes a scrolled view back to the newest one.
    scroll_offset_ = 0;
    // Restarts the period in which a closed console still shows chat.
    if (chatLine) last_chat_time_ = now();
}

void TextConsole::writeChat(const std::string& text) {
    if (text.empty()) return;
    if (text == kLeaveChat) {
        chat_mode_ = false;
        writeText("[chat left]");
        return;
    }
    // Shown here before sending and whatever comes of it: a line that is too long appears locally
    // but does not reach the others.
    writeLine(chat_user_name_ + ": " + text, chat_colour_, true, false);
    sendChatMessage(text);
    if (MessageEngine* messages = msgAccess()) messages->sendMessage(new ChatUpdateMessage(), false);
}

void TextConsole::sendChatMessage(const std::string& text) {
    if (!network_) return;
    // The limits count bytes, not characters, so UTF-8 text with accents reaches them sooner.
    if (text.size() > NativeChatMessage::kMaxTextBytes ||
        chat_user_name_.size() > NativeChatMessage::kMaxUserNameBytes) {
        LOG_ERROR(Log::NO_NAME, "a chat line over " + std::to_string(NativeChatMessage::kMaxTextBytes) +
                                    " bytes or a user name over " +
                                    std::to_string(NativeChatMessage::kMaxUserNameBytes) + " bytes is not sent");
        return;
    }
    last_chat_time_ = now();
    NativeChatMessage message(last_chat_time_, text, chat_user_name_, chat_colour_);
    network_->sendMessage(message, 0, false, 0, 0);
}

void TextConsole::onNetworkMessage(NetworkMessage* message) {
    if (!message || message->getTypeId() != NativeChatMessage::kTypeId) return;
    auto* chat = dynamic_cast<NativeChatMessage*>(message);
    if (!chat) return;
    std::string sender;
    // The name shown is the one the session knows the sending peer by, not the one it claims.
    if (!network_ || !network_->getPlayers().getName(message->getSenderPeer(), sender)) {
        LOG_WARNING(Log::NO_NAME, "a chat line from peer " + std::to_string(message->getSenderPeer()) +
                                      ", who is not in the session, is dropped");
        return;
    }
    writeLine(sender + ": " + chat->getText(), chat->getColour(), true, false);
    if (MessageEngine* messages = msgAccess()) messages->sendMessage(new ChatUpdateMessage(), false);
}

void TextConsole::clearChat() {
    // The lines to keep are moved over in order; after the swap the chat lines go away with the
    // old vector.
    std::vector<ConsoleLine> kept;
    for (ConsoleLine& line : lines_) {
        if (!line.chat) kept.push_back(std::move(line));
    }
    lines_.swap(kept);
}

void TextConsole::printHelp() {
    writeText("available commands:");
    for (const ConsoleCommand& command : commands_) {
        // Admin commands stay out of the list until admin mode is on.
        if (command.admin_only && !admin_) continue;
        writeText("  " + command.name + " |   " + command.help_text);
    }
}

void TextConsole::onMessage(GSMessage* message) {
    // Key releases are passed on even while the console is closed, as one of them has to open it;
    // characters count only while it is open.
    if (auto* up = dynamic_cast<MsgKeyboardUp*>(message)) {
        onKeyUp(up->key_code_);
    } else if (auto* typed = dynamic_cast<MsgKeyboardChar*>(message)) {
        if (active_) onChar(typed->character_);
    }
}

void TextConsole::onKeyUp(int32_t key) {
    if (key == kKeyBackquote) {
        active_ = !active_;
        // An open console switches key-to-action off, so that typing does not also trigger game
        // actions; closing switches it on again.
        setKeyboardToAction(!active_);
        return;
    }
    if (!active_) return;
    switch (key) {
    case KEY_UP:
        // The history is newest first, and the cursor marks the entry Up shows next. After "fps"
        // and then "version", Up gives "version", then "fps", then changes nothing.
        if (cursor_ != history_.end()) {
            input_line_ = *cursor_;
            ++cursor_;
        }
        break;
    case KEY_DOWN:
        // Down at the newest entry empties the input. In an empty history begin equals end, so
        // that case also lands here and the cursor is not moved before the start.
        if (cursor_ == history_.begin()) {
            input_line_.clear();
        } else {
            --cursor_;
            input_line_ = *cursor_;
        }
        break;
    case kKeyPageUp:
        // Stops when the oldest line is in view: with 50 lines and 20 visible, at an offset of 30.
        // When all lines fit, the bound is zero or less and nothing scrolls.
        if (scroll_offset_ < static_cast<int>(lines_.size()) - kVisibleLines) ++scroll_offset_;
        break;
    case kKeyPageDown:
        if (scroll_offset_ > 0) --scroll_offset_;
        break;
    default: break;
    }
}

void TextConsole::onChar(char character) {
    const char kBackspace = 8;
    const char kReturn = 13;
    // Neither character can be entered, in commands or in chat.
    if (character == '^' || character == '~') return;
    if (character == kBackspace) {
        if (!input_line_.empty()) input_line_.pop_back();
        return;
    }
    if (character != kReturn) {
        input_line_.push_back(character);
        return;
    }
    // Only commands are remembered; empty, chat and admin lines are left out.
    if (!input_line_.empty() && !chat_mode_ && !isAdminLine(input_line_)) {
        // The oldest entry makes room. The cursor may have pointed at it, so it has to be set
        // again after the insertion.
        if (history_.size() >= kMaxHistory) history_.pop_back();
        history_.push_front(input_line_);
        cursor_ = history_.begin();
    }
    // executeLine takes a reference and clears input_line_, so it is given a copy.
    const std::string line = input_line_;
    executeLine(line);
}

// Only a real mismatch counts as a failure: an empty password, a missing hash or a library that
// does not start uses up no attempt. Success leaves the count of earlier failures as it is.
void TextConsole::tryAdmin(const std::string& password) {
    if (admin_failures_ >= kMaxAdminFailures) {
        writeText("admin is locked for this run");
        return;
    }
    if (admin_hash_.empty()) {
        writeText("admin mode is not available");
        return;
    }
    if (password.empty()) {
        writeText("no password entered");
        return;
    }
    // sodium_init returns 1 when it has already run, so repeated calls are fine and only a
    // negative result is an error.
    if (sodium_init() < 0) {
        LOG_ERROR(Log::NO_NAME, "the password check cannot start; admin mode stays off");
        return;
    }
    // The hash string carries its own salt and cost settings, so nothing else has to be stored; 0
    // means a match.
    if (crypto_pwhash_str_verify(admin_hash_.c_str(), password.c_str(), password.size()) == 0) {
        admin_ = true;
        return;
    }
    ++admin_failures_;
    writeText("wrong password");
    // Tested again after counting, so the attempt that reaches the limit also announces the lock.
    if (admin_failures_ >= kMaxAdminFailures) {
        LOG_WARNING(Log::NO_NAME, "too many wrong admin passwords; admin is locked for this run");
        writeText("admin is locked for this run");
    }
}

void TextConsole::pushAction(const std::string& action) {
    // An input engine set on the console comes before the game engine's. The warning flag is
    // shared with setKeyboardToAction, so one message covers both.
    if (input_) {
        input_->pushAction(action);
    } else if (InputEngine* input = engineInput()) {
        input->pushAction(action);
    } else if (!missing_input_logged_) {
        missing_input_logged_ = true;
        LOG_WARNING(Log::NO_NAME, "no input engine takes the console's actions; \"" + action + "\" goes nowhere");
    }
}

void TextConsole::setKeyboardToAction(bool enabled) {
    if (input_) {
        input_->setKeyboardToActionEnabled(enabled);
    } else if (InputEngine* input = engineInput()) {
        input->setKeyboardToActionEnabled(enabled);
    } else if (!missing_input_logged_) {
        missing_input_logged_ = true;
        LOG_WARNING(Log::NO_NAME, "no input engine takes the console's key-to-action switch");
    }
}

void TextConsole::cmdHelp(const char*, const char*) { printHelp(); }

void TextConsole::cmdExit(const char*, const char*) {
    // Does the same as closing with the backquote key. The two changes belong together: without
    // the second, keys would no longer trigger actions after the console has closed.
    active_ = false;
    setKeyboardToAction(true);
}

void TextConsole::cmdQuit(const char*, const char*) {
    // Through the engine, so that its shutdown runs rather than ending the process on the spot.
    if (GameEngine* engine = GameEngine::getGameEngine()) {
        engine->Quit();
    } else {
        LOG_ERROR(Log::NO_NAME, "no engine to quit");
    }
}

void TextConsole::cmdAssert(const char*, const char*) {}

void TextConsole::cmdAccessviolation(const char*, const char*) { std::raise(SIGSEGV); }

void TextConsole::cmdFps(const char*, const char*) {
    GameEngine* engine = GameEngine::getGameEngine();
    // Keeps a zero frame time out of the division below.
    if (!engine || engine->getHwFrameTime() <= 0.0) {
        writeText("fps: no frame measured yet");
        return;
    }
    char text[64];
    // The frame time is in milliseconds: 20 gives 1000 / 20, printed as "fps: 50.000000".
    std::snprintf(text, sizeof(text), "fps: %f", 1000.0 / engine->getHwFrameTime());
    writeText(text);
}

void TextConsole::cmdVersion(const char*, const char*) {
    GameEngine* engine = GameEngine::getGameEngine();
    writeText("version: " + (engine ? engine->getSettings().version_ : std::string("not available")));
}

void TextConsole::cmdAdmin(const char* arguments, const char*) { tryAdmin(arguments ? arguments : ""); }

void TextConsole::cmdChat(const char*, const char*) {
    chat_mode_ = true;
    writeText("[Chat Entered]");
}

void TextConsole::cmdPrintSystemInfo(const char*, const char*) {
    for (const char* text : {"System Info:", "CPU: unkown", "GPU: unkown", "RAM: unkown", "HDD: unkown"}) {
        writeText(text);
    }
}

// Runs after executeLine has echoed the command, so the echo disappears too.
void TextConsole::cmdClearConsole(const char*, const char*) { lines_.clear(); }

void TextConsole::cmdPipeLog(const char*, const char*) {
    std::lock_guard<std::recursive_mutex> guard(pipe_lock_);
    Log::getInstance().setExternalLogFunc(&TextConsole::pipeLogHook);
    piping_ = true;
}

void TextConsole::cmdPipeLogEnd(const char*, const char*) {
    std::lock_guard<std::recursive_mutex> guard(pipe_lock_);
    // A console that is not piping leaves the hook alone, as it may not be its own.
    if (piping_) Log::getInstance().setExternalLogFunc(nullptr);
    piping_ = false;
}

void TextConsole::cmdEnableLog(const char* arguments, const char*) {
    if (arguments && *arguments) Log::getInstance().activateRuntimeOutputByString(arguments);
}

void TextConsole::pipeLogHook(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int,
                              const std::string& text, unsigned int) {
    std::lock_guard<std::recursive_mutex> guard(pipe_lock_);
    if (!this_) return;
    // Both paths ask for admin mode, so without it the text is dropped; a queued line is judged
    // when it is drained, not when it was logged.
    if (std::this_thread::get_id() == this_->owner_thread_) {
        this_->writeLine(text, kConsoleColour, false, true);
    } else {
        // The console's lines belong to the main thread; other threads' lines wait for its next frame.
        this_->piped_lines_.push_back(text);
    }
}

void TextConsole::drainPipedLog() {
    std::deque<std::string> pending;
    {
        std::lock_guard<std::recursive_mutex> guard(pipe_lock_);
        // Swapped out under the lock and written after its release, so threads that log do not
        // wait for the writing.
        pending.swap(piped_lines_);
    }
    for (const std::string& text : pending) writeLine(text, kConsoleColour, false, true);
}

float TextConsole::linePitch() const {
    const float height = drawer_ ? drawer_->lineHeight() : 0.0f;
    // A face that reports nothing (not loaded yet) draws nothing either; its size keeps the layout sane till then.
    return height > 0.0f ? height : kFallbackLinePitch;
}

void TextConsole::drawConsole() {
    if (!drawer_) return;
    const float pitch = linePitch();
    const int count = static_cast<int>(lines_.size());
    // With 50 lines, 20 visible and an offset of 5, this gives indices 25 to 44. With fewer lines
    // than fit, the start is held at 0.
    const int first = std::max(0, count - scroll_offset_ - kVisibleLines);
    const int end = std::min(count, first + kVisibleLines);
    float y = kFirstLineY;
    for (int i = first; i < end; ++i) {
        const ConsoleLine& line = lines_[static_cast<size_t>(i)];
        // Empty lines take up no row, though they count towards the visible range.
        if (line.text.empty()) continue;
        drawer_->drawText(kTextX, y, line.text, line.colour);
        y += pitch;
    }
    std::string prompt = admin_ ? kAdminWord : "";
    if (chat_mode_) prompt += chat_user_name_;
    prompt += "> " + input_line_;
    GameEngine* engine = GameEngine::getGameEngine();
    // Without an engine the frame stays 0 and the cursor is shown steadily.
    const uint32_t frame = engine ? engine->getCurrentFrame() : 0;
    if (static_cast<int>(frame % kCursorBlinkFrames) <= kCursorShownFrames) prompt += "_";
    drawer_->drawText(kTextX, y, prompt, chat_mode_ ? chat_colour_ : kConsoleColour);
    // Comes last because the height depends on where the prompt landed: with a pitch of 15 and
    // three lines, y is 50 and the height (50 + 15 + 2) * 2 = 134.
    drawer_->drawBackground(0.0f, 0.0f, kBackgroundWidth, (y + pitch + kBackgroundMargin) * 2.0f, kOpenBackground);
}

void TextConsole::drawReadOnlyChat() {
    if (!drawer_) return;
    const float pitch = linePitch();
    int drawn = 0;
    // The newest line lowest, the oldest of those shown a line below the top.
    const float newest = static_cast<float>(kClosedChatLines) * pitch;
    float y = newest;
    const int count = static_cast<int>(lines_.size());
    // Walks back from the newest line but looks at no more than the last kVisibleLines, so chat
    // pushed further back by other output is not shown. If four lines were allowed at a pitch of
    // 10, they would sit at 40, 30, 20 and 10.
    for (int i = count - 1; i >= std::max(0, count - kVisibleLines) && drawn < kClosedChatLines; --i) {
        const ConsoleLine& line = lines_[static_cast<size_t>(i)];
        if (!line.chat || line.text.empty()) continue;
        drawer_->drawText(kTextX, y, line.text, line.colour);
        y -= pitch;
        ++drawn;
    }
    // Without chat in range no background appears. Its height comes from the lowest row, so it is
    // the same for one line as for a full set.
    if (drawn > 0)
        drawer_->drawBackground(0.0f, 0.0f, kBackgroundWidth, (newest + pitch + kBackgroundMargin) * 2.0f,
                                kClosedBackground);
}
