/*
 * Models the owner-drawn tray menu. Build snapshots the loaded resource items into a table indexed
 * by menu position, and Find and Texts read it back. The paint and content helpers decide how each
 * item is drawn. Registered applications use command ids from ID_APP_FIRST upward and are resolved
 * from the options before the table is consulted.
 */
#include "notify/tray_menu_model.h"

#include <algorithm>
#include <iterator>

#include "resources/resource.h"

namespace lw {

unsigned TrayMenuIconId(int position) {
    static constexpr unsigned kIcons[] = {IDI_MENU_CHECK,   IDI_MENU_RECHECK,  IDI_MENU_APPS,
                                          IDI_MENU_SETTINGS, IDI_MENU_RESULTS, IDI_MENU_ERASED,
                                          IDI_MENU_HOMEPAGE, IDI_MENU_VERSION, IDI_MENU_EXIT};
    // Icons are fixed by position, so the tenth and later items get 0.
    if (position < 0 || position >= static_cast<int>(std::size(kIcons))) return 0;
    return kIcons[position];
}

void TrayMenuTable::Build(const std::vector<MenuSourceItem>& items, bool checking) {
    entries_.clear();
    // Items beyond kMaxMenuEntries are dropped.
    const int count = std::min(static_cast<int>(items.size()), kMaxMenuEntries);
    for (int p = 0; p < count; ++p) {
        const MenuSourceItem& item = items[static_cast<std::size_t>(p)];
        TrayMenuEntry entry;
        entry.icon = TrayMenuIconId(p);
        if (item.submenu) {
            entry.text = item.text;
            // A submenu item has no command, so its position serves as its id.
            entry.id = static_cast<unsigned>(p);
        } else {
            // While a check runs, the first two plain items show the abort text instead of their
            // label. Their ids stay, so the same commands are sent.
            entry.text = checking && p <= 1 ? std::string(kAbortText) : item.text;
            entry.id = item.id;
        }
        entries_.push_back(std::move(entry));
    }
}

const TrayMenuEntry* TrayMenuTable::Find(unsigned id) const {
    // A linear search that returns the first match, so a repeated id resolves to the earlier
    // position.
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const TrayMenuEntry& e) { return e.id == id; });
    return it == entries_.end() ? nullptr : &*it;
}

std::vector<std::string> TrayMenuTable::Texts() const {
    std::vector<std::string> texts;
    for (const TrayMenuEntry& e : entries_) texts.push_back(e.text);
    return texts;
}

int RegisteredAppCount(const CheckOptions& options) {
    return std::clamp(static_cast<int>(options.MB.MBCount), 0, kMaxApps);
}

int AppItemIndex(unsigned id, int count) {
    // Ids below the first application id are rejected before subtracting, so the unsigned
    // difference cannot wrap. With count 3, only ID_APP_FIRST to ID_APP_FIRST + 2 map to 0..2.
    if (id < ID_APP_FIRST) return -1;
    const unsigned i = id - ID_APP_FIRST;
    return i < static_cast<unsigned>(std::clamp(count, 0, kMaxApps)) ? static_cast<int>(i) : -1;
}

MenuItemPaint TrayMenuItemPaint(bool checking, unsigned id, bool selected) {
    // Only a selected check or recheck item during a check is painted red, marking it as the abort
    // command.
    if (selected && checking && (id == ID_TRAY_CHECK || id == ID_TRAY_RECHECK)) return {kMenuRed, kMenuRed, kMenuWhite};
    if (selected) return {kMenuWhite, kMenuWhite, kMenuBlack};
    return {kMenuWhite, kMenuGrey, kMenuWhite};
}

MenuItemContent TrayMenuItemContent(unsigned id, const TrayMenuTable& table, const CheckOptions::AppBlock& apps) {
    const int app = AppItemIndex(id, apps.MBCount);
    // Application ids take precedence over table entries. Their icon stays 0 because the view
    // draws the shell icon of the application's path.
    if (app >= 0) return {apps.Apps[app].K_MB_NAME.str(), 0, app};
    if (const TrayMenuEntry* entry = table.Find(id)) return {entry->text, entry->icon, -1};
    return {};
}

}  // namespace lw
