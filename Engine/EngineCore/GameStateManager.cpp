/*
 * Runs the program's flow as a stack of reference-counted states looked up by name in a registry.
 * Requests such as pushState only queue a command; update enters the initial state if one is due,
 * applies the queue in order through apply, then updates the stacked and background states.
 * Deferring the changes means a hook can request a transition without altering the stack beneath
 * the code that called it. Only the top state runs, along with lower ones marked active when not
 * on top.
 */
#include "GameStateManager.h"

namespace {
const char* commandName(GameStateManager::StateCommandType type) {
    switch (type) {
    case GameStateManager::SC_PUSH: return "push";
    case GameStateManager::SC_CHANGE: return "change";
    case GameStateManager::SC_POP: return "pop";
    case GameStateManager::SC_POP_ALL: return "pop all";
    case GameStateManager::SC_EXIT: return "exit";
    }
    return "?";
}
}  // namespace

GameStateManager::GameStateManager() = default;

GameStateManager::~GameStateManager() {
    const GameStateOptions none;
    // States leave from the top down, and the containers are cleared only after the hooks, so
    // lower states still exist while those above them leave.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (*it) (*it)->leave(std::string(), none);
    }
    stack_.clear();
    for (auto it = background_.rbegin(); it != background_.rend(); ++it) {
        if (*it) (*it)->leave(std::string(), none);
    }
    background_.clear();
    registry_.clear();
    commands_.clear();
}

bool GameStateManager::addState(const ref_ptr<GameState>& state) {
    if (!state) return false;
    if (registry_.count(state->getName())) return false;
    registry_[state->getName()] = state;
    // Registration comes first, so the hook can already find its state by name.
    state->onInit();
    // The first registered state becomes the bottom of the stack without its enter hook; the first
    // update enters it unless the initial name selects another.
    if (registry_.size() == 1) stack_.push_back(state);
    return true;
}

bool GameStateManager::addStates(const std::vector<ref_ptr<GameState>>& states) {
    bool all = true;
    // addState stands on the left of the && so that one failure does not stop the remaining states
    // from being added.
    for (const auto& s : states) all = addState(s) && all;
    return all;
}

// This drops just the registry's reference; a state still on the stack stays alive and running
// until it is popped.
bool GameStateManager::removeState(const std::string& name) { return registry_.erase(name) != 0; }

// The name is copied because erasing the entry may destroy the state that owns the string.
bool GameStateManager::removeState(GameState* state) { return state && removeState(std::string(state->getName())); }

GameState* GameStateManager::getState(const std::string& name) const {
    auto it = registry_.find(name);
    return it == registry_.end() ? nullptr : it->second.get();
}

GameState* GameStateManager::getState(unsigned int index) const {
    // Index 0 is the bottom of the stack.
    return index < stack_.size() ? stack_[index].get() : nullptr;
}

GameState* GameStateManager::getCurrentState() const { return stack_.empty() ? nullptr : stack_.back().get(); }

std::string GameStateManager::getStateName(unsigned int index) const {
    if (index >= stack_.size() || !stack_[index]) {
        LOG_ERROR(Log::NO_NAME, "no state at stack index " + std::to_string(index) + " (stack of " +
                                    std::to_string(stack_.size()) + ")");
        return std::string();
    }
    return stack_[index]->getName();
}

bool GameStateManager::isStateInStack(const std::string& name) const { return getTimesStateIsInStack(name) > 0; }

int GameStateManager::getTimesStateIsInStack(const std::string& name) const {
    int n = 0;
    for (const auto& s : stack_) {
        if (s && s->getName() == name) ++n;
    }
    return n;
}

void GameStateManager::setInitial(const std::string& name, const GameStateOptions& options) {
    initial_name_ = name;
    initial_options_ = options;
    exit_ = false;
    // The next update acts on this before it touches the queued commands.
    initial_request_ = true;
}

void GameStateManager::pushState(const std::string& name, const GameStateOptions& options) {
    commands_.push_back({SC_PUSH, name, options});
}

void GameStateManager::changeState(const std::string& name, const GameStateOptions& options) {
    commands_.push_back({SC_CHANGE, name, options});
}

void GameStateManager::popState(unsigned int count, const GameStateOptions& options) {
    // One command is queued per step, and a step that would remove the last state does nothing:
    // popState(3) on a stack of two pops once.
    for (unsigned int k = 0; k < count; ++k) commands_.push_back({SC_POP, std::string(), options});
}

bool GameStateManager::popToState(const char* name, const GameStateOptions& options) {
    const std::string wanted = name ? name : "";
    for (size_t i = 0; i < stack_.size(); ++i) {
        if (stack_[i] && stack_[i]->getName() == wanted) {
            // With the stack menu, race, pause, asking for race gives 3 - 1 - 1 = 1 pop. A state
            // already on top gives 0 pops and still returns true. If a name occurs twice, the
            // lowest one is the target.
            popState(static_cast<unsigned int>(stack_.size() - i - 1), options);
            return true;
        }
    }
    return false;
}

void GameStateManager::popAllStates(const GameStateOptions& options) {
    commands_.push_back({SC_POP_ALL, std::string(), options});
}

void GameStateManager::doExit(const GameStateOptions& options) {
    commands_.push_back({SC_EXIT, std::string(), options});
    // The options are readable at once through getExitOptions, whereas isExit turns true only when
    // the command is applied.
    exit_options_ = options;
}

void GameStateManager::addBackgroundState(const std::string& name) {
    auto it = registry_.find(name);
    if (it == registry_.end()) {
        LOG_ERROR(Log::NO_NAME, "background state \"" + name + "\" is not registered; ignored");
        return;
    }
    background_.push_back(it->second);
}

void GameStateManager::clear() {
    stack_.clear();
    registry_.clear();
    commands_.clear();
    initial_request_ = false;
}

// Needs at least two states on the stack, since it reads the entry below the top. The leaving
// state is told which state comes back, and that state is resumed only after the pop, so it is
// already current in its hook.
void GameStateManager::popOne(const GameStateOptions& options) {
    ref_ptr<GameState> top = stack_.back();
    const std::string below = stack_[stack_.size() - 2] ? stack_[stack_.size() - 2]->getName() : std::string();
    top->leave(below, options);
    stack_.pop_back();
    if (!stack_.empty() && stack_.back()) stack_.back()->resume(top->getName(), options);
}

void GameStateManager::apply(const StateCommand& command) {
    if (stack_.empty() || !stack_.back()) {
        LOG_ERROR(Log::NO_NAME,
                  std::string("state command \"") + commandName(command.type) + "\" on an empty state stack; ignored");
        return;
    }
    // Held across the hooks, so a state removed from the stack or the
    // registry lives until its last hook has returned.
    ref_ptr<GameState> top = stack_.back();
    switch (command.type) {
    case SC_PUSH: {
        // Pushing the state that is already on top is silently ignored; the same state may still
        // occur again further down.
        if (top->getName() == command.name) return;
        auto it = registry_.find(command.name);
        if (it == registry_.end()) {
            LOG_ERROR(Log::NO_NAME, "cannot push the unregistered state \"" + command.name + "\"; ignored");
            return;
        }
        ref_ptr<GameState> next = it->second;
        // The old top is told while it is still current, and the new state is entered once it is
        // on the stack.
        top->override(command.name, command.options);
        stack_.push_back(next);
        next->enter(top->getName(), command.options);
        break;
    }
    case SC_CHANGE: {
        auto it = registry_.find(command.name);
        if (it == registry_.end()) {
            LOG_ERROR(Log::NO_NAME, "cannot change to the unregistered state \"" + command.name + "\"; ignored");
            return;
        }
        ref_ptr<GameState> next = it->second;
        // Only the top is replaced: menu, race changed to results becomes menu, results, and menu
        // gets no hook.
        top->leave(command.name, command.options);
        stack_.pop_back();
        stack_.push_back(next);
        next->enter(top->getName(), command.options);
        break;
    }
    case SC_POP:
        if (stack_.size() >= 2) popOne(command.options);
        break;
    case SC_POP_ALL:
        while (stack_.size() >= 2) popOne(command.options);
        break;
    case SC_EXIT: {
        while (stack_.size() >= 2) popOne(command.options);
        ref_ptr<GameState> last = stack_.back();
        // The last state is left with an empty name because nothing follows it. The stack is then
        // empty, so commands still queued are logged and ignored.
        last->leave(std::string(), command.options);
        stack_.pop_back();
        exit_ = true;
        break;
    }
    }
}

void GameStateManager::update(const FrameContext& frame) {
    if (initial_request_) {
        ref_ptr<GameState> first;
        auto it = registry_.find(initial_name_);
        if (it != registry_.end())
            first = it->second;
        else if (!stack_.empty())
            first = stack_.back();
        // With no state to start, the request and the queue are kept for the next update.
        if (!first) return;
        initial_request_ = false;
        stack_.clear();
        stack_.push_back(first);
        first->enter(std::string(), initial_options_);
    }

    size_t applied = 0;
    while (!commands_.empty()) {
        if (applied == kMaxCommandsPerUpdate) {
            LOG_ERROR(Log::NO_NAME, std::to_string(applied) + " state commands applied in one update; the other " +
                                        std::to_string(commands_.size()) + " wait for the next update");
            break;
        }
        // Copied because pop_front destroys the queued element. Commands that hooks append during
        // apply are handled by this same loop, up to the limit.
        const StateCommand command = commands_.front();
        commands_.pop_front();
        apply(command);
        ++applied;
    }

    updateGameStates(frame);
    updateBackgroundGameStates(frame);
}

void GameStateManager::updateGameStates(const FrameContext& frame) {
    // A copy: an update hook may queue commands but never alters the stack.
    const std::vector<ref_ptr<GameState>> stack = stack_;
    for (size_t i = stack.size(); i-- > 0;) {
        if (!stack[i]) continue;
        if (i == stack.size() - 1 || stack[i]->isActiveNotOnTop()) stack[i]->update(frame);
    }
}

void GameStateManager::updateBackgroundGameStates(const FrameContext& frame) {
    // Iterating over a copy keeps the loop valid if a hook adds or clears background states.
    const std::vector<ref_ptr<GameState>> background = background_;
    for (const auto& s : background) {
        if (s) s->update(frame);
    }
}

bool GameStateManager::applyTestCase(const std::string& testCase) {
    bool any = false;
    const std::vector<ref_ptr<GameState>> stack = stack_;
    for (size_t i = stack.size(); i-- > 0;) {
        if (!stack[i]) continue;
        if (i == stack.size() - 1 || stack[i]->isActiveNotOnTop()) {
            // The call comes before the || so that each eligible state receives the test case even
            // after another has accepted it.
            any = stack[i]->applyTestCase(testCase) || any;
        }
    }
    return any;
}
