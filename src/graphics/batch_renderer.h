// The batch renderer: collects the 2D primitives (bitmaps, quads,
// rectangles, lines) into 16 rotating streaming vertex buffers of 384
// vertices and draws each batch with one indexed draw over static index
// buffers; draws program triangle lists and vertex arrays; owns the
// program's vertex and index buffer objects.
//
// Usage: CreateBatchBuffers() once the renderer is ready (with the white
// bitmap made by the frame glue), the Draw* operations while drawing, Flush()
// before anything that must see the pixels, ServiceBufferQueues() once per
// frame on the main thread, DestroyBatchBuffers() before the renderer goes.
// Quads and lines need a loaded bitmap and (bitmap primitives) a draw
// colour alpha above 0; otherwise they return without touching the batch.
// Threads: drawing main only; buffer objects from any thread (the GPU side
// is completed by the main thread's per-frame service).
#pragma once
#include <cstdint>

#include "renderer/renderer_implementation.h"
#include "zenta.h"

namespace ZTGraphics {

constexpr int kStreamingBuffers = 16;
constexpr int kBatchVertices = 384;
constexpr int kTriangleLimit = 16384;

void CreateBatchBuffers();
void DestroyBatchBuffers();
void SetWhiteBitmap(zt_bitmap_t *bitmap);
zt_bitmap_t *WhiteBitmap();

void Flush();
bool BatchHasVertices();
void SetTemplateDepth(float z);
void SetTemplateColor(uint32_t renderer_color);

void DrawBitmap(zt_bitmap_t *bitmap, float x, float y);
void DrawBitmapRegion(zt_bitmap_t *bitmap, float x, float y, float source_x, float source_y, float width, float height);
void DrawBitmapRotated(zt_bitmap_t *bitmap, float x, float y, float width, float height, float angle);
void DrawBitmapQuad(zt_bitmap_t *bitmap, const zt_vertex_t vertices[4]);
void DrawFilledRectangle(float x, float y, float width, float height);
void DrawThickLine(zt_bitmap_t *bitmap, float x0, float y0, float x1, float y1, float start_width, float end_width,
                   const float start_color[4], const float end_color[4]);
void DrawLine(float x0, float y0, float x1, float y1);
void DrawLineVertices(const zt_vertex_t vertices[2]);
void DrawTriangles(zt_bitmap_t *bitmap, const zt_vertex_t *vertices, int vertex_count, const uint16_t *indices,
                   int index_count);
void DrawVertexArray(uint32_t format, const void *vertices, int vertex_count, const uint16_t *indices, int index_count);

zt_index_buffer_t *CreateIndexBuffer(const uint16_t *indices, int count, uint32_t usage);
zt_vertex_buffer_t *CreateVertexBuffer(uint32_t format, const void *vertices, int count, uint32_t usage);
void *LockIndexBuffer(zt_index_buffer_t *buffer);
void *LockVertexBuffer(zt_vertex_buffer_t *buffer);
void UnlockIndexBuffer(zt_index_buffer_t *buffer);
void UnlockVertexBuffer(zt_vertex_buffer_t *buffer);
void ReleaseIndexBuffer(zt_index_buffer_t *buffer);
void ReleaseVertexBuffer(zt_vertex_buffer_t *buffer);
void DrawBuffers(zt_vertex_buffer_t *vertices, zt_index_buffer_t *indices);
void DrawBuffersRange(zt_vertex_buffer_t *vertices, zt_index_buffer_t *indices, int index_count);
void DrawBuffersInstanced(zt_vertex_buffer_t *vertices, zt_index_buffer_t *indices, int instances);

// Queued releases, then queued uploads, of buffer objects. Main only.
void ServiceBufferQueues();

// Bytes held by the program's vertex buffers (vertex size times count) and
// index buffers (2 per index), for the memory panel of the debug overlay.
struct BufferMemory {
  int64_t vertex_bytes = 0;
  int64_t index_bytes = 0;
  int64_t peak_bytes = 0;  // the highest vertex + index total so far
};
// Threads: any.
BufferMemory GetBufferMemory();

}  // namespace ZTGraphics
