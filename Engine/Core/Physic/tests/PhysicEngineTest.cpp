/*
 * Checks the engine's own life: creating the scene once, loading materials, registering models,
 * casting rays, reporting errors and shutting down. The fixture supplies the engine and a
 * temporary folder for the media files, and a test writes its files there before the call that
 * reads them. Several tests delete the engine themselves, so engine_ has to be replaced or set to
 * null before the fixture's teardown. Scene, SDK and cooking are reached through static functions,
 * which answer null when there is nothing behind them.
 */
#include "Physic/PhysicCallbacks.h"
#include "Physic/PhysicMaterialManager.h"
#include "Physic/RaycastManager.h"
#include "PhysicTestSupport.h"
#include "TestSupport/LogCapture.h"

using namespace physx;

using PhysicEngineTest = PhysicEngineFixture;

TEST_F(PhysicEngineTest, OnlyTheFirstSceneCreationDoesAnything) {
    // Written first, because the scene creation reads it.
    folder_.write("media/materials/physic_materials.xml",
                  "<MATERIALS version=\"1\"><MATERIAL name=\"default\" static_friction=\"0.3\"/></MATERIALS>");
    EXPECT_EQ(engine_->getRaycastManager(), nullptr);
    createScene("materials/physic_materials.xml", "");
    ASSERT_NE(engine_->getPhysicMaterialManager(), nullptr);
    EXPECT_NE(engine_->getRaycastManager(), nullptr);
    // The value 0.3 comes from the file; the built-in default has 0.55.
    EXPECT_FLOAT_EQ(engine_->getDefaultMaterial()->getStaticFriction(), 0.3f);
    folder_.write("media/other.xml", "<MATERIALS version=\"1\"><MATERIAL name=\"other\"/></MATERIALS>");
    // A second creation is refused before it touches the material file, so "other" must not turn
    // up in the manager.
    EXPECT_FALSE(engine_->createScene("other.xml", ""));
    EXPECT_FALSE(engine_->getPhysicMaterialManager()->existMaterial("other"));
    EXPECT_NEAR(PhysicEngine::getScene()->getGravity().y, -15.0f, 1e-6);
}

TEST_F(PhysicEngineTest, WithoutAMaterialFileTheBuiltInDefaultIsUsed) {
    createScene();
    ref_ptr<PhysicMaterial> m = engine_->getDefaultMaterial();
    ASSERT_TRUE(m.valid());
    EXPECT_EQ(m->getName(), "default");
    EXPECT_FLOAT_EQ(m->getPxMaterial()->getStaticFriction(), 0.55f);
    EXPECT_FLOAT_EQ(m->getPxMaterial()->getDynamicFriction(), 0.5f);
    EXPECT_FLOAT_EQ(m->getPxMaterial()->getRestitution(), 0.1f);
    // The built-in default is held outside the manager, so looking it up by name fails although
    // getDefaultMaterial() returns it.
    EXPECT_FALSE(engine_->getPhysicMaterialManager()->existMaterial("default"));
}

TEST_F(PhysicEngineTest, ValidateEmptySceneSeesModelsAndActors) {
    createScene();
    EXPECT_TRUE(engine_->validateEmptyScene());
    ref_ptr<ProbeModel> model(new ProbeModel());
    engine_->AddModel(model.get());
    // A model is initialised as soon as it is added.
    EXPECT_EQ(model->inits, 1);
    // One registered model is enough to make the scene count as not empty, even with no actor;
    // further down, one actor does the same with no model.
    EXPECT_FALSE(engine_->validateEmptyScene());
    engine_->RemoveModel(model.get());
    EXPECT_TRUE(engine_->validateEmptyScene());
    PxRigidStatic* box = addStaticBox(PxVec3(0, 0, 0), PxVec3(1, 1, 1));
    EXPECT_FALSE(engine_->validateEmptyScene());
    box->release();
    EXPECT_TRUE(engine_->validateEmptyScene());
}

TEST_F(PhysicEngineTest, RemoveModelMatchesByPointerAndToleratesNullAndRepeats) {
    createScene();
    ref_ptr<ProbeModel> a(new ProbeModel("same"));
    ref_ptr<ProbeModel> b(new ProbeModel("same"));
    engine_->AddModel(a.get());
    // The same model is added twice on purpose, so three entries stand for two models of the same
    // name. Removing a has to drop both of its entries but destroy it once, and must not touch b,
    // which only a comparison by name would confuse with it.
    engine_->AddModel(a.get());
    engine_->AddModel(b.get());
    engine_->RemoveModel(nullptr);
    EXPECT_EQ(engine_->getModelCount(), 3u);
    engine_->RemoveModel(a.get());
    EXPECT_EQ(engine_->getModelCount(), 1u);  // both entries of a, none of b
    EXPECT_EQ(a->destroys, 1);
    EXPECT_EQ(b->destroys, 0);
    engine_->RemoveModel(b.get());
    EXPECT_EQ(engine_->getModelCount(), 0u);
}

// A model removed without being registered (never added, or removed before) is destroyed all the same, so it
// leaves no actor in the scene; the slip is logged.
TEST_F(PhysicEngineTest, RemovingAnUnregisteredModelDestroysItAndSaysSo) {
    createScene();
    ref_ptr<ProbeModel> kept(new ProbeModel("kept"));
    engine_->AddModel(kept.get());
    for (const bool addedBefore : {false, true}) {
        SCOPED_TRACE(addedBefore ? "removed twice" : "never added");
        ref_ptr<ProbeModel> m(new ProbeModel("stray"));
        if (addedBefore) {
            engine_->AddModel(m.get());
            engine_->RemoveModel(m.get());
        }
        // In the second pass the model has already been destroyed once, so the check is relative:
        // 0 becomes 1 when never added, 1 becomes 2 when removed before.
        const int destroysBefore = m->destroys;
        // The capture starts after the proper removal, so the logged message can only come from
        // the stray one.
        LogCapture log;
        engine_->RemoveModel(m.get());
        EXPECT_EQ(m->destroys, destroysBefore + 1);
        EXPECT_TRUE(log.has({"\"stray\"", "is not registered"}));
        EXPECT_EQ(engine_->getModelCount(), 1u);
    }
    EXPECT_EQ(kept->destroys, 0);
    engine_->RemoveModel(kept.get());
}

TEST_F(PhysicEngineTest, ModelNamesAreCopies) {
    std::string name = "first";
    ref_ptr<ProbeModel> m(new ProbeModel(name.c_str()));
    // The string is changed after the model was built; a model that had kept the pointer would no
    // longer answer "first".
    name = "changed";
    EXPECT_STREQ(m->getName(), "first");
    EXPECT_EQ(m->getType(), PHYT_Custom);
    EXPECT_EQ(m->getContactReportMode(), PhysicModel::CONTACT_REPORT_DEFAULT);
    EXPECT_EQ(m->getTriggerReportMode(), PhysicModel::TRIGGER_REPORT_DEFAULT);
    EXPECT_EQ(m->getContactModifyMode(), PhysicModel::CONTACT_MODIFY_OFF);
    EXPECT_TRUE(m->getActors().empty());
}

TEST_F(PhysicEngineTest, ToggledTwiceTheVisualisationScaleIsZero) {
    createScene();
    engine_->TogglePhysikVisualisation();
    EXPECT_TRUE(engine_->GetPhysikVisualisation());
    EXPECT_FLOAT_EQ(PhysicEngine::getScene()->getVisualizationParameter(PxVisualizationParameter::eSCALE), 0.1f);
    engine_->TogglePhysikVisualisation();
    EXPECT_FLOAT_EQ(PhysicEngine::getScene()->getVisualizationParameter(PxVisualizationParameter::eSCALE), 0.0f);
    // Switching off only zeroes the overall scale. The single parameters keep their values, so the
    // next toggle needs to set the scale alone.
    EXPECT_FLOAT_EQ(PhysicEngine::getScene()->getVisualizationParameter(PxVisualizationParameter::eCOLLISION_SHAPES),
                    1.0f);
}

TEST_F(PhysicEngineTest, ClosestShapeRaysRefuseNegativeDistancesAndZeroDirections) {
    createScene();
    PxRigidStatic* box = addStaticBox(PxVec3(0, 0, 0), PxVec3(1, 1, 1));
    Point3D hit, normal;
    // This ray points at the box, so only the negative length can be the reason for the refusal.
    EXPECT_FALSE(engine_->rayCastClosestShape(Point3D(0, 5, 0), Point3D(0, -1, 0), -1.0f, hit, &normal));
    EXPECT_FALSE(engine_->rayCastClosestShape(Point3D(0, 5, 0), Point3D(0, 0, 0), 10.0f, hit, &normal));
    // The direction need not have unit length: (0, -3, 0) still finds the box's top face at y = 1.
    ASSERT_TRUE(engine_->rayCastClosestShape(Point3D(0, 5, 0), Point3D(0, -3, 0), 10.0f, hit, &normal));
    EXPECT_NEAR(hit.y, 1.0f, 1e-5);
    EXPECT_NEAR(normal.y, 1.0f, 1e-5);
    // The filter word meets the shape's query word 0.
    PxShape* shape;
    box->getShapes(&shape, 1);
    shape->setQueryFilterData(PxFilterData(2, 0, 0, 0));
    const uint32_t other = 4, same = 2;
    // The shape carries 2: filter 4 shares no bit with it and misses, while filter 2 hits.
    EXPECT_FALSE(engine_->rayCastClosestShape(Point3D(0, 5, 0), Point3D(0, -1, 0), 10.0f, hit, &normal, &other));
    EXPECT_TRUE(engine_->rayCastClosestShape(Point3D(0, 5, 0), Point3D(0, -1, 0), 10.0f, hit, &normal, &same));
    box->release();
}

TEST_F(PhysicEngineTest, ABinaryMaterialFileIsReadFromPmediaAndReloadedAsBinary) {
    std::ifstream golden(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/one_default_material.bin",
                         std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    // A data file that could not be opened would give an empty string, so the size is checked
    // before anything is built on the bytes.
    ASSERT_EQ(bytes.size(), 67u);
    folder_.write("pmedia/mat.bin", bytes);
    createScene();
    EXPECT_FALSE(engine_->loadMaterialFile("mat.bin", false));  // media:/ has no such file
    ASSERT_TRUE(engine_->loadMaterialFile("mat.bin", true));
    EXPECT_TRUE(engine_->getPhysicMaterialManager()->existMaterial("x"));
    // The material is taken out first, so finding it again proves that the file was read anew. The
    // reload has no arguments and repeats the load that succeeded, folder and binary format
    // included.
    engine_->getPhysicMaterialManager()->releaseMaterial("x");
    EXPECT_TRUE(engine_->reloadMaterialFile());
    EXPECT_TRUE(engine_->getPhysicMaterialManager()->existMaterial("x"));
}

TEST_F(PhysicEngineTest, WithoutAPhysicsObjectNothingIsBuiltAndTheRefusalIsLogged) {
    // The fixture's engine goes first, and the failure is armed before the new one is built,
    // because the constructor is what creates the physics object.
    delete engine_;
    platform::failNextPhysicsCreation(1);
    engine_ = new PhysicEngine();
    EXPECT_EQ(PhysicEngine::getSDK(), nullptr);
    EXPECT_EQ(PhysicEngine::getCooking(), nullptr);
    EXPECT_FALSE(engine_->createScene("", ""));
    ref_ptr<ProbeModel> m(new ProbeModel());
    EXPECT_EQ(m->createBox(PxVec3(0, 1, 0), PxVec3(1, 1, 1), 0, 1.0f, nullptr), nullptr);
    EXPECT_TRUE(m->getActors().empty());
    // Simulating without a scene does nothing, and fetching reports true at once, so a caller
    // waiting for results is not held up.
    engine_->Simulate(16.0f, 4);
    EXPECT_FALSE(PhysicEngine::isSimulating());
    EXPECT_TRUE(engine_->FetchResults());
}

TEST_F(PhysicEngineTest, RepeatedPhysicsErrorsAreLoggedOnce) {
    createScene();
    MyPxErrorCallback& errors = physicErrorCallback();
    PxReportError(PxErrorCode::eINVALID_PARAMETER, "first message", __FILE__, __LINE__);
    PxReportError(PxErrorCode::eINVALID_PARAMETER, "repeated message", __FILE__, __LINE__);
    PxReportError(PxErrorCode::eINVALID_PARAMETER, "repeated message", __FILE__, __LINE__);
    PxReportError(PxErrorCode::eINVALID_PARAMETER, "repeated message", __FILE__, __LINE__);
    // The first "repeated message" is new and gets logged; the two after it match the last message
    // and are only counted, which gives 2.
    EXPECT_EQ(errors.getLastMessage(), "repeated message");
    EXPECT_EQ(errors.getSuppressedCount(), 2);
}

TEST_F(PhysicEngineTest, SceneDeleteCallbacksRunOnceEach) {
    static int calls = 0;
    // A static is initialised once per process, so it is reset by hand in case the test is run
    // repeatedly.
    calls = 0;
    createScene();
    // The plus turns the lambda into a plain function pointer. That works only without captures,
    // which is why the counter is static. Both registrations then hold the same pointer and are
    // held as one.
    auto callback = +[] { ++calls; };
    engine_->addOnSceneDeleteCallback(callback);
    engine_->addOnSceneDeleteCallback(callback);
    delete engine_;
    // Keeps the teardown from meeting a pointer to the deleted engine.
    engine_ = nullptr;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(PhysicEngine::getScene(), nullptr);
}
