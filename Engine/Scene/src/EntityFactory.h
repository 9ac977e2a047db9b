// Creates entities by type name. Each entity type that must be creatable by
// name registers a template at static initialisation (ENTITY_FACTORY_REGISTER).
#pragma once

#include <map>
#include <string>

#include "AbstractEntity.h"

class EntityFactory {
public:
    class TemplateBase : public Referenced {
    public:
        explicit TemplateBase(const char* typeName) : type_name_(typeName) {}
        virtual AbstractEntity* create() = 0;
        const char* getTypeName() const { return type_name_; }

    protected:
        ~TemplateBase() override = default;

    private:
        const char* type_name_;
    };

    template <class T>
    class TypedTemplate : public TemplateBase {
    public:
        explicit TypedTemplate(const char* typeName) : TemplateBase(typeName) {}
        AbstractEntity* create() override { return new T(); }
    };

    typedef TemplateBase* (*TemplateMaker)(const char* typeName);
    template <class T>
    static TemplateBase* makeTemplate(const char* typeName) {
        return new TypedTemplate<T>(typeName);
    }

    // Created on first use, with every type the static registrars named.
    static EntityFactory* getInstance();
    static bool exists();
    static void deleteInstance();

    // A name already registered keeps its first template (the new one is
    // deleted when nothing references it).
    bool registerTemplate(TemplateBase* entityTemplate);
    // A static registrar's type: registered with the factory and remembered for the process, so that a factory
    // made after the engine deleted the first one (a second engine in one run) knows it as well.
    static bool registerStatic(const char* typeName, TemplateMaker maker);
    bool isRegistered(const std::string& typeName) const;

    // Null for an unknown type name (exact, case-sensitive). The entity is
    // named, initialised with the argument and returned with no reference.
    AbstractEntity* createEntity(const char* typeName, const char* entityName, const char* initArgument);

private:
    EntityFactory() = default;
    ~EntityFactory();

    std::map<std::string, TemplateBase*> templates_;
    static EntityFactory* instance_;
};

// Registers T under its class name before the program entry runs.
#define ENTITY_FACTORY_REGISTER(Class) ENTITY_FACTORY_REGISTER_NAMED(Class, Class)
// The same for a class inside a namespace, registered under its own name
// without the namespace (Sky::SkyBox as "SkyBox").
#define ENTITY_FACTORY_REGISTER_NAMED(Class, Name)                                                            \
    namespace {                                                                                               \
    const bool registered_##Name = EntityFactory::registerStatic(#Name, &EntityFactory::makeTemplate<Class>); \
    }
