/*
 * Keeps one process-wide list of factories: each links itself in when constructed and out when
 * destroyed, and the lookups walk the list comparing type names or class names. A factory that is
 * found passes an archive on to the serializer registered for that archive's type. The links are
 * the next_ fields of the objects themselves, so an entry must stay alive while it is listed.
 */
#include "rodadu/core/Serialization.h"

#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace Core {
namespace {

const char kSerializationUnit[] = "Engine/GUI/RodadU/libs/rodadu/core/Serialization";

// A function-local head: factories of other units register during static
// initialisation, in no set order relative to this unit.
FactoryInterface*& head() {
    static FactoryInterface* first = nullptr;
    return first;
}

}  // namespace

FactoryInterface::FactoryInterface() {
    // New entries go to the front, so of two factories with the same name the lookups return the
    // one registered last.
    next_ = head();
    head() = this;
}

FactoryInterface::~FactoryInterface() {
    // Walking by the address of each link lets the first entry be unlinked like any other, since
    // link then points at the head itself.
    for (FactoryInterface** link = &head(); *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
}

const SerializerInterface* FactoryInterface::findSerializer(const std::string& archiveTypeName) const {
    for (const SerializerInterface* s = serializers_; s; s = s->next_) {
        if (s->archiveTypeName() == archiveTypeName) return s;
    }
    return nullptr;
}

void FactoryInterface::serialize(const std::string& archiveTypeName, void* archive, Serializable** object) const {
    const SerializerInterface* serializer = findSerializer(archiveTypeName);
    if (!serializer) RODAD_ERROR_IN(kSerializationUnit, "trying to access unregistered serializer type");
    // The serializer casts both pointers without a check, so archive must really be of the named
    // type and *object of the serializer's description class.
    serializer->serialize(archive, object);
}

FactoryInterface* factoryListHead() { return head(); }

FactoryInterface* lookUpFactoryByClassName(const std::string& className) {
    for (FactoryInterface* f = head(); f; f = f->next_) {
        if (f->className() == className) return f;
    }
    return nullptr;
}

FactoryInterface* findFactoryByTypeName(const std::string& typeName) {
    FactoryInterface* factory = nullptr;
    for (FactoryInterface* f = head(); f && !factory; f = f->next_) {
        if (f->typeName() == typeName) factory = f;
    }
    RODAD_ASSERT_IN(kSerializationUnit, factory != 0);
    return factory;
}

FactoryInterface* findFactoryByClassName(const std::string& className) {
    FactoryInterface* factory = lookUpFactoryByClassName(className);
    RODAD_ASSERT_IN(kSerializationUnit, factory != 0);
    return factory;
}

}  // namespace Core
}  // namespace Rodad
