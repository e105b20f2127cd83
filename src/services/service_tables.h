// The service tables of the root table: each operation forwards to the
// implementation the module host resolved for its kind, and answers the
// "no service" default (0, false, null; noted otherwise) without one.
// Threads: main only.
#pragma once
#include "zenta.h"

namespace ZTOnline {

const zt_achievements_api_t *AchievementsApi();
const zt_cloud_api_t *CloudApi();
const zt_leaderboards_api_t *LeaderboardsApi();
const zt_notifications_api_t *NotificationsApi();
const zt_social_api_t *SocialApi();
const zt_statistics_api_t *StatisticsApi();
const zt_ugc_api_t *UgcApi();

// Login checks the category ids once per run in developer mode; tests reset it.
void ResetLoginCheck();

}  // namespace ZTOnline
