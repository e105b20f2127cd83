// The engine's view of extension modules and their service objects: the
// slot order of zenta_module.h as C++ virtual operations, so that a module
// built by another compiler (an MSVC object, or C tables) is called through
// the same vtable layout.
//
// None of these classes declares a virtual destructor: g++ would give it two
// slots and shift every operation by one. Slot 0 is a plain virtual Destroy
// that the engine never calls on a library's object; built-in objects are
// deleted through their own class.
#pragma once
#include <cstdint>

#include "zenta.h"

namespace ZTOnline {

// The numbers after each operation are its vtable slot. Reordering or inserting a virtual here
// would shift every slot a module's object is called through.
class BaseImplementation {
 public:
  virtual void Destroy(unsigned flags) = 0;  // 0
  virtual int GetKind() = 0;                 // 1
  virtual const char *GetName() = 0;         // 2
  virtual bool Initialize() = 0;             // 3
  virtual void Update(float seconds) = 0;    // 4
  virtual void Shutdown() = 0;               // 5
  virtual bool IsAvailable() = 0;            // 6

 protected:
  // Protected and non-virtual, so no slot is spent on destruction and engine code cannot delete a
  // service through this type.
  ~BaseImplementation() = default;
};

// The leaderboard slots continue at 7 after the base's 0 to 6. The service tables cast any
// implementation resolved for ZT_SERVICE_LEADERBOARDS to this class, so such an object must have
// this layout.
class LeaderboardsImplementation : public BaseImplementation {
 public:
  // The engine passes a copy of the caller's score whose data_length is already clamped, and
  // copies back only the id written into it.
  virtual int SubmitScore(int filter, zt_score_t *score, const char *category) = 0;             // 7
  virtual bool RequestScores(int first_rank, int count, int filter, const char *category) = 0;  // 8
  virtual bool RequestScoresAroundUser(int player, int count, const char *category) = 0;        // 9
  virtual const char *GetLastScoreId(int player) = 0;                                           // 10
  virtual int GetPendingRequestCount() = 0;                                                     // 11
  virtual int SetPlayerAlias(const char *alias) = 0;                                            // 12
  virtual int Login(int player) = 0;                                                            // 13
  virtual int GetLoginState(int player) = 0;                                                    // 14
  virtual int IsShowingLeaderboards() = 0;                                                      // 15
  virtual int ShowLeaderboards(int player, const char *category) = 0;                           // 16
  virtual int GetRequestTimeoutSeconds() = 0;                                                   // 17

 protected:
  ~LeaderboardsImplementation() = default;
};

// The achievement slots follow the base at 7 to 12. The achievement table returns 0, or does
// nothing, when no implementation is resolved.
class AchievementImplementation : public BaseImplementation {
 public:
  virtual void Unlock(int player, const char *id) = 0;                    // 7
  virtual void SetProgress(int player, const char *id, int percent) = 0;  // 8
  virtual bool CanShowList() = 0;                                         // 9
  virtual void ShowList(int player) = 0;                                  // 10
  virtual void ResetAll(int player) = 0;                                  // 11
  virtual int GetProgress(int player, const char *id) = 0;                // 12

 protected:
  ~AchievementImplementation() = default;
};

// The cloud slots follow the base at 7 to 9. The table's IsAvailable asks only whether an
// implementation was resolved, not this object's IsAvailable.
class CloudImplementation : public BaseImplementation {
 public:
  virtual bool Store(const char *name, const void *data, uint32_t length) = 0;  // 7
  virtual int32_t Load(const char *name, void *buffer, uint32_t capacity) = 0;  // 8
  virtual void Remove(const char *name) = 0;                                    // 9

 protected:
  ~CloudImplementation() = default;
};

// The notification slots follow the base at 7 to 9. When its feature is on, the module host calls
// slot 7 right after initialising the resolved implementations.
class NotificationImplementation : public BaseImplementation {
 public:
  virtual void RegisterForLocalNotifications() = 0;  // 7
  virtual void RemoveAllLocalNotifications() = 0;    // 8
  virtual void SetLocalNotification(const char *title, const char *text, const char *action,
                                    int seconds) = 0;  // 9

 protected:
  ~NotificationImplementation() = default;
};

// The social slots follow the base at 7 to 12. The table forwards Post only for texts longer than
// three characters.
class SocialImplementation : public BaseImplementation {
 public:
  virtual bool Login() = 0;                 // 7
  virtual bool IsLoggedIn() = 0;            // 8
  virtual const char *GetPlayerName() = 0;  // 9
  virtual int GetFriendCount() = 0;         // 10
  virtual const char *GetPictureUrl() = 0;  // 11
  virtual bool Post(const char *text) = 0;  // 12

 protected:
  ~SocialImplementation() = default;
};

class StatisticImplementation : public BaseImplementation {
 public:
  virtual bool SetStatistic(const char *name, int32_t value) = 0;  // 7

 protected:
  ~StatisticImplementation() = default;
};

// The content slots follow the base at 7 to 14. This is the only service whose table availability
// asks the object's own IsAvailable.
class UgcImplementation : public BaseImplementation {
 public:
  virtual void QueryItems(int page) = 0;                            // 7
  virtual bool IsQueryDone() = 0;                                   // 8
  virtual int GetItemCount() = 0;                                   // 9
  virtual const char *GetItemId(int index) = 0;                     // 10
  virtual void Subscribe(const char *id) = 0;                       // 11
  virtual void Unsubscribe(const char *id) = 0;                     // 12
  virtual const char *GetItemPath(const char *id) = 0;              // 13
  virtual void Publish(const char *folder, const char *title) = 0;  // 14

 protected:
  ~UgcImplementation() = default;
};

// A module's own table, separate from the service tables. Slot positions 0 to 9 must match a
// module built elsewhere.
class ExtensionModule {
 public:
  virtual void Destroy(unsigned flags) = 0;                               // 0
  // AdmitModule reads the two versions before anything else, so a mismatched module is refused
  // without Initialize being called.
  virtual uint32_t GetInterfaceVersion() = 0;                             // 1
  virtual uint32_t GetEngineVersion() = 0;                                // 2
  virtual const char *GetName() = 0;                                      // 3
  // Receives the root API table. A false answer only produces a popup.
  virtual bool Initialize(const zt_api_t *zt) = 0;                        // 4
  virtual void Shutdown() = 0;                                            // 5
  // One true answer zeroes the program's frame delta returned by UpdateModules.
  virtual bool MustPause() = 0;                                           // 6
  virtual void Update(float seconds) = 0;                                 // 7
  // A null answer means the call is not handled, and CallModules then asks the next module.
  virtual const char *Call(const char *name, const char *parameter) = 0;  // 8
  // May return null. The returned object's GetKind must equal the asked kind, or
  // ResolveImplementations ignores it and asks the next module.
  virtual BaseImplementation *GetImplementation(int kind) = 0;            // 9

 protected:
  ~ExtensionModule() = default;
};

// The display name of a service kind: "Cloud", "Leaderboards", ... "Unknown".
const char *KindName(int kind);

}  // namespace ZTOnline
