// Signals and slots. A signal owns its connections and, when it goes, takes
// itself out of every connected holder; a holder, when it goes, disconnects
// itself from every signal it knows. Neither side calls into a dead object.
#pragma once

#include <algorithm>
#include <list>
#include <set>

namespace Rodad {

class BasicSignal;

class SlotHolder {
public:
    SlotHolder() = default;
    // A copy is connected to nothing: connections belong to their targets.
    SlotHolder(const SlotHolder&) {}
    SlotHolder& operator=(const SlotHolder&) { return *this; }
    virtual ~SlotHolder() { disconnectAll(); }

    void disconnectAll();
    // Bookkeeping for the signals; not for callers.
    void signalConnected(BasicSignal* signal) { signals_.insert(signal); }
    void signalGone(BasicSignal* signal) { signals_.erase(signal); }
    size_t connectedSignalCount() const { return signals_.size(); }

private:
    std::set<BasicSignal*> signals_;
};

class BasicSignal {
public:
    virtual ~BasicSignal() = default;
    virtual void disconnect(SlotHolder* holder) = 0;
    virtual void copySlots(SlotHolder* oldHolder, SlotHolder* newHolder) = 0;
};

inline void SlotHolder::disconnectAll() {
    // The signals take their connections out; the set is walked from a copy
    // because a signal may be destroyed by a slot of another.
    const std::set<BasicSignal*> signals = signals_;
    for (BasicSignal* signal : signals) signal->disconnect(this);
    signals_.clear();
}

// Connections without and with one argument; Args is empty or one type.
template <typename... Args>
class BasicConnection {
public:
    virtual ~BasicConnection() = default;
    virtual SlotHolder* holder() const = 0;
    virtual void invoke(Args... args) = 0;
    virtual BasicConnection* clone() const = 0;
    virtual BasicConnection* cloneFor(SlotHolder* holder) const = 0;
};

template <typename T, typename... Args>
class Connection : public BasicConnection<Args...> {
public:
    typedef void (T::*Member)(Args...);
    typedef void (T::*ConstMember)(Args...) const;

    Connection(T* target, Member member) : target_(target), member_(member) {}
    Connection(T* target, ConstMember member) : target_(target), constMember_(member) {}

    SlotHolder* holder() const override { return static_cast<SlotHolder*>(target_); }
    void invoke(Args... args) override {
        if (member_) {
            (target_->*member_)(args...);
        } else {
            (target_->*constMember_)(args...);
        }
    }
    BasicConnection<Args...>* clone() const override { return new Connection(*this); }
    BasicConnection<Args...>* cloneFor(SlotHolder* holder) const override {
        Connection* copy = new Connection(*this);
        copy->target_ = static_cast<T*>(holder);
        return copy;
    }

private:
    T* target_;
    Member member_ = nullptr;
    ConstMember constMember_ = nullptr;
};

// The connection list of a signal and what keeps both sides consistent: destruction, disconnection and copying
// of slots. Signal adds connecting and emitting.
template <typename... Args>
class BasicSignalOf : public BasicSignal {
public:
    typedef BasicConnection<Args...> ConnectionType;

    BasicSignalOf() = default;
    // A copied signal starts without connections.
    BasicSignalOf(const BasicSignalOf&) : BasicSignal() {}
    BasicSignalOf& operator=(const BasicSignalOf&) { return *this; }
    ~BasicSignalOf() override {
        for (ConnectionType* c : connections_) {
            if (!c) continue;
            c->holder()->signalGone(this);
            delete c;
        }
        connections_.clear();
        if (emitting_) *emitting_ = true;
    }

    // The holder forgets the signal too, so a holder that outlives it never
    // calls into it.
    void disconnect(SlotHolder* holder) override {
        bool removed = false;
        for (auto it = connections_.begin(); it != connections_.end(); ++it) {
            if (*it && (*it)->holder() == holder) {
                delete *it;
                *it = nullptr;
                removed = true;
            }
        }
        if (removed) holder->signalGone(this);
        if (depth_ == 0) connections_.remove(nullptr);
    }

    void copySlots(SlotHolder* oldHolder, SlotHolder* newHolder) override {
        const size_t n = connections_.size();
        auto it = connections_.begin();
        for (size_t i = 0; i < n; ++i, ++it) {
            if (*it && (*it)->holder() == oldHolder) add((*it)->cloneFor(newHolder));
        }
    }

    size_t connectionCount() const {
        return static_cast<size_t>(
            std::count_if(connections_.begin(), connections_.end(), [](ConnectionType* c) { return c != nullptr; }));
    }

protected:
    void add(ConnectionType* c) {
        connections_.push_back(c);
        c->holder()->signalConnected(this);
    }

    std::list<ConnectionType*> connections_;
    bool* emitting_ = nullptr;
    int depth_ = 0;
};

template <typename... Args>
class Signal : public BasicSignalOf<Args...> {
    using Base = BasicSignalOf<Args...>;

public:
    template <typename T>
    void connect(T* target, void (T::*member)(Args...)) {
        this->add(new Connection<T, Args...>(target, member));
    }
    template <typename T>
    void connect(T* target, void (T::*member)(Args...) const) {
        this->add(new Connection<T, Args...>(target, member));
    }

    // Connections are visited front to back; a slot may disconnect its own
    // holder or any other, or destroy the signal, while it runs.
    void emit(Args... args) {
        bool destroyed = false;
        bool* outer = this->emitting_;
        this->emitting_ = &destroyed;
        // Entries are only marked dead during the emission and removed after, so
        // the walk never stands on a freed node.
        ++this->depth_;
        for (auto it = this->connections_.begin(); it != this->connections_.end(); ++it) {
            if (*it == nullptr) continue;
            (*it)->invoke(args...);
            if (destroyed) {
                if (outer) *outer = true;
                return;
            }
        }
        --this->depth_;
        this->emitting_ = outer;
        if (this->depth_ == 0) this->connections_.remove(nullptr);
    }
};

typedef BasicSignalOf<> BasicSignal0;
template <typename T>
using BasicSignal1 = BasicSignalOf<T>;
typedef BasicConnection<> BasicConnection0;
template <typename A>
using BasicConnection1 = BasicConnection<A>;
typedef Signal<> Signal0;
template <typename T>
using Signal1 = Signal<T>;
template <typename T>
using Connection0 = Connection<T>;
template <typename T, typename A>
using Connection1 = Connection<T, A>;

}  // namespace Rodad
