/* A program library that draws 50,000 4 x 4 sprites a frame, in blocks of
 * frames that alternate between three ways of drawing the same picture:
 *   engine  zt->graphics->DrawBitmap for every sprite
 *   stream  OpenGL by hand: 95 quads per orphaned, mapped buffer, one draw each
 *   single  OpenGL by hand: all quads in one buffer, one draw a frame
 * The hand-written loops use the program, texture, blend and constants the
 * engine left bound after drawing one sprite at the start of the frame, and
 * put back every binding they change, so the engine's state cache stays
 * true. Writes to the file named by FIXTURE_OUT:
 *   "check MODE HASH"           a hash of the first frame drawn in each mode
 *   "mode MODE FRAMES SECONDS SUBMIT"  the measured frames (each block's first
 *                               left out), their time and the part spent
 *                               handing the sprites to GL
 *   "done"
 * FIXTURE_BLOCK frames per block (default 4), FIXTURE_CYCLES measured rounds
 * of the three modes after one round of warm-up (default 12); FIXTURE_ONLY=N draws every block in mode N (0, 1
 * or 2), for profiling one way. Run by bench/sprites.py. */
#include <windows.h>
/* Needs windows.h first. */
#include <GL/gl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zenta.h"

#define SPRITES 50000
#define STREAM_QUADS 95
#define MODES 3

typedef char GLchar;
typedef ptrdiff_t GLsizeiptr;
typedef ptrdiff_t GLintptr;
#define GL_ARRAY_BUFFER 0x8892
#define GL_ELEMENT_ARRAY_BUFFER 0x8893
#define GL_ARRAY_BUFFER_BINDING 0x8894
#define GL_VERTEX_ARRAY_BINDING 0x85B5
#define GL_CURRENT_PROGRAM 0x8B8D
#define GL_STREAM_DRAW 0x88E0
#define GL_STATIC_DRAW 0x88E4
#define GL_MAP_WRITE_BIT 0x0002
#define GL_MAP_INVALIDATE_BUFFER_BIT 0x0008
#define GL_BGRA 0x80E1

typedef void(APIENTRY *GenBuffers)(GLsizei, GLuint *);
typedef void(APIENTRY *BindBuffer)(GLenum, GLuint);
typedef void(APIENTRY *BufferData)(GLenum, GLsizeiptr, const void *, GLenum);
typedef void *(APIENTRY *MapBufferRange)(GLenum, GLintptr, GLsizeiptr, GLbitfield);
typedef GLboolean(APIENTRY *UnmapBuffer)(GLenum);
typedef void(APIENTRY *GenVertexArrays)(GLsizei, GLuint *);
typedef void(APIENTRY *BindVertexArray)(GLuint);
typedef void(APIENTRY *VertexAttribPointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void *);
typedef void(APIENTRY *EnableVertexAttribArray)(GLuint);

static struct {
  GenBuffers GenBuffers;
  BindBuffer BindBuffer;
  BufferData BufferData;
  MapBufferRange MapBufferRange;
  UnmapBuffer UnmapBuffer;
  GenVertexArrays GenVertexArrays;
  BindVertexArray BindVertexArray;
  VertexAttribPointer VertexAttribPointer;
  EnableVertexAttribArray EnableVertexAttribArray;
} gl;

static zt_program_t *g_prog;
static const zt_api_t *zt;
static const zt_graphics_api_t *gx;
static zt_bitmap_t *g_sprite;
static float g_x[SPRITES], g_y[SPRITES];
static const char *const kModeNames[MODES] = {"engine", "stream", "single"};

/* The hand-written loops' objects: a vertex array each, a streaming buffer
 * of 95 quads and a whole-frame buffer, with static index buffers. */
static GLuint g_stream_array, g_stream_vertices, g_stream_indices;
static GLuint g_single_array, g_single_vertices, g_single_indices;
static int g_gl_ready;

static int g_block = 4, g_cycles = 12, g_frame, g_only = -1;
/* The first round of blocks is not measured: it pays for start-up (shader
 * compiles in the driver, first touches of memory) and would otherwise
 * slow whichever mode comes first. */
static int g_warm_up;
static double g_seconds[MODES], g_submit[MODES];
static int g_frames[MODES], g_checked[MODES];
static LARGE_INTEGER g_last, g_frequency;

typedef struct {
  float x, y, z;
  uint32_t color;
  float u, v;
} Vertex;

static void Say(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const char *out = getenv("FIXTURE_OUT");
  FILE *f = out ? fopen(out, "a") : NULL;
  if (f) {
    fprintf(f, "%s\n", text);
    fclose(f);
  }
}

static void *Proc(const char *name) {
  void *p = (void *)wglGetProcAddress(name);
  if (!p) Say("missing %s", name);
  return p;
}

static int LoadGL(void) {
  gl.GenBuffers = (GenBuffers)Proc("glGenBuffers");
  gl.BindBuffer = (BindBuffer)Proc("glBindBuffer");
  gl.BufferData = (BufferData)Proc("glBufferData");
  gl.MapBufferRange = (MapBufferRange)Proc("glMapBufferRange");
  gl.UnmapBuffer = (UnmapBuffer)Proc("glUnmapBuffer");
  gl.GenVertexArrays = (GenVertexArrays)Proc("glGenVertexArrays");
  gl.BindVertexArray = (BindVertexArray)Proc("glBindVertexArray");
  gl.VertexAttribPointer = (VertexAttribPointer)Proc("glVertexAttribPointer");
  gl.EnableVertexAttribArray = (EnableVertexAttribArray)Proc("glEnableVertexAttribArray");
  void **all = (void **)&gl;
  for (size_t i = 0; i < sizeof gl / sizeof(void *); ++i)
    if (!all[i]) return 0;
  return 1;
}

/* The engine's vertex layout: position at 0, colour (B, G, R, A bytes) at
 * 1, texture coordinate at 2. */
static void SetVertexLayout(void) {
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void *)0);
  gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (const void *)12);
  gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (const void *)16);
  for (GLuint i = 0; i < 3; ++i) gl.EnableVertexAttribArray(i);
}

static void MakeArray(GLuint *array, GLuint *vertices, GLuint *indices, int quads, int wide) {
  gl.GenVertexArrays(1, array);
  gl.BindVertexArray(*array);
  gl.GenBuffers(1, vertices);
  gl.BindBuffer(GL_ARRAY_BUFFER, *vertices);
  gl.BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)quads * 4 * sizeof(Vertex), NULL, GL_STREAM_DRAW);
  SetVertexLayout();
  gl.GenBuffers(1, indices);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, *indices);
  const size_t size = (size_t)quads * 6 * (wide ? 4 : 2);
  unsigned char *data = malloc(size);
  for (int q = 0; q < quads; ++q) {
    const uint32_t first = (uint32_t)q * 4, order[6] = {first, first + 1, first + 2, first + 1, first + 3, first + 2};
    for (int k = 0; k < 6; ++k) {
      if (wide)
        ((uint32_t *)data)[q * 6 + k] = order[k];
      else
        ((uint16_t *)data)[q * 6 + k] = (uint16_t)order[k];
    }
  }
  gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)size, data, GL_STATIC_DRAW);
  free(data);
}

/* The same four vertices the engine writes for DrawBitmap at (x, y). */
static void WriteQuad(Vertex *v, float x, float y, float z) {
  const float w = (float)g_sprite->width, h = (float)g_sprite->height;
  const Vertex quad[4] = {{x, y, z, 0xFFFFFFFFu, g_sprite->left, g_sprite->top},
                          {x + w, y, z, 0xFFFFFFFFu, g_sprite->right, g_sprite->top},
                          {x, y + h, z, 0xFFFFFFFFu, g_sprite->left, g_sprite->bottom},
                          {x + w, y + h, z, 0xFFFFFFFFu, g_sprite->right, g_sprite->bottom}};
  memcpy(v, quad, sizeof quad);
}

static int Init(void) {
  zt = g_prog->api;
  gx = zt->graphics;
  zt_bitmap_parameters_t p;
  memset(&p, 0, sizeof p);
  p.format = ZT_TEXTURE_FORMAT_RGBA8;
  p.type = ZT_TEXTURE_TYPE_2D;
  p.mip_levels = 1;
  p.width = p.height = 4;
  p.depth = 1;
  g_sprite = gx->CreateBitmap("sprite", &p);
  if (!g_sprite) return 0;
  /* Opaque corners, a half-transparent middle: blending matters. */
  for (int i = 0; i < 16; ++i) {
    const int inner = (i % 4 == 1 || i % 4 == 2) && (i / 4 == 1 || i / 4 == 2);
    g_sprite->pixels[i] = inner ? 0x80FF8040u : 0xFF20C0FFu;
  }
  gx->RefreshBitmap(g_sprite);
  /* Over a 640 x 480 window, layer after layer, a few pixels apart. */
  for (int i = 0; i < SPRITES; ++i) {
    const int layer = i / (159 * 119), cell = i % (159 * 119);
    g_x[i] = (float)(cell % 159 * 4 + layer);
    g_y[i] = (float)(cell / 159 * 4 + layer);
  }
  if (getenv("FIXTURE_BLOCK")) g_block = atoi(getenv("FIXTURE_BLOCK"));
  if (getenv("FIXTURE_CYCLES")) g_cycles = atoi(getenv("FIXTURE_CYCLES"));
  if (getenv("FIXTURE_ONLY")) g_only = atoi(getenv("FIXTURE_ONLY")) % MODES;
  if (g_block < 2) g_block = 2;
  if (g_cycles < 1) g_cycles = 1;
  g_warm_up = g_block * MODES;
  if (g_cycles % MODES) g_cycles += MODES - g_cycles % MODES; /* whole rotations */
  QueryPerformanceFrequency(&g_frequency);
  return 1;
}

static void DrawEngine(void) {
  for (int i = 0; i < SPRITES; ++i) gx->DrawBitmap(g_sprite, g_x[i], g_y[i]);
}

static void DrawStream(float z) {
  gl.BindVertexArray(g_stream_array);
  gl.BindBuffer(GL_ARRAY_BUFFER, g_stream_vertices);
  const GLsizeiptr size = STREAM_QUADS * 4 * sizeof(Vertex);
  for (int first = 0; first < SPRITES; first += STREAM_QUADS) {
    const int quads = SPRITES - first < STREAM_QUADS ? SPRITES - first : STREAM_QUADS;
    gl.BufferData(GL_ARRAY_BUFFER, size, NULL, GL_STREAM_DRAW);
    Vertex *v = gl.MapBufferRange(GL_ARRAY_BUFFER, 0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!v) return;
    for (int q = 0; q < quads; ++q) WriteQuad(v + q * 4, g_x[first + q], g_y[first + q], z);
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
    glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, NULL);
  }
}

static void DrawSingle(float z) {
  gl.BindVertexArray(g_single_array);
  gl.BindBuffer(GL_ARRAY_BUFFER, g_single_vertices);
  const GLsizeiptr size = (GLsizeiptr)SPRITES * 4 * sizeof(Vertex);
  gl.BufferData(GL_ARRAY_BUFFER, size, NULL, GL_STREAM_DRAW);
  Vertex *v = gl.MapBufferRange(GL_ARRAY_BUFFER, 0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
  if (!v) return;
  for (int q = 0; q < SPRITES; ++q) WriteQuad(v + q * 4, g_x[q], g_y[q], z);
  gl.UnmapBuffer(GL_ARRAY_BUFFER);
  glDrawElements(GL_TRIANGLES, SPRITES * 6, GL_UNSIGNED_INT, NULL);
}

/* The hand-written loops around the state the engine left bound. */
static void DrawByHand(int mode) {
  GLint array = 0, buffer = 0, program = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (!g_gl_ready) {
    g_gl_ready = LoadGL() ? 1 : -1;
    if (g_gl_ready > 0) {
      MakeArray(&g_stream_array, &g_stream_vertices, &g_stream_indices, STREAM_QUADS, 0);
      MakeArray(&g_single_array, &g_single_vertices, &g_single_indices, SPRITES, 1);
    }
  }
  if (g_gl_ready > 0 && program) {
    if (mode == 1)
      DrawStream(gx->GetDrawDepth());
    else
      DrawSingle(gx->GetDrawDepth());
  }
  gl.BindVertexArray((GLuint)array);
  gl.BindBuffer(GL_ARRAY_BUFFER, (GLuint)buffer);
}

/* FNV-1a over the back buffer, read before presenting. */
static void Check(int mode) {
  int width = 0, height = 0;
  gx->GetRenderTargetSize(&width, &height);
  unsigned char *pixels = malloc((size_t)width * (size_t)height * 4);
  if (!pixels) return;
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < (size_t)width * (size_t)height * 4; ++i) hash = (hash ^ pixels[i]) * 16777619u;
  free(pixels);
  Say("check %s %08x", kModeNames[mode], hash);
}

/* Each round starts one mode later than the round before, so every mode
 * follows every other equally often: what one mode leaves behind (freed
 * buffers, caches) does not always fall on the same one. */
static int ModeOfFrame(int frame) {
  if (g_only >= 0) return g_only;
  const int block = frame / g_block;
  return (block + block / MODES) % MODES;
}

static void Draw(float seconds) {
  (void)seconds;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  /* The time since the last frame began belongs to the last frame's mode;
   * the first frame of each block follows another mode and is left out. */
  if (g_frame > g_warm_up && (g_frame - 1) % g_block != 0) {
    const int last = ModeOfFrame(g_frame - 1);
    g_seconds[last] += (double)(now.QuadPart - g_last.QuadPart) / (double)g_frequency.QuadPart;
    ++g_frames[last];
  }
  g_last = now;
  if (g_frame >= g_warm_up + g_block * MODES * g_cycles) {
    for (int m = 0; m < MODES; ++m) Say("mode %s %d %.6f %.6f", kModeNames[m], g_frames[m], g_seconds[m], g_submit[m]);
    Say("done");
    zt->SignalShutdown();
    ++g_frame;
    return;
  }
  const int mode = ModeOfFrame(g_frame);
  gx->ClearColor(0, 0, 0);
  gx->SetBlendMode(ZT_BLEND_ALPHA);
  gx->SetDrawColorAlpha(1, 1, 1, 1);
  /* One sprite through the engine, off-screen, binds the shared state. */
  gx->DrawBitmap(g_sprite, -16, -16);
  gx->PushWorldTransform(NULL);
  gx->PopWorldTransform();
  LARGE_INTEGER submit_start, submit_end;
  QueryPerformanceCounter(&submit_start);
  if (mode == 0) {
    DrawEngine();
    gx->PushWorldTransform(NULL); /* the last batch, so both sides count their draws */
    gx->PopWorldTransform();
  } else {
    DrawByHand(mode);
  }
  QueryPerformanceCounter(&submit_end);
  if (g_frame >= g_warm_up && g_frame % g_block != 0)
    g_submit[mode] += (double)(submit_end.QuadPart - submit_start.QuadPart) / (double)g_frequency.QuadPart;
  if (!g_checked[mode] && g_frame % g_block == 0) {
    gx->PushWorldTransform(NULL);
    gx->PopWorldTransform();
    Check(mode);
    g_checked[mode] = 1;
  }
  ++g_frame;
}

static void Update(float seconds) { (void)seconds; }
static void Shutdown(void) {}
static int OnEvent(zt_event_t *event) {
  (void)event;
  return 0;
}

__declspec(dllexport) int ZT_GetProgramInterface(zt_program_t *record, uint32_t engine_version) {
  (void)engine_version;
  g_prog = record;
  record->version = ZT_VERSION;
  record->windowed = 1;
  record->width = 640;
  record->height = 480;
  record->Init = Init;
  record->Shutdown = Shutdown;
  record->Update = Update;
  record->Draw = Draw;
  record->OnEvent = OnEvent;
  return 1;
}
