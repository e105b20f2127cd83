/* The example program: the smallest complete ZENTA game library.
 *
 * It fills its program record, and in its callbacks uses a few engine
 * services through the root table: logging, time, threads, compressed
 * buffers, events and files (it counts its runs in the user's folder). Without a window it runs a few seconds' worth of
 * frames and asks the engine to shut down. */
#include <stdio.h>
#include <string.h>

#include "zenta.h"

#define EXPORT __declspec(dllexport)

static zt_program_t *g_program;
static const zt_api_t *zt;
static int g_frames;
static double g_seconds;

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

static int Init(void) {
  zt = g_program->api;
  zt->Log(ZT_LOG_SYSTEM, "hello: Init, program '%s' running on interface %u.%u.%u.", g_program->title,
          g_program->version >> 22, (g_program->version >> 12) & 0x3FF, g_program->version & 0xFFF);

  const char text[] = "hello hello hello hello hello hello hello hello hello hello";
  zt_buffer_t *packed = zt->CompressBuffer(text, sizeof text);
  if (packed) {
    zt_buffer_t *unpacked = zt->DecompressBuffer(packed->data, packed->size);
    zt->Log(ZT_LOG_SYSTEM, "hello: %u bytes compress to %u; round trip %s.", (unsigned)sizeof text, packed->size,
            unpacked && unpacked->size == sizeof text && memcmp(unpacked->data, text, sizeof text) == 0 ? "ok"
                                                                                                      : "FAILED");
    zt->FreeBuffer(unpacked);
    zt->FreeBuffer(packed);
  }
  zt->threading->CreateThread("HelloWorker", Worker, NULL, 0);
  zt->Log(ZT_LOG_SYSTEM, "hello: run number %d on this machine.", CountVisits());

  /* data/greeting.txt ships inside data.pak beside the executable. */
  zt_file_t *file = zt->file_system->OpenFile("res://data/greeting.txt", "r");
  if (file) {
    char greeting[128] = {0};
    zt->file_system->ReadFile(greeting, sizeof greeting - 1, file);
    zt->file_system->CloseFile(file);
    zt->Log(ZT_LOG_SYSTEM, "hello: res://data/greeting.txt says '%s'", greeting);
  }

  zt_event_t event;
  zt->InitEvent(&event, 1000);
  zt->PostEvent(&event);
  return 1;
}

static void Shutdown(void) {
  zt->Log(ZT_LOG_SYSTEM, "hello: Shutdown after %d frames and %.2f seconds.", g_frames, g_seconds);
}

static void Update(float seconds) { g_seconds += seconds; }

static void Draw(float seconds) {
  (void)seconds;
  ++g_frames;
  if (g_frames % 60 == 0) zt->Log(ZT_LOG_SYSTEM, "hello: frame %d at %d ms.", g_frames, zt->GetMilliseconds());
  if (g_frames == 180) zt->SignalShutdown();
}

static int OnEvent(zt_event_t *event) {
  if (event->type == 1000) zt->Log(ZT_LOG_SYSTEM, "hello: my own event arrived.");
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
  return 1;
}
