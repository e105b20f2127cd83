/*
 * ZENTA extension modules, for module authors (C or C++).
 *
 * A module is a library (module-steam.dll, module-galaxy.dll,
 * module-kartridge.dll) beside zenta.exe that exports
 *
 *   ExtensionModule *ZT_GetExtensionModuleInterface(void);
 *
 * returning an object the library owns. The engine calls it through its
 * table of operations, laid out as the x64 object of a C++ class built with
 * MSVC: the table pointer first, then one slot per virtual operation, slot 0
 * being the destructor (one slot). The engine never calls slot 0.
 *
 * In C, an object is a struct whose first member points at its table; each
 * operation receives the object first. Yes/no answers are one byte (bool).
 *
 *   1. GetInterfaceVersion answers ZT_MODULE_INTERFACE_VERSION, and
 *      GetEngineVersion ZT_VERSION (major and minor must match the engine's).
 *   2. Initialize(zt) creates the service objects; GetImplementation(kind)
 *      answers them (NULL for kinds the module does not offer).
 *   3. Each frame: MustPause, then Update(seconds); each resolved service's
 *      Update(seconds).
 *   4. Shutdown destroys the services; the engine then unloads the library.
 *
 * Texts a module answers stay valid until its next call of the same
 * operation. Events a module posts (zt->PostEvent) carry texts and arrays
 * allocated with zt->Allocate; the engine frees them after delivery.
 */
#ifndef ZENTA_MODULE_H
#define ZENTA_MODULE_H

#include <stdbool.h>

#include "zenta.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZT_MODULE_INTERFACE_VERSION 2u
#define ZT_MODULE_EXPORT_NAME "ZT_GetExtensionModuleInterface"

typedef struct ExtensionModule ExtensionModule;
typedef struct BaseImplementation BaseImplementation;

typedef struct ExtensionModuleTable {
  void (*Destroy)(ExtensionModule *self, unsigned flags);                              /* 0 */
  uint32_t (*GetInterfaceVersion)(ExtensionModule *self);                              /* 1 */
  uint32_t (*GetEngineVersion)(ExtensionModule *self);                                 /* 2 */
  const char *(*GetName)(ExtensionModule *self);                                       /* 3 */
  bool (*Initialize)(ExtensionModule *self, const zt_api_t *zt);                       /* 4 */
  void (*Shutdown)(ExtensionModule *self);                                             /* 5 */
  bool (*MustPause)(ExtensionModule *self);                                            /* 6 */
  void (*Update)(ExtensionModule *self, float seconds);                                /* 7 */
  const char *(*Call)(ExtensionModule *self, const char *name, const char *parameter); /* 8: NULL: not handled */
  BaseImplementation *(*GetImplementation)(ExtensionModule *self, int kind);           /* 9 */
} ExtensionModuleTable;

struct ExtensionModule {
  const ExtensionModuleTable *table;
};

typedef ExtensionModule *(*zt_get_extension_module_t)(void);

/* The first seven slots of every service object. */
#define ZT_BASE_IMPLEMENTATION_SLOTS(Self)                              \
  void (*Destroy)(Self * self, unsigned flags); /* 0 */                 \
  int (*GetKind)(Self * self);                  /* 1: ZT_SERVICE_* */   \
  const char *(*GetName)(Self * self);          /* 2 */                 \
  bool (*Initialize)(Self * self);              /* 3 */                 \
  void (*Update)(Self * self, float seconds);   /* 4: once per frame */ \
  void (*Shutdown)(Self * self);                /* 5 */                 \
  bool (*IsAvailable)(Self * self);             /* 6 */

typedef struct BaseImplementationTable {
  ZT_BASE_IMPLEMENTATION_SLOTS(BaseImplementation)
} BaseImplementationTable;

struct BaseImplementation {
  const BaseImplementationTable *table;
};

/* Slots 7.. of each kind. Every table starts with the base slots, so a
 * service object is also a BaseImplementation. */
typedef struct LeaderboardsImplementationTable {
  ZT_BASE_IMPLEMENTATION_SLOTS(BaseImplementation)
  int (*SubmitScore)(BaseImplementation *self, int filter, zt_score_t *score, const char *category);            /* 7 */
  bool (*RequestScores)(BaseImplementation *self, int first_rank, int count, int filter, const char *category); /* 8 */
  bool (*RequestScoresAroundUser)(BaseImplementation *self, int player, int count, const char *category);       /* 9 */
  const char *(*GetLastScoreId)(BaseImplementation *self, int player);                                          /* 10 */
  int (*GetPendingRequestCount)(BaseImplementation *self);                                                      /* 11 */
  int (*SetPlayerAlias)(BaseImplementation *self, const char *alias);                                           /* 12 */
  int (*Login)(BaseImplementation *self, int player);                                                           /* 13 */
  int (*GetLoginState)(BaseImplementation *self, int player);                                                   /* 14 */
  int (*IsShowingLeaderboards)(BaseImplementation *self);                                                       /* 15 */
  int (*ShowLeaderboards)(BaseImplementation *self, int player, const char *category);                          /* 16 */
  int (*GetRequestTimeoutSeconds)(BaseImplementation *self);                                                    /* 17 */
} LeaderboardsImplementationTable;

typedef struct AchievementImplementationTable {
  ZT_BASE_IMPLEMENTATION_SLOTS(BaseImplementation)
  void (*Unlock)(BaseImplementation *self, int player, const char *id);                   /* 7 */
  void (*SetProgress)(BaseImplementation *self, int player, const char *id, int percent); /* 8 */
  bool (*CanShowList)(BaseImplementation *self);                                          /* 9 */
  void (*ShowList)(BaseImplementation *self, int player);                                 /* 10 */
  void (*ResetAll)(BaseImplementation *self, int player);                                 /* 11 */
  int (*GetProgress)(BaseImplementation *self, int player, const char *id);               /* 12 */
} AchievementImplementationTable;

typedef struct CloudImplementationTable {
  ZT_BASE_IMPLEMENTATION_SLOTS(BaseImplementation)
  bool (*Store)(BaseImplementation *self, const char *name, const void *data, uint32_t length); /* 7 */
  int32_t (*Load)(BaseImplementation *self, const char *name, void *buffer, uint32_t capacity); /* 8 */
  void (*Remove)(BaseImplementation *self, const char *name);                                   /* 9 */
} CloudImplementationTable;

typedef struct NotificationImplementationTable {
  ZT_BASE_IMPLEMENTATION_SLOTS(BaseImplementation)
  void (*RegisterForLocalNotifications)(BaseImplementation *self); /* 7 */
  void (*RemoveAllLocalNotifications)(BaseImplementation *self);   /* 8 */
  void (*SetLocalNotification)(BaseImplementation *self, const char *title, const char *text, const char *action,
                               int seconds); /* 9 */
} NotificationImplementationTable;

typedef struct SocialImplementationTable {
  ZT_BASE_IMPLEMENTATION_SLOTS(BaseImplementation)
  bool (*Login)(BaseImplementation *self);                  /* 7 */
  bool (*IsLoggedIn)(BaseImplementation *self);             /* 8 */
  const char *(*GetPlayerName)(BaseImplementation *self);   /* 9 */
  int (*GetFriendCount)(BaseImplementation *self);          /* 10 */
  const char *(*GetPictureUrl)(BaseImplementation *self);   /* 11 */
  bool (*Post)(BaseImplementation *self, const char *text); /* 12 */
} SocialImplementationTable;

typedef struct StatisticImplementationTable {
  ZT_BASE_IMPLEMENTATION_SLOTS(BaseImplementation)
  bool (*SetStatistic)(BaseImplementation *self, const char *name, int32_t value); /* 7 */
} StatisticImplementationTable;

typedef struct UgcImplementationTable {
  ZT_BASE_IMPLEMENTATION_SLOTS(BaseImplementation)
  void (*QueryItems)(BaseImplementation *self, int page);                           /* 7 */
  bool (*IsQueryDone)(BaseImplementation *self);                                    /* 8 */
  int (*GetItemCount)(BaseImplementation *self);                                    /* 9 */
  const char *(*GetItemId)(BaseImplementation *self, int index);                    /* 10 */
  void (*Subscribe)(BaseImplementation *self, const char *id);                      /* 11 */
  void (*Unsubscribe)(BaseImplementation *self, const char *id);                    /* 12 */
  const char *(*GetItemPath)(BaseImplementation *self, const char *id);             /* 13 */
  void (*Publish)(BaseImplementation *self, const char *folder, const char *title); /* 14 */
} UgcImplementationTable;

#if defined(_WIN64) || (defined(__x86_64__) && defined(__LP64__))
ZT_STATIC_ASSERT(sizeof(ExtensionModuleTable) == 10 * 8, "module table");
ZT_STATIC_ASSERT(offsetof(ExtensionModuleTable, Call) == 8 * 8, "module Call slot");
ZT_STATIC_ASSERT(sizeof(BaseImplementationTable) == 7 * 8, "base slots");
ZT_STATIC_ASSERT(sizeof(LeaderboardsImplementationTable) == 18 * 8, "leaderboards slots");
ZT_STATIC_ASSERT(offsetof(LeaderboardsImplementationTable, GetLoginState) == 14 * 8, "leaderboards slot 14");
ZT_STATIC_ASSERT(sizeof(AchievementImplementationTable) == 13 * 8, "achievement slots");
ZT_STATIC_ASSERT(sizeof(CloudImplementationTable) == 10 * 8, "cloud slots");
ZT_STATIC_ASSERT(sizeof(NotificationImplementationTable) == 10 * 8, "notification slots");
ZT_STATIC_ASSERT(sizeof(SocialImplementationTable) == 13 * 8, "social slots");
ZT_STATIC_ASSERT(sizeof(StatisticImplementationTable) == 8 * 8, "statistic slots");
ZT_STATIC_ASSERT(sizeof(UgcImplementationTable) == 15 * 8, "user-generated content slots");
#endif

#ifdef __cplusplus
}
#endif
#endif /* ZENTA_MODULE_H */
