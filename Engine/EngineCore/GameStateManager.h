// The game-state stack: states registered by name, the stack of active
// states and a queue of state commands applied at the start of each update.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Log.h"
#include "Kernel/ref_ptr.h"
#include "GameState.h"

class GameStateManager {
public:
    enum StateCommandType : int32_t { SC_PUSH = 0, SC_CHANGE = 1, SC_POP = 2, SC_POP_ALL = 3, SC_EXIT = 4 };

    struct StateCommand {
        StateCommandType type;
        std::string name;
        GameStateOptions options;
    };

    // Commands applied by one update at most; the rest wait for the next one,
    // so hooks that keep queueing cannot hold a frame forever.
    static constexpr size_t kMaxCommandsPerUpdate = 256;

    GameStateManager();
    virtual ~GameStateManager();
    GameStateManager(const GameStateManager&) = delete;
    GameStateManager& operator=(const GameStateManager&) = delete;

    virtual bool applyTestCase(const std::string& testCase);

    bool addState(const ref_ptr<GameState>& state);
    bool addStates(const std::vector<ref_ptr<GameState>>& states);
    bool removeState(const std::string& name);
    bool removeState(GameState* state);
    GameState* getState(const std::string& name) const;
    GameState* getState(unsigned int index) const;
    GameState* getCurrentState() const;
    int getStackSize() const { return static_cast<int>(stack_.size()); }
    // Empty (and logged) for an index at or past the stack size.
    std::string getStateName(unsigned int index) const;
    bool isStateInStack(const std::string& name) const;
    int getTimesStateIsInStack(const std::string& name) const;

    void setInitial(const std::string& name, const GameStateOptions& options);
    void pushState(const std::string& name, const GameStateOptions& options);
    void changeState(const std::string& name, const GameStateOptions& options);
    void popState(unsigned int count, const GameStateOptions& options);
    bool popToState(const char* name, const GameStateOptions& options);
    void popAllStates(const GameStateOptions& options);
    void doExit(const GameStateOptions& options);
    bool isStateChangePending() const { return !commands_.empty(); }
    bool isExit() const { return exit_; }
    const GameStateOptions& getExitOptions() const { return exit_options_; }

    void addBackgroundState(const std::string& name);
    void clearBackgroundStates() { background_.clear(); }

    // Applies the queued commands, then runs the states with the frame the root hands down.
    void update(const FrameContext& frame);

    void prepareGameStates() {}
    void printStackTrace(Log::Developpers channel) { (void)channel; }

private:
    void clearCommandQueue() { commands_.clear(); }
    void clear();
    void apply(const StateCommand& command);
    void popOne(const GameStateOptions& options);
    void updateGameStates(const FrameContext& frame);
    void updateBackgroundGameStates(const FrameContext& frame);

    std::vector<ref_ptr<GameState>> background_;
    std::vector<ref_ptr<GameState>> stack_;
    std::map<std::string, ref_ptr<GameState>> registry_;
    std::deque<StateCommand> commands_;
    bool exit_ = false;
    bool initial_request_ = true;
    std::string initial_name_;
    GameStateOptions initial_options_;
    GameStateOptions exit_options_;
};
