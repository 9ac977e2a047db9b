// The stand-in's own tests check exact pixels and draw logs of the software
// device; tests of the GL device ask for it in their fixtures.
#include <d3d9_platform.h>
#include <gtest/gtest.h>

namespace {
class ReferenceDeviceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference); }
    void TearDown() override { platform::d3d9::clearDeviceKind(); }
};
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ReferenceDeviceEnvironment);
}  // namespace
