// Descriptions by class name: a registry of factories, one per description
// class, each with its serializers per archive type. Factories and
// serializers are static objects of the descriptions' units.
#pragma once

#include <set>
#include <string>
#include <typeinfo>

namespace Rodad {
namespace Core {

// The polymorphic base of everything the archives create by class name.
class Serializable {
public:
    virtual ~Serializable() = default;
};

class SerializerInterface {
public:
    virtual ~SerializerInterface() = default;
    virtual std::string archiveTypeName() const = 0;
    virtual void serialize(void* archive, Serializable** object) const = 0;
    SerializerInterface* next_ = nullptr;
};

class FactoryInterface {
public:
    FactoryInterface();
    virtual ~FactoryInterface();
    virtual std::string typeName() const = 0;
    virtual std::string className() const = 0;
    virtual Serializable* create() const = 0;
    // Throws StandardException when the factory has no serializer for the archive type.
    virtual void serialize(const std::string& archiveTypeName, void* archive, Serializable** object) const;

    void addSerializer(SerializerInterface* serializer) {
        serializer->next_ = serializers_;
        serializers_ = serializer;
    }
    const SerializerInterface* findSerializer(const std::string& archiveTypeName) const;

    FactoryInterface* next_ = nullptr;

private:
    SerializerInterface* serializers_ = nullptr;
};

// Throw the assertion "factory != 0" when no factory matches.
FactoryInterface* findFactoryByTypeName(const std::string& typeName);
FactoryInterface* findFactoryByClassName(const std::string& className);
// Null instead of throwing, for readers that refuse content themselves.
FactoryInterface* lookUpFactoryByClassName(const std::string& className);
FactoryInterface* factoryListHead();

template <typename Desc>
Serializable* createDefault() {
    return new Desc();
}

template <typename Desc>
class Factory : public FactoryInterface {
public:
    typedef Serializable* (*Maker)();
    explicit Factory(const char* className, Maker maker = &createDefault<Desc>)
        : typeName_(typeid(Desc).name()), className_(className), maker_(maker) {}
    std::string typeName() const override { return typeName_; }
    std::string className() const override { return className_; }
    Serializable* create() const override { return maker_(); }

private:
    std::string typeName_;
    std::string className_;
    Maker maker_;
};

template <typename Archive, typename Desc>
class Serializer : public SerializerInterface {
public:
    explicit Serializer(FactoryInterface& factory) { factory.addSerializer(this); }
    std::string archiveTypeName() const override { return typeid(Archive).name(); }
    void serialize(void* archive, Serializable** object) const override {
        static_cast<Desc*>(*object)->serialize(*static_cast<Archive*>(archive));
    }
};

class RodadDeletionObserver {
public:
    virtual ~RodadDeletionObserver() = default;
    virtual void subjectDeleted() = 0;
};

// Tells its observers when it goes.
class RodadDeletionSubject {
public:
    RodadDeletionSubject() = default;
    RodadDeletionSubject(const RodadDeletionSubject&) = delete;
    RodadDeletionSubject& operator=(const RodadDeletionSubject&) = delete;
    virtual ~RodadDeletionSubject() { notifyObservers(); }
    void addObserver(RodadDeletionObserver* o) { observers_.insert(o); }
    void removeObserver(RodadDeletionObserver* o) { observers_.erase(o); }
    size_t observerCount() const { return observers_.size(); }
    void notifyObservers() {
        const std::set<RodadDeletionObserver*> observers = observers_;
        observers_.clear();
        for (RodadDeletionObserver* o : observers) o->subjectDeleted();
    }

private:
    std::set<RodadDeletionObserver*> observers_;
};

}  // namespace Core
}  // namespace Rodad
