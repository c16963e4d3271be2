// One case per registered effect on each of the two 512² fixtures at the document pixel size:
// the time of one apply, which a frame pays per effect in a layer's stack.
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffect.h"
#include "tests/support/effectfixtures.h"

#include "bench/benchapply.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kSize = 512;

void applyEffect(benchmark::State& state, const ImageEffect* prototype, bool photo) {
    const IntImage source = photo ? effectfixture::photo(kSize) : effectfixture::sprite(kSize);
    std::unique_ptr<ImageEffect> effect(prototype->duplicate());
    effect->setEnabledAtFrame(true, 0);
    timeEffectOnLayer(state, *effect, source);
}

void registerEffectBenchmarks() {
    for (const ImageEffect* prototype : effectPrototypes()) {
        std::string name = std::string("BM_Effect_") + prototype->getName();
        for (char& c : name)
            if (c == ' ') c = '_';
        for (bool photo : {false, true}) {
            benchmark::RegisterBenchmark((name + (photo ? "_Photo/512" : "_Sprite/512")).c_str(),
                                         applyEffect, prototype, photo)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

} // namespace

// The core benchmarks' main: effect cases are registered after start-up, once the registry may
// be built, never during static initialisation.
int main(int argc, char** argv) {
    registerEffectBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
