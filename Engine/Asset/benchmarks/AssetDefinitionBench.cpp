// Reading an asset definition against TinyXML parsing the same text alone:
// the reader's own work on top of the parse should stay below the parse.
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <string>

#include "Asset/AssetDefinitionFile.h"

namespace {
// A definition with every kind of element, a dozen levels and a path.
const std::string& definitionText() {
    // Built once, on the first call, and shared from then on, so both benchmarks read identical
    // text and the building stays outside their timed loops.
    static const std::string text = [] {
        AssetDefinitionFile d;
        d.setNameInfo("bench crate");
        AssetDefinitionFileTypeElement health("HealthComponent");
        for (int i = 0; i < 12; ++i) health.getParams().emplace_back("key" + std::to_string(i), std::to_string(i));
        d.setTypes({health, health});
        std::vector<AssetDefinitionFileElementM3D> lods(12);
        for (size_t i = 0; i < lods.size(); ++i) {
            // Each level begins where the one before it ends: level 0 spans 0 to 10, level 11
            // spans 110 to 120.
            lods[i].near_ = float(i) * 10.0f;
            lods[i].far_ = float(i + 1) * 10.0f;
            lods[i].model_path_ = "assets/yard/crate_" + std::to_string(i) + ".ms3d";
            lods[i].cast_static_shadow_ = true;
        }
        d.setM3DElements(lods);
        AssetDefinitionFileElementSimplePhysic physic;
        physic.files_.resize(6);
        for (auto& f : physic.files_) f.name_ = "assets/yard/crate.ms3d";
        d.setSimplePhysicElements({physic});
        std::vector<AssetDefinitionFileElementSounds> sounds(6);
        for (auto& s : sounds) {
            s.type_name_ = "ON_TOUCH";
            s.group_ = "props/wood";
            s.event_name_ = "scrape";
        }
        d.setSoundsElements(sounds);
        d.setLightElements(std::vector<AssetDefinitionFileElementLight>(4));
        d.setParticleSystemElements(std::vector<AssetDefinitionFileElementParticlesSystem>(4));
        std::string t = d.toXMLString();
        // The path is written as raw text and spliced into the finished XML rather than set on the
        // definition.
        std::string path = "<PATH3D name=\"rail\">\n";
        for (int i = 0; i < 32; ++i)
            path += "  <POINT3D coords=\"" + std::to_string(i) + " 0 1\" timestamp=\"" + std::to_string(i) +
                    "\" userstring=\"p\" />\n";
        path += "</PATH3D>\n";
        // Searching from the end finds the last closing tag, so the path becomes the final child
        // inside the root element. The tag has to be there: insert throws when rfind finds
        // nothing.
        t.insert(t.rfind("</Entity>"), path);
        return t;
    }();
    return text;
}

void BM_TinyXMLParseAlone(benchmark::State& state) {
    const std::string& text = definitionText();
    for (auto _ : state) {
        // Made anew for every pass, so building and freeing the node tree count towards the time,
        // as the definition's own lifetime does in the other benchmark.
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
        benchmark::DoNotOptimize(document.RootElement());
    }
    // Both benchmarks report bytes of the same text, so their throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TinyXMLParseAlone);

void BM_DefinitionRead(benchmark::State& state) {
    const std::string& text = definitionText();
    for (auto _ : state) {
        AssetDefinitionFile d;
        benchmark::DoNotOptimize(d.readXMLString(text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DefinitionRead);
}  // namespace
