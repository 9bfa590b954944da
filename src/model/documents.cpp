/*
 * Converts between JSON documents and the model for profiles, the autoload slot list, step lists,
 * projects and preset backups, and reads and writes their files. The autoload functions take a
 * parsed list or document and return a changed copy, so nothing reaches the disk until the caller
 * writes the result. Most readers throw ModelError on a wrong shape, while read_project_document
 * leaves out what it cannot use. Files go through document_text and write_document one way and
 * read_document the other.
 */
#include "model/documents.h"

#include <QStringDecoder>
#include <algorithm>

#include "common/files.h"
#include "common/numbers.h"

namespace rc {

namespace {

std::string stem_of(const std::string& path) { return file_stem(QString::fromStdString(path)).toStdString(); }

// The test ignores case, so "Reef.JSON" passes.
bool ends_with_json(const std::string& path) {
    return QString::fromStdString(path).toLower().endsWith(QLatin1String(".json"));
}

// Accepts exactly '#' and six hex digits: "#1a2B3c" passes, "#fff" does not. The cast to unsigned
// char is needed because isxdigit is undefined for negative char values, which bytes of non-ASCII
// text can be.
bool is_hex_colour(const Json& value) {
    if (!value.is_string()) return false;
    const auto& s = value.get_ref<const std::string&>();
    if (s.size() != 7 || s[0] != '#') return false;
    return std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Numeric equality as a stored slot number is compared with a candidate number (true counts as 1,
// 2.0 as 2; a text never equals a number).
bool slot_equals(const Json& value, long long n) {
    if (value.is_boolean()) return (value.get<bool>() ? 1 : 0) == n;
    // Unsigned must be tested before integer, since the JSON library reports unsigned numbers as
    // integers too and a value above the signed range would be converted wrongly. The cast of n
    // relies on candidates not being negative; smallest_free_slot counts up from 1.
    if (value.is_number_unsigned()) return value.get<unsigned long long>() == static_cast<unsigned long long>(n);
    if (value.is_number_integer()) return value.get<long long>() == n;
    if (value.is_number_float()) return value.get<double>() == static_cast<double>(n);
    return false;
}

// Slots 1, 2 and 4 give 3. Each entry can occupy at most one number, so with k entries the loop
// ends by k + 1. Entries whose slot is a text or null occupy none.
long long smallest_free_slot(const AutoloadEntries& entries) {
    for (long long n = 1;; ++n) {
        bool used = std::any_of(entries.begin(), entries.end(),
                                [n](const AutoloadEntry& e) { return slot_equals(e.slot(), n); });
        if (!used) return n;
    }
}

bool is_numeric(const Json& v) { return v.is_number() || v.is_boolean(); }

// Expects a value that passed is_numeric; the last line would throw for a text. Unsigned is again
// tested before integer, so large values keep their size.
long double numeric(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_unsigned()) return static_cast<long double>(v.get<unsigned long long>());
    if (v.is_number_integer()) return static_cast<long double>(v.get<long long>());
    return static_cast<long double>(v.get<double>());
}

// Adds an empty "slots" to the document when there is none, but returns a copy of the list.
// Callers that change the list must store it back in the document.
Json slots_member(Json& document) {
    if (!document.is_object()) throw ModelError("the autoload slot list is not a JSON object");
    if (!document.contains("slots")) document["slots"] = Json::array();
    const Json& slot_list = document["slots"];
    if (!slot_list.is_array()) throw ModelError("\"slots\" is not a list");
    return slot_list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Timeline entries

Json timeline_entry(const Step& step) {
    Json e = Json::object();
    e["minute"] = step.time_min;
    e["fade"] = step.fade;
    // The brightness list is written at its own length, without the padding or cutting that
    // read_timeline_entry applies when reading.
    e["values"] = step.brightness;
    return e;
}

// Missing members get defaults: minute 0, five zeros and fade on. A member that is present with
// the wrong type is not defaulted: "values" must be a list, and converting the minute and the
// single values is left to Step::from_json.
Step read_timeline_entry(const Json& entry) {
    if (!entry.is_object()) throw ModelError("timeline entry is not an object: " + compact_json(entry));
    Json minute = entry.contains("minute") ? entry["minute"] : Json(0);
    Json values = entry.contains("values") ? entry["values"] : Json::array({0, 0, 0, 0, 0});
    if (!values.is_array()) throw ModelError("\"values\" is not a list: " + compact_json(values));
    while (values.size() < static_cast<size_t>(NUM_CH)) values.push_back(0);
    // Brings the list to the channel count: [10, 20] has become [10, 20, 0, 0, 0] above, and of
    // seven values the first five stay.
    if (values.size() > static_cast<size_t>(NUM_CH)) values.erase(values.begin() + NUM_CH, values.end());
    bool fade = entry.contains("fade") ? truthy(entry["fade"]) : true;
    return Step::from_json(minute, values, fade);
}

// One entry that does not convert fails the whole timeline, unlike read_project_document, which
// skips it.
std::vector<StepPtr> read_timeline(const Json& timeline) {
    if (!timeline.is_array()) throw ModelError("\"timeline\" is not a list");
    std::vector<StepPtr> steps;
    steps.reserve(timeline.size());
    for (const auto& e : timeline) steps.push_back(std::make_shared<Step>(read_timeline_entry(e)));
    return steps;
}

// ---------------------------------------------------------------------------------------------
// Profile documents

std::optional<std::string> profile_name_of(const Json& document) {
    if (!document.is_object()) return std::nullopt;
    auto it = document.find("profile_name");
    if (it == document.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The effects come from two sources: fading and weather "enabled" follow the mode's own flags,
// while cloud drift, thunderstorm and the remaining effects follow the export switches, whatever
// the mode says.
Json build_effects_block(const Mode& mode, const ExportSwitches& sw) {
    // A missing module map and a key that is not in it both read as off.
    auto module = [&](const char* key) {
        if (!sw.modules) return false;
        auto it = sw.modules->find(key);
        return it != sw.modules->end() && it->second;
    };
    Json fx = Json::object();
    fx["fading"] = {{"enabled", mode.smooth_fading.value_or(false)}};
    fx["weather"] = {{"enabled", mode.weather_sync.value_or(false)},
                     {"cloud_drift", sw.clouds_active},
                     {"thunderstorm", sw.storm_active}};
    fx["moon"] = {{"enabled", module("moon_cycle")}};
    fx["acclimation"] = {{"enabled", module("fish_acclimation")},
                         {"days", sw.acclim_total_days},
                         {"start_time", sw.acclim_start_time}};
    fx["seasonal"] = {{"enabled", module("seasonal_light")}};
    fx["algae_guard"] = {{"enabled", module("algae_guard")}};
    return fx;
}

Json build_profile_document(const Mode& mode, const std::string& profile_name, const ExportSwitches& sw) {
    Json doc = Json::object();
    doc["software_version"] = SOFTWARE_VERSION;
    doc["profile_name"] = profile_name;
    doc["template_id"] = mode.template_id.value_or("generic");
    // Null is written when there is no source template, so the member is present in each profile.
    doc["source_template"] = mode.source_template ? Json(*mode.source_template) : Json(nullptr);
    doc["timestamp"] = PROFILE_TIMESTAMP;
    doc["effects"] = build_effects_block(mode, sw);
    // The steps are written in the order the mode holds them; nothing is sorted here.
    doc["timeline"] = build_step_list_document(mode);
    return doc;
}

// Tells absence from damage: a missing "effects", part or key gives null, while a level that
// exists but is no object throws. A stored null cannot be told from a missing key by the result.
Json effect_value(const Json& document, const char* sub, const char* key) {
    if (!document.is_object()) throw ModelError("the profile is not a JSON object");
    auto fx = document.find("effects");
    if (fx == document.end()) return nullptr;
    if (!fx->is_object()) throw ModelError("\"effects\" is not an object");
    auto part = fx->find(sub);
    if (part == fx->end()) return nullptr;
    if (!part->is_object()) throw ModelError(std::string("effects \"") + sub + "\" is not an object");
    auto value = part->find(key);
    return value == part->end() ? Json(nullptr) : *value;
}

// Takes over only the members the document has; a missing, empty or non-list "ch_names" or
// "ch_colors" leaves the project's own in place. The new list is built completely before it
// replaces the old one.
void apply_project_members(Project& project, const Json& document) {
    if (!document.is_object()) return;
    auto names = document.find("ch_names");
    if (names != document.end() && truthy(*names) && names->is_array()) {
        std::vector<std::string> out;
        for (int c = 0; c < NUM_CH; ++c) {
            // A channel without a usable text gets the default name, not the project's current
            // one: ["Blue", 5] keeps "Blue" and gives the other channels their defaults.
            const bool given = static_cast<size_t>(c) < names->size() && (*names)[c].is_string();
            out.push_back(given ? (*names)[c].get<std::string>() : default_ch_names().at(c));
        }
        project.ch_names = std::move(out);
    }
    auto colours = document.find("ch_colors");
    if (colours != document.end() && truthy(*colours) && colours->is_array()) {
        std::vector<std::string> out;
        for (int c = 0; c < NUM_CH; ++c) {
            const bool given = static_cast<size_t>(c) < colours->size() && is_hex_colour((*colours)[c]);
            out.push_back(given ? (*colours)[c].get<std::string>() : default_ch_colors().at(c));
        }
        project.ch_colors = std::move(out);
    }
    auto voltage = document.find("voltage");
    // Stored unchecked, so a null or a text replaces the project's voltage as well.
    if (voltage != document.end()) project.voltage = *voltage;
}

// ---------------------------------------------------------------------------------------------
// autoload_slots.json

AutoloadEntry::AutoloadEntry(long long slot, const std::string& name, const std::string& file) {
    fields["slot"] = slot;
    fields["name"] = name;
    fields["file"] = file;
}

// An empty result stands for both a missing file and one that is not a text. Code that must tell
// these apart looks at fields directly, as prune_autoload does.
std::string AutoloadEntry::file() const {
    auto it = fields.find("file");
    return it != fields.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json AutoloadEntry::slot() const {
    auto it = fields.find("slot");
    return it == fields.end() ? Json(nullptr) : *it;
}

Json AutoloadEntry::name() const {
    auto it = fields.find("name");
    return it == fields.end() ? Json(nullptr) : *it;
}

void AutoloadEntry::set_slot(long long number) { fields["slot"] = number; }

// Only the first element decides, and an empty list does not count as the older form. A mixed list
// that starts with a text is therefore taken as older, and read_autoload_entries throws at its
// first non-text element.
bool is_older_autoload_form(const Json& slot_list) {
    return slot_list.is_array() && !slot_list.empty() && slot_list.front().is_string();
}

AutoloadEntries read_autoload_entries(const Json& slot_list) {
    if (!slot_list.is_array()) throw ModelError("\"slots\" is not a list");
    AutoloadEntries out;
    out.reserve(slot_list.size());
    if (is_older_autoload_form(slot_list)) {
        long long i = 0;
        for (const auto& p : slot_list) {
            if (!p.is_string()) throw ModelError("older autoload list holds a non-text element: " + compact_json(p));
            const auto& path = p.get_ref<const std::string&>();
            // The older form is a plain list of paths, so the slot number comes from the position,
            // starting at 1, and the name from the file's stem.
            out.emplace_back(++i, stem_of(path), path);
        }
        return out;
    }
    for (const auto& e : slot_list) {
        if (!e.is_object()) throw ModelError("autoload entry is not an object: " + compact_json(e));
        // The object is taken over whole; its slot, name and file are not checked here, so users
        // of the entry must expect missing members or other types.
        out.emplace_back(e);
    }
    return out;
}

Json autoload_document(const AutoloadEntries& entries) {
    Json list = Json::array();
    for (const auto& e : entries) list.push_back(e.fields);
    Json doc = Json::object();
    doc["slots"] = std::move(list);
    return doc;
}

// A missing "slots" reads as an empty list, but one of another type is returned as it is and is
// left to the functions that take the list.
Json autoload_slots_of(const Json& document) {
    if (!document.is_object()) throw ModelError("the autoload slot list is not a JSON object");
    auto it = document.find("slots");
    return it == document.end() ? Json::array() : *it;
}

// Works on both list forms and compares paths as exact text, so a different spelling of the same
// file does not match. The remaining entries keep their slot numbers, and a value that is not a
// list comes back unchanged. Removed elements are appended to the caller's vector, which is not
// cleared first.
Json autoload_without_file(const Json& slot_list, const std::string& file, std::vector<Json>* removed) {
    if (!slot_list.is_array()) return slot_list;
    Json out = Json::array();
    for (const auto& e : slot_list) {
        bool match = e.is_string() && e.get_ref<const std::string&>() == file;
        if (e.is_object()) {
            const auto f = e.find("file");
            match = f != e.end() && f->is_string() && f->get_ref<const std::string&>() == file;
        }
        if (match) {
            if (removed) removed->push_back(e);
        } else {
            out.push_back(e);
        }
    }
    return out;
}

// Filters the old entries, sorts them by slot, renumbers them from 1 and puts the saved file last.
// With a.json in slot 4 and b.json in slot 2, saving c.json gives b.json 1, a.json 2 and c.json 3.
// A file that was already listed loses its old place and moves to the end.
AutoloadEntries autoload_after_save(const Json& slot_list, const std::string& this_file, const std::string& mode_name,
                                    const PathTest& exists, std::vector<std::string>* missing) {
    if (!slot_list.is_array()) throw ModelError("\"slots\" is not a list");
    std::vector<Json> kept;
    for (const auto& e : slot_list) {
        // Elements that are no objects and entries without a file are left out silently; only
        // entries whose file is not a text or fails the exists test are reported in missing.
        if (!e.is_object()) continue;
        auto f = e.find("file");
        if (f == e.end() || !truthy(*f)) continue;
        if (!f->is_string() || !exists(f->get<std::string>())) {
            if (missing) missing->push_back(f->is_string() ? f->get<std::string>() : compact_json(*f));
            continue;
        }
        // This comparison comes after the exists test, so an old entry for the saved file is
        // reported as missing if the test fails for it.
        if (f->get<std::string>() == this_file) continue;
        kept.push_back(e);
    }

    auto key = [](const Json& e) {
        auto it = e.find("slot");
        return it == e.end() ? Json(999999) : *it;
    };
    // A single entry needs no comparison, so its slot may be of any type; it is renumbered anyway.
    if (kept.size() > 1) {
        bool all_numbers = std::all_of(kept.begin(), kept.end(), [&](const Json& e) { return is_numeric(key(e)); });
        bool all_texts = std::all_of(kept.begin(), kept.end(), [&](const Json& e) { return key(e).is_string(); });
        // Numbers and texts have no common order, and the comparator below relies on this check:
        // it treats keys as all numeric or all text.
        if (!all_numbers && !all_texts) throw ModelError("autoload slot numbers cannot be compared");
        // Entries with equal slots keep their order in the list because the sort is stable.
        std::stable_sort(kept.begin(), kept.end(), [&](const Json& a, const Json& b) {
            Json ka = key(a), kb = key(b);
            if (all_numbers) return numeric(ka) < numeric(kb);
            return ka.get_ref<const std::string&>() < kb.get_ref<const std::string&>();
        });
    }

    AutoloadEntries out;
    out.reserve(kept.size() + 1);
    long long n = 0;
    for (const auto& e : kept) {
        // Rebuilt from three members, so anything else the old entry carried is dropped here.
        AutoloadEntry rebuilt;
        rebuilt.fields["slot"] = ++n;
        auto name = e.find("name");
        // An existing name is kept whatever its type; only a missing one is derived from the file,
        // which the filter above has proved to be a text.
        rebuilt.fields["name"] = name != e.end() ? *name : Json(stem_of(e["file"].get<std::string>()));
        rebuilt.fields["file"] = e["file"];
        out.push_back(std::move(rebuilt));
    }
    out.emplace_back(n + 1, mode_name, this_file);
    return out;
}

// Unlike autoload_after_save, the other entries keep their slot numbers and their files are not
// tested. Old entries for this file are removed first, so saving to a listed file in a list of
// five pushes no other entry out.
AutoloadEntries autoload_after_save_as(const Json& slot_list, const std::string& this_file,
                                       std::optional<AutoloadEntry>* removed) {
    AutoloadEntries entries = read_autoload_entries(slot_list);
    std::erase_if(entries, [&](const AutoloadEntry& e) {
        auto f = e.fields.find("file");
        return f != e.fields.end() && f->is_string() && f->get<std::string>() == this_file;
    });
    if (entries.size() >= 5) {
        // The entry pushed out is the last in the list, not the one with the highest slot. It must
        // go before the free slot is searched, so that its number can be used again: from slots 1
        // to 5 in order, the new entry gets 5.
        if (removed) *removed = entries.back();
        entries.pop_back();
    }
    long long free_slot = smallest_free_slot(entries);
    entries.emplace_back(free_slot, stem_of(this_file), this_file);
    return entries;
}

AutoloadPrune prune_autoload(const Json& slot_list, const PathTest& is_file) {
    AutoloadPrune result;
    // Recorded before the conversion, because the entries read from an older list look like any
    // others.
    result.older_form = is_older_autoload_form(slot_list);
    AutoloadEntries entries = read_autoload_entries(slot_list);
    result.before = entries.size();
    for (auto& e : entries) {
        // The tests run in order and the first that fails gives the single reason, so a missing
        // file without a .json ending counts as NotFound rather than NotJson.
        auto f = e.fields.find("file");
        if (f == e.fields.end() || !truthy(*f)) {
            result.dropped.push_back({AutoloadDrop::NoFile, e});
        } else if (!f->is_string() || !is_file(f->get<std::string>())) {
            result.dropped.push_back({AutoloadDrop::NotFound, e});
        } else if (!ends_with_json(f->get<std::string>())) {
            result.dropped.push_back({AutoloadDrop::NotJson, e});
        } else {
            result.kept.push_back(std::move(e));
        }
    }
    // Numbers the kept entries without gaps from 1 in list order; the dropped ones still show the
    // slot they had.
    long long n = 0;
    for (auto& e : result.kept) e.set_slot(++n);
    return result;
}

// Removes each entry with this name, but the profile path comes from the first match alone and
// stays empty if that one has no text file. The other members of the document and the remaining
// slot numbers are unchanged.
Json autoload_after_delete(const Json& document, const std::string& name, std::optional<std::string>* profile_path) {
    Json doc = document;
    Json slot_list = slots_member(doc);
    std::optional<std::string> path;
    bool found = false;
    Json kept = Json::array();
    for (const auto& e : slot_list) {
        bool match = e.is_object() && e.contains("name") && e["name"].is_string() && e["name"].get<std::string>() == name;
        if (!match) {
            kept.push_back(e);
            continue;
        }
        if (!found) {
            found = true;
            auto f = e.find("file");
            if (f != e.end() && f->is_string()) path = f->get<std::string>();
        }
    }
    doc["slots"] = std::move(kept);
    if (profile_path) *profile_path = path;
    return doc;
}

// Adds a path unless either list form already holds it. When it is listed, the document comes back
// without a new entry, though with an empty "slots" if it had none.
Json autoload_after_browser_load(const Json& document, const std::string& path, std::optional<Json>* removed,
                                 bool* already_listed) {
    Json doc = document;
    Json slot_list = slots_member(doc);
    bool listed = std::any_of(slot_list.begin(), slot_list.end(), [&](const Json& e) {
        if (e.is_string()) return e.get_ref<const std::string&>() == path;
        if (!e.is_object()) return false;
        auto f = e.find("file");
        return f != e.end() && f->is_string() && f->get_ref<const std::string&>() == path;
    });
    if (already_listed) *already_listed = listed;
    if (listed) return doc;
    if (slot_list.size() >= 5) {
        // The last element is copied out before it is erased, and the erase precedes the slot
        // search so that its number becomes free.
        if (removed) *removed = slot_list.back();
        slot_list.erase(slot_list.end() - 1);
    }
    // The list keeps its form: a list of paths gets another path, and so does an empty list.
    // Mixing in an object would make read_autoload_entries refuse the list.
    if (slot_list.empty() || is_older_autoload_form(slot_list)) {
        slot_list.push_back(path);
    } else {
        AutoloadEntries used;
        for (const auto& e : slot_list)
            if (e.is_object()) used.emplace_back(e);
        slot_list.push_back(AutoloadEntry(smallest_free_slot(used), stem_of(path), path).fields);
    }
    doc["slots"] = std::move(slot_list);
    return doc;
}

std::string autoload_text(const Json& document) { return document_text(document, false); }
std::string autoload_text_escaped(const Json& document) { return document_text(document, true); }

// ---------------------------------------------------------------------------------------------
// Live autosave step list

Json build_step_list_document(const Mode& mode) {
    Json list = Json::array();
    // Each pointer in the mode's steps must be set, because it is dereferenced without a test.
    for (const auto& s : mode.steps) list.push_back(timeline_entry(*s));
    return list;
}

// Stricter than read_timeline_entry: all three members must be present and nothing is padded or
// cut here, so "values" reaches Step::from_json as stored.
std::vector<StepPtr> read_step_list_document(const Json& document) {
    if (!document.is_array()) throw ModelError("the step list is not a JSON array");
    std::vector<StepPtr> steps;
    for (const auto& e : document) {
        if (!e.is_object()) throw ModelError("step entry is not an object: " + compact_json(e));
        for (const char* key : {"minute", "fade", "values"})
            if (!e.contains(key)) throw ModelError(std::string("step entry lacks \"") + key + "\"");
        steps.push_back(std::make_shared<Step>(Step::from_json(e["minute"], e["values"], truthy(e["fade"]))));
    }
    return steps;
}

// ---------------------------------------------------------------------------------------------
// Project documents

static std::string text_member(const Json& object, const char* key, const char* fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    return it->is_string() ? it->get<std::string>() : compact_json(*it, false);
}

// Reads leniently: a document without a usable "modes" list still gives a project, and modes that
// are no objects or steps without a minute are skipped.
ProjectPtr read_project_document(const Json& document) {
    auto project = std::make_shared<Project>();
    project->modes.clear();
    // Points into the caller's document to avoid copying the list, and stays null when there is
    // none.
    const Json* modes = nullptr;
    if (document.is_object()) {
        auto it = document.find("modes");
        if (it != document.end() && it->is_array()) modes = &*it;
    }
    if (modes) {
        for (const auto& m : *modes) {
            if (!m.is_object()) continue;
            auto mode = std::make_shared<Mode>(text_member(m, "name", "Unnamed_Slot"));
            mode->description = text_member(m, "description", "Ziziv Udur Preset");
            auto steps = m.find("steps");
            if (steps != m.end() && steps->is_array()) {
                for (const auto& e : *steps) {
                    if (!e.is_object() || !e.contains("minute")) continue;
                    Json values = e.contains("values") ? e["values"] : Json::array({0, 0, 0, 0, 0});
                    bool fade = e.contains("fade") ? truthy(e["fade"]) : true;
                    try {
                        mode->steps.push_back(std::make_shared<Step>(Step::from_json(e["minute"], values, fade)));
                    } catch (const ModelError&) {
                        // An entry that does not convert is left out; the others stay.
                    }
                }
            }
            // The file may list steps in any order; they are stored sorted from here on.
            mode->steps = mode->sorted_steps();
            project->modes.push_back(std::move(mode));
        }
    }
    // Keeps at least one mode in the project, so that index 0 set below is valid.
    if (project->modes.empty()) project->modes.push_back(std::make_shared<Mode>("Modus 1"));
    project->active_mode = 0;
    return project;
}

// ---------------------------------------------------------------------------------------------
// Preset backup document

Json build_preset_backup_document(const Project& project, const std::string& preset_name) {
    Json doc = Json::object();
    doc["preset_name"] = preset_name;
    doc["active_slots"] = project.modes.size();
    Json modes = Json::array();
    for (const auto& m : project.modes) {
        Json mode = Json::object();
        mode["name"] = m->name;
        mode["description"] = m->description.value_or("Custom");
        Json steps = Json::array();
        for (const auto& s : m->steps) {
            Json step = Json::object();
            step["time"] = s->time_min;
            step["channels"] = s->brightness;
            step["fade"] = s->fade;
            steps.push_back(std::move(step));
        }
        mode["steps"] = std::move(steps);
        modes.push_back(std::move(mode));
    }
    doc["modes"] = std::move(modes);
    return doc;
}

std::string preset_backup_text(const Json& document) { return document_text(document, true); }

// ---------------------------------------------------------------------------------------------
// Files

std::string document_text(const Json& document, bool ensure_ascii) {
    std::string text = pretty_json(document, ensure_ascii);
#ifdef Q_OS_WIN
    // Line breaks inside JSON texts are escaped, so every raw LF is a line end of the layout.
    std::string crlf;
    // Leaves an eighth extra for the added carriage returns; this is only an estimate, and the
    // string still grows when there are more lines.
    crlf.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    text.swap(crlf);
#endif
    return text;
}

// The text is complete before the file is touched, so a document that cannot be serialised returns
// false and leaves an existing file as it was. The error pointer may be null.
bool write_document(const QString& path, const Json& document, bool ensure_ascii, QString* error) {
    std::string text;
    try {
        text = document_text(document, ensure_ascii);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    return write_file_atomic(path, text, error);
}

// An unreadable file and malformed JSON both arrive as ModelError, so callers can handle them
// alike; exceptions of other types from the parser pass through.
Json read_document(const QString& path) {
    QByteArray bytes;
    QString error;
    if (!read_file(path, &bytes, &error))
        throw ModelError("cannot read " + path.toStdString() + ": " + error.toStdString());
    try {
        return parse_json(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::exception& e) {
        throw ModelError(e.what());
    }
}

// Nothing is returned when the file cannot be read or is not valid UTF-8, whereas an empty file
// gives an empty text. Callers should treat the two separately.
std::optional<std::string> read_last_path(const QString& file) {
    QByteArray bytes;
    if (!read_file(file, &bytes)) return std::nullopt;
    QStringDecoder decode(QStringDecoder::Utf8);
    // Assigning to a QString is what runs the decoder, so hasError means something only after this
    // line.
    QString text = decode(bytes);
    if (decode.hasError()) return std::nullopt;
    // Surrounding white space is cut, so a line end after the path does no harm; a path that
    // itself starts or ends with blanks loses them.
    return text.trimmed().toStdString();
}

bool write_last_path(const QString& file, const std::string& path, QString* error) {
    return write_file_atomic(file, path, error);
}

}  // namespace rc
