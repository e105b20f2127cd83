/* The example program: the smallest complete ZENTA game library.
 *
 * It fills its program record, and in its callbacks uses a few engine
 * services through the root table: logging, time, threads, compressed
 * buffers, events and files (it counts its runs in the user's folder), sound
 * (a chime at the start and on each mouse click, and a looping tune), and
 * the window's input: it says which keys, characters, mouse buttons and pad
 * buttons arrive, rumbles pad 0 while its A button is held, and quits on
 * Escape or when its window is closed. It shows the hand cursor over its
 * window, logs the machine it runs on, and would log a crash report. It
 * draws through the graphics table: a dark background, a small bitmap it
 * makes itself, turning slowly in the middle, three coloured bars, and a
 * badge loaded from a PNG file of its resources. */
#include <stdio.h>
#include <string.h>

#include "zenta.h"

#define EXPORT __declspec(dllexport)

static zt_program_t *g_program;
static const zt_api_t *zt;
static int g_frames;
static double g_seconds;
static zt_sound_t *g_chime;
static zt_bitmap_t *g_badge;
static void MakeTile(void);

static void Worker(void *argument) {
  (void)argument;
  zt->Log(ZT_LOG_SYSTEM, "hello: a worker thread (number %d) says hello.", zt->threading->GetCurrentThreadNumber());
}

/* Reads the number of earlier runs from user://, adds this one and saves it. */
static int CountVisits(void) {
  const zt_file_system_api_t *fs = zt->file_system;
  char text[32] = {0};
  int visits = 0;
  zt_file_t *file = fs->OpenFile("user://hello-visits.txt", "rb");
  if (file) {
    fs->ReadFile(text, sizeof text - 1, file);
    fs->CloseFile(file);
    sscanf(text, "%d", &visits);
  }
  ++visits;
  file = fs->OpenFile("user://hello-visits.txt", "wb");
  if (file) {
    int length = snprintf(text, sizeof text, "%d", visits);
    fs->WriteFile(text, (uint32_t)length, file);
    fs->CloseFile(file);
  }
  return visits;
}

/* A crash report: a real game would save or upload it. */
static void OnCrash(const char *description, const char *stack_trace, const char *dump_path) {
  fprintf(stderr, "hello crashed: %s\n%s(dump: %s)\n", description, stack_trace, dump_path);
}

static int Init(void) {
  zt = g_program->api;
  zt->Log(ZT_LOG_SYSTEM, "hello: this machine: %s", zt->GetSystemInfoText());
  zt->SetCursor("FINGER_POINT");
  zt->Log(ZT_LOG_SYSTEM, "hello: Init, program '%s' running on interface %u.%u.%u.", g_program->title,
          g_program->version >> 22, (g_program->version >> 12) & 0x3FF, g_program->version & 0xFFF);

  const char text[] = "hello hello hello hello hello hello hello hello hello hello";
  zt_buffer_t *packed = zt->CompressBuffer(text, sizeof text);
  if (packed) {
    zt_buffer_t *unpacked = zt->DecompressBuffer(packed->data, packed->size);
    zt->Log(
        ZT_LOG_SYSTEM, "hello: %u bytes compress to %u; round trip %s.", (unsigned)sizeof text, packed->size,
        unpacked && unpacked->size == sizeof text && memcmp(unpacked->data, text, sizeof text) == 0 ? "ok" : "FAILED");
    zt->FreeBuffer(unpacked);
    zt->FreeBuffer(packed);
  }
  zt->threading->CreateThread("HelloWorker", Worker, NULL, 0);
  MakeTile();
  zt->Log(ZT_LOG_SYSTEM, "hello: run number %d on this machine.", CountVisits());
  /* The renderer names the graphics device it presents frames with. */
  zt->Log(ZT_LOG_SYSTEM, "hello: system summary:\n%s", zt->GetSystemInfoText());

  /* data/greeting.txt ships inside data.pak beside the executable. */
  zt_file_t *file = zt->file_system->OpenFile("res://data/greeting.txt", "r");
  if (file) {
    char greeting[128] = {0};
    zt->file_system->ReadFile(greeting, sizeof greeting - 1, file);
    zt->file_system->CloseFile(file);
    zt->Log(ZT_LOG_SYSTEM, "hello: res://data/greeting.txt says '%s'", greeting);
  }

  /* Sounds are named without extension: data/sounds/chime.wav, tune.ogg. */
  g_chime = zt->audio->GetSound("res://data/sounds/chime");
  zt->Log(ZT_LOG_SYSTEM, "hello: chime playing as voice %u.", zt->audio->PlaySound(g_chime, 0.8f, 0.0f, 1.0f));
  zt->audio->PlayMusic(zt->audio->GetSound("res://data/sounds/tune"), 0.4f, 1.0f);
  /* Images too are named without extension: data/images/badge.png. */
  g_badge = zt->graphics->GetBitmap("res://data/images/badge");
  if (g_badge)
    zt->Log(ZT_LOG_SYSTEM, "hello: badge %dx%d loaded: %s.", g_badge->width, g_badge->height,
            g_badge->state == ZT_BITMAP_STATE_LOADED ? "yes" : "no");

  zt_event_t event;
  zt->InitEvent(&event, 1000);
  zt->PostEvent(&event);
  return 1;
}

static void Shutdown(void) {
  zt->Log(ZT_LOG_SYSTEM, "hello: Shutdown after %d frames and %.2f seconds.", g_frames, g_seconds);
}

static void Update(float seconds) { g_seconds += seconds; }

/* A 2 x 2 bitmap made in memory: pixels are bytes R, G, B, A. */
static zt_bitmap_t *g_tile;
static void MakeTile(void) {
  zt_bitmap_parameters_t parameters = {ZT_TEXTURE_FORMAT_RGBA8, ZT_TEXTURE_TYPE_2D, 1, {0}, 2, 2, 1, 0, 0, {0}};
  g_tile = zt->graphics->CreateBitmap("hello_tile", &parameters);
  if (!g_tile || !g_tile->pixels) return;
  const uint32_t colors[4] = {0xFF3050F0u, 0xFFF0D030u, 0xFFF0D030u, 0xFF3050F0u};
  memcpy(g_tile->pixels, colors, sizeof colors);
  zt->graphics->SetTextureFilter(ZT_FILTER_POINT);
  zt->graphics->RefreshBitmap(g_tile);
}

static void Draw(float seconds) {
  (void)seconds;
  ++g_frames;
  const zt_graphics_api_t *gx = zt->graphics;
  int width = 0, height = 0;
  gx->GetRenderTargetSize(&width, &height);
  gx->ClearColor(0.08f, 0.09f, 0.12f);
  gx->SetTextureFilter(ZT_FILTER_POINT);
  const float bars[3][3] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.3f}, {0.2f, 0.4f, 0.9f}};
  for (int i = 0; i < 3; ++i) {
    gx->SetDrawColor(bars[i][0], bars[i][1], bars[i][2]);
    gx->DrawFilledRectangle(40.0f, 40.0f + 30.0f * (float)i, 200.0f, 20.0f);
  }
  gx->SetDrawColor(1, 1, 1);
  gx->DrawBitmapRotated(g_tile, (float)width / 2, (float)height / 2, 128, 128, (float)g_seconds * 0.5f);
  gx->DrawBitmap(g_badge, (float)width - 72, 40);
  if (g_frames % 60 == 0) zt->Log(ZT_LOG_SYSTEM, "hello: frame %d at %d ms.", g_frames, zt->GetMilliseconds());
}

enum { KEY_ESCAPE = 27, PAD0_BUTTON_A = 826, PAD0_LEFT_MOTOR = 840 };

static int OnEvent(zt_event_t *event) {
  switch (event->type) {
    case 1000: zt->Log(ZT_LOG_SYSTEM, "hello: my own event arrived."); break;
    case ZT_EVENT_KEY_DOWN: {
      const zt_key_event_t *key = (const zt_key_event_t *)event;
      if (key->was_down) break; /* held down: the keyboard repeats it */
      zt->Log(ZT_LOG_SYSTEM, "hello: key %d pressed.", key->code);
      if (key->code == KEY_ESCAPE) zt->SignalShutdown();
      if (key->code == PAD0_BUTTON_A) zt->SetAnalogValue(PAD0_LEFT_MOTOR, 1.0f);
      break;
    }
    case ZT_EVENT_KEY_UP:
      if (((const zt_key_event_t *)event)->code == PAD0_BUTTON_A) zt->SetAnalogValue(PAD0_LEFT_MOTOR, 0.0f);
      break;
    case ZT_EVENT_CHARACTER: {
      const unsigned char c = ((const zt_character_event_t *)event)->character;
      if (c >= 32 && c < 127) zt->Log(ZT_LOG_SYSTEM, "hello: typed '%c'.", c);
      break;
    }
    case ZT_EVENT_POINTER_PRESSED: {
      const zt_button_event_t *button = (const zt_button_event_t *)event;
      zt->Log(ZT_LOG_SYSTEM, "hello: mouse button %d at %d,%d.", button->button, button->x, button->y);
      /* Higher and panned towards the side that was clicked. */
      zt->audio->PlaySound(g_chime, 0.8f, button->x < 640 ? -0.5f : 0.5f, 1.25f);
      break;
    }
    case ZT_EVENT_MOUSE_WHEEL:
      zt->Log(ZT_LOG_SYSTEM, "hello: wheel %+d.", ((const zt_wheel_event_t *)event)->delta);
      break;
    case ZT_EVENT_ACTIVATION:
      zt->Log(ZT_LOG_SYSTEM, "hello: window %s.",
              ((const zt_activation_event_t *)event)->inactive ? "in the background" : "in front");
      break;
    case ZT_EVENT_CLOSE_REQUESTED: zt->Log(ZT_LOG_SYSTEM, "hello: window closed, goodbye."); break;
    case ZT_EVENT_FILE_DROPPED:
      zt->Log(ZT_LOG_SYSTEM, "hello: file dropped: %s", ((const zt_drop_event_t *)event)->path);
      break;
    default: break;
  }
  return 0;
}

EXPORT int ZT_GetProgramInterface(zt_program_t *record, uint32_t engine_version) {
  (void)engine_version;
  g_program = record;
  record->version = ZT_VERSION;
  record->windowed = 1;
  record->width = 1280;
  record->height = 720;
  record->Init = Init;
  record->Shutdown = Shutdown;
  record->Update = Update;
  record->Draw = Draw;
  record->OnEvent = OnEvent;
  record->OnCrash = OnCrash;
  return 1;
}
