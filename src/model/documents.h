#pragma once
// The stored forms of schedules: profile documents, the autoload slot list, last_path.txt,
// the live autosave step list, project documents and the preset backup document.
//
// Everything here is pure except the few file helpers at the end; failures are reported by
// throwing rc::ModelError (model.h) unless a function says otherwise.
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "model/model.h"

namespace rc {

// ---------------------------------------------------------------------------------------------
// Timeline entries

// {"minute": time_min, "fade": fade, "values": brightness}
Json timeline_entry(const Step& step);

// A profile timeline element as the two profile loaders read it: "minute" (default 0), "fade"
// (default true, taken by truth), "values" (default five zeros, padded with zeros to five and cut
// to five), converted and clamped by the Step constructor. Throws ModelError when the element is
// not an object, "values" is not a list, or a number has no integer conversion.
Step read_timeline_entry(const Json& entry);

// Every element of a profile "timeline", in stored order. Throws ModelError when the timeline is
// not a list or an element fails (see read_timeline_entry).
std::vector<StepPtr> read_timeline(const Json& timeline);

// ---------------------------------------------------------------------------------------------
// Profile documents

// What the profile writers read besides the mode: the right sidebar's switches (absent sidebar:
// false), the habitat-care engine's module switches (absent engine, or its switches unreadable:
// nullopt, every engine flag false; a missing key counts as false) and the acclimatisation
// settings as stored (their number kind is kept: 7.0 and 0.0 after start-up).
struct ExportSwitches {
    bool clouds_active = false;
    bool storm_active = false;
    std::optional<std::map<std::string, bool>> modules;
    Json acclim_total_days = 7.0;
    Json acclim_start_time = 0.0;
};

inline constexpr const char* SOFTWARE_VERSION = "v3.1-FINAL";
inline constexpr const char* PROFILE_TIMESTAMP = "2026-07-23";

// The "profile_name" of a profile document when it is a text; nothing otherwise (also when the
// document is not an object).
std::optional<std::string> profile_name_of(const Json& document);

// The "effects" object of a profile document.
Json build_effects_block(const Mode& mode, const ExportSwitches& sw);

// The whole profile document of one mode, members in their fixed order; the timeline follows the
// mode's stored step order. SAVE passes the mode's name, SAVE AS the typed name.
Json build_profile_document(const Mode& mode, const std::string& profile_name, const ExportSwitches& sw);

// A member of an "effects" sub-object: effects[sub][key], null when the sub-object or the key is
// absent. Throws ModelError when "effects" or the sub-object is present but not an object.
Json effect_value(const Json& effects, const char* sub, const char* key);

// Applies the project-level members of a loaded document: "ch_names" and "ch_colors" when present
// and truthy (a list is padded with the channel defaults or cut to five; a name that is not text
// and a colour that is not "#RRGGBB" take that channel's default; a value that is not a list is
// ignored), and "voltage", as stored, whenever present. A document that is not an object changes
// nothing.
void apply_project_members(Project& project, const Json& document);

// ---------------------------------------------------------------------------------------------
// autoload_slots.json

// One record of the autoload slot list as stored: the object with "slot", "name", "file" and any
// further members, in their order.
struct AutoloadEntry {
    Json fields = Json::object();

    AutoloadEntry() = default;
    explicit AutoloadEntry(Json object) : fields(std::move(object)) {}
    // A record the program builds: exactly "slot", "name", "file".
    AutoloadEntry(long long slot, const std::string& name, const std::string& file);

    // "file" when it is a text, else an empty text.
    std::string file() const;
    // The stored "slot" / "name" value, null when absent.
    Json slot() const;
    Json name() const;
    // Sets "slot" where the key stands, or appends it when the entry has none.
    void set_slot(long long number);
};

using AutoloadEntries = std::vector<AutoloadEntry>;

// A list is in the older form when it is not empty and its first element is a text.
bool is_older_autoload_form(const Json& slot_list);

// Reads a "slots" list of either form. The older form converts element i with path p into
// {"slot": i + 1, "name": file_stem(p), "file": p}. Throws ModelError on a list that is not an
// array, an older-form list with a later element that is not a text, or a current-form list
// holding an element that is not an object.
AutoloadEntries read_autoload_entries(const Json& slot_list);

// {"slots": [entries...]}
Json autoload_document(const AutoloadEntries& entries);

// The "slots" member of a parsed list file: an empty list when absent. Throws ModelError when the
// document is not an object.
Json autoload_slots_of(const Json& document);

// Tests whether a path names something on disk (the callers pass their own check).
using PathTest = std::function<bool(const std::string& path)>;

// SAVE: drops elements that are not objects, objects whose "file" is missing or empty, and
// objects whose "file" names nothing that exists (their paths are added to *missing); drops the
// saved file's own entries; sorts by "slot" (absent: 999999; stable); rebuilds every entry as
// exactly {"slot": position, "name": old "name" when present else file_stem(file), "file"}; then
// appends {"slot": n + 1, "name": mode_name, "file": this_file}. Throws ModelError when two "slot"
// values cannot be compared (a number and a text, or a null, list or object among several).
AutoloadEntries autoload_after_save(const Json& slot_list, const std::string& this_file,
                                    const std::string& mode_name, const PathTest& exists,
                                    std::vector<std::string>* missing = nullptr);

// The list less every entry for `file` (a record whose "file" is that text, or that path text of
// the older form); the removed entries go to *removed. A list that is no list is returned as is.
Json autoload_without_file(const Json& slot_list, const std::string& file, std::vector<Json>* removed = nullptr);

// SAVE AS: reads either form, drops the entries for this file, then, with 5 or more left, drops
// the last one (returned in *removed), and appends {"slot": smallest free number, "name":
// file_stem(this_file), "file": this_file}. Other entries keep their members, values and place.
// Throws ModelError as read_autoload_entries does.
AutoloadEntries autoload_after_save_as(const Json& slot_list, const std::string& this_file,
                                       std::optional<AutoloadEntry>* removed = nullptr);

// Start-up autoload: why an entry was dropped.
enum class AutoloadDrop { NoFile, NotFound, NotJson };
struct AutoloadDropped {
    AutoloadDrop reason;
    AutoloadEntry entry;
};
struct AutoloadPrune {
    AutoloadEntries kept;  // renumbered 1, 2, 3, ... in list order
    std::vector<AutoloadDropped> dropped;
    size_t before = 0;     // entries after the older-form conversion
    bool older_form = false;
    // The file is rewritten only when an entry was dropped.
    bool changed() const { return kept.size() != before; }
};
// Reads either form, then keeps an entry unless its "file" is absent or not truthy, names no
// regular file (is_file), or does not end in ".json" (any letter case). Throws as
// read_autoload_entries does.
AutoloadPrune prune_autoload(const Json& slot_list, const PathTest& is_file);

// Slot delete: the whole list document with every record (object) whose "name" equals name
// removed from "slots"; other elements, older-form path texts included, keep their order; a
// document without "slots" gains an empty one as its last key. *profile_path receives the "file"
// text of the first such record (none when there is none or it has no text "file"). Throws
// ModelError when the document is not an object or "slots" is not a list.
Json autoload_after_delete(const Json& document, const std::string& name,
                           std::optional<std::string>* profile_path = nullptr);

// Load browser: the whole list document with the chosen path added. A path already listed (as a
// text, or as a record whose "file" equals it) leaves the list unchanged (*already_listed true).
// Otherwise a list of 5 or more elements first loses its last element (*removed), then the path is
// appended as a text to an empty or older-form list, or as the record {"slot": smallest free
// number, "name": file_stem(path), "file": path} to a current-form list. A document without
// "slots" gains an empty one as its last key. Throws ModelError when the document is not an object
// or "slots" is not a list.
Json autoload_after_browser_load(const Json& document, const std::string& path,
                                 std::optional<Json>* removed = nullptr, bool* already_listed = nullptr);

// The list file texts: the current form keeps non-ASCII as UTF-8; the load browser's writer
// escapes it as \uXXXX.
std::string autoload_text(const Json& document);
std::string autoload_text_escaped(const Json& document);

// ---------------------------------------------------------------------------------------------
// Live autosave step list: an array of timeline entries in the mode's stored step order.
Json build_step_list_document(const Mode& mode);
// Every entry needs "minute" (integer conversion), "fade" (truth) and "values" (a list, each
// element converted and clamped). Throws ModelError on any missing member or failed conversion.
std::vector<StepPtr> read_step_list_document(const Json& document);

// ---------------------------------------------------------------------------------------------
// Project documents: {"modes": [{"name", "description", "steps": [timeline entries]}]}.
// Modes default to "Unnamed_Slot" / "Ziziv Udur Preset"; a step without "minute" or with a failed
// conversion is skipped; steps are sorted by minute (stable); "values" are converted without
// padding or cutting. A mode element that is not an object is skipped, as is a "steps" value that
// is not a list. A document without modes gets one "Modus 1". Never throws.
ProjectPtr read_project_document(const Json& document);

// ---------------------------------------------------------------------------------------------
// Preset backup document, written when a slot is added: {"preset_name", "active_slots", "modes":
// [{"name", "description" ("Custom" when none), "steps": [{"time", "channels", "fade"}]}]}.
Json build_preset_backup_document(const Project& project, const std::string& preset_name);
// Its text escapes non-ASCII characters.
std::string preset_backup_text(const Json& document);

// ---------------------------------------------------------------------------------------------
// Files

// Document text with four-space indentation, no final line break; line ends are the platform's.
std::string document_text(const Json& document, bool ensure_ascii = false);

// Writes the text through an atomic replacement; false with *error on failure.
bool write_document(const QString& path, const Json& document, bool ensure_ascii = false,
                    QString* error = nullptr);

// Reads and parses a whole UTF-8 JSON file. Throws ModelError when the file cannot be read or
// holds no valid JSON.
Json read_document(const QString& path);

// last_path.txt: the stored path with white space at both ends removed; nullopt when the file
// cannot be read or is not UTF-8.
std::optional<std::string> read_last_path(const QString& file);
// Writes the path as UTF-8 without a line end.
bool write_last_path(const QString& file, const std::string& path, QString* error = nullptr);

}  // namespace rc
