#pragma once
// The Windows junk scanners: app caches, browser caches, logs and error
// reports, temporary files, developer-tool caches, leftovers of removed
// programs and the Recycle Bin. They only read; the clean removes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/ctx.h"
#include "internal/clean/model.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

// The note of an item locked for want of administrator rights.
inline constexpr const char* kRestartAsAdmin = i18n::Key("관리자 권한이 필요합니다. 관리자 권한으로 다시 시작하세요.");

// The Special of the Recycle Bin's target.
inline constexpr std::string_view kRecycleBin = "recyclebin";

std::vector<Item> scanWinAppCache(Ctx& ctx);
std::vector<Item> scanWinBrowsers(Ctx& ctx);
std::vector<Item> scanWinLogs(Ctx& ctx);
std::vector<Item> scanWinTemp(Ctx& ctx);
std::vector<Item> scanWinDev(Ctx& ctx);
std::vector<Item> scanWinLeftovers(Ctx& ctx);
std::vector<Item> scanWinRecycle(Ctx& ctx);
// Dead startup entries, uninstall entries and settings keys of removed
// programs (registry.cpp).
std::vector<Item> scanWinRegistry(Ctx& ctx);
// Shortcuts whose target is gone, in the startup folders, Start menus and
// desktops (broken.cpp).
std::vector<Item> scanWinBroken(Ctx& ctx);

// Whether a top-level folder of that name must never be offered as a
// leftover: system, vendor and shared-runtime folders, names too short to
// identify a program, hidden and placeholder names, certificate folders.
bool winKeepName(std::string_view name);

// The size on disk of one file, not following a final link; 0 when it
// cannot be read.
int64_t fileSize(const std::string& path);

}  // namespace sorvo::clean
