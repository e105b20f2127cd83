/*
 * Batches 2D drawing into streamed vertex buffers and manages programs' vertex and index buffer
 * objects. Quads and lines are appended to the mapped streaming buffer and drawn by Flush, which
 * then moves to the next buffer of the ring; a mode change, a dirty state or a full buffer forces
 * a Flush first, and the direct draw paths flush before drawing so earlier batched vertices keep
 * their order. Buffer objects can be created, locked and released on other threads: when the
 * renderer may not act there, contents wait in a CPU copy on the upload queue and deletions wait
 * on the release queue until ServiceBufferQueues runs them.
 */
#include "graphics/batch_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "graphics/bitmap_table.h"
#include "graphics/high_level_renderer.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"

namespace ZTGraphics {
namespace {

using ZTRenderer::Buffer;
using ZTRenderer::CurrentRenderer;

// The two modes draw through different index buffers, so a batch holds vertices of one mode at a
// time.
enum Mode { kLines = 0, kQuads = 1 };

// State of the streaming batch and of the scratch buffers behind DrawTriangles and
// DrawVertexArray.
struct Batch {
  // Ring of streaming vertex buffers; Flush advances current to the next one.
  Buffer *streaming[kStreamingBuffers] = {};
  int current = 0;
  // Write pointer into streaming[current] while it is mapped; null otherwise, which EnsureMapped
  // and Flush test.
  zt_vertex_t *mapped = nullptr;
  // Vertices written since the last Flush.
  int count = 0;
  Mode mode = kQuads;
  Buffer *quad_indices = nullptr;
  Buffer *line_indices = nullptr;
  // Two buffer pairs used in turn by DrawTriangles, selected by triangle_pair.
  Buffer *triangle_vertices[2] = {};
  Buffer *triangle_indices[2] = {};
  int triangle_pair = 0;
  // Capacity counts vertices; a buffer is replaced only when a call needs more.
  std::map<uint32_t, std::pair<Buffer *, int>> array_vertices;  // format -> buffer, capacity
  Buffer *array_indices = nullptr;
  int array_index_capacity = 0;
  // Supplies z and color to every quad built by TemplateQuad and to DrawLine's vertices; kept
  // current by SetTemplateDepth and SetTemplateColor.
  zt_vertex_t quad_template[4] = {};
  zt_bitmap_t *white = nullptr;
};
Batch g_batch;

// A program's vertex or index buffer.
struct BufferObject {
  // Created on demand by EnsureGpu; stays null while the renderer may not be used on the calling
  // thread.
  Buffer *gpu = nullptr;
  std::vector<uint8_t> copy;  // contents waiting for the main thread
  // True while copy holds contents that UploadCopy has not yet written to gpu.
  bool has_copy = false;
  // Elements: vertices for a vertex buffer, 16-bit indices otherwise, as ByteSize multiplies.
  int count = 0;
  uint32_t usage = 0;
  uint32_t format = 0;
  bool vertex = false;
  // Set from LockObject to UnlockObject; a locked object is not drawn and both queues pass over
  // it.
  bool locked = false;
  // The lock handed out the GPU mapping itself rather than copy, so unlocking only unmaps.
  bool mapped = false;
  // Deletion was deferred to the release queue; such an object can no longer be locked or drawn.
  bool release_queued = false;
};
std::vector<BufferObject *> g_upload_queue, g_release_queue;  // under LOCK_UNKNOWN_GRAPHICS
BufferMemory g_buffer_memory;                                 // under LOCK_CORE_VARIABLE

// Exchanges the bytes at bits 16..23 and 0..7, leaving the others: 0x11223344 becomes 0x11443322.
uint32_t SwapRedBlue(uint32_t color) { return (color & 0xFF00FF00u) | (color >> 16 & 0xFFu) | (color & 0xFFu) << 16; }

bool WantsRGBA() {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  return renderer && renderer->WantsRGBAVertexColors();
}

ZTRenderer::Texture *TextureOf(const zt_bitmap_t *bitmap) {
  return static_cast<ZTRenderer::Texture *>(bitmap->texture);
}

// Maps the current streaming buffer lazily, on the first vertex after a Flush or creation.
bool EnsureMapped() {
  if (g_batch.mapped) return true;
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  Buffer *buffer = g_batch.streaming[g_batch.current];
  if (!renderer || !buffer) return false;
  g_batch.mapped = static_cast<zt_vertex_t *>(renderer->MapVertexBuffer(buffer));
  return g_batch.mapped != nullptr;
}

// Room for `vertices` more of `mode`, flushing and applying state as needed.
bool Prepare(ZTRenderer::Texture *texture, Mode mode, int vertices, int limit) {
  // The texture is set before the StateDirty checks below so those checks see it.
  SetBatchTexture(texture);
  // A full buffer is drawn and the ring advances: with the quad limit kBatchVertices - 5, a quad
  // is still accepted at count kBatchVertices - 5 and ends at kBatchVertices - 1.
  if (g_batch.count > limit) {
    Flush();
    if (StateDirty()) ApplyState();
  } else if (g_batch.mode != mode || StateDirty()) {
    if (g_batch.count > 0) Flush();
    if (StateDirty()) ApplyState();
  }
  // If the next buffer cannot be mapped the primitive is dropped rather than written.
  if (!EnsureMapped()) return false;
  g_batch.mode = mode;
  (void)vertices;
  return true;
}

void AddQuad(ZTRenderer::Texture *texture, const zt_vertex_t quad[4]) {
  if (!Prepare(texture, kQuads, 4, kBatchVertices - 5)) return;
  // Vertices are appended in call order; Flush draws them from index 0.
  memcpy(g_batch.mapped + g_batch.count, quad, 4 * sizeof(zt_vertex_t));
  g_batch.count += 4;
}

void AddLine(ZTRenderer::Texture *texture, const zt_vertex_t line[2]) {
  if (!Prepare(texture, kLines, 2, kBatchVertices - 3)) return;
  memcpy(g_batch.mapped + g_batch.count, line, 2 * sizeof(zt_vertex_t));
  g_batch.count += 2;
}

// A fully transparent draw is skipped, and every batch draw is limited to the main thread.
bool CanDrawBitmap(const zt_bitmap_t *bitmap) {
  return IsDrawable(bitmap) && GetDrawAlpha() > 0.0f && CurrentRenderer() && ZTThreading::IsMainThread();
}

// Corners in the order top-left, top-right, bottom-left, bottom-right, which the index pattern
// (0,1,2) (1,3,2) built in CreateBatchBuffers splits into two triangles.
void TemplateQuad(zt_vertex_t quad[4], const zt_bitmap_t *bitmap, float x, float y, float width, float height) {
  memcpy(quad, g_batch.quad_template, sizeof g_batch.quad_template);
  const float xs[4] = {x, x + width, x, x + width}, ys[4] = {y, y, y + height, y + height};
  const float us[4] = {bitmap->left, bitmap->right, bitmap->left, bitmap->right};
  const float vs[4] = {bitmap->top, bitmap->top, bitmap->bottom, bitmap->bottom};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = xs[i];
    quad[i].y = ys[i];
    quad[i].u = us[i];
    quad[i].v = vs[i];
  }
}

uint32_t PackColor(const float color[4]) {
  // NaN and infinities become 0, other values are clamped to 0..1 and rounded: 0.5 gives 128.
  auto byte = [](float v) { return uint32_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255)); };
  // Element 3 goes to the top byte, then elements 0, 1 and 2: {1, 0.5, 0, 1} packs to 0xFFFF8000
  // before any swap.
  const uint32_t packed = byte(color[3]) << 24 | byte(color[0]) << 16 | byte(color[1]) << 8 | byte(color[2]);
  return WantsRGBA() ? SwapRedBlue(packed) : packed;
}

Buffer *MakeVertexBuffer(uint32_t format, int count, uint32_t usage) {
  return CurrentRenderer() ? CurrentRenderer()->CreateVertexBuffer(format, count, usage, nullptr) : nullptr;
}

// Given contents are also written through a map; empty contents leave the buffer for later fills.
Buffer *MakeIndexBuffer(int count, uint32_t usage, const std::vector<uint16_t> &contents) {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (!renderer) return nullptr;
  Buffer *buffer = renderer->CreateIndexBuffer(count, usage, contents.empty() ? nullptr : contents.data());
  if (buffer && !contents.empty()) {
    void *target = renderer->MapIndexBuffer(buffer);
    if (target) memcpy(target, contents.data(), contents.size() * 2);
    renderer->UnmapIndexBuffer(buffer);
  }
  return buffer;
}

// Callers have checked CurrentRenderer. Triangles are index_count / 3, so 7 indices draw 2
// triangles and the last index is ignored.
void DrawTrianglesFrom(Buffer *vertices, int vertex_count, Buffer *indices, int index_count) {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  RefreshTransformConstants(CurrentShader());
  renderer->DrawIndexedTriangles(vertices, vertex_count, indices, index_count / 3);
}

// --- buffer objects ---------------------------------------------------------

size_t ByteSize(const BufferObject &b) { return size_t(b.count) * (b.vertex ? ZTRenderer::VertexSize(b.format) : 2); }

// A buffer object counts from its creation to its destruction, whether its
// contents are on the GPU yet or still waiting in a copy.
void CountBufferMemory(const BufferObject &b, int sign) {
  // sign is +1 on creation and -1 on destruction; bytes are computed before taking the lock.
  const int64_t bytes = sign * int64_t(ByteSize(b));
  ZTThreading::MutexHold hold(ZTThreading::LOCK_CORE_VARIABLE);
  (b.vertex ? g_buffer_memory.vertex_bytes : g_buffer_memory.index_bytes) += bytes;
  // The peak is the largest combined total seen after any change.
  g_buffer_memory.peak_bytes =
      std::max(g_buffer_memory.peak_bytes, g_buffer_memory.vertex_bytes + g_buffer_memory.index_bytes);
}

// The main thread may always use the renderer; another thread only when the renderer reports the
// asked capability bit.
bool MayUseRendererHere(uint32_t capability) {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  return renderer && (ZTThreading::IsMainThread() || (renderer->GetThreadingSupport() & capability));
}

// Repeat calls are cheap; without a renderer the object stays CPU-only and callers fall back to
// its copy.
bool EnsureGpu(BufferObject &b) {
  if (b.gpu) return true;
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (!renderer) return false;
  b.gpu = b.vertex ? renderer->CreateVertexBuffer(b.format, b.count, b.usage, nullptr)
                   : renderer->CreateIndexBuffer(b.count, b.usage, nullptr);
  return b.gpu != nullptr;
}

// Requires a renderer and a non-null gpu buffer, which callers establish with EnsureGpu first.
void *MapGpu(BufferObject &b) {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  return b.vertex ? renderer->MapVertexBuffer(b.gpu) : renderer->MapIndexBuffer(b.gpu);
}

void UnmapGpu(BufferObject &b) {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (b.vertex)
    renderer->UnmapVertexBuffer(b.gpu);
  else
    renderer->UnmapIndexBuffer(b.gpu);
}

// Main thread: the pending copy goes to the GPU buffer.
void UploadCopy(BufferObject &b) {
  // If no GPU buffer can be made, has_copy stays true and the copy waits for a later attempt.
  if (!b.has_copy || !EnsureGpu(b)) return;
  void *target = MapGpu(b);
  // At most ByteSize bytes go to the GPU, whatever the copy's length.
  if (target) memcpy(target, b.copy.data(), std::min(b.copy.size(), ByteSize(b)));
  UnmapGpu(b);
  b.copy.clear();
  // The CPU copy's memory is freed once its contents are on the GPU.
  b.copy.shrink_to_fit();
  b.has_copy = false;
}

// Linear search keeps each object on a queue at most once.
void QueueOnce(std::vector<BufferObject *> &queue, BufferObject *b) {
  if (std::find(queue.begin(), queue.end(), b) == queue.end()) queue.push_back(b);
}

// Capacity is returned when the queue uses a quarter or less of it: capacity 64 with 16 entries
// shrinks, 17 entries do not.
void ShrinkQueue(std::vector<BufferObject *> &queue) {
  if (queue.capacity() > 16 && queue.size() * 4 <= queue.capacity()) queue.shrink_to_fit();
}

void DestroyObject(BufferObject *b) {
  // The byte count is removed even without a renderer; the GPU buffer is destroyed only when one
  // exists.
  CountBufferMemory(*b, -1);
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (b->gpu && renderer) {
    if (b->vertex)
      renderer->DestroyVertexBuffer(b->gpu);
    else
      renderer->DestroyIndexBuffer(b->gpu);
  }
  delete b;
}

BufferObject *CreateObject(bool vertex, uint32_t format, const void *data, int count, uint32_t usage) {
  // A count of zero or less is refused with a log entry and a null handle.
  if (count <= 0) {
    ZT_LOG(ZT_LOG_ERROR, "ZT_Graphics_Create%sBuffer: invalid element count %d.", vertex ? "Vertex" : "Index", count);
    return nullptr;
  }
  auto *b = new BufferObject;
  b->vertex = vertex;
  b->format = format;
  b->count = count;
  b->usage = usage;
  // Memory counts from creation, before any contents exist anywhere.
  CountBufferMemory(*b, 1);
  // Without data no GPU buffer is made now; it is created on the first lock or draw.
  if (!data) return b;
  ZTThreading::MutexHold hold(ZTThreading::LOCK_UNKNOWN_GRAPHICS);
  // If this thread may not create buffers or creation fails, the data is kept in a copy and
  // queued.
  if (MayUseRendererHere(ZTRenderer::kThreadBufferCreate) && EnsureGpu(*b)) {
    void *target = MapGpu(*b);
    if (target) memcpy(target, data, ByteSize(*b));
    UnmapGpu(*b);
  } else {
    // Exactly ByteSize bytes are read from data, so the caller's array must hold count elements of
    // the format.
    b->copy.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + ByteSize(*b));
    b->has_copy = true;
    QueueOnce(g_upload_queue, b);
  }
  return b;
}

void *LockObject(BufferObject *b) {
  if (!b) return nullptr;
  ZTThreading::MutexHold hold(ZTThreading::LOCK_UNKNOWN_GRAPHICS);
  // A buffer awaiting deletion cannot be locked; the caller gets null.
  if (b->release_queued) return nullptr;
  b->locked = true;
  // A pending copy holds newer contents than the GPU buffer, so the copy is handed out instead of
  // the mapping.
  if (MayUseRendererHere(ZTRenderer::kThreadBufferMap) && !b->has_copy && EnsureGpu(*b)) {
    void *pointer = MapGpu(*b);
    b->mapped = pointer != nullptr;
    if (pointer) return pointer;
  }
  // An existing copy is reused so earlier writes not yet uploaded survive; a new copy starts
  // zero-filled.
  if (!b->has_copy) {
    b->copy.assign(ByteSize(*b), 0);
    b->has_copy = true;
  }
  // Queued while still locked; ServiceBufferQueues skips it until UnlockObject clears locked.
  QueueOnce(g_upload_queue, b);
  return b->copy.data();
}

void UnlockObject(BufferObject *b) {
  if (!b) return;
  ZTThreading::MutexHold hold(ZTThreading::LOCK_UNKNOWN_GRAPHICS);
  // Unlocking a buffer that is not locked does nothing.
  if (!b->locked) return;
  b->locked = false;
  if (b->mapped) {
    UnmapGpu(*b);
    b->mapped = false;
    return;
  }
  // The main thread uploads at once and takes the object off the queue; other threads leave it for
  // ServiceBufferQueues.
  if (ZTThreading::IsMainThread()) {
    UploadCopy(*b);
    g_upload_queue.erase(std::remove(g_upload_queue.begin(), g_upload_queue.end(), b), g_upload_queue.end());
  } else {
    QueueOnce(g_upload_queue, b);
  }
}

void ReleaseObject(BufferObject *b) {
  if (!b) return;
  ZTThreading::MutexHold hold(ZTThreading::LOCK_UNKNOWN_GRAPHICS);
  // Taken off the upload queue first so nothing uploads into a buffer on its way out.
  g_upload_queue.erase(std::remove(g_upload_queue.begin(), g_upload_queue.end(), b), g_upload_queue.end());
  // Off the main thread a GPU buffer cannot be destroyed here, so deletion is deferred; repeated
  // releases push it only once.
  if (!ZTThreading::IsMainThread() && b->gpu) {
    if (!b->release_queued) g_release_queue.push_back(b);
    b->release_queued = true;
    return;
  }
  // On the main thread a deferred release is left to ServiceBufferQueues rather than deleted
  // twice.
  if (b->release_queued) return;  // already on its way out
  DestroyObject(b);
}

// Main thread: GPU buffers created and filled before a draw.
bool ReadyToDraw(BufferObject *b) {
  if (!b || b->release_queued) return false;
  ZTThreading::MutexHold hold(ZTThreading::LOCK_UNKNOWN_GRAPHICS);
  // A buffer the caller is still writing is not drawn; a pending copy is uploaded just before use.
  if (b->locked) return false;
  if (b->has_copy) UploadCopy(*b);
  return EnsureGpu(*b);
}

void DrawObjects(BufferObject *v, BufferObject *i, int index_count, int instances) {
  // The first object must be a vertex buffer and the second an index buffer, on the main thread
  // with a renderer.
  if (!v || !i || !v->vertex || i->vertex || !CurrentRenderer() || !ZTThreading::IsMainThread()) return;
  // The count is clamped to the index buffer: asking 100 from 36 indices draws 12 triangles; fewer
  // than 3 draw nothing.
  index_count = std::clamp(index_count, 0, i->count);
  if (index_count < 3) return;
  // Batched sprites are drawn first so they stay behind what this call draws.
  Flush();
  if (StateDirty()) ApplyState();
  if (!ReadyToDraw(v) || !ReadyToDraw(i)) return;
  RefreshTransformConstants(CurrentShader());
  // Only a positive instance count takes the instanced path.
  if (instances > 0)
    CurrentRenderer()->DrawIndexedTrianglesInstanced(v->gpu, v->count, i->gpu, index_count / 3, instances);
  else
    CurrentRenderer()->DrawIndexedTriangles(v->gpu, v->count, i->gpu, index_count / 3);
}

}  // namespace

// Destroying first lets this run again, for example after the renderer changes, without leaking
// the old buffers.
void CreateBatchBuffers() {
  DestroyBatchBuffers();
  for (Buffer *&buffer : g_batch.streaming) buffer = MakeVertexBuffer(7, kBatchVertices, 0);
  // 96 quads of 6 indices fill the 576-entry quad index buffer; lines use one index per vertex.
  std::vector<uint16_t> quads(576), lines(kBatchVertices);
  for (int q = 0; q < 96; ++q) {
    const uint16_t first = uint16_t(4 * q);
    // Two triangles per quad sharing corners 1 and 2: quad 1 gives 4, 5, 6, 5, 7, 6.
    const uint16_t order[6] = {
        first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 1), uint16_t(first + 3), uint16_t(first + 2)};
    memcpy(&quads[size_t(q) * 6], order, sizeof order);
  }
  for (int i = 0; i < kBatchVertices; ++i) lines[size_t(i)] = uint16_t(i);
  g_batch.quad_indices = MakeIndexBuffer(576, ZT_BUFFER_USAGE_STATIC, quads);
  g_batch.line_indices = MakeIndexBuffer(kBatchVertices, ZT_BUFFER_USAGE_STATIC, lines);
  // Both pairs get kTriangleLimit vertices and indices, the most DrawTriangles accepts.
  for (int pair = 0; pair < 2; ++pair) {
    g_batch.triangle_vertices[pair] = MakeVertexBuffer(7, kTriangleLimit, 0);
    g_batch.triangle_indices[pair] = MakeIndexBuffer(kTriangleLimit, 0, {});
  }
  // Prepared in advance for these formats; DrawVertexArray grows or adds slots on demand.
  for (uint32_t format : {1u, 15u, 47u, 111u})
    g_batch.array_vertices[format] = {MakeVertexBuffer(format, kBatchVertices, 0), kBatchVertices};
  g_batch.current = 0;
  g_batch.count = 0;
  g_batch.mode = kQuads;
  // The template picks up the current depth and colour so the first quads match the draw state.
  SetTemplateDepth(GetDrawDepth());
  SetTemplateColor(RendererColor(PackedDrawColor()));
}

void DestroyBatchBuffers() {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  // A mapped streaming buffer is unmapped before the buffers are destroyed.
  if (g_batch.mapped && renderer) renderer->UnmapVertexBuffer(g_batch.streaming[g_batch.current]);
  g_batch.mapped = nullptr;
  g_batch.count = 0;
  auto vertex = [&](Buffer *&b) {
    if (b && renderer) renderer->DestroyVertexBuffer(b);
    b = nullptr;
  };
  auto index = [&](Buffer *&b) {
    if (b && renderer) renderer->DestroyIndexBuffer(b);
    b = nullptr;
  };
  for (Buffer *&b : g_batch.streaming) vertex(b);
  index(g_batch.quad_indices);
  index(g_batch.line_indices);
  for (int pair = 0; pair < 2; ++pair) {
    vertex(g_batch.triangle_vertices[pair]);
    index(g_batch.triangle_indices[pair]);
  }
  for (auto &entry : g_batch.array_vertices) vertex(entry.second.first);
  // Clearing the map drops the slots DrawVertexArray added as well as the prepared ones.
  g_batch.array_vertices.clear();
  index(g_batch.array_indices);
  g_batch.array_index_capacity = 0;
}

void SetWhiteBitmap(zt_bitmap_t *bitmap) { g_batch.white = bitmap; }
zt_bitmap_t *WhiteBitmap() { return g_batch.white; }

// True while quads or lines wait for a Flush.
bool BatchHasVertices() { return g_batch.count > 0; }

void SetTemplateDepth(float z) {
  for (zt_vertex_t &v : g_batch.quad_template) v.z = z;
}

void SetTemplateColor(uint32_t renderer_color) {
  for (zt_vertex_t &v : g_batch.quad_template) v.color = renderer_color;
}

void Flush() {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  // Nothing is mapped when no vertex was added since the last Flush, so there is nothing to draw.
  if (!renderer || !g_batch.mapped) return;
  Buffer *buffer = g_batch.streaming[g_batch.current];
  renderer->UnmapVertexBuffer(buffer);
  g_batch.mapped = nullptr;
  if (g_batch.count > 0) {
    RefreshTransformConstants(CurrentShader());
    // Two triangles per four vertices: 8 vertices draw 4 triangles from quad_indices.
    if (g_batch.mode == kQuads)
      renderer->DrawIndexedTriangles(buffer, g_batch.count, g_batch.quad_indices, g_batch.count * 2 / 4);
    else
      renderer->DrawIndexedLines(buffer, g_batch.line_indices, g_batch.count / 2);
  }
  // The count is reset and the ring advances even when no vertex was drawn.
  g_batch.count = 0;
  g_batch.current = (g_batch.current + 1) % kStreamingBuffers;
}

void DrawBitmap(zt_bitmap_t *bitmap, float x, float y) {
  // The quad covers the bitmap's own pixel size with its full texture rectangle.
  if (!CanDrawBitmap(bitmap)) return;
  zt_vertex_t quad[4];
  TemplateQuad(quad, bitmap, x, y, float(bitmap->width), float(bitmap->height));
  AddQuad(TextureOf(bitmap), quad);
}

void DrawBitmapRegion(zt_bitmap_t *bitmap, float x, float y, float source_x, float source_y, float width,
                      float height) {
  // A bitmap with no pixels is refused, which keeps the divisions below away from zero.
  if (!CanDrawBitmap(bitmap) || bitmap->width <= 0 || bitmap->height <= 0) return;
  zt_vertex_t quad[4];
  TemplateQuad(quad, bitmap, x, y, width, height);
  const float du = bitmap->right - bitmap->left, dv = bitmap->bottom - bitmap->top;
  // Pixels map into the bitmap's texture rectangle: with left 0, right 0.5, width 64, source_x 16
  // and width 32, u runs from 0.125 to 0.375.
  const float u0 = bitmap->left + du * source_x / float(bitmap->width);
  const float u1 = bitmap->left + du * (source_x + width) / float(bitmap->width);
  const float v0 = bitmap->top + dv * source_y / float(bitmap->height);
  const float v1 = bitmap->top + dv * (source_y + height) / float(bitmap->height);
  const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    quad[i].u = us[i];
    quad[i].v = vs[i];
  }
  AddQuad(TextureOf(bitmap), quad);
}

void DrawBitmapRotated(zt_bitmap_t *bitmap, float x, float y, float width, float height, float angle) {
  if (!CanDrawBitmap(bitmap)) return;
  zt_vertex_t quad[4];
  // The template gives depth, colour and texture coordinates; positions are replaced below.
  TemplateQuad(quad, bitmap, 0, 0, 0, 0);
  // An odd pixel size has its centre inside a pixel: shift it so the corners
  // meet pixel edges.
  const float cx = x + ((bitmap->width & 1) ? 0.5f : 0.0f), cy = y + ((bitmap->height & 1) ? 0.5f : 0.0f);
  // Each corner offset from the centre is rotated by angle: at angle 0 the corners sit at the
  // centre plus or minus half the size.
  const float c = std::cos(angle), s = std::sin(angle);
  const float dx[4] = {-width / 2, width / 2, -width / 2, width / 2};
  const float dy[4] = {-height / 2, -height / 2, height / 2, height / 2};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = cx + dx[i] * c - dy[i] * s;
    quad[i].y = cy + dx[i] * s + dy[i] * c;
  }
  AddQuad(TextureOf(bitmap), quad);
}

void DrawBitmapQuad(zt_bitmap_t *bitmap, const zt_vertex_t vertices[4]) {
  if (!vertices) return;
  // A null bitmap draws with the white bitmap.
  if (!bitmap) bitmap = g_batch.white;
  if (!CanDrawBitmap(bitmap)) return;
  zt_vertex_t quad[4];
  memcpy(quad, vertices, sizeof quad);
  for (zt_vertex_t &v : quad) {
    // Caller colours are in the packed order PackColor produces and are reordered for renderers
    // that want RGBA.
    if (WantsRGBA()) v.color = SwapRedBlue(v.color);
    // Caller u and v run 0..1 across the bitmap and are mapped into its texture rectangle.
    v.u = bitmap->left + (bitmap->right - bitmap->left) * v.u;
    v.v = bitmap->top + (bitmap->bottom - bitmap->top) * v.v;
  }
  AddQuad(TextureOf(bitmap), quad);
}

void DrawFilledRectangle(float x, float y, float width, float height) {
  zt_bitmap_t *white = g_batch.white;
  if (!IsDrawable(white) || !CurrentRenderer() || !ZTThreading::IsMainThread()) return;
  zt_vertex_t quad[4];
  TemplateQuad(quad, white, x, y, width, height);
  // Every corner samples the same texture point, so the rectangle takes the template colour alone.
  for (zt_vertex_t &v : quad) v.u = v.v = 0.5f;
  AddQuad(TextureOf(white), quad);
}

void DrawThickLine(zt_bitmap_t *bitmap, float x0, float y0, float x1, float y1, float start_width, float end_width,
                   const float start_color[4], const float end_color[4]) {
  if (!bitmap) bitmap = g_batch.white;
  if (!CanDrawBitmap(bitmap)) return;
  const float dx = x1 - x0, dy = y1 - y0, length = std::sqrt(dx * dx + dy * dy);
  // Also rejects NaN, since a failed comparison returns; a zero-length line has no direction for
  // its normal.
  if (!(length >= 1e-6f)) return;
  const float nx = -dy / length, ny = dx / length;  // unit normal
  static const float white[4] = {1, 1, 1, 1};
  const uint32_t c0 = PackColor(start_color ? start_color : white), c1 = PackColor(end_color ? end_color : white);
  zt_vertex_t quad[4];
  TemplateQuad(quad, bitmap, 0, 0, 0, 0);
  const float h0 = start_width / 2, h1 = end_width / 2;
  // Each end is widened by half its width along the normal: from (0,0) to (10,0) with widths 4 and
  // 2, the corners are (0,2), (10,1), (0,-2), (10,-1).
  const float xs[4] = {x0 + nx * h0, x1 + nx * h1, x0 - nx * h0, x1 - nx * h1};
  const float ys[4] = {y0 + ny * h0, y1 + ny * h1, y0 - ny * h0, y1 - ny * h1};
  // The colour runs from start to end along the line, matching the corner order.
  const uint32_t colors[4] = {c0, c1, c0, c1};
  for (int i = 0; i < 4; ++i) {
    quad[i].x = xs[i];
    quad[i].y = ys[i];
    quad[i].color = colors[i];
  }
  AddQuad(TextureOf(bitmap), quad);
}

void DrawLine(float x0, float y0, float x1, float y1) {
  zt_bitmap_t *white = g_batch.white;
  if (!IsDrawable(white) || !CurrentRenderer() || !ZTThreading::IsMainThread()) return;
  // The first two template vertices supply depth and colour for both ends.
  zt_vertex_t line[2] = {g_batch.quad_template[0], g_batch.quad_template[1]};
  line[0].x = x0;
  line[0].y = y0;
  line[1].x = x1;
  line[1].y = y1;
  for (zt_vertex_t &v : line) v.u = v.v = 0.5f;
  AddLine(TextureOf(white), line);
}

void DrawLineVertices(const zt_vertex_t vertices[2]) {
  zt_bitmap_t *white = g_batch.white;
  if (!vertices || !IsDrawable(white) || !CurrentRenderer() || !ZTThreading::IsMainThread()) return;
  zt_vertex_t line[2] = {vertices[0], vertices[1]};
  // Like DrawBitmapQuad, caller colours are reordered for RGBA renderers.
  if (WantsRGBA())
    for (zt_vertex_t &v : line) v.color = SwapRedBlue(v.color);
  AddLine(TextureOf(white), line);
}

void DrawTriangles(zt_bitmap_t *bitmap, const zt_vertex_t *vertices, int vertex_count, const uint16_t *indices,
                   int index_count) {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (!renderer || !ZTThreading::IsMainThread()) return;
  // Batched vertices are drawn first so this call keeps its place in the drawing order.
  Flush();
  // Over-limit counts are reported and the call is skipped; kTriangleLimit is the size of each
  // triangle buffer pair.
  if (vertex_count > kTriangleLimit) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                            "BatchRenderer::DrawTriangles(): too many vertices (%i, max %i), draw using vertex and "
                            "index buffers instead. Not drawing at this call.",
                            vertex_count, kTriangleLimit);
    return;
  }
  if (index_count > kTriangleLimit) {
    ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                            "BatchRenderer::DrawTriangles(): too many indices (%i, max %i), draw using vertex and "
                            "index buffers instead. Not drawing at this call.",
                            index_count, kTriangleLimit);
    return;
  }
  // At least one triangle's worth of indices is needed.
  if (!vertices || !indices || vertex_count <= 0 || index_count < 3) return;
  // An index past the vertices would make the GPU read outside the buffer.
  for (int i = 0; i < index_count; ++i) {
    // Each index is checked before any buffer is touched, so one bad index skips the whole call.
    if (indices[i] >= vertex_count) {
      ZTPopup::ShowErrorPopup(ZT_LOG_WARNING,
                              "BatchRenderer::DrawTriangles(): index %i is %i, but there are only %i vertices. Not "
                              "drawing at this call.",
                              i, int(indices[i]), vertex_count);
      return;
    }
  }
  if (!bitmap) bitmap = g_batch.white;
  if (!IsDrawable(bitmap)) return;
  SetBatchTexture(TextureOf(bitmap));
  g_batch.mode = kQuads;
  if (StateDirty()) ApplyState();
  // Consecutive calls alternate between the two buffer pairs.
  const int pair = g_batch.triangle_pair;
  Buffer *vb = g_batch.triangle_vertices[pair], *ib = g_batch.triangle_indices[pair];
  if (!vb || !ib) return;
  auto *v = static_cast<zt_vertex_t *>(renderer->MapVertexBuffer(vb));
  if (v) {
    memcpy(v, vertices, size_t(vertex_count) * sizeof(zt_vertex_t));
    if (WantsRGBA())
      for (int i = 0; i < vertex_count; ++i) v[i].color = SwapRedBlue(v[i].color);
  }
  renderer->UnmapVertexBuffer(vb);
  void *target = renderer->MapIndexBuffer(ib);
  if (target) memcpy(target, indices, size_t(index_count) * 2);
  renderer->UnmapIndexBuffer(ib);
  DrawTrianglesFrom(vb, vertex_count, ib, index_count);
  g_batch.triangle_pair = 1 - pair;
}

void DrawVertexArray(uint32_t format, const void *vertices, int vertex_count, const uint16_t *indices,
                     int index_count) {
  ZTRenderer::RendererImplementation *renderer = CurrentRenderer();
  if (!renderer || !ZTThreading::IsMainThread() || !vertices || !indices || vertex_count <= 0 || index_count < 3)
    return;
  // Unlike DrawTriangles, an out-of-range index skips the call without a report.
  for (int i = 0; i < index_count; ++i)
    if (indices[i] >= vertex_count) return;
  // These formats keep their own slot; any other format shares slot 0.
  const uint32_t key =
      format == 1 || format == 7 || format == 15 || format == 47 || format == 111 || format == 385 || format == 399
          ? format
          : 0;
  auto &[buffer, capacity] = g_batch.array_vertices[key];
  // Buffers only grow: a slot is replaced when its capacity is below vertex_count, never shrunk.
  if (!buffer || capacity < vertex_count || (key == 0 && buffer && capacity < vertex_count)) {
    if (buffer) renderer->DestroyVertexBuffer(buffer);
    buffer = renderer->CreateVertexBuffer(format, vertex_count, 0, nullptr);
    capacity = vertex_count;
  }
  // One index buffer serves every format and likewise only grows.
  if (!g_batch.array_indices || g_batch.array_index_capacity < index_count) {
    if (g_batch.array_indices) renderer->DestroyIndexBuffer(g_batch.array_indices);
    g_batch.array_indices = renderer->CreateIndexBuffer(index_count, 0, nullptr);
    g_batch.array_index_capacity = index_count;
  }
  if (!buffer || !g_batch.array_indices) return;
  void *target = renderer->MapVertexBuffer(buffer);
  // The copy size follows the format's vertex size, so vertices must hold vertex_count of them.
  if (target) memcpy(target, vertices, size_t(vertex_count) * ZTRenderer::VertexSize(format));
  renderer->UnmapVertexBuffer(buffer);
  target = renderer->MapIndexBuffer(g_batch.array_indices);
  if (target) memcpy(target, indices, size_t(index_count) * 2);
  renderer->UnmapIndexBuffer(g_batch.array_indices);
  // Batched vertices are drawn before this array; the batch uses its own buffers, so the uploads
  // above do not disturb it.
  Flush();
  if (StateDirty()) ApplyState();
  DrawTrianglesFrom(buffer, vertex_count, g_batch.array_indices, index_count);
}

zt_index_buffer_t *CreateIndexBuffer(const uint16_t *indices, int count, uint32_t usage) {
  return reinterpret_cast<zt_index_buffer_t *>(CreateObject(false, 0, indices, count, usage));
}
zt_vertex_buffer_t *CreateVertexBuffer(uint32_t format, const void *vertices, int count, uint32_t usage) {
  return reinterpret_cast<zt_vertex_buffer_t *>(CreateObject(true, format, vertices, count, usage));
}
void *LockIndexBuffer(zt_index_buffer_t *buffer) { return LockObject(reinterpret_cast<BufferObject *>(buffer)); }
void *LockVertexBuffer(zt_vertex_buffer_t *buffer) { return LockObject(reinterpret_cast<BufferObject *>(buffer)); }
void UnlockIndexBuffer(zt_index_buffer_t *buffer) { UnlockObject(reinterpret_cast<BufferObject *>(buffer)); }
void UnlockVertexBuffer(zt_vertex_buffer_t *buffer) { UnlockObject(reinterpret_cast<BufferObject *>(buffer)); }
void ReleaseIndexBuffer(zt_index_buffer_t *buffer) { ReleaseObject(reinterpret_cast<BufferObject *>(buffer)); }
void ReleaseVertexBuffer(zt_vertex_buffer_t *buffer) { ReleaseObject(reinterpret_cast<BufferObject *>(buffer)); }

// Draws the whole index buffer.
void DrawBuffers(zt_vertex_buffer_t *vertices, zt_index_buffer_t *indices) {
  auto *i = reinterpret_cast<BufferObject *>(indices);
  DrawObjects(reinterpret_cast<BufferObject *>(vertices), i, i ? i->count : 0, 0);
}

// index_count is clamped to the index buffer in DrawObjects.
void DrawBuffersRange(zt_vertex_buffer_t *vertices, zt_index_buffer_t *indices, int index_count) {
  DrawObjects(reinterpret_cast<BufferObject *>(vertices), reinterpret_cast<BufferObject *>(indices), index_count, 0);
}

void DrawBuffersInstanced(zt_vertex_buffer_t *vertices, zt_index_buffer_t *indices, int instances) {
  // Zero or negative instance counts draw nothing here rather than falling back to a plain draw.
  if (instances <= 0) return;
  auto *i = reinterpret_cast<BufferObject *>(indices);
  DrawObjects(reinterpret_cast<BufferObject *>(vertices), i, i ? i->count : 0, instances);
}

// A snapshot copied under the lock, consistent across its fields.
BufferMemory GetBufferMemory() {
  ZTThreading::MutexHold hold(ZTThreading::LOCK_CORE_VARIABLE);
  return g_buffer_memory;
}

// Main thread: runs the work other threads deferred. Locked objects stay queued for a later call.
void ServiceBufferQueues() {
  ZTThreading::MutexHold hold(ZTThreading::LOCK_UNKNOWN_GRAPHICS);
  std::vector<BufferObject *> kept;
  // Deferred deletions run before uploads.
  for (BufferObject *b : g_release_queue) {
    if (b->locked) {
      kept.push_back(b);
      continue;
    }
    DestroyObject(b);
  }
  g_release_queue.swap(kept);
  kept.clear();
  // Uploads contents that waited in CPU copies since their lock or creation.
  for (BufferObject *b : g_upload_queue) {
    if (b->locked) {
      kept.push_back(b);
      continue;
    }
    UploadCopy(*b);
  }
  g_upload_queue.swap(kept);
  // Both queues give back capacity once they have drained far enough.
  ShrinkQueue(g_release_queue);
  ShrinkQueue(g_upload_queue);
}

}  // namespace ZTGraphics
