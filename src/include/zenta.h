/*
 * ZENTA program interface.
 *
 * A game ("program") is a library, prog.dll, that exports either
 *
 *   int ZT_GetProgramInterface(zt_program_t *record, uint32_t engine_version);
 *       fill `record` and return non-zero, or
 *   zt_program_t *ZT_GetInterface(void);
 *       return a pointer to the program's own record.
 *
 * The engine completes the record (configuration from prog.xml, the root
 * table `api`) and then drives the program through its callbacks, always on
 * the main thread. The program reaches the engine only through the root table
 * `zt` and its sub-tables. Every layout here is the Windows x64 one and is
 * fixed: sizes and offsets are checked at compile time below.
 */
#ifndef ZENTA_H
#define ZENTA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Interface version: major << 22 | minor << 12 | patch. */
#define ZT_VERSION_MAJOR 15
#define ZT_VERSION_MINOR 66
#define ZT_VERSION_PATCH 6
#define ZT_MAKE_VERSION(major, minor, patch) (((uint32_t)(major) << 22) | ((uint32_t)(minor) << 12) | (uint32_t)(patch))
#define ZT_VERSION ZT_MAKE_VERSION(ZT_VERSION_MAJOR, ZT_VERSION_MINOR, ZT_VERSION_PATCH)

/* Log levels. Levels 4..7 are accepted without a name; above 7 counts as ERROR. */
enum { ZT_LOG_INFO = 0, ZT_LOG_WARNING = 1, ZT_LOG_ERROR = 2, ZT_LOG_SYSTEM = 3 };

/* Popup buttons codes and results (ShowErrorPopup, platform popups). */
enum {
  ZT_POPUP_BUTTONS_DEFAULT = 0,
  ZT_POPUP_BUTTONS_OK = 1,
  ZT_POPUP_BUTTONS_OK_CANCEL = 2,
  ZT_POPUP_BUTTONS_YES_NO_CANCEL = 3,
  ZT_POPUP_BUTTONS_CANCEL_TRY_CONTINUE = 4
};
enum {
  ZT_POPUP_RESULT_NONE = 0,
  ZT_POPUP_RESULT_OK = 1,
  ZT_POPUP_RESULT_TRY_AGAIN = 3,
  ZT_POPUP_RESULT_CONTINUE = 4, /* also: suppressed, queued or not shown */
  ZT_POPUP_RESULT_YES = 5,
  ZT_POPUP_RESULT_NO = 6
};

/* Answer of LockEngine/UnlockEngine on the main thread, which never waits for its own frame. */
#define ZT_LOCK_ENGINE_MAIN_THREAD 304

/* Program event: 72 bytes, the type first. Data layouts are per type. */
enum {
  ZT_EVENT_CHARACTER = 1,
  ZT_EVENT_POINTER_MOVED = 2,
  ZT_EVENT_MOUSE_WHEEL = 4,
  ZT_EVENT_POINTER_RELEASED = 5,
  ZT_EVENT_POINTER_PRESSED = 6,
  ZT_EVENT_CONSOLE_COMMAND = 7, /* char* at offset 8, owned by the event */
  ZT_EVENT_KEY_DOWN = 8,
  ZT_EVENT_KEY_UP = 9,
  ZT_EVENT_ACTIVATION = 10,
  ZT_EVENT_DISPLAY_REINITIALISED = 11,
  ZT_EVENT_CLOSE_REQUESTED = 13,
  ZT_EVENT_CHECK_DISPLAY_PARAMETERS = 16,
  ZT_EVENT_LEADERBOARD = 19,     /* zt_leaderboard_event_t: category, scores and reason owned by the event */
  ZT_EVENT_FILE_DROPPED = 21,    /* char* path at offset 16, owned by the event */
  ZT_EVENT_PLATFORM_MESSAGE = 63 /* char* key at 8, char* value at 16, owned by the event */
};

typedef struct zt_event_t {
  uint32_t type;
  uint32_t data32; /* first data word: character byte, input code, flags */
  union {
    uint8_t bytes[64];
    void *pointers[8];
  } data;
} zt_event_t;

/* Typed views of the events the window and the input back ends post: cast
 * the zt_event_t pointer. 32-bit fields follow the type at offset 4;
 * pointers sit at 8-aligned offsets. Positions are client-area pixels. */
typedef struct zt_character_event_t { /* 1 */
  uint32_t type;
  uint8_t character; /* Latin-1 byte */
} zt_character_event_t;
typedef struct zt_pointer_move_event_t { /* 2 */
  uint32_t type;
  int32_t pointer; /* 0: the mouse */
  int32_t x, y;
  int32_t button; /* first held button code 510..517, else 0 */
} zt_pointer_move_event_t;
typedef struct zt_wheel_event_t { /* 4 */
  uint32_t type;
  int32_t x, y;  /* the last pointer position */
  int32_t delta; /* signed 16-bit wheel delta, 120 per notch */
} zt_wheel_event_t;
typedef struct zt_button_event_t { /* 5 released, 6 pressed */
  uint32_t type;
  int32_t pointer;
  int32_t button; /* 510 left, 511 right, 512 middle, 513 and 514 extra */
  int32_t x, y;
} zt_button_event_t;
typedef struct zt_key_event_t { /* 8 down, 9 up */
  uint32_t type;
  int32_t code;     /* input code 1..2047 */
  int32_t was_down; /* 1 when the key was down before this event: a repeat, or a release */
} zt_key_event_t;
typedef struct zt_activation_event_t { /* 10 */
  uint32_t type;
  uint8_t inactive; /* 1: the window lost focus or was minimised */
} zt_activation_event_t;
typedef struct zt_drop_event_t { /* 21 */
  uint32_t type;
  int32_t x, y;
  uint32_t reserved;
  char *path; /* "/"-separated, UTF-8; owned by the event */
} zt_drop_event_t;
typedef struct zt_platform_message_event_t { /* 63 */
  uint32_t type;
  uint32_t reserved;
  char *key;   /* e.g. "launch-uri"; owned by the event */
  char *value; /* owned by the event */
} zt_platform_message_event_t;

/* Online services. Kinds of service, as extension modules number them. */
enum {
  ZT_SERVICE_NULL = 0,
  ZT_SERVICE_CLOUD = 1,
  ZT_SERVICE_LEADERBOARDS = 2,
  ZT_SERVICE_ACHIEVEMENT = 3,
  ZT_SERVICE_SOCIAL = 5,
  ZT_SERVICE_UGC = 6,
  ZT_SERVICE_NOTIFICATION = 7,
  ZT_SERVICE_STATISTIC = 8
};

/* Leaderboard filters and event results. */
enum { ZT_LEADERBOARD_GLOBAL = 0, ZT_LEADERBOARD_FRIENDS = 1 };
enum { ZT_LEADERBOARD_ERROR = 0, ZT_LEADERBOARD_SCORES = 1 };

#define ZT_SCORE_ID_SIZE 64
#define ZT_SCORE_PLAYER_SIZE 64
#define ZT_SCORE_DATA_SIZE 188

/* One score: 332 bytes. Texts are NUL-terminated and cut to their field. */
typedef struct zt_score_t {
  char id[ZT_SCORE_ID_SIZE];
  char player[ZT_SCORE_PLAYER_SIZE];
  int32_t points;
  int32_t rank; /* 1-based, filled in answers */
  uint8_t data[ZT_SCORE_DATA_SIZE];
  int32_t data_length; /* 0..188 */
  int32_t reserved;
} zt_score_t;

/* Answer to a score request (type 19). The engine frees `category`,
 * `scores` and `reason` after delivery; a module that posts one allocates
 * them with zt->Allocate. */
typedef struct zt_leaderboard_event_t {
  uint32_t type;
  int32_t result; /* ZT_LEADERBOARD_SCORES or ZT_LEADERBOARD_ERROR */
  char *category;
  int32_t filter;
  int32_t first_rank;
  int32_t count; /* records in `scores` */
  int32_t total; /* scores in the category */
  zt_score_t *scores;
  char *reason; /* errors only */
} zt_leaderboard_event_t;

/* zt->leaderboards. Slots 10..13 and 15 read "leaderboards/leaderboards.xml"
 * and work without a leaderboards service; the others do nothing and answer
 * 0 without one (GetRequestTimeoutSeconds: 30). Threads: main only. */
typedef struct zt_leaderboards_api_t {
  int (*SubmitScore)(int filter, zt_score_t *score, const char *category);           /* 0 */
  int (*RequestScores)(int first_rank, int count, int filter, const char *category); /* 1 */
  int (*RequestScoresAroundUserRank)(int player, int count, const char *category);   /* 2 */
  int (*IsShowingLeaderboards)(void);                                                /* 3 */
  int (*ShowLeaderboards)(int player, const char *category);                         /* 4 */
  const char *(*GetLastScoreId)(int player);                                         /* 5: players 0..3 */
  int (*GetLoginState)(int player);                                                  /* 6 */
  int (*Login)(int player);                                                          /* 7 */
  int (*GetPendingRequestCount)(void);                                               /* 8 */
  int (*SetPlayerAlias)(const char *alias);                                          /* 9 */
  int (*GetCategoryCount)(void);                                                     /* 10 */
  const char *(*GetCategoryId)(int index);                                           /* 11 */
  int (*GetCategoryIndex)(const char *id);                                           /* 12: -1 when absent */
  int (*IsLowestScoreFirst)(const char *id);                                         /* 13 */
  int (*GetRequestTimeoutSeconds)(void);                                             /* 14 */
  const char *(*GetCategoryParameter)(const char *id, const char *name);             /* 15 */
} zt_leaderboards_api_t;

/* zt->achievements */
typedef struct zt_achievements_api_t {
  void (*Unlock)(int player, const char *id);                   /* 0 */
  void (*SetProgress)(int player, const char *id, int percent); /* 1 */
  int (*CanShowList)(void);                                     /* 2 */
  void (*ShowList)(int player);                                 /* 3 */
  void (*ResetAll)(int player);                                 /* 4 */
  int (*GetProgress)(int player, const char *id);               /* 5 */
} zt_achievements_api_t;

/* zt->cloud. Entries are named byte blocks. */
typedef struct zt_cloud_api_t {
  int (*IsAvailable)(void);                                           /* 0 */
  int (*Store)(const char *name, const void *data, uint32_t length);  /* 1: 0 when not stored */
  int32_t (*Load)(const char *name, void *buffer, uint32_t capacity); /* 2: full length, -1 when absent */
  void (*Remove)(const char *name);                                   /* 3 */
} zt_cloud_api_t;

/* zt->notifications */
typedef struct zt_notifications_api_t {
  int (*IsAvailable)(void);                                                                           /* 0 */
  void (*RegisterForLocalNotifications)(void);                                                        /* 1 */
  void (*RemoveAllLocalNotifications)(void);                                                          /* 2 */
  void (*SetLocalNotification)(const char *title, const char *text, const char *action, int seconds); /* 3 */
} zt_notifications_api_t;

/* zt->social */
typedef struct zt_social_api_t {
  int (*IsAvailable)(void);           /* 0 */
  int (*Login)(void);                 /* 1 */
  int (*IsLoggedIn)(void);            /* 2 */
  const char *(*GetPictureUrl)(void); /* 3 */
  int (*GetFriendCount)(void);        /* 4 */
  int (*Post)(const char *text);      /* 5: texts of 4 characters or more */
} zt_social_api_t;

/* zt->statistics */
typedef struct zt_statistics_api_t {
  int (*SetStatistic)(const char *name, int32_t value); /* 0 */
} zt_statistics_api_t;

/* zt->ugc (user-generated content) */
typedef struct zt_ugc_api_t {
  int (*IsAvailable)(void);                               /* 0 */
  void (*QueryItems)(int page);                           /* 1 */
  int (*IsQueryDone)(void);                               /* 2: true without a service */
  int (*GetItemCount)(void);                              /* 3 */
  const char *(*GetItemId)(int index);                    /* 4 */
  void (*Subscribe)(const char *id);                      /* 5 */
  void (*Unsubscribe)(const char *id);                    /* 6 */
  const char *(*GetItemPath)(const char *id);             /* 7 */
  void (*Publish)(const char *folder, const char *title); /* 8 */
} zt_ugc_api_t;

typedef struct zt_mutex_t zt_mutex_t; /* opaque, owned by the engine */
typedef void (*zt_thread_function_t)(void *argument);

/* zt->threading */
typedef struct zt_threading_api_t {
  int (*CreateThread)(const char *name, zt_thread_function_t function, void *argument, int flags);
  int (*GetCurrentThreadNumber)(void);
  zt_mutex_t *(*CreateMutex)(const char *name);
  int (*IsMainThread)(void);
  int (*HasEngineAccess)(void);
  void (*LockMutex)(zt_mutex_t *mutex);
  void (*DestroyMutex)(zt_mutex_t *mutex);
  void (*RunTask)(zt_thread_function_t function, void *argument);
  void (*SleepMilliseconds)(uint32_t milliseconds);
  void (*SleepNanoseconds)(uint64_t nanoseconds);
  int (*LockEngine)(void);
  int (*UnlockEngine)(void);
  int (*TryLockMutex)(zt_mutex_t *mutex);
  void (*UnlockMutex)(zt_mutex_t *mutex);
  void (*WaitForTasks)(void);
  void (*YieldThread)(void);
} zt_threading_api_t;

/* zt->file_system. Paths are virtual ("res://a.png", "user://save/x.xml" or a
 * bare relative path looked up through the search paths). An open file is
 * opaque except for `size`. Lists hold engine-owned texts: free `items` with
 * FreeStringList (it is also null-terminated). */
typedef struct zt_file_t {
  char *path;           /* the virtual path it was opened with */
  int64_t size;         /* size when opened */
  void *implementation; /* engine-owned */
} zt_file_t;

typedef struct zt_string_list_t {
  char **items;
  int32_t count;
} zt_string_list_t;

typedef struct zt_file_info_t {
  int64_t size;
  uint32_t creation_time; /* seconds since 1970-01-01 UTC */
  uint32_t modification_time;
  uint32_t access_time;
  uint32_t reserved;
} zt_file_info_t;

/* FindFiles flags */
#define ZT_FIND_FILES_RECURSIVE 1
/* ShowNativeFileSelectDialog flags */
#define ZT_FILE_DIALOG_SAVE 1

/* Threads: every operation may be called from any thread; one open file is
 * used by one thread at a time. "save://" files opened for writing stay in
 * memory until UnmountFileSystem("save", 0) commits them; a file still being
 * written on another thread is committed as it stands between two calls, and
 * later writes are not saved. Opening a save for writing gives NULL when it
 * could not be committed (missing folder), and for appending also when the
 * existing save cannot be read whole. */
typedef struct zt_file_system_api_t {
  void (*AddSearchPath)(const char *path, int high_priority);                                      /* 0 */
  void (*CloseFile)(zt_file_t *file);                                                              /* 1 */
  int (*CreateDirectory)(const char *path);                                                        /* 2 */
  int (*DeleteDirectory)(const char *path, int delete_contents);                                   /* 3 */
  int (*DeleteFile)(const char *path);                                                             /* 4 */
  zt_string_list_t (*FindFileInstances)(const char *relative_path);                                /* 5 */
  zt_string_list_t (*FindFiles)(const char *directory, const char *wildcards, int flags);          /* 6 */
  int (*FileExists)(const char *path);                                                             /* 7 */
  int (*FlushFile)(zt_file_t *file);                                                               /* 8 */
  int (*GetFileInfo)(const char *path, zt_file_info_t *information);                               /* 9 */
  int64_t (*GetFilePosition)(zt_file_t *file);                                                     /* 10 */
  zt_string_list_t (*GetSearchPaths)(void);                                                        /* 11 */
  int (*IsPathValid)(const char *path);                                                            /* 12 */
  int (*IsFileSystemMounted)(const char *name);                                                    /* 13 */
  int (*MountFileSystem)(const char *name, int flag);                                              /* 14 */
  zt_file_t *(*OpenFile)(const char *path, const char *mode);                                      /* 15 */
  int (*OpenPath)(const char *path);                                                               /* 16 */
  uint32_t (*ReadFile)(void *buffer, uint32_t bytes, zt_file_t *file);                             /* 17 */
  void (*RemoveSearchPath)(const char *path);                                                      /* 18 */
  int (*SearchPathExists)(const char *path);                                                       /* 19 */
  void (*SeekFile)(zt_file_t *file, int64_t distance, int origin);                                 /* 20 */
  const char *(*ShowNativeFileSelectDialog)(const char *directory, const char *filter, int flags); /* 21 */
  void (*UnmountFileSystem)(const char *name, int flag);                                           /* 22 */
  uint32_t (*WriteFile)(const void *buffer, uint32_t bytes, zt_file_t *file);                      /* 23 */
} zt_file_system_api_t;

/* zt->audio. Sounds are named without extension ("sfx/hit" finds
 * sfx/hit.ogg, .mp3 or .wav) and shared by reference counts; play ids are
 * nonzero (0: nothing was played). Volume 0..1, pan -1 (left)..1 (right),
 * pitch 0.25..1.5 as a frequency ratio, times in seconds.
 * Threads: loading and releasing sounds from any thread; voices and music
 * from the main thread. */
typedef struct zt_sound_t zt_sound_t; /* opaque, owned by the engine */

/* Cache modes of GetSoundWithCacheMode */
#define ZT_SOUND_CACHE_NOTHING 0
#define ZT_SOUND_CACHE_LOAD 4
#define ZT_SOUND_CACHE_LOOK_UP 16

typedef struct zt_audio_api_t {
  zt_sound_t *(*GetPlayingSound)(uint32_t play_id);                               /* 0 */
  zt_sound_t *(*GetMusic)(void);                                                  /* 1 */
  zt_sound_t *(*GetSound)(const char *name);                                      /* 2 */
  zt_sound_t *(*GetSoundWithCacheMode)(const char *name, int mode);               /* 3 */
  void (*AddSoundReferences)(zt_sound_t *sound, int count);                       /* 4 */
  int (*IsSoundLoaded)(zt_sound_t *sound);                                        /* 5 */
  int (*IsPlaying)(uint32_t play_id);                                             /* 6 */
  zt_sound_t *(*LoadSound)(const char *name);                                     /* 7 */
  void (*PlayMusic)(zt_sound_t *sound, float volume, float fade_in_time);         /* 8 */
  uint32_t (*PlaySound)(zt_sound_t *sound, float volume, float pan, float pitch); /* 9 */
  uint32_t (*PlaySoundDelayed)(zt_sound_t *sound, float volume, float pan, float pitch, int looping,
                               float delay);                              /* 10 */
  void (*ReleaseSound)(zt_sound_t *sound);                                /* 11 */
  void (*SetPitch)(uint32_t play_id, float pitch);                        /* 12 */
  void (*SetLooping)(uint32_t play_id, int looping);                      /* 13 */
  void (*SetPan)(uint32_t play_id, float pan);                            /* 14 */
  void (*SetPaused)(uint32_t play_id, int paused);                        /* 15 */
  void (*SetVolume)(uint32_t play_id, float volume);                      /* 16 */
  void (*SetMasterVolume)(float volume);                                  /* 17 */
  void (*SetMusicPaused)(int paused);                                     /* 18 */
  void (*SlideVolume)(uint32_t play_id, float target_volume, float time); /* 19 */
  void (*SlideMusicVolume)(float target_volume, float slide_time);        /* 20 */
  int (*SoundExists)(const char *name);                                   /* 21 */
  void (*StopSound)(uint32_t play_id);                                    /* 22 */
  void (*StopSoundWithFade)(uint32_t play_id, float time);                /* 23 */
  void (*StopMusic)(float fade_out_time);                                 /* 24 */
} zt_audio_api_t;

typedef struct zt_api_t zt_api_t;

/* The program record. */
typedef struct zt_program_t {
  uint32_t version; /* ZT_VERSION the program was built for */
  char id[32];      /* program id: instance mutex and log file name */
  char title[128];
  char user_dir_name[128];
  char version_text[16]; /* e.g. "1.0.0" */
  char developer_name[64];
  uint8_t reserved_372[4];
  const zt_api_t *api; /* engine: the root table */
  /* display parameters block (104 bytes, offsets 384..487) */
  const char *command_line;
  const char *locale;
  uint32_t display_field;
  int32_t orientation_a;
  int32_t orientation_b;
  int32_t width;
  int32_t height;
  uint8_t console_open;
  uint8_t developer_mode;
  uint8_t quit_requested;
  uint8_t multi_pointer;
  uint8_t no_sound;
  uint8_t windowed;
  uint8_t reserved_426[6];
  uint8_t window_values[2][16];
  uint8_t reserved_464[24];
  /* callbacks, filled by the program */
  int (*Init)(void);
  void (*Shutdown)(void);
  void (*Update)(float seconds);
  void (*Draw)(float seconds);
  int (*OnEvent)(zt_event_t *event);
  /* Called once when the process fails, just before it ends with exit code
   * 1: a description ("General exception", "Stack overflow exception"), the
   * stack trace (one "N. file:line symbol" line per frame; empty without
   * dbghelp.dll) and "cache://dump.dmp" when a minidump was written for this
   * crash, else "". Build the program with -gdwarf-4 for named frames. */
  void (*OnCrash)(const char *description, const char *stack_trace, const char *dump_path);
} zt_program_t;

/* HTTP request kinds (HttpRequest, HttpRequestRaw) and the failure codes they
   answer in place of an HTTP status. */
enum { ZT_HTTP_POST = 1, ZT_HTTP_GET = 2, ZT_HTTP_HEAD = 3, ZT_HTTP_PUT = 4, ZT_HTTP_DELETE = 5 };
enum {
  ZT_HTTP_BAD_URL = -1, /* missing, not "http://", control characters, too long, bad port */
  ZT_HTTP_NO_SOCKET = -2,
  ZT_HTTP_CANCELLED = -4, /* the cancel flag or the engine's shutdown */
  ZT_HTTP_HOST_NOT_FOUND = -5,
  ZT_HTTP_CONNECT_FAILED = -6, /* also: no connection within 30 s */
  ZT_HTTP_UNKNOWN_KIND = -7,
  ZT_HTTP_LENGTH_MISMATCH = -8, /* body length differs from Content-Length */
  ZT_HTTP_HEADER_BROKEN = -9,   /* closed, reset or silent for 30 s before the header ended */
  ZT_HTTP_REPLY_REFUSED = -10,  /* malformed or oversized reply, too many redirects */
  ZT_HTTP_BODY_BROKEN = -11     /* reset or silent for 30 s in the body */
};

/* A block of bytes owned by the engine; free it with FreeBuffer. */
typedef struct zt_buffer_t {
  void *data;
  uint32_t size;     /* bytes in use */
  uint32_t capacity; /* bytes allocated */
} zt_buffer_t;

/* Local calendar time. */
typedef struct zt_date_time_t {
  int32_t year;
  int32_t month; /* 1..12 */
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
} zt_date_time_t;

typedef struct zt_point_t {
  int32_t x;
  int32_t y;
} zt_point_t;

/* Graphics values shared with the renderer back end. */
enum { /* texture formats: a bitmap's `format` */
       ZT_TEXTURE_FORMAT_D16_FLOAT = 1,
       ZT_TEXTURE_FORMAT_D24_FLOAT = 2,
       ZT_TEXTURE_FORMAT_D32_FLOAT = 3,
       ZT_TEXTURE_FORMAT_R16_FLOAT = 4,
       ZT_TEXTURE_FORMAT_RGBA16_FLOAT = 5,
       ZT_TEXTURE_FORMAT_R32_FLOAT = 6,
       ZT_TEXTURE_FORMAT_RGBA8 = 7, /* every loaded image */
       ZT_TEXTURE_FORMAT_RGB8 = 8
};
enum { ZT_TEXTURE_TYPE_2D = 1, ZT_TEXTURE_TYPE_3D = 2, ZT_TEXTURE_TYPE_CUBE = 3 };
/* Vertex format bits. In memory the attributes follow in the order listed
 * here: texture coordinate 1 comes right after texture coordinate 0. */
enum {
  ZT_VERTEX_POSITION = 1,             /* 3 floats */
  ZT_VERTEX_COLOR = 2,                /* bytes B, G, R, A */
  ZT_VERTEX_TEXTURE_COORDINATE_0 = 4, /* 2 floats */
  ZT_VERTEX_TEXTURE_COORDINATE_1 = 16,
  ZT_VERTEX_NORMAL = 8,           /* 3 floats */
  ZT_VERTEX_TANGENT = 32,         /* 3 floats */
  ZT_VERTEX_BITANGENT = 64,       /* 3 floats */
  ZT_VERTEX_4_BONE_INDICES = 128, /* 4 bytes */
  ZT_VERTEX_4_BONE_WEIGHTS = 256  /* 4 floats */
};
enum { ZT_BLEND_ALPHA = 1, ZT_BLEND_ADDITIVE = 2, ZT_BLEND_NONE = 3, ZT_BLEND_SUBTRACTIVE = 4, ZT_BLEND_MULTIPLY = 5 };
/* Depth compare functions, cull modes, sampler filters and address modes. */
enum {
  ZT_COMPARE_NEVER = 0,
  ZT_COMPARE_LESS = 1,
  ZT_COMPARE_EQUAL = 2,
  ZT_COMPARE_LESS_EQUAL = 3,
  ZT_COMPARE_GREATER = 4,
  ZT_COMPARE_NOT_EQUAL = 5,
  ZT_COMPARE_GREATER_EQUAL = 6,
  ZT_COMPARE_ALWAYS = 7
};
enum { ZT_CULL_NONE = 0, ZT_CULL_FRONT = 1, ZT_CULL_BACK = 2 }; /* the front face is clockwise */
enum { ZT_FILTER_NONE = 0, ZT_FILTER_POINT = 1, ZT_FILTER_LINEAR = 2, ZT_FILTER_ANISOTROPIC = 3 };
enum { ZT_ADDRESS_CLAMP = 1, ZT_ADDRESS_WRAP = 2, ZT_ADDRESS_MIRROR = 3 };
enum { ZT_BUFFER_USAGE_STATIC = 4 }; /* without it a buffer is dynamic */

/* Graphics (zt->graphics).
 *
 * Bitmaps, shaders, fonts and buffers are handles into engine-owned tables;
 * a bitmap handle stays valid for the whole run (a released bitmap keeps its
 * record and name and is reloaded into it by the next GetBitmap). Drawing,
 * the state stacks and render targets are main-thread only; getting, loading
 * and releasing bitmaps and creating and filling buffers work from any thread
 * (the GPU side is completed by the main thread during its next frame).
 *
 * Matrices are 4 x 4 floats stored row by row; a position is a row vector
 * multiplied by the matrix, so a translation sits in elements 3, 7 and 11
 * and a vertex reaches clip space as clip = P * V * W * v. The default
 * projection maps one unit to one pixel at depth 0.5, origin top-left, y down.
 * Colours are floats 0..1; a vertex colour is packed as A << 24 | R << 16 |
 * G << 8 | B (bytes B, G, R, A in memory). */
typedef struct zt_bitmap_frame_t zt_bitmap_frame_t; /* opaque */
typedef struct zt_shader_t zt_shader_t;             /* opaque, owned by the engine */
typedef struct zt_font_t zt_font_t;                 /* opaque, owned by the engine */
typedef struct zt_vertex_buffer_t zt_vertex_buffer_t;
typedef struct zt_index_buffer_t zt_index_buffer_t;

/* Bitmap cache modes (GetBitmapWithCacheMode, LoadBitmap, SetBitmapCacheMode). */
#define ZT_CACHE_NOTHING 0
#define ZT_CACHE_PIXELS 2
#define ZT_CACHE_RENDERER 4
#define ZT_CACHE_QUERY 16
/* Bitmap flags. */
#define ZT_BITMAP_RELOADABLE 2
#define ZT_BITMAP_RENDER_TARGET 4
#define ZT_BITMAP_EXTRA_FLAG 8
#define ZT_BITMAP_GET_REFERENCED 16
/* Bitmap states. */
#define ZT_BITMAP_STATE_FREE 0
#define ZT_BITMAP_STATE_KNOWN 1
#define ZT_BITMAP_STATE_LOADED 3
/* Render state indices (SetRenderState, SetRenderStateEnabled). */
enum {
  ZT_RENDER_STATE_COLOR_WRITE = 0,
  ZT_RENDER_STATE_CULL_MODE = 1,
  ZT_RENDER_STATE_DEPTH_TEST = 2,
  ZT_RENDER_STATE_DEPTH_FUNCTION = 3,
  ZT_RENDER_STATE_DEPTH_WRITE = 4
};

/* The vertex of the 2D primitives and DrawTriangles (vertex format 7). */
typedef struct zt_vertex_t {
  float x, y, z;
  uint32_t color; /* A << 24 | R << 16 | G << 8 | B */
  float u, v;
} zt_vertex_t;

typedef struct zt_matrix_t {
  float m[16]; /* row by row */
} zt_matrix_t;

typedef struct zt_float2_t {
  float x, y;
} zt_float2_t;

/* A bitmap as the program may read it. Written by the engine only. */
typedef struct zt_bitmap_t {
  char *name; /* "!NONE" is the empty bitmap */
  uint32_t name_hash;
  int32_t index; /* in the bitmap table */
  int16_t reference_count;
  uint8_t cache_mode;
  volatile uint8_t busy;
  uint8_t reserved_20[4];
  char *source_path;
  int32_t width, height; /* logical size */
  int32_t depth;
  uint8_t reserved_44[4];
  uint32_t *pixels; /* R, G, B, A bytes per pixel, rows top to bottom; null when not cached */
  int32_t pixel_width, pixel_height;
  uint32_t format; /* ZT_TEXTURE_FORMAT_* */
  uint32_t type;   /* ZT_TEXTURE_TYPE_* */
  uint8_t flags;   /* ZT_BITMAP_* */
  uint8_t reserved_73;
  uint16_t mip_levels; /* 0: the full chain */
  uint16_t state;      /* ZT_BITMAP_STATE_* */
  uint8_t reserved_78[2];
  zt_bitmap_frame_t *frames;
  int32_t frame_count;
  int32_t frame;
  /* renderer part */
  uint8_t in_renderer;
  uint8_t reserved_97[3];
  float left, top, right, bottom; /* the bitmap's area inside its texture */
  int32_t texture_width, texture_height;
  uint8_t reserved_124[4];
  void *texture;
} zt_bitmap_t;

/* What CreateBitmap is asked for. */
typedef struct zt_bitmap_parameters_t {
  uint32_t format; /* ZT_TEXTURE_FORMAT_* */
  uint32_t type;   /* ZT_TEXTURE_TYPE_* */
  uint16_t mip_levels;
  uint8_t reserved_10[2];
  int32_t width, height, depth;
  uint8_t render_target;
  uint8_t extra_flag;
  uint8_t reserved_26[2];
} zt_bitmap_parameters_t;

/* A render target set: up to four colour bitmaps (none: the back buffer),
 * a depth bitmap, the cube face of each colour bitmap (0 +X, 1 -X, 2 -Y,
 * 3 +Y, 4 +Z, 5 -Z) and (load action, store action) per colour attachment
 * and for depth. A load action of 0 clears when the set is pushed; the
 * default pair is (2, 1). */
typedef struct zt_render_target_set_t {
  zt_bitmap_t *color[4];
  zt_bitmap_t *depth;
  int32_t face[4];
  int32_t actions[5][2];
} zt_render_target_set_t;

typedef struct zt_graphics_api_t {
  intptr_t (*Reserved0)(void *pointer, intptr_t a, intptr_t b, intptr_t c);                                    /* 0 */
  void (*Reserved1)(intptr_t a, intptr_t b, intptr_t c);                                                       /* 1 */
  void (*Reserved2)(intptr_t a, intptr_t b, intptr_t c);                                                       /* 2 */
  void (*Reserved3)(intptr_t a, intptr_t b, intptr_t c);                                                       /* 3 */
  int (*Reserved4)(intptr_t a, intptr_t b, intptr_t c);                                                        /* 4 */
  void (*Clear)(float r, float g, float b, float a, float depth);                                              /* 5 */
  void (*ClearDepth)(float depth);                                                                             /* 6 */
  void (*ClearColor)(float r, float g, float b);                                                               /* 7 */
  void (*ClearColorAlpha)(float r, float g, float b, float a);                                                 /* 8 */
  intptr_t (*Reserved9)(void *pointer, intptr_t a, intptr_t b);                                                /* 9 */
  zt_bitmap_t *(*CreateBitmap)(const char *name, const zt_bitmap_parameters_t *parameters);                    /* 10 */
  int (*CopyBitmapRenderTargetDataToPixels)(zt_bitmap_t *bitmap);                                              /* 11 */
  zt_index_buffer_t *(*CreateIndexBuffer)(const uint16_t *indices, int count, uint32_t usage);                 /* 12 */
  zt_vertex_buffer_t *(*CreateVertexBuffer)(uint32_t format, const void *vertices, int count, uint32_t usage); /* 13 */
  void (*ClearScissorRectangle)(void);                                                                         /* 14 */
  void (*DrawBitmap)(zt_bitmap_t *bitmap, float x, float y);                                                   /* 15 */
  void (*DrawBitmapQuad)(zt_bitmap_t *bitmap, const zt_vertex_t vertices[4]);                                  /* 16 */
  void (*DrawThickLine)(zt_bitmap_t *bitmap, float x0, float y0, float x1, float y1, float start_width, float end_width,
                        const float start_color[4], const float end_color[4]); /* 17 */
  /* centred at (x, y), width x height pixels, turned by angle radians */
  void (*DrawBitmapRotated)(zt_bitmap_t *bitmap, float x, float y, float width, float height, float angle); /* 18 */
  void (*DrawLine)(float x0, float y0, float x1, float y1);                                                 /* 19 */
  void (*DrawLineVertices)(const zt_vertex_t vertices[2]);                                                  /* 20 */
  void (*DrawFilledRectangle)(float x, float y, float width, float height);                                 /* 21 */
  void (*DrawBitmapRegion)(zt_bitmap_t *bitmap, float x, float y, float source_x, float source_y, float width,
                           float height);                                              /* 22 */
  zt_float2_t (*DrawText)(zt_font_t *font, float x, float y, const char *format, ...); /* 23: the pen position */
  void (*DrawTriangles)(zt_bitmap_t *bitmap, const zt_vertex_t *vertices, int vertex_count, const uint16_t *indices,
                        int index_count);                                        /* 24 */
  void (*DrawBuffers)(zt_vertex_buffer_t *vertices, zt_index_buffer_t *indices); /* 25 */
  void (*DrawVertexArray)(uint32_t format, const void *vertices, int vertex_count, const uint16_t *indices,
                          int index_count);                                                              /* 26 */
  void (*DrawBuffersInstanced)(zt_vertex_buffer_t *vertices, zt_index_buffer_t *indices, int instances); /* 27 */
  void (*DrawBuffersRange)(zt_vertex_buffer_t *vertices, zt_index_buffer_t *indices, int index_count);   /* 28 */
  void (*Reserved29)(void);                                                                              /* 29 */
  void (*Reserved30)(void);                                                                              /* 30 */
  void (*Reserved31)(void);                                                                              /* 31 */
  void (*ReleaseIndexBuffer)(zt_index_buffer_t *buffer);                                                 /* 32 */
  void (*ReleaseVertexBuffer)(zt_vertex_buffer_t *buffer);                                               /* 33 */
  float (*GetDrawAlpha)(void);                                                                           /* 34 */
  zt_bitmap_t *(*GetBitmap)(const char *name);                                                           /* 35 */
  zt_bitmap_t *(*GetBitmapByIndex)(int index);                                                           /* 36 */
  zt_bitmap_t *(*GetBitmapWithCacheMode)(const char *name, int mode);                                    /* 37 */
  int (*GetBlendMode)(void);                                                                             /* 38 */
  void (*GetDrawColor)(float color[4]);                                                                  /* 39 */
  float (*GetDrawDepth)(void);                                                                           /* 40 */
  int (*GetDisplayCount)(void);                                                                          /* 41 */
  uint32_t (*GetFeatures)(void);                                                                         /* 42 */
  zt_font_t *(*GetFont)(const char *name);                                  /* 43: not available yet */
  int (*GetMaxTextureSize)(void);                                           /* 44 */
  int (*GetBitmapCount)(void);                                              /* 45 */
  int (*GetTextureFilter)(void);                                            /* 46 */
  int (*IsRenderStateEnabled)(int index);                                   /* 47 */
  int (*Reserved48)(void);                                                  /* 48 */
  uint32_t (*GetRenderState)(int index);                                    /* 49 */
  zt_shader_t *(*LoadShader)(const char *name);                             /* 50 */
  void *(*GetShaderVertexConstantData)(zt_shader_t *shader, int index);     /* 51 */
  int (*FindShaderVertexConstant)(zt_shader_t *shader, const char *name);   /* 52: -1 when absent */
  void *(*GetShaderPixelConstantData)(zt_shader_t *shader, int index);      /* 53 */
  int (*FindShaderPixelConstant)(zt_shader_t *shader, const char *name);    /* 54 */
  void *(*GetShaderDatabase)(zt_shader_t *shader);                          /* 55 */
  const char *(*GetShaderUserValue)(zt_shader_t *shader, const char *name); /* 56 */
  void *(*GetShaderConstantData)(zt_shader_t *shader, int index);           /* 57 */
  int (*FindShaderConstant)(zt_shader_t *shader, const char *name);         /* 58 */
  const char *(*GetDisplayModesText)(int display);                          /* 59 */
  int (*GetTextAlignment)(void);                                    /* 60: calling thread; fonts not available yet */
  float (*GetTextHeight)(zt_font_t *font, const char *format, ...); /* 61 */
  void (*GetTextSize)(zt_font_t *font, float *width, float *height, const char *format, ...); /* 62 */
  int (*FindShaderTexture)(zt_shader_t *shader, const char *name);                            /* 63 */
  float (*GetTextWidth)(zt_font_t *font, const char *format, ...);                            /* 64 */
  void (*GetRenderTargetSize)(int *width, int *height);                                       /* 65 */
  const float *(*GetViewPosition)(void);                                                      /* 66: x, y, z */
  void (*AddBitmapReference)(zt_bitmap_t *bitmap, int count);                                 /* 67 */
  int (*Reserved68)(void);                                                                    /* 68 */
  int (*IsShaderReady)(zt_shader_t *shader);                                                  /* 69 */
  int (*IsTextureFormatSupported)(uint32_t format, int render_target);                        /* 70 */
  zt_bitmap_t *(*LoadBitmap)(const char *name, int mode);                                     /* 71 */
  zt_font_t *(*LoadFont)(const char *name);                                                   /* 72 */
  void *(*LockIndexBuffer)(zt_index_buffer_t *buffer);                                        /* 73 */
  void *(*LockVertexBuffer)(zt_vertex_buffer_t *buffer);                                      /* 74 */
  void (*GetProjectionTransform)(zt_matrix_t *matrix);                                        /* 75 */
  const zt_render_target_set_t *(*GetRenderTargets)(void);                                    /* 76 */
  void (*GetViewTransform)(zt_matrix_t *matrix);                                              /* 77 */
  void (*GetWorldTransform)(zt_matrix_t *matrix);                                             /* 78 */
  void (*PopProjectionTransform)(void);                                                       /* 79 */
  void (*PopRenderTargets)(void);                                                             /* 80 */
  void (*PopScissorRectangle)(void);                                                          /* 81 */
  void (*PopShader)(void);                                                                    /* 82 */
  void (*PopViewTransform)(void);                                                             /* 83 */
  void (*PopWorldTransform)(void);                                                            /* 84 */
  void (*PushProjectionTransform)(const zt_matrix_t *matrix);                                 /* 85: null = default */
  void (*PushRenderTarget)(zt_bitmap_t *bitmap);                                              /* 86 */
  void (*PushRenderTargets)(const zt_render_target_set_t *set);                               /* 87 */
  void (*PushRenderTargetWithDepth)(zt_bitmap_t *color, zt_bitmap_t *depth);                  /* 88 */
  void (*PushScissorRectangle)(int x, int y, int width, int height);                          /* 89 */
  void (*PushShader)(zt_shader_t *shader);                                                    /* 90: null = default */
  void (*PushViewTransform)(const zt_matrix_t *matrix);                                       /* 91: null = identity */
  void (*PushWorldTransform)(const zt_matrix_t *matrix);                /* 92: stores top x matrix */
  void (*RefreshBitmap)(zt_bitmap_t *bitmap);                           /* 93 */
  void (*RefreshFont)(zt_font_t *font);                                 /* 94 */
  void (*ReleaseBitmap)(zt_bitmap_t *bitmap);                           /* 95 */
  void (*ReleaseFont)(zt_font_t *font);                                 /* 96 */
  int (*ReloadShader)(zt_shader_t *shader);                             /* 97 */
  void (*RemoveBitmapHandle)(zt_bitmap_t *bitmap);                      /* 98 */
  int (*ResizeBitmap)(zt_bitmap_t *bitmap, int width, int height);      /* 99 */
  int (*SaveBitmap)(zt_bitmap_t *bitmap, const char *path, int format); /* 100 */
  int (*SaveFont)(zt_font_t *font, const char *path);                   /* 101 */
  void (*Reserved102)(void);                                            /* 102 */
  void (*SetDrawAlpha)(float alpha);                                    /* 103 */
  void (*SetBitmapCacheMode)(zt_bitmap_t *bitmap, int mode);            /* 104 */
  void (*SetBitmapFrame)(zt_bitmap_t *bitmap, int index);               /* 105 */
  void (*SetBlendMode)(int mode);                                       /* 106: ZT_BLEND_* */
  void (*SetDrawColor)(float r, float g, float b);                      /* 107 */
  void (*SetDrawColorAlpha)(float r, float g, float b, float a);        /* 108 */
  void (*SetDrawDepth)(float z);                                        /* 109 */
  void (*SetDefaultProjectionParameters)(float near_plane, float distance, float far_plane);          /* 110 */
  void (*SetTextShader)(zt_shader_t *shader);                                                         /* 111 */
  void (*Reserved112)(float value);                                                                   /* 112 */
  void (*SetTextureFilter)(int filter);                                                               /* 113 */
  void (*SetSwapInterval)(int interval);                                                              /* 114 */
  int (*Reserved115)(uint8_t flag, intptr_t a, intptr_t b);                                           /* 115 */
  void (*SetRenderStateEnabled)(int index, int enabled);                                              /* 116 */
  int (*Reserved117)(int index, uint32_t value);                                                      /* 117 */
  void (*SetRenderState)(int index, uint32_t value);                                                  /* 118 */
  void (*SetBitmapSubRectangle)(zt_bitmap_t *bitmap, int x, int y, int width, int height);            /* 119 */
  void (*SetScissorRectangle)(int x, int y, int width, int height);                                   /* 120 */
  void (*SetShader)(zt_shader_t *shader);                                                             /* 121 */
  void (*SetShaderConstant)(zt_shader_t *shader, int index, const void *data);                        /* 122 */
  void (*SetShaderPixelConstant)(zt_shader_t *shader, int index, const void *data);                   /* 123 */
  void (*SetShaderVertexConstant)(zt_shader_t *shader, int index, const void *data);                  /* 124 */
  void (*SetTextureAddress)(int unit, uint32_t u, uint32_t v, uint32_t w);                            /* 125 */
  void (*SetTextureFilters)(int unit, uint32_t min_filter, uint32_t mag_filter, uint32_t mip_filter); /* 126 */
  void (*SetTextAlignment)(int alignment);                          /* 127: calling thread */
  void (*SetTextMaxWidth)(float width);                             /* 128: calling thread */
  const void *(*GetFontGlyph)(zt_font_t *font, uint32_t character); /* 129 */
  void (*SetTextTransform)(const zt_matrix_t *matrix);              /* 130: calling thread */
  void (*SetTextLetterSpacing)(float spacing);                      /* 131: calling thread */
  void (*SetTextLineSpacing)(float spacing);                        /* 132: calling thread */
  void (*SetTextMarkupDisabled)(int disabled);                      /* 133: calling thread */
  void (*SetTextJustify)(int justify);                              /* 134: calling thread */
  int (*FontHasCharacters)(zt_font_t *font, const char *text);      /* 135 */
  void (*SetTexture)(int unit, zt_bitmap_t *bitmap);                /* 136 */
  int (*HasShaderTag)(zt_shader_t *shader, const char *tag);        /* 137 */
  void (*Reserved138)(void *pointer);                               /* 138 */
  void (*UnlockIndexBuffer)(zt_index_buffer_t *buffer);             /* 139 */
  void (*UnlockVertexBuffer)(zt_vertex_buffer_t *buffer);           /* 140 */
} zt_graphics_api_t;

/* What GetPlatformInfo answers. */
typedef struct zt_platform_info_t {
  const char *platform_id; /* "WINDOWS" */
  int32_t screen_size_id;  /* 0 SMALL, 1 MEDIUM, 2 LARGE */
  int32_t screen_width;
  int32_t screen_height;
  int32_t reserved;
} zt_platform_info_t;

/* Compressed buffers: "Tlwc", uncompressed length, compressed length (all
 * little-endian 32-bit), then a zlib stream. */
#define ZT_COMPRESSED_HEADER_SIZE 12

/* The root table: 40 operations, then 12 sub-table pointers. The engine calls
 * its own services through the same table. Sub-tables whose services are not
 * part of this build yet are present and report so in the log. */
struct zt_api_t {
  void (*RegisterAutocompletion)(const char *word, const char *description); /* 0 */
  zt_buffer_t *(*CreateBuffer)(uint32_t size);                               /* 1 */
  void *(*Allocate)(size_t size);                                            /* 2 */
  const char *(*CallPlatform)(const char *name, const char *argument, ...);  /* 3 */
  zt_buffer_t *(*CompressBuffer)(const void *data, uint32_t length);         /* 4 */
  void (*FreeBuffer)(zt_buffer_t *buffer);                                   /* 5 */
  void (*FreeStringList)(char **list);                                       /* 6 */
  void (*Free)(void *pointer);                                               /* 7 */
  zt_date_time_t (*GetLocalDateTime)(void);                                  /* 8 */
  const char *(*GetSystemInfoText)(void);                                    /* 9 */
  zt_date_time_t (*TimestampToDateTime)(int64_t seconds);                    /* 10 */
  float (*GetAnalogValue)(int index);                                        /* 11 */
  int (*GetKeyState)(int index);                                             /* 12 */
  zt_point_t (*GetMousePosition)(int flag);                                  /* 13 */
  const zt_platform_info_t *(*GetPlatformInfo)(void);                        /* 14 */
  const char *(*GetVariantParameter)(const char *name);                      /* 15 */
  uint64_t (*GetRandom64)(void);                                             /* 16 */
  void (*reserved_17)(void);                                                 /* 17 */
  int (*GetMilliseconds)(void);                                              /* 18 */
  int64_t (*GetNanoseconds)(void);                                           /* 19 */
  int64_t (*GetTimestamp)(void);                                             /* 20 */
  int (*IsCompressedBuffer)(const void *data, uint32_t length);              /* 21 */
  int (*IsDeveloperMode)(void);                                              /* 22 */
  int (*IsShutdownSignalled)(void);                                          /* 23 */
  int (*ShowErrorPopup)(int level, const char *format, ...);                 /* 24 */
  int (*Log)(int level, const char *format, ...);                            /* 25 */
  int (*Print)(const char *format, ...);                                     /* 26 */
  int (*IsFeatureEnabled)(const char *name);                                 /* 27 */
  int (*ReinitializeWithParameters)(const void *display_parameters);         /* 28 */
  void (*PostEvent)(const zt_event_t *event);                                /* 29 */
  int (*HttpRequest)(int kind, const char *url, const char *content_type, const void *body, uint32_t body_length,
                     zt_buffer_t **response, volatile int *cancel_flag); /* 30 */
  int (*HttpRequestRaw)(int kind, const char *url, const char *header_text, uint32_t header_length, const void *body,
                        uint32_t body_length, zt_buffer_t **response_header, zt_buffer_t **response_body,
                        volatile int *cancel_flag);                    /* 31 */
  void (*SetCursor)(const char *name);                                 /* 32 */
  void (*SetAnalogValue)(int index, float value);                      /* 33 */
  void (*SetKeyState)(int index, int state);                           /* 34 */
  void (*SetMousePosition)(int flag, float x, float y);                /* 35 */
  void (*InitEvent)(zt_event_t *event, uint32_t type);                 /* 36 */
  void (*SignalShutdown)(void);                                        /* 37 */
  zt_buffer_t *(*DecompressBuffer)(const void *data, uint32_t length); /* 38 */
  void (*Vibrate)(int a, int b);                                       /* 39 */

  const zt_achievements_api_t *achievements;   /* 40 */
  const zt_audio_api_t *audio;                 /* 41 */
  const zt_cloud_api_t *cloud;                 /* 42 */
  const zt_file_system_api_t *file_system;     /* 43 */
  const zt_graphics_api_t *graphics;           /* 44 */
  const void *reserved_45;                     /* 45 */
  const zt_leaderboards_api_t *leaderboards;   /* 46 */
  const zt_notifications_api_t *notifications; /* 47 */
  const zt_social_api_t *social;               /* 48 */
  const zt_statistics_api_t *statistics;       /* 49 */
  const zt_threading_api_t *threading;         /* 50 */
  const zt_ugc_api_t *ugc;                     /* 51 */
};

/* What a program library exports (either one). */
typedef int (*zt_get_program_interface_t)(zt_program_t *record, uint32_t engine_version);
typedef zt_program_t *(*zt_get_interface_t)(void);

#ifdef __cplusplus
#define ZT_STATIC_ASSERT static_assert
#else
#define ZT_STATIC_ASSERT _Static_assert
#endif

#if defined(_WIN64) || (defined(__x86_64__) && defined(__LP64__))
ZT_STATIC_ASSERT(ZT_VERSION == 63184902u, "interface version");
ZT_STATIC_ASSERT(sizeof(zt_event_t) == 72, "event record");
ZT_STATIC_ASSERT(offsetof(zt_event_t, data) == 8, "event pointers are 8-aligned");
ZT_STATIC_ASSERT(offsetof(zt_character_event_t, character) == 4, "character event");
ZT_STATIC_ASSERT(offsetof(zt_pointer_move_event_t, pointer) == 4 && offsetof(zt_pointer_move_event_t, x) == 8 &&
                     offsetof(zt_pointer_move_event_t, y) == 12 && offsetof(zt_pointer_move_event_t, button) == 16,
                 "pointer move event");
ZT_STATIC_ASSERT(offsetof(zt_wheel_event_t, x) == 4 && offsetof(zt_wheel_event_t, y) == 8 &&
                     offsetof(zt_wheel_event_t, delta) == 12,
                 "wheel event");
ZT_STATIC_ASSERT(offsetof(zt_button_event_t, pointer) == 4 && offsetof(zt_button_event_t, button) == 8 &&
                     offsetof(zt_button_event_t, x) == 12 && offsetof(zt_button_event_t, y) == 16,
                 "button event");
ZT_STATIC_ASSERT(offsetof(zt_key_event_t, code) == 4 && offsetof(zt_key_event_t, was_down) == 8, "key event");
ZT_STATIC_ASSERT(offsetof(zt_activation_event_t, inactive) == 4, "activation event");
ZT_STATIC_ASSERT(offsetof(zt_drop_event_t, x) == 4 && offsetof(zt_drop_event_t, y) == 8 &&
                     offsetof(zt_drop_event_t, path) == 16 && sizeof(zt_drop_event_t) <= 72,
                 "drop event");
ZT_STATIC_ASSERT(offsetof(zt_platform_message_event_t, key) == 8 && offsetof(zt_platform_message_event_t, value) == 16,
                 "platform message event");
ZT_STATIC_ASSERT(sizeof(zt_threading_api_t) == 16 * 8, "threading table");
ZT_STATIC_ASSERT(offsetof(zt_threading_api_t, YieldThread) == 15 * 8, "threading slot 15");
ZT_STATIC_ASSERT(sizeof(zt_program_t) == 536, "program record");
ZT_STATIC_ASSERT(offsetof(zt_program_t, id) == 4, "id");
ZT_STATIC_ASSERT(offsetof(zt_program_t, title) == 36, "title");
ZT_STATIC_ASSERT(offsetof(zt_program_t, user_dir_name) == 164, "user_dir_name");
ZT_STATIC_ASSERT(offsetof(zt_program_t, version_text) == 292, "version text");
ZT_STATIC_ASSERT(offsetof(zt_program_t, developer_name) == 308, "developer_name");
ZT_STATIC_ASSERT(offsetof(zt_program_t, api) == 376, "api");
ZT_STATIC_ASSERT(offsetof(zt_program_t, command_line) == 384, "display block");
ZT_STATIC_ASSERT(offsetof(zt_program_t, display_field) == 400, "display field");
ZT_STATIC_ASSERT(offsetof(zt_program_t, width) == 384 + 28, "block width");
ZT_STATIC_ASSERT(offsetof(zt_program_t, height) == 384 + 32, "block height");
ZT_STATIC_ASSERT(offsetof(zt_program_t, console_open) == 420, "console open");
ZT_STATIC_ASSERT(offsetof(zt_program_t, windowed) == 384 + 41, "block windowed");
ZT_STATIC_ASSERT(offsetof(zt_program_t, window_values) == 432, "window values");
ZT_STATIC_ASSERT(offsetof(zt_program_t, Init) == 488, "Init");
ZT_STATIC_ASSERT(offsetof(zt_program_t, Shutdown) == 496, "Shutdown");
ZT_STATIC_ASSERT(offsetof(zt_program_t, Update) == 504, "Update");
ZT_STATIC_ASSERT(offsetof(zt_program_t, Draw) == 512, "Draw");
ZT_STATIC_ASSERT(offsetof(zt_program_t, OnEvent) == 520, "OnEvent");
ZT_STATIC_ASSERT(offsetof(zt_program_t, OnCrash) == 528, "crash callback");
ZT_STATIC_ASSERT(sizeof(zt_buffer_t) == 16, "buffer record");
ZT_STATIC_ASSERT(sizeof(zt_file_t) == 24 && offsetof(zt_file_t, size) == 8, "open file record");
ZT_STATIC_ASSERT(offsetof(zt_file_t, implementation) == 16, "open file implementation");
ZT_STATIC_ASSERT(sizeof(zt_string_list_t) == 16, "string list");
ZT_STATIC_ASSERT(sizeof(zt_file_info_t) == 24 && offsetof(zt_file_info_t, access_time) == 16, "file information");
ZT_STATIC_ASSERT(sizeof(zt_file_system_api_t) == 24 * 8, "file system table");
ZT_STATIC_ASSERT(offsetof(zt_file_system_api_t, FindFiles) == 6 * 8, "FindFiles slot");
ZT_STATIC_ASSERT(offsetof(zt_file_system_api_t, OpenFile) == 15 * 8, "OpenFile slot");
ZT_STATIC_ASSERT(offsetof(zt_file_system_api_t, WriteFile) == 23 * 8, "WriteFile slot");
ZT_STATIC_ASSERT(sizeof(zt_date_time_t) == 24, "date-time");
ZT_STATIC_ASSERT(sizeof(zt_audio_api_t) == 25 * 8, "audio table");
ZT_STATIC_ASSERT(offsetof(zt_audio_api_t, AddSoundReferences) == 4 * 8, "AddSoundReferences slot");
ZT_STATIC_ASSERT(offsetof(zt_audio_api_t, PlaySound) == 9 * 8, "PlaySound slot");
ZT_STATIC_ASSERT(offsetof(zt_audio_api_t, SetPitch) == 12 * 8, "SetPitch slot");
ZT_STATIC_ASSERT(offsetof(zt_audio_api_t, SoundExists) == 21 * 8, "SoundExists slot");
ZT_STATIC_ASSERT(offsetof(zt_audio_api_t, StopMusic) == 24 * 8, "StopMusic slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, audio) == 41 * 8, "audio sub-table");
ZT_STATIC_ASSERT(sizeof(zt_api_t) == 52 * 8, "root table");
ZT_STATIC_ASSERT(offsetof(zt_api_t, CallPlatform) == 3 * 8, "CallPlatform slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, GetRandom64) == 16 * 8, "GetRandom64 slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, GetMilliseconds) == 18 * 8, "GetMilliseconds slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, ShowErrorPopup) == 24 * 8, "ShowErrorPopup slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, PostEvent) == 29 * 8, "PostEvent slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, InitEvent) == 36 * 8, "InitEvent slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, Vibrate) == 39 * 8, "Vibrate slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, file_system) == 43 * 8, "file system sub-table");
ZT_STATIC_ASSERT(offsetof(zt_api_t, Log) == 25 * 8, "Log slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, Print) == 26 * 8, "Print slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, SignalShutdown) == 37 * 8, "SignalShutdown slot");
ZT_STATIC_ASSERT(offsetof(zt_api_t, achievements) == 40 * 8, "first sub-table");
ZT_STATIC_ASSERT(offsetof(zt_api_t, threading) == 50 * 8, "threading sub-table");
ZT_STATIC_ASSERT(offsetof(zt_api_t, leaderboards) == 46 * 8 && offsetof(zt_api_t, ugc) == 51 * 8, "service tables");
ZT_STATIC_ASSERT(sizeof(zt_score_t) == 332, "score record");
ZT_STATIC_ASSERT(offsetof(zt_score_t, player) == 64 && offsetof(zt_score_t, points) == 128, "score names");
ZT_STATIC_ASSERT(offsetof(zt_score_t, rank) == 132 && offsetof(zt_score_t, data) == 136, "score rank and data");
ZT_STATIC_ASSERT(offsetof(zt_score_t, data_length) == 324 && offsetof(zt_score_t, reserved) == 328, "score length");
ZT_STATIC_ASSERT(offsetof(zt_leaderboard_event_t, result) == 4 && offsetof(zt_leaderboard_event_t, category) == 8,
                 "leaderboard event category");
ZT_STATIC_ASSERT(offsetof(zt_leaderboard_event_t, filter) == 16 && offsetof(zt_leaderboard_event_t, first_rank) == 20,
                 "leaderboard event filter");
ZT_STATIC_ASSERT(offsetof(zt_leaderboard_event_t, count) == 24 && offsetof(zt_leaderboard_event_t, total) == 28,
                 "leaderboard event counts");
ZT_STATIC_ASSERT(offsetof(zt_leaderboard_event_t, scores) == 32 && offsetof(zt_leaderboard_event_t, reason) == 40 &&
                     sizeof(zt_leaderboard_event_t) <= 72,
                 "leaderboard event records");
ZT_STATIC_ASSERT(sizeof(zt_leaderboards_api_t) == 16 * 8, "leaderboards table");
ZT_STATIC_ASSERT(offsetof(zt_leaderboards_api_t, Login) == 7 * 8, "Login slot");
ZT_STATIC_ASSERT(offsetof(zt_leaderboards_api_t, GetCategoryParameter) == 15 * 8, "GetCategoryParameter slot");
ZT_STATIC_ASSERT(sizeof(zt_achievements_api_t) == 6 * 8, "achievements table");
ZT_STATIC_ASSERT(sizeof(zt_cloud_api_t) == 4 * 8, "cloud table");
ZT_STATIC_ASSERT(sizeof(zt_notifications_api_t) == 4 * 8, "notifications table");
ZT_STATIC_ASSERT(sizeof(zt_social_api_t) == 6 * 8, "social table");
ZT_STATIC_ASSERT(sizeof(zt_statistics_api_t) == 1 * 8, "statistics table");
ZT_STATIC_ASSERT(sizeof(zt_ugc_api_t) == 9 * 8, "user-generated content table");
ZT_STATIC_ASSERT(sizeof(zt_vertex_t) == 24 && offsetof(zt_vertex_t, color) == 12 && offsetof(zt_vertex_t, u) == 16,
                 "vertex");
ZT_STATIC_ASSERT(sizeof(zt_matrix_t) == 64 && sizeof(zt_float2_t) == 8, "matrix and pen position");
ZT_STATIC_ASSERT(offsetof(zt_bitmap_t, name_hash) == 8 && offsetof(zt_bitmap_t, index) == 12 &&
                     offsetof(zt_bitmap_t, reference_count) == 16 && offsetof(zt_bitmap_t, busy) == 19,
                 "bitmap header");
ZT_STATIC_ASSERT(offsetof(zt_bitmap_t, source_path) == 24 && offsetof(zt_bitmap_t, width) == 32 &&
                     offsetof(zt_bitmap_t, depth) == 40 && offsetof(zt_bitmap_t, pixels) == 48 &&
                     offsetof(zt_bitmap_t, pixel_width) == 56 && offsetof(zt_bitmap_t, format) == 64,
                 "bitmap sizes and pixels");
ZT_STATIC_ASSERT(offsetof(zt_bitmap_t, flags) == 72 && offsetof(zt_bitmap_t, mip_levels) == 74 &&
                     offsetof(zt_bitmap_t, state) == 76 && offsetof(zt_bitmap_t, frames) == 80 &&
                     offsetof(zt_bitmap_t, frame) == 92,
                 "bitmap flags and frames");
ZT_STATIC_ASSERT(offsetof(zt_bitmap_t, in_renderer) == 96 && offsetof(zt_bitmap_t, left) == 100 &&
                     offsetof(zt_bitmap_t, texture_width) == 116 && offsetof(zt_bitmap_t, texture) == 128 &&
                     sizeof(zt_bitmap_t) == 136,
                 "bitmap renderer part");
ZT_STATIC_ASSERT(sizeof(zt_bitmap_parameters_t) == 28 && offsetof(zt_bitmap_parameters_t, width) == 12 &&
                     offsetof(zt_bitmap_parameters_t, render_target) == 24,
                 "bitmap parameters");
ZT_STATIC_ASSERT(sizeof(zt_render_target_set_t) == 96 && offsetof(zt_render_target_set_t, face) == 40 &&
                     offsetof(zt_render_target_set_t, actions) == 56,
                 "render target set");
ZT_STATIC_ASSERT(sizeof(zt_graphics_api_t) == 141 * 8, "graphics table");
ZT_STATIC_ASSERT(offsetof(zt_graphics_api_t, Clear) == 5 * 8 && offsetof(zt_graphics_api_t, CreateBitmap) == 10 * 8,
                 "graphics slots 5, 10");
ZT_STATIC_ASSERT(offsetof(zt_graphics_api_t, DrawBitmap) == 15 * 8 && offsetof(zt_graphics_api_t, DrawText) == 23 * 8,
                 "graphics slots 15, 23");
ZT_STATIC_ASSERT(offsetof(zt_graphics_api_t, DrawBuffersRange) == 28 * 8 &&
                     offsetof(zt_graphics_api_t, GetDrawAlpha) == 34 * 8,
                 "graphics slots 28, 34");
ZT_STATIC_ASSERT(offsetof(zt_graphics_api_t, LoadShader) == 50 * 8 &&
                     offsetof(zt_graphics_api_t, GetTextAlignment) == 60 * 8,
                 "graphics slots 50, 60");
ZT_STATIC_ASSERT(offsetof(zt_graphics_api_t, IsShaderReady) == 69 * 8 &&
                     offsetof(zt_graphics_api_t, GetProjectionTransform) == 75 * 8,
                 "graphics slots 69, 75");
ZT_STATIC_ASSERT(offsetof(zt_graphics_api_t, PushProjectionTransform) == 85 * 8 &&
                     offsetof(zt_graphics_api_t, RefreshBitmap) == 93 * 8,
                 "graphics slots 85, 93");
ZT_STATIC_ASSERT(offsetof(zt_graphics_api_t, SetDrawAlpha) == 103 * 8 &&
                     offsetof(zt_graphics_api_t, SetScissorRectangle) == 120 * 8,
                 "graphics slots 103, 120");
ZT_STATIC_ASSERT(offsetof(zt_graphics_api_t, SetTextAlignment) == 127 * 8 &&
                     offsetof(zt_graphics_api_t, SetTextTransform) == 130 * 8 &&
                     offsetof(zt_graphics_api_t, SetTextJustify) == 134 * 8,
                 "graphics text slots");
ZT_STATIC_ASSERT(offsetof(zt_graphics_api_t, SetTexture) == 136 * 8 &&
                     offsetof(zt_graphics_api_t, UnlockVertexBuffer) == 140 * 8,
                 "graphics slots 136, 140");
#endif

#ifdef __cplusplus
}
#endif
#endif /* ZENTA_H */
