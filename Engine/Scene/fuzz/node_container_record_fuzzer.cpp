// Reads the input as a node container record ("EVT_NCONT_ID", versions 1 and
// 2) with the event module's own node types, containers inside containers
// among them. A record that is read must write one that reads back to the
// same path and the same sub-scenes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport/FuzzSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/ref_ptr.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventNodeScene.h"
#include "Scene/NodeContainer.h"

using fuzz_support::check;

namespace {

// The node types are those the module registers itself.
void installModule() {
    static ref_ptr<EventModule> module;
    if (module) return;
    module = ref_ptr<EventModule>(new EventModule());
    module->Init("");
}

// What a sub-scene holds, depth first: names, type names, paths and connections by node position.
void describe(NodeContainer& container, std::vector<std::string>& out) {
    EventNodeScene& scene = container.getNodeContainer();
    out.push_back("scene " + scene.getSceneName() + " path " + container.getSceneFilePath());
    const std::vector<AbstractEventNode*>& nodes = scene.getNodesAll();
    for (AbstractEventNode* node : nodes) {
        out.push_back("node " + node->getTypeName() + " " + node->getName());
        if (auto* inner = dynamic_cast<NodeContainer*>(node)) describe(*inner, out);
    }
    const auto position = [&nodes](const AbstractEventNode* node) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i] == node) return std::to_string(i);
        }
        return std::string("none");
    };
    for (EventNodeConnection* c : scene.getAllConnections()) {
        out.push_back("connection " + position(c->getSourceNode()) + ":" + std::to_string(c->getSourceOutput()) + " " +
                      position(c->getTargetNode()) + ":" + std::to_string(c->getTargetInput()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLog();
    installModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    ByteReader reader(data, static_cast<uint32_t>(size), false);
    NodeContainer node;
    if (!node.onDeserializeEvent(reader)) return 0;
    ByteWriter writer;
    check(node.onSerializeEvent(writer));
    // Writing leaves the container as the record holds it (a sub-scene with a path is not kept in the record).
    std::vector<std::string> written;
    describe(node, written);
    ByteReader again(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    NodeContainer back;
    check(back.onDeserializeEvent(again));
    std::vector<std::string> read;
    describe(back, read);
    check(read == written);
    return 0;
}
