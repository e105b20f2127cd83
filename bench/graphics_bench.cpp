// CPU cost of a textured quad through zt->graphics->DrawBitmap (batching,
// state checks, the 96-byte copy) over a back end that draws nothing,
// against a plain loop writing the same 96 bytes per quad into an array.
#include <benchmark/benchmark.h>

#include <cstring>

#include "../tests/unit/graphics/counting_renderer.h"
#include "bench_support.h"
#include "graphics/graphics.h"
#include "renderer/renderer_implementation.h"

namespace {

constexpr int kQuads = 10000;

void DrawBitmapQuads(benchmark::State &state) {
  StartBenchEngine(2);
  ZTTest::CountingRenderer renderer;
  ZTRenderer::SetCurrentRenderer(&renderer);
  ZTGraphics::OnRendererReady(1280, 720);
  ZTGraphics::BeginGraphicsFrame(1280, 720);
  const zt_graphics_api_t *gx = ZTGraphics::GraphicsTable();
  zt_bitmap_parameters_t p = {ZT_TEXTURE_FORMAT_RGBA8, ZT_TEXTURE_TYPE_2D, 1, {0}, 4, 4, 1, 0, 0, {0}};
  zt_bitmap_t *sprite = gx->CreateBitmap("bench_sprite", &p);
  gx->RefreshBitmap(sprite);
  for (auto _ : state) {
    for (int i = 0; i < kQuads; ++i) gx->DrawBitmap(sprite, float(i & 1023), float(i >> 10));
    renderer.draws.clear();
    renderer.maps.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
  ZTGraphics::OnRendererShutdown();
  ZTRenderer::SetCurrentRenderer(nullptr);
}

// The same bytes written by hand into one 384-vertex buffer.
void WriteQuadsBaseline(benchmark::State &state) {
  static zt_vertex_t buffer[384];
  int count = 0;
  for (auto _ : state) {
    for (int i = 0; i < kQuads; ++i) {
      if (count >= 380) count = 0;
      const float x = float(i & 1023), y = float(i >> 10);
      const zt_vertex_t quad[4] = {{x, y, 0.5f, 0xFFFFFFFFu, 0, 0},
                                   {x + 4, y, 0.5f, 0xFFFFFFFFu, 1, 0},
                                   {x, y + 4, 0.5f, 0xFFFFFFFFu, 0, 1},
                                   {x + 4, y + 4, 0.5f, 0xFFFFFFFFu, 1, 1}};
      memcpy(buffer + count, quad, sizeof quad);
      count += 4;
    }
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}

}  // namespace

BENCHMARK(DrawBitmapQuads)->Name("draw_bitmap_quad");
BENCHMARK(WriteQuadsBaseline)->Name("draw_bitmap_quad/baseline");
