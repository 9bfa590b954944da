#pragma once
// What the slot and profile-file operations do to the views and engines they find on the main
// window. Each call skips silently when its view is missing (null), as every caller expects.
#include <QString>
#include <map>
#include <optional>
#include <string>

#include "model/model.h"

namespace rc {

class VuvoDIVApp;

// A friend of the window: these are the only steps outside its members that reach its views.
struct slot_views {
    // Channel bars and day editor: which project and mode they show.
    static void set_bars_project(VuvoDIVApp& app, const ProjectPtr& project);
    // The bar rows take the current project channel names and colours again (changed in place).
    static void refresh_bars_channels(VuvoDIVApp& app);
    static void set_editor_project(VuvoDIVApp& app, const ProjectPtr& project);
    static void set_editor_mode(VuvoDIVApp& app, const ModePtr& mode);
    static void redraw_editor(VuvoDIVApp& app);
    static bool has_editor(VuvoDIVApp& app);

    // Step list rows for a mode.
    static void refresh_step_list(VuvoDIVApp& app, const ModePtr& mode);

    // Left sidebar: slot buttons, the step-count title and the four slot-action buttons.
    static bool has_sidebar(VuvoDIVApp& app);
    static void rebuild_slot_list(VuvoDIVApp& app);
    // Scrolls the slot list to the active slot (an action on the active slot shows which one it is).
    static void show_active_slot(VuvoDIVApp& app);
    static void set_step_count_title(VuvoDIVApp& app, const QString& text);
    // Sets text and text colour of a slot-action button: "new", "name", "delete" or "copy".
    static void relabel_slot_button(VuvoDIVApp& app, const char* which, const QString& text, const QString& color);

    // Right sidebar switches read into profiles and restored at start.
    static bool has_right_sidebar(VuvoDIVApp& app);
    static bool clouds_active(VuvoDIVApp& app);
    static bool storm_active(VuvoDIVApp& app);
    static void set_weather_switches(VuvoDIVApp& app, bool clouds, bool storm);
    static void set_acclim_active(VuvoDIVApp& app, bool active);
    // The day-count box: nothing when the sidebar or the box is missing.
    static std::optional<QString> acclim_days_text(VuvoDIVApp& app);
    static void set_acclim_days_text(VuvoDIVApp& app, const QString& text);
    static void update_bio_engine_status(VuvoDIVApp& app);

    // Habitat-care engine switches; nothing when there is no engine.
    static std::optional<std::map<std::string, bool>> engine_modules(VuvoDIVApp& app);
    static void set_engine_module(VuvoDIVApp& app, const std::string& key, bool on);

    // Makes `mode` the active slot at `index`; the views do not follow (the caller updates them).
    static void make_active(VuvoDIVApp& app, int index, const ModePtr& mode);

    // Simulation PLAY button's idle look.
    static void set_play_idle(VuvoDIVApp& app);
};

}  // namespace rc
