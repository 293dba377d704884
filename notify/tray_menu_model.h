// The tray menu: its items by position as built for a showing, their icons, sizes and
// colours, and which text and icon an owner-drawn item shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/records.h"

namespace lw {

constexpr int kMenuItemWidth = 110;
constexpr int kMenuItemHeight = 18;
constexpr int kMenuIconStripWidth = 20;
constexpr int kMenuTextX = 22, kMenuTextY = 3;
constexpr int kMenuIconX = 2, kMenuIconY = 1, kMenuIconSize = 16;
constexpr int kMaxMenuEntries = 256;
inline constexpr std::string_view kAbortText = "中断";

// A colour in the system's COLORREF layout (red in the low byte).
constexpr std::uint32_t MenuRgb(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint32_t>(r | (g << 8) | (b << 16));
}
constexpr std::uint32_t kMenuWhite = MenuRgb(255, 255, 255);
constexpr std::uint32_t kMenuBlack = MenuRgb(0, 0, 0);
constexpr std::uint32_t kMenuGrey = MenuRgb(100, 100, 100);
constexpr std::uint32_t kMenuRed = MenuRgb(255, 0, 0);

// The icon resource of the tray menu's item at `position`; 0 where there is none.
unsigned TrayMenuIconId(int position);

// One item of the loaded menu resource, as read before the menu is changed.
struct MenuSourceItem {
    std::string text;
    unsigned id = 0;
    bool submenu = false;
};

struct TrayMenuEntry {
    std::string text;
    unsigned id = 0;    // the command, or the position for the submenu item
    unsigned icon = 0;  // icon resource, 0 for none
};

// The item table of the last built tray menu; the entry index is the menu position.
class TrayMenuTable {
public:
    void Build(const std::vector<MenuSourceItem>& items, bool checking);
    // The first entry with that id; null when none has it.
    const TrayMenuEntry* Find(unsigned id) const;
    const std::vector<TrayMenuEntry>& Entries() const { return entries_; }
    std::vector<std::string> Texts() const;

private:
    std::vector<TrayMenuEntry> entries_;
};

// The registered applications a menu lists: MBCount kept within 0..10.
int RegisteredAppCount(const CheckOptions& options);
// Application i for a command 3031 + i with i below `count`; -1 otherwise.
int AppItemIndex(unsigned id, int count);

// The colours of an owner-drawn item: the left strip, the rest, and the text (drawn on
// the rest's colour).
struct MenuItemPaint {
    std::uint32_t strip = kMenuWhite;
    std::uint32_t body = kMenuGrey;
    std::uint32_t text = kMenuWhite;
};
MenuItemPaint TrayMenuItemPaint(bool checking, unsigned id, bool selected);

// What an owner-drawn item shows: an application's name with the shell icon of its path
// (app >= 0), or a table entry's text and icon resource, or nothing.
struct MenuItemContent {
    std::string text;
    unsigned icon = 0;
    int app = -1;
};
MenuItemContent TrayMenuItemContent(unsigned id, const TrayMenuTable& table, const CheckOptions::AppBlock& apps);

}  // namespace lw
