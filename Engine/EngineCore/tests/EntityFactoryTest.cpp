#include <gtest/gtest.h>

#include "Scene/EntityFactory.h"
#include "Graphics/GraphicsEngine.h"

namespace {
int g_alive = 0;

class ProbeDome : public AbstractEntity {
public:
    ProbeDome() { ++g_alive; }
    ENTITY_TYPE_OPERATIONS(ProbeDome)
    void Init(const char* argument) override { init_argument = argument; }
    void Render() override {}
    std::string init_argument;
    int configured = 0;

protected:
    ~ProbeDome() override { --g_alive; }
};

class SeaWaterLevel : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(SeaWaterLevel)
    void Init(const char*) override {}
    void Render() override {}
};
}  // namespace

ENTITY_FACTORY_REGISTER(ProbeDome)

namespace Probe {
class ProbeBox : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(ProbeBox)
    void Init(const char*) override {}
    void Render() override {}
};
}  // namespace Probe

ENTITY_FACTORY_REGISTER_NAMED(Probe::ProbeBox, ProbeBox)

TEST(EntityFactory, CreatesRegisteredTypesByExactName) {
    EntityFactory* factory = EntityFactory::getInstance();
    ref_ptr<AbstractEntity> dome = factory->createEntity("ProbeDome", "ProbeDome", "ProbeDome");
    ASSERT_TRUE(dome);
    EXPECT_EQ(dome->getName(), "ProbeDome");
    EXPECT_STREQ(dome->GetType(), "ProbeDome");
    EXPECT_EQ(static_cast<ProbeDome*>(dome.get())->init_argument, "ProbeDome");
    EXPECT_TRUE(dome->compareType(typeid(ProbeDome)));
    EXPECT_FALSE(dome->compareType(typeid(SeaWaterLevel)));

    const int before = g_alive;
    EXPECT_EQ(factory->createEntity("probedome", "x", ""), nullptr);
    EXPECT_EQ(factory->createEntity("NeverRegistered", "x", ""), nullptr);
    EXPECT_EQ(g_alive, before);

    // A class inside a namespace is known by its own name alone.
    ref_ptr<AbstractEntity> box = factory->createEntity("ProbeBox", "ProbeBox", "");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->compareType(typeid(Probe::ProbeBox)));

    // A second registration of a name keeps the first template.
    EXPECT_FALSE(factory->registerTemplate(new EntityFactory::TypedTemplate<SeaWaterLevel>("ProbeDome")));
    ref_ptr<AbstractEntity> again = factory->createEntity("ProbeDome", "b", "");
    EXPECT_STREQ(again->GetType(), "ProbeDome");
}

TEST(EntityFactory, CloneIsFreshAndDefaults) {
    ref_ptr<ProbeDome> dome = new ProbeDome();
    dome->setName("configured");
    dome->SetRenderStage(3);
    dome->configured = 5;
    ref_ptr<AbstractEntity> clone = dome->Clone();
    EXPECT_STREQ(clone->GetType(), "ProbeDome");
    EXPECT_EQ(clone->getName(), "");
    EXPECT_EQ(clone->GetRenderStage(), 0);
    EXPECT_EQ(clone->GetUpdateStage(), 4);
    EXPECT_EQ(static_cast<ProbeDome*>(clone.get())->configured, 0);
}

TEST(EntityList, RegistrationRulesAndCaseFreeLookup) {
    GraphicsEngine gfx;
    const int before = g_alive;
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {
        {"Sky", true}, {"", false}, {"noname", false}, {"SKY", false}, {"sky", false}, {"NoName", true},
    };
    for (const auto& c : cases) {
        ProbeDome* e = new ProbeDome();
        e->setName(c.name);
        EXPECT_EQ(gfx.addEntity(e), c.accepted) << c.name;
    }
    // The refused ones had no other owner and are gone.
    EXPECT_EQ(g_alive, before + 2);
    EXPECT_EQ(gfx.getEntityCount(), 2u);
    ASSERT_TRUE(gfx.getEntity("sKy"));
    EXPECT_EQ(gfx.getEntity("sKy")->getName(), "Sky");
    EXPECT_FALSE(gfx.getEntity("Skye"));
    EXPECT_TRUE(gfx.removeEntity("SKY"));
    EXPECT_FALSE(gfx.removeEntity("Sky"));
    EXPECT_EQ(g_alive, before + 1);
}

// The type lives in a library of its own that nothing in this program refers
// to; only its static registrar names it.
TEST(EntityFactory, TypeRegisteredOnlyInALibraryIsFoundByName) {
    EntityFactory* factory = EntityFactory::getInstance();
    ASSERT_TRUE(factory->isRegistered("RegistrarOnlyEntity"));
    ref_ptr<AbstractEntity> entity = factory->createEntity("RegistrarOnlyEntity", "probe", "");
    ASSERT_TRUE(entity);
    EXPECT_STREQ(entity->GetType(), "RegistrarOnlyEntity");
    EXPECT_EQ(entity->getName(), "probe");
}

// The engine deletes the factory at its end; a later engine in the same run makes a new one that must still know
// every type the static registrars named.
TEST(EntityFactory, AFactoryMadeAgainKnowsTheStaticallyRegisteredTypes) {
    EntityFactory::deleteInstance();
    EXPECT_FALSE(EntityFactory::exists());
    EntityFactory* factory = EntityFactory::getInstance();
    for (const char* name : {"ProbeDome", "ProbeBox", "RegistrarOnlyEntity"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(factory->isRegistered(name));
        ref_ptr<AbstractEntity> entity = factory->createEntity(name, "again", "");
        ASSERT_TRUE(entity);
        EXPECT_STREQ(entity->GetType(), name);
    }
    // A template registered by hand belongs to that factory alone.
    EXPECT_TRUE(factory->registerTemplate(new EntityFactory::TypedTemplate<SeaWaterLevel>("HandRegistered")));
    EntityFactory::deleteInstance();
    EXPECT_FALSE(EntityFactory::getInstance()->isRegistered("HandRegistered"));
}
