#pragma once

namespace tavo::boxstore {
class BoxStore;
}

namespace tavo {

// The type identifiers of the stored record types; the byte on disk is the identifier + 32.
namespace recordTypeId {
inline constexpr int appThemePreference = 110;
inline constexpr int closeActionPreference = 111;
inline constexpr int appSettings = 112;
inline constexpr int activityRecord = 115;
inline constexpr int activityType = 116;
inline constexpr int loginHistoryEntry = 117;
inline constexpr int loginHistory = 118;
} // namespace recordTypeId

// Registers the adapters of AppThemePreference, CloseActionPreference, AppSettings,
// ActivityRecord, ActivityType, LoginHistoryEntry and LoginHistory. Call once, before the
// boxes open.
void registerRecordAdapters(boxstore::BoxStore& store);

} // namespace tavo
