// The graphics table over a counting back end: batching and flush rules,
// the state stacks, bitmap records and their reference counts, buffer
// objects filled by other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "counting_renderer.h"
#include "graphics/batch_renderer.h"
#include "graphics/bitmap_table.h"
#include "graphics/graphics.h"
#include "renderer/builtin_shaders.h"
#include "shadertool/shader_records.h"
#include "test_support.h"

namespace {

using ZTTest::CountingRenderer;

// SetUp makes the counting renderer current before OnRendererReady so everything the graphics code
// creates lands there, opens a 640 × 480 frame, and ends with ClearCounts so setup's own draws and
// maps do not reach the tests.
class GraphicsTest : public ZTTest::EngineFixture {
 protected:
  void SetUp() override {
    Start();
    ZTTest::ScriptedBoxes::Install();
    ZTRenderer::SetCurrentRenderer(&renderer);
    ZTGraphics::OnRendererReady(640, 480);
    ZTGraphics::BeginGraphicsFrame(640, 480);
    gx = ZTGraphics::GraphicsTable();
    renderer.ClearCounts();
  }
  void TearDown() override {
    // Any renderer call that came from a worker thread fails the test here, naming the first one.
    EXPECT_EQ(renderer.off_main_calls, 0) << "first: " << renderer.first_off_main;
    // Graphics shut down while the renderer is still current; only then is it detached.
    ZTGraphics::OnRendererShutdown();
    ZTRenderer::SetCurrentRenderer(nullptr);
    Stop();
  }
  // Counts history entries that contain part anywhere, so a shared tail such as "Attempting to pop
  // from empty stack." matches every stack's message at once.
  int Logged(const std::string &part) {
    int n = 0;
    for (const std::string &text : HistoryTexts()) n += text.find(part) != std::string::npos;
    return n;
  }
  // Makes a single-level 2D RGBA8 bitmap; plain bitmaps are refreshed right away, while render
  // targets are returned as made.
  zt_bitmap_t *Bitmap(const char *name, int width = 4, int height = 4, bool render_target = false) {
    zt_bitmap_parameters_t p = {};
    p.format = ZT_TEXTURE_FORMAT_RGBA8;
    p.type = ZT_TEXTURE_TYPE_2D;
    p.mip_levels = 1;
    p.width = width;
    p.height = height;
    p.depth = 1;
    p.render_target = render_target;
    zt_bitmap_t *b = gx->CreateBitmap(name, &p);
    if (b && !render_target) gx->RefreshBitmap(b);  // its pixels reach the renderer
    return b;
  }
  void Flush() { ZTGraphics::Flush(); }

  CountingRenderer renderer;
  const zt_graphics_api_t *gx = nullptr;
};

// Four vertices per quad: a batch holds 95 quads (380 vertices, 190 triangles), so 96 quads give
// one full batch plus one of 2 triangles, and 190 quads give two full batches.
TEST_F(GraphicsTest, QuadsShareOneDrawUntilTheBufferIsFull) {
  zt_bitmap_t *b = Bitmap("quads");
  struct Case {
    int quads;
    std::vector<std::string> draws;
  } cases[] = {
      {1, {"triangles 2"}},
      {95, {"triangles 190"}},
      {96, {"triangles 190", "triangles 2"}},  // 380 vertices written: the 96th flushes first
      {190, {"triangles 190", "triangles 190"}},
  };
  for (const Case &c : cases) {
    renderer.ClearCounts();
    for (int i = 0; i < c.quads; ++i) gx->DrawBitmap(b, float(i), 0);
    // Flush draws whatever is still batched, so each case ends with all its draws recorded.
    Flush();
    EXPECT_EQ(renderer.draws, c.draws) << c.quads << " quads";
    // Each batch maps its vertex buffer once, so the map and draw counts match.
    EXPECT_EQ(renderer.maps.size(), c.draws.size()) << "one map per batch";
  }
}

// The sequence: a quad with a; lines start a new batch and the second line joins the first; the
// filled rectangle returns to triangles with the white bitmap; a and then b each change texture;
// the blend change flushes before the last b quad; six draws in all.
TEST_F(GraphicsTest, ModeTextureAndStateChangesFlush) {
  zt_bitmap_t *a = Bitmap("a"), *b = Bitmap("b");
  gx->DrawBitmap(a, 0, 0);
  gx->DrawLine(0, 0, 10, 10);
  gx->DrawLine(0, 0, 10, 10);
  gx->DrawFilledRectangle(0, 0, 5, 5);
  gx->DrawBitmap(a, 0, 0);  // texture change back from the white bitmap
  gx->DrawBitmap(b, 0, 0);
  gx->SetBlendMode(ZT_BLEND_ADDITIVE);
  gx->DrawBitmap(b, 0, 0);
  Flush();
  EXPECT_EQ(renderer.draws, (std::vector<std::string>{"triangles 2", "lines 2", "triangles 2", "triangles 2",
                                                      "triangles 2", "triangles 2"}));
}

// What was batched under a shader is drawn with that shader's transform:
// popping it (or setting another) first flushes.
TEST_F(GraphicsTest, ShaderChangesDrawWhatWasBatchedUnderTheOldShader) {
  // The record is made through the renderer and handed to the graphics table as a shader handle by
  // a cast.
  ShaderTool::ShaderRecord *field = renderer.CreateDistanceFieldShader();
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->program, nullptr);
  ShaderTool::ShaderConstantTable &constants = field->constants[ShaderTool::kVertexConstants];
  const int matrix = constants.Find("world_view_proj");
  ASSERT_GE(matrix, 0);
  auto *slot = reinterpret_cast<zt_shader_t *>(field);
  // Variant 0 brackets the draw with PushShader and PopShader, variant 1 with SetShader and
  // SetShader(nullptr); either way the unbind must flush first.
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "push and pop" : "set");
    // The 16-float matrix is zeroed before each variant, so a nonzero m[0] afterwards shows that
    // the flush wrote the projection into this shader's constants.
    memset(constants.Data(matrix), 0, 64);
    renderer.ClearCounts();
    if (variant == 0)
      gx->PushShader(slot);
    else
      gx->SetShader(slot);
    gx->DrawFilledRectangle(0, 0, 5, 5);
    if (variant == 0)
      gx->PopShader();
    else
      gx->SetShader(nullptr);
    EXPECT_EQ(renderer.draws, (std::vector<std::string>{"triangles 2"}));
    float m[16];
    memcpy(m, constants.Data(matrix), sizeof m);
    EXPECT_NE(m[0], 0.0f);  // the projection reached the shader that drew
  }
}

// At alpha 0 a draw is dropped before it reaches the batch, so nothing flushes; the quads at x 0
// and x 2 then share one batch, giving 4 triangles from a single map.
TEST_F(GraphicsTest, TransparentBitmapsNeitherDrawNorFlush) {
  zt_bitmap_t *b = Bitmap("clear");
  gx->DrawBitmap(b, 0, 0);
  gx->SetDrawAlpha(0);
  gx->DrawBitmap(b, 1, 0);
  gx->DrawBitmapRotated(b, 1, 0, 4, 4, 1);
  EXPECT_TRUE(renderer.draws.empty());
  gx->SetDrawAlpha(1);
  gx->DrawBitmap(b, 2, 0);
  Flush();
  EXPECT_EQ(renderer.draws, (std::vector<std::string>{"triangles 4"}));
  EXPECT_EQ(renderer.maps.size(), 1u);
}

// Each loop batches one quad and the push flushes it, giving 40 maps; no map may reuse any of the
// previous 15 buffers, so any 16 consecutive maps use 16 different buffers.
TEST_F(GraphicsTest, StreamingBuffersRotateSoNoneIsRewrittenSoon) {
  zt_bitmap_t *b = Bitmap("rotate");
  for (int i = 0; i < 40; ++i) {
    gx->DrawBitmap(b, 0, 0);
    gx->PushWorldTransform(nullptr);  // a push flushes
    gx->PopWorldTransform();
  }
  ASSERT_EQ(renderer.maps.size(), 40u);
  for (size_t i = 1; i < renderer.maps.size(); ++i)
    for (size_t back = 1; back <= 15 && back <= i; ++back)
      EXPECT_NE(renderer.maps[i], renderer.maps[i - back]) << "map " << i << " reuses the buffer of map " << i - back;
}

// Up to 16384 vertices and 16384 indices are accepted, and this call draws without waiting for
// Flush; one more of either is refused with a log.
TEST_F(GraphicsTest, DrawTrianglesLimitsAndBadIndices) {
  zt_bitmap_t *b = Bitmap("tri");
  // One vertex over the limit, so the refused call still points at real data.
  std::vector<zt_vertex_t> vertices(16385, zt_vertex_t{0, 0, 0.5f, 0xFFFFFFFFu, 0, 0});
  std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
  gx->DrawTriangles(b, vertices.data(), 16384, indices.data(), 6);
  EXPECT_EQ(renderer.draws, (std::vector<std::string>{"triangles 2"}));
  gx->DrawTriangles(b, vertices.data(), 16385, indices.data(), 6);
  EXPECT_EQ(Logged("too many vertices (16385, max 16384)"), 1);
  std::vector<uint16_t> many(16385, 0);
  gx->DrawTriangles(b, vertices.data(), 4, many.data(), 16385);
  EXPECT_EQ(Logged("too many indices (16385, max 16384)"), 1);
  // Index 4 lies past the 4 vertices given; neither this call, the null vertex pointer nor the
  // negative count adds a draw.
  const uint16_t past_end[3] = {0, 1, 4};
  gx->DrawTriangles(b, vertices.data(), 4, past_end, 3);
  gx->DrawTriangles(b, nullptr, 4, indices.data(), 6);
  gx->DrawTriangles(b, vertices.data(), -4, indices.data(), 6);
  EXPECT_EQ(renderer.draws.size(), 1u);
}

// The world stack holds 32 entries with its base: 31 pushes fit and the 32nd is refused with a
// log.
TEST_F(GraphicsTest, WorldStackOverflowAndUnderflowChangeNothing) {
  zt_matrix_t scale = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  for (int i = 0; i < 31; ++i) gx->PushWorldTransform(&scale);
  EXPECT_EQ(Logged("PushWorldTransform(): Attempting to push to full stack."), 0);
  gx->PushWorldTransform(&scale);
  EXPECT_EQ(Logged("PushWorldTransform(): Attempting to push to full stack."), 1);
  zt_matrix_t top;
  gx->GetWorldTransform(&top);
  // Each push multiplies by the scale, so m[0] doubles 31 times, from 1 to 2^31.
  EXPECT_FLOAT_EQ(top.m[0], 2147483648.0f);  // 2^31: pushes compose, the refused one did not
  // 31 pops succeed and the 32nd meets the base, which is logged and left in place.
  for (int i = 0; i < 32; ++i) gx->PopWorldTransform();
  EXPECT_EQ(Logged("PopWorldTransform(): Attempting to pop from empty stack."), 1);
  gx->GetWorldTransform(&top);
  EXPECT_FLOAT_EQ(top.m[0], 1.0f);  // the base identity stays
  // One failed pop from each of these four stacks, plus the earlier world pop, gives five messages
  // with the shared tail.
  gx->PopViewTransform();
  gx->PopProjectionTransform();
  gx->PopShader();
  gx->PopScissorRectangle();
  EXPECT_EQ(Logged("Attempting to pop from empty stack."), 5);
}

// The base entry, with no color bitmap, stands for the back buffer.
TEST_F(GraphicsTest, RenderTargetPushesPairWithProjectionAndWorld) {
  zt_bitmap_t *target = Bitmap("rt", 32, 16, true);
  gx->PopRenderTargets();  // the back-buffer base is never popped
  EXPECT_EQ(Logged("PopRenderTargets(): Attempting to pop from empty stack."), 1);
  EXPECT_EQ(gx->GetRenderTargets()->color[0], nullptr);
  // Only 30 targets fit beside the base, so just the 31st push is refused and logged.
  for (int i = 0; i < 31; ++i) gx->PushRenderTarget(target);  // the 31st does not fit beside the base
  EXPECT_EQ(Logged("PushRenderTargets(): Attempting to push to full stack."), 1);
  int width = 0, height = 0;
  // The reported size is that of the top target, 32 × 16; once all are popped it is the 640 × 480
  // frame again.
  gx->GetRenderTargetSize(&width, &height);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 16);
  // 30 pops succeed; the 31st meets the base, giving the second logged target pop.
  for (int i = 0; i < 31; ++i) gx->PopRenderTargets();
  EXPECT_EQ(Logged("PopRenderTargets(): Attempting to pop from empty stack."), 2);
  EXPECT_EQ(Logged("PopWorldTransform(): Attempting to pop from empty stack."), 1);  // only the base pop
  gx->GetRenderTargetSize(&width, &height);
  EXPECT_EQ(width, 640);
  int depths[4];
  ZTGraphics::GraphicsStackDepths(depths);
  EXPECT_EQ(depths[0], 0);
  EXPECT_EQ(depths[2], -1);
  EXPECT_EQ(depths[3], 1);
}

// Each pushed rectangle is intersected with the one below it and clipped to the 640 × 480 target:
// in the second case x spans 10–110 and 50–150 and y spans 20–70 and 0–40, leaving x 50–110 and y
// 20–40, sent as 50,20,60,20.
TEST_F(GraphicsTest, ScissorsClipAtZeroAndIntersect) {
  zt_bitmap_t *b = Bitmap("scissor");
  struct Case {
    std::vector<std::array<int, 4>> pushes;
    std::string applied;
  } cases[] = {
      {{{10, 20, 100, 50}}, "10,20,100,50"},
      {{{10, 20, 100, 50}, {50, 0, 100, 40}}, "50,20,60,20"},
      {{{0, 0, 10, 10}, {20, 20, 5, 5}}, "0,0,0,0"},  // disjoint: nothing drawn
      {{{-10, 0, 5, 5}}, "0,0,0,0"},                  // all of it left of 0
      {{{-10, -10, 30, 700}}, "0,0,20,480"},          // clipped to the target
  };
  for (const auto &c : cases) {
    for (const auto &p : c.pushes) gx->PushScissorRectangle(p[0], p[1], p[2], p[3]);
    renderer.ClearCounts();
    gx->DrawBitmap(b, 0, 0);
    Flush();
    ASSERT_FALSE(renderer.scissors.empty());
    EXPECT_EQ(renderer.scissors.back(), c.applied) << c.pushes.size() << " pushes";
    // Popping as many as were pushed starts the next case with no scissor.
    for (size_t i = 0; i < c.pushes.size(); ++i) gx->PopScissorRectangle();
  }
  // The inner rectangle is disjoint from the outer one; popping it must bring the outer rectangle
  // back unchanged.
  gx->PushScissorRectangle(10, 20, 100, 50);
  gx->PushScissorRectangle(500, 500, 5, 5);
  gx->PopScissorRectangle();  // the outer one again
  renderer.ClearCounts();
  gx->DrawBitmap(b, 0, 0);
  Flush();
  EXPECT_EQ(renderer.scissors.back(), "10,20,100,50");
  gx->PopScissorRectangle();
}

// A get of an already held name returns the same record without raising its count, and each
// release lowers it by one.
TEST_F(GraphicsTest, GetAndReleaseCountOnceEachRound) {
  // No loader yet: the bitmap stays known, which is enough for counting.
  zt_bitmap_t *b = gx->GetBitmap("sprites/ship");
  ASSERT_NE(b, nullptr);
  std::vector<int> counts = {b->reference_count};
  EXPECT_EQ(gx->GetBitmap("sprites/ship"), b);  // a second get does not count
  counts.push_back(b->reference_count);
  gx->ReleaseBitmap(b);
  counts.push_back(b->reference_count);
  EXPECT_EQ(gx->GetBitmap("sprites/ship"), b);
  counts.push_back(b->reference_count);
  gx->ReleaseBitmap(b);
  counts.push_back(b->reference_count);
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 0, 1, 0}));
  EXPECT_STREQ(b->name, "sprites/ship");
  // Ten extra releases leave the count at 0, and the count going below zero is logged.
  for (int i = 0; i < 10; ++i) gx->ReleaseBitmap(b);
  EXPECT_EQ(b->reference_count, 0);
  EXPECT_GE(Logged("Bitmap 'sprites/ship' reference count less than zero."), 1);
  // A name starting with a slash is rejected and replaced by the fallback name, so it returns the
  // same record as a null name; the fallback itself is not reported as invalid.
  EXPECT_EQ(gx->GetBitmap("/abs"), gx->GetBitmap(nullptr));
  EXPECT_EQ(Logged("Bitmap name '/abs' is not valid. Using '!NONE' instead."), 1);
  EXPECT_EQ(Logged("Bitmap name '!NONE'"), 0);
}

// Each dimension is clamped on its own to the renderer's maximum texture size, and any dimension
// below 1 becomes 1, so -5 × 0 becomes 1 × 1.
TEST_F(GraphicsTest, CreatedBitmapsClampAndZeroFill) {
  renderer.max_texture_size = 16384;
  zt_bitmap_t *wide = Bitmap("wide", 17000, 100);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->width, 16384);
  EXPECT_EQ(wide->height, 100);
  EXPECT_EQ(Logged("ZT_Graphics_CreateBitmap: bitmap 'wide' has too large dimension(s) (17000, 100), each dimension "
                   "is clamped to 16384."),
            1);
  zt_bitmap_t *tiny = Bitmap("tiny", -5, 0);
  EXPECT_EQ(tiny->width, 1);
  EXPECT_EQ(tiny->height, 1);
  ASSERT_NE(wide->pixels, nullptr);
  // All 16384 × 100 pixels of the clamped bitmap start at zero.
  EXPECT_TRUE(std::all_of(wide->pixels, wide->pixels + 16384 * 100, [](uint32_t p) { return p == 0; }));
  gx->RemoveBitmapHandle(wide);
  gx->RemoveBitmapHandle(tiny);
  gx->SetBitmapFrame(tiny, 3);  // no frames: nothing happens
}

// The table holds 3072 records: the 3073rd get returns null and logs once, the loop stops at that
// first null, and valid indexes run from 0 to 3071.
TEST_F(GraphicsTest, TheTableHolds3072Bitmaps) {
  std::vector<zt_bitmap_t *> made;
  zt_bitmap_t *last = nullptr;
  for (int i = 0; i < 4000; ++i) {
    last = gx->GetBitmapWithCacheMode(("fill/" + std::to_string(i)).c_str(), ZT_CACHE_NOTHING);
    if (!last) break;
    made.push_back(last);
  }
  EXPECT_EQ(last, nullptr);
  EXPECT_EQ(gx->GetBitmapCount(), 3072);
  EXPECT_EQ(Logged(" ! Zenta out of free bitmaps."), 1);
  EXPECT_EQ(gx->GetBitmapByIndex(3072), nullptr);
  EXPECT_EQ(gx->GetBitmapByIndex(-1), nullptr);
  for (zt_bitmap_t *b : made) gx->RemoveBitmapHandle(b);
}

// Releasing a render target to a count of 0 drops its texture but keeps its named record known;
// making it again returns the same record with a new texture.
TEST_F(GraphicsTest, HibernatedRenderTargetComesBackInTheSameRecord) {
  zt_bitmap_t *target = Bitmap("hibernate", 8, 8, true);
  ASSERT_NE(target->texture, nullptr);
  gx->ReleaseBitmap(target);
  EXPECT_EQ(target->reference_count, 0);
  EXPECT_EQ(target->state, ZT_BITMAP_STATE_KNOWN);
  EXPECT_EQ(target->texture, nullptr);
  EXPECT_STREQ(target->name, "hibernate");
  EXPECT_EQ(Bitmap("hibernate", 8, 8, true), target);
  EXPECT_EQ(target->state, ZT_BITMAP_STATE_LOADED);
  EXPECT_NE(target->texture, nullptr);
  gx->PushRenderTarget(target);
  // The released bitmap is still the current target, so the top of the stack goes back to the back
  // buffer (null color) and a message is logged.
  gx->ReleaseBitmap(target);  // still the current target: back to the back buffer first
  EXPECT_EQ(Logged("ZT_Graphics_ReleaseBitmap: Bitmap 'hibernate' is set as a render target."), 1);
  EXPECT_EQ(gx->GetRenderTargets()->color[0], nullptr);
  gx->PopRenderTargets();
  // The Bitmap call takes the record again before its target is read back once through the
  // renderer; a null bitmap reads nothing.
  EXPECT_TRUE(gx->CopyBitmapRenderTargetDataToPixels(Bitmap("hibernate", 8, 8, true)));
  EXPECT_EQ(renderer.reads, 1);
  EXPECT_FALSE(gx->CopyBitmapRenderTargetDataToPixels(nullptr));
}

// 8 threads × 200 rounds over 4 names, each making a render target and then releasing it; records
// must be shared by name, and the off-main check in TearDown shows none of this reached the
// renderer.
TEST_F(GraphicsTest, ThreadsGettingAndReleasingTheSameNamesShareRecords) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string name = "shared/" + std::to_string((i + t) % 4);
        zt_bitmap_t *b = Bitmap(name.c_str(), 8, 8, true);
        if (b) gx->ReleaseBitmap(b);
      }
    });
  for (std::thread &thread : threads) thread.join();
  ZTGraphics::EndGraphicsFrame();  // the main thread makes and destroys what was queued
  for (int k = 0; k < 4; ++k) {
    const std::string name = "shared/" + std::to_string(k);
    int records = 0;
    // Every table slot is scanned, so a name held by two records would be caught.
    for (int i = 0; i < gx->GetBitmapCount(); ++i) {
      zt_bitmap_t *b = gx->GetBitmapByIndex(i);
      if (b && b->name && name == b->name) {
        ++records;
        EXPECT_EQ(b->reference_count, 0) << name;
        EXPECT_EQ(b->busy, 0) << name;
      }
    }
    EXPECT_EQ(records, 1) << name;
  }
}

// A worker makes, locks, fills and unlocks the buffers; the main thread uploads them at
// EndGraphicsFrame, and their memory stays counted until a later frame destroys the queued
// releases.
TEST_F(GraphicsTest, BufferFilledByAWorkerDrawsAfterTheFrameService) {
  const ZTGraphics::BufferMemory before = ZTGraphics::GetBufferMemory();
  zt_vertex_buffer_t *vertices = nullptr;
  zt_index_buffer_t *indices = nullptr;
  std::thread worker([&] {
    vertices = gx->CreateVertexBuffer(7, nullptr, 4, 0);
    auto *v = static_cast<zt_vertex_t *>(gx->LockVertexBuffer(vertices));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 4; ++i) v[i] = zt_vertex_t{float(i & 1), float(i >> 1), 0.5f, 0xFF00FF00u, 0, 0};
    gx->UnlockVertexBuffer(vertices);
    const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
    indices = gx->CreateIndexBuffer(quad, 6, 0);
  });
  worker.join();
  // Counted from creation, while the contents still wait for the main thread.
  ZTGraphics::BufferMemory held = ZTGraphics::GetBufferMemory();
  // A vertex here is 24 bytes (4 vertices, 96 bytes) and an index is 2 bytes (6 indices, 12
  // bytes).
  EXPECT_EQ(held.vertex_bytes - before.vertex_bytes, 4 * 24);
  EXPECT_EQ(held.index_bytes - before.index_bytes, 6 * 2);
  // The peak is never below the current total.
  EXPECT_GE(held.peak_bytes, held.vertex_bytes + held.index_bytes);
  ZTGraphics::EndGraphicsFrame();
  gx->DrawBuffers(vertices, indices);
  gx->DrawBuffersRange(vertices, indices, 600);  // more than the buffer holds: clamped
  // A negative range draws nothing, as does a null vertex buffer below; the instanced call draws
  // the quad's 2 triangles 3 times.
  gx->DrawBuffersRange(vertices, indices, -3);
  gx->DrawBuffersInstanced(vertices, indices, 3);
  gx->DrawBuffers(nullptr, indices);
  EXPECT_EQ(renderer.draws, (std::vector<std::string>{"triangles 2", "triangles 2", "instanced 2 x 3"}));
  std::thread releaser([&] {
    gx->ReleaseVertexBuffer(vertices);
    gx->ReleaseIndexBuffer(indices);
  });
  releaser.join();
  held = ZTGraphics::GetBufferMemory();
  EXPECT_EQ(held.vertex_bytes - before.vertex_bytes, 4 * 24) << "queued releases still hold their memory";
  ZTGraphics::EndGraphicsFrame();  // destroys them on the main thread
  held = ZTGraphics::GetBufferMemory();
  EXPECT_EQ(held.vertex_bytes, before.vertex_bytes);
  EXPECT_EQ(held.index_bytes, before.index_bytes);
  // The peak keeps the high mark reached while both buffers were held.
  EXPECT_GE(held.peak_bytes, before.vertex_bytes + before.index_bytes + 4 * 24 + 6 * 2);
}

// At 640 × 480 and depth 0.5, (0, 0) lands at clip (-1, 1) and (640, 480) at (1, -1): one unit per
// pixel, with y pointing down.
TEST_F(GraphicsTest, DefaultProjectionIsOnePixelPerUnitAtDepthHalf) {
  zt_matrix_t p;
  gx->GetProjectionTransform(&p);
  auto clip = [&](float x, float y, float z) {
    float out[4];
    // Row r of the matrix is m[r*4] to m[r*4+3], applied to (x, y, z, 1) and then divided by w.
    for (int r = 0; r < 4; ++r) out[r] = p.m[r * 4] * x + p.m[r * 4 + 1] * y + p.m[r * 4 + 2] * z + p.m[r * 4 + 3];
    return std::array<float, 2>{out[0] / out[3], out[1] / out[3]};
  };
  EXPECT_NEAR(clip(0, 0, 0.5f)[0], -1.0f, 1e-5);
  EXPECT_NEAR(clip(0, 0, 0.5f)[1], 1.0f, 1e-5);
  EXPECT_NEAR(clip(640, 480, 0.5f)[0], 1.0f, 1e-5);
  EXPECT_NEAR(clip(640, 480, 0.5f)[1], -1.0f, 1e-5);
  // A point nearer than depth 0.5 lands past the right edge, so the projection has perspective.
  const float nearer = clip(640, 0, 0.25f)[0];
  EXPECT_GT(nearer, 1.0f);                         // closer than the draw depth: larger on screen
  gx->SetDefaultProjectionParameters(1, 0.5f, 1);  // near equal to far: ignored
  zt_matrix_t same;
  gx->GetProjectionTransform(&same);
  // The matrix stays byte for byte the same as before the call.
  EXPECT_EQ(memcmp(&same, &p, sizeof p), 0);
}

// The frame sends the program's drawing into the zoom targets and draws
// them back as one quad; the program sees a screen-sized target, and what
// it leaves pushed does not strand the zoom target on the stack.
TEST_F(GraphicsTest, OverlayZoomDrawsTheProgramThroughScreenSizedTargets) {
  ZTGraphics::BeginOverlayZoom(1.0000001f);  // within the tolerance: no zoom
  EXPECT_EQ(gx->GetRenderTargets()->color[0], nullptr);
  ZTGraphics::EndOverlayZoom();

  // A zoom of 2 pushes a color and a depth target, while the program still sees the 640 × 480
  // screen size.
  ZTGraphics::BeginOverlayZoom(2.0f);
  const zt_render_target_set_t *set = gx->GetRenderTargets();
  ASSERT_NE(set->color[0], nullptr);
  EXPECT_STREQ(set->color[0]->name, "OVERLAY_ZOOM_COLOR");
  ASSERT_NE(set->depth, nullptr);
  EXPECT_STREQ(set->depth->name, "OVERLAY_ZOOM_DEPTH");
  zt_bitmap_t *color = set->color[0];
  int width = 0, height = 0;
  gx->GetRenderTargetSize(&width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  zt_bitmap_t *program_target = Bitmap("program_target", 8, 8, true);
  gx->PushRenderTarget(program_target);  // left pushed by the program
  renderer.ClearCounts();
  // Ending the zoom unwinds what the program left pushed, draws the zoom color target back as one
  // quad, and leaves only the base, with no failed pop.
  ZTGraphics::EndOverlayZoom();
  Flush();
  EXPECT_EQ(renderer.draws, (std::vector<std::string>{"triangles 2"}));
  int depths[4];
  ZTGraphics::GraphicsStackDepths(depths);
  EXPECT_EQ(depths[3], 1);
  EXPECT_EQ(Logged("Attempting to pop from empty stack."), 0);

  // A new screen size: the same records, resized.
  ZTGraphics::EndGraphicsFrame();
  // In the next frame, at 800 × 600, the zoom reuses the same color record, resized to the new
  // screen.
  ZTGraphics::BeginGraphicsFrame(800, 600);
  ZTGraphics::BeginOverlayZoom(0.5f);
  EXPECT_EQ(gx->GetRenderTargets()->color[0], color);
  EXPECT_EQ(color->width, 800);
  EXPECT_EQ(color->height, 600);
  // The zoom target is already gone here, yet ending the zoom must not pop the base.
  gx->PopRenderTargets();  // the program popped the zoom target itself
  ZTGraphics::EndOverlayZoom();
  ZTGraphics::GraphicsStackDepths(depths);
  EXPECT_EQ(depths[3], 1);
  EXPECT_EQ(Logged("Attempting to pop from empty stack."), 0);
}

}  // namespace
