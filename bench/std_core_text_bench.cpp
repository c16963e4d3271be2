// The text engine: one 40-character line drawn at 64 pixels per em, line breaking of 2,000
// characters (beside the re-measuring from the line start that the incremental form replaces),
// and the uncached installed-font scan.
#include "std_core/data/qmstring.h"
#include "std_core/graphics/qmtypeengine.h"
#include "std_core/platform/fonts.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Gives 46.08 points, and 46.08 * 100 / 72 is 64 pixels again.
const float kPoints64px = 64.0f * 72.0f / 100.0f; // 64 pixels per em at 100 dpi

// Plain ASCII, so its 40 bytes are also 40 characters and size() can serve as the glyph count.
const std::string kLine40 = "The quick brown fox jumps over a lazy do";

// Repeats nine pieces, 61 characters in total, the last of which ends in a newline. For 2000
// characters the loop stops at 2003 and resize cuts the surplus, which leaves the final word
// incomplete.
std::string words(int length) {
    const char* const pieces[] = {"lorem ",       "ipsum ",      "dolor ", "sit ", "amet, ",
                                  "consectetur ", "adipiscing ", "elit. ", "sed\n"};
    std::string text;
    for (int i = 0; int(text.size()) < length; ++i) text += pieces[i % 9];
    text.resize(std::size_t(length));
    return text;
}

void BM_DrawText8_40Chars(benchmark::State& state, bool opaque) {
    const int side = int(state.range(0));
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(side * 72.0f / 100.0f);
    // The buffer scales with the text size. At 64 it is 1664 by 128 pixels, which gives the 40
    // characters about 41 pixels each.
    const int width = side * 26, height = side * 2;
    std::vector<std::uint8_t> samples(std::size_t(width) * height * 4, 0);
    // Index 3 is the alpha byte of the first pixel. Setting every fourth byte from there makes the
    // buffer opaque black, while the other case stays fully transparent at the start.
    if (opaque)
        for (std::size_t i = 3; i < samples.size(); i += 4) samples[i] = 255;
    for (auto _ : state) {
        engine.drawText8(samples.data(), width, height, 4, kLine40, 4.0f, side * 1.4f, true);
        // Tells the compiler that memory may be read here, so it has to carry out the writes to
        // the samples. The buffer is not cleared between iterations, so later passes draw over the
        // same text.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kLine40.size()));
    state.SetLabel("glyphs");
}
BENCHMARK_CAPTURE(BM_DrawText8_40Chars, Transparent, false)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawText8_40Chars, Opaque, true)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_WrapText(benchmark::State& state, float boxWidth) {
    const int length = int(state.range(0));
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(kPoints64px);
    const std::string text = words(length);
    std::vector<float> widths;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so it need not start again from an empty
        // allocation in each iteration.
        widths.clear();
        benchmark::DoNotOptimize(engine.wrapText(text, boxWidth, &widths));
    }
    state.SetItemsProcessed(state.iterations() * length);
    state.SetLabel("characters");
}
BENCHMARK_CAPTURE(BM_WrapText, Box1000px, 1000.0f)->Arg(2000)->Unit(benchmark::kMicrosecond);
// No line reaches this width, so only the newlines in the text break it, and the longest line has
// 60 characters.
BENCHMARK_CAPTURE(BM_WrapText, Unbounded, 1e9f)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Re-measuring from the line start at every break opportunity, for comparison: the cost of the
// straightforward form grows with the square of the line length.
void BM_WrapText_Remeasure(benchmark::State& state, float boxWidth) {
    const int length = int(state.range(0));
    QMTypeEngine engine;
    engine.setFont(kSans, "DejaVu Sans", "Book");
    engine.setSize(kPoints64px);
    // The conversion to UTF-32 happens once, outside the timing, so that positions in the loop are
    // characters.
    const std::u32string text = utf8ToUtf32(words(length));
    for (auto _ : state) {
        std::size_t start = 0;
        float sum = 0.0f;
        // The index runs one past the last character, so the text after the final separator is
        // measured too.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != ' ' && text[i] != '\n') continue;
            // Measures the line from its start up to this separator. For "lorem ipsum dolor" that
            // means 5, 11 and then 17 characters, 33 in all for a line of 17.
            const float w = engine.measureText(text.substr(start, i - start)).first;
            sum += w;
            // The next line starts behind the separator. If the very end of the text overflows,
            // start passes the size, but the loop ends before substr could use it.
            if (w > boxWidth || (i < text.size() && text[i] == '\n')) start = i + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * length);
    state.SetLabel("characters");
}
BENCHMARK_CAPTURE(BM_WrapText_Remeasure, Box1000px, 1000.0f)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WrapText_Remeasure, Unbounded, 1e9f)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The count is overwritten in each pass, so the item total takes the last scan's number of faces
// for all iterations.
void BM_ListInstalledFonts(benchmark::State& state) {
    std::size_t count = 0;
    for (auto _ : state) count = listInstalledFonts().size();
    state.SetItemsProcessed(state.iterations() * std::int64_t(count));
    state.SetLabel(std::to_string(count) + " faces");
}
BENCHMARK(BM_ListInstalledFonts)->Unit(benchmark::kMillisecond);

} // namespace
