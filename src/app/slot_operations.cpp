// Slot selection, SAVE, SAVE AS, the load browser, the start-up autoload, adding, renaming,
// archiving and copying slots, and the live autosave after each edit.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <stdexcept>

#include "ui/sidebars/load_browser.h"
#include "app/main_window.h"
#include "ui/theme/shell_widgets.h"
#include "ui/sidebars/slot_dialogs.h"
#include "app/slot_views.h"
#include "common/background_writer.h"
#include "common/files.h"
#include "common/json.h"
#include "common/numbers.h"
#include "common/restart.h"
#include "common/jobs.h"
#include "model/documents.h"
#include "model/restart_handover.h"
#include "model/slot_files.h"
#include "ui/theme/cyber_messagebox.h"
#include "ui/theme/theme_table.h"

namespace rc {

namespace {

using slot_files::console_line;

// Both conversions go through UTF-8, so names with umlauts or emoji survive the way there and
// back.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

// True when the document's "effects" holds `key` in its `sub` object (a stored null included).
bool effect_has(const Json& doc, const char* sub, const char* key) {
    // The start-up autoload needs this to tell an absent `days` from a stored null: the absent one
    // is recorded as 7, the null is kept as null.
    const auto fx = doc.find("effects");
    if (fx == doc.end() || !fx->is_object()) return false;
    const auto part = fx->find(sub);
    return part != fx->end() && part->is_object() && part->contains(key);
}

// Slots the window holds at most (NEW PRESET and COPY stop there too).
constexpr size_t kMaxSlots = 5;

double now_seconds() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// The two checks differ for folders: path_exists accepts them, is_regular_file does not. The first
// is handed to autoload_after_save, the second to prune_autoload at the start.
bool path_exists(const std::string& p) { return QFileInfo::exists(q(p)); }
bool is_regular_file(const std::string& p) { return QFileInfo(q(p)).isFile(); }

// The autoload slot list as stored, or {"slots": []} when there is none yet.
Json read_slot_list_or_empty(const QString& path) {
    // Only a missing file counts as an empty list. A file that exists goes to read_document
    // whatever it holds, so a damaged list is not silently taken for an empty one here.
    return QFileInfo::exists(path) ? read_document(path) : autoload_document({});
}

// Turns a failed write into an exception that names the path and the reason, so that callers with
// several steps can report all failures from one catch block.
void write_text_or_throw(const QString& path, const std::string& text) {
    QString error;
    if (!write_file_atomic(path, text, &error)) throw std::runtime_error(s(path) + ": " + s(error));
}

void write_document_or_throw(const QString& path, const Json& doc) {
    QString error;
    if (!write_document(path, doc, false, &error)) throw std::runtime_error(s(path) + ": " + s(error));
}

// Moves a file to `target`, replacing a file there. Within one file system this is one rename;
// across file systems the copy is written atomically before the original goes away, and a
// failed removal takes the copy back, so the document is never lost nor left in two places.
// A file already at its target (the same file reached by two paths) stays where it is.
void move_replacing(const QString& source, const QString& target) {
    const QFileInfo from(source), to(target);
    // Existence is checked first because canonicalFilePath() is empty for a missing file, and two
    // missing files would otherwise compare as the same one.
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath()) return;
    std::error_code ec;
    // The error_code form does not throw, which lets the next lines tell a move across file
    // systems from other failures.
    std::filesystem::rename(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(), ec);
    if (!ec) return;
    // Only a cross-device refusal goes on to the copy. Other errors, such as a missing source or a
    // denied folder, end the move here, before a byte has been copied.
    if (ec != std::errc::cross_device_link) throw std::runtime_error(s(source) + " -> " + s(target) + ": " + ec.message());
    QByteArray bytes;
    QString error;
    if (!read_file(source, &bytes, &error)) throw std::runtime_error("cannot read " + s(source) + ": " + s(error));
    if (!write_file_atomic(target, bytes, &error)) throw std::runtime_error(s(target) + ": " + s(error));
    if (!QFile::remove(source)) {
        QFile::remove(target);
        throw std::runtime_error("cannot remove " + s(source));
    }
}

// Gathers the settings a profile document needs that the window, its sidebar and the engine hold,
// and not the mode itself. SAVE and SAVE AS both build their documents with it.
ExportSwitches export_switches(VuvoDIVApp& app) {
    ExportSwitches sw;
    sw.clouds_active = slot_views::clouds_active(app);
    sw.storm_active = slot_views::storm_active(app);
    try {
        // Without the engine's module states the export still goes ahead; `modules` is then left
        // empty.
        sw.modules = slot_views::engine_modules(app);
    } catch (const std::exception&) {
        sw.modules.reset();
    }
    sw.acclim_total_days = app.acclimatization_days();
    // The value as it stood in the file is written back while it still means the same number of
    // days; anything but a number counts as 7. With a stored null and 7 days in the window the
    // null is written again; once the window says 14, the number 14 is written.
    if (const auto& stored = app.acclimatization_days_stored()) {
        const double read = stored->is_number() ? stored->get<double>() : 7.0;
        if (read == app.acclimatization_days()) sw.acclim_total_days = *stored;
    }
    sw.acclim_start_time = app.acclimatization_start();
    return sw;
}

// A file name built from a name that may come from a file stays one plain component: no folder
// separator, no control character, neither "." nor "..".
QString checked_file_name(const QString& file_name) {
    // The refused name is shown as a JSON string, so control characters in it appear as escapes
    // and not raw in the message.
    if (!is_safe_component(file_name))
        throw std::runtime_error("the name cannot be used as a file name: " + compact_json(Json(s(file_name))));
    return file_name;
}

// Where SAVE without a linked document puts the mode's profile: the presets folder, under the
// mode's name. Empty when there is no mode or its name cannot be a file name (the save reports that).
QString save_target_in_presets(const QString& presets_dir, const ModePtr& mode) {
    // Applies the same name rule as checked_file_name but answers with an empty string, since the
    // caller only wants to know whether a file would be overwritten.
    if (!mode) return {};
    const QString name = slot_files::save_file_name(mode->name);
    return is_safe_component(name) ? QDir(presets_dir).filePath(name) : QString();
}

// Slots are compared by pointer and not by name, so two slots with equal names stay distinct. The
// result is -1 when the mode is not in the list.
int index_of(const std::vector<ModePtr>& modes, const ModePtr& mode) {
    auto it = std::find(modes.begin(), modes.end(), mode);
    return it == modes.end() ? -1 : static_cast<int>(it - modes.begin());
}

// A slot written into another document than the one it was loaded from or last saved to moves
// there: its earlier record leaves the autoload list (the document itself stays), so the list
// names the slot once and a restart brings back the slots the keeper had. A document another
// slot still lives in keeps its record.
Json without_earlier_record(const Json& list, const VuvoDIVApp& app, const ModePtr& mode, const std::string& this_file) {
    // Must run while stored_file still names the earlier document. A slot loaded from a.json and
    // now written to b.json loses its a.json record here, and the caller then adds b.json. A slot
    // without a stored_file, or saved to the same file again, leaves the list as it is.
    if (!mode || !mode->stored_file || *mode->stored_file == this_file) return list;
    const std::string earlier = *mode->stored_file;
    for (const ModePtr& other : app.open_project()->modes)
        if (other && other != mode && other->stored_file == earlier) return list;
    std::vector<Json> removed;
    Json out = autoload_without_file(list, earlier, &removed);
    for (const Json& e : removed) console_line("🔁 AUTOLOAD SLOT MOVED: " + compact_json(e, false) + " -> " + this_file);
    return out;
}

// ---- SAVE AS ----------------------------------------------------------------------------------

// Returns the reason when the list could not be updated.
std::optional<std::string> update_autoload_after_save_as(const VuvoDIVApp& app, const ModePtr& written,
                                                         const std::string& this_file) {
    // Errors come back as text and are not thrown, because the profile is already on disk at this
    // point and execute_cyber_save still has to rename and select the slot.
    try {
        const QString path = app_paths().autoload_slots_path;
        Json doc = read_slot_list_or_empty(path);
        Json list = without_earlier_record(autoload_slots_of(doc), app, written, this_file);
        // The old form is only noted on the console. The list is rewritten through
        // autoload_document below whichever form it was read in.
        if (is_older_autoload_form(list)) console_line("⚠ ALTES AUTOLOAD FORMAT GEFUNDEN - MIGRATION");
        std::optional<AutoloadEntry> removed;
        AutoloadEntries entries = autoload_after_save_as(list, this_file, &removed);
        if (removed) console_line("🗑 AUTOLOAD SLOT ENTFERNT: " + compact_json(removed->fields, false));
        Json out = autoload_document(entries);
        write_text_or_throw(path, autoload_text(out));
        console_line("💾 AUTOLOAD SLOTS UPDATED: " + compact_json(out["slots"], false));
        return std::nullopt;
    } catch (const std::exception& e) {
        console_line(std::string("❌ AUTOLOAD SLOT SAVE ERROR: ") + e.what());
        return std::string(e.what());
    }
}

// Runs when the SAVE AS dialog is confirmed. Until the document is written, a failure ends the
// save with the dialog still open and the slot unchanged. After that, failures are collected, the
// slot is renamed and selected all the same, and the collected text is shown at the end.
void execute_cyber_save(VuvoDIVApp& app, SaveAsDialog* window) {
    const auto name = slot_files::typed_profile_name(s(window->entry_filename->text()));
    if (!name) {
        showwarning(QStringLiteral("Input Error"), QStringLiteral("Filename must not be empty!"));
        return;
    }
    try {
        QString reason;
        const auto target = slot_files::save_as_target(app.presets_path(), *name, &reason);
        if (!target) throw std::runtime_error(s(reason));
        // Holding the shared pointer keeps the very slot that is written, so the rename further
        // down finds it again by identity.
        ModePtr written = app.active_slot_mode();
        if (!written) throw std::runtime_error("Kein aktives Profil im RAM vorhanden!");

        // The document carries the typed name while the slot still has its old one. The slot is
        // renamed only after the write, so a failed write does not leave it with a name that has
        // no file.
        const Json doc = build_profile_document(*written, *name, export_switches(app));
        write_document_or_throw(*target, doc);
        const std::string this_file = s(*target);

        // The document is written: whatever fails from here on is reported after the slot has
        // taken the name, never as a success. The list is updated even when last_path.txt is not.
        std::vector<std::string> failures;
        QString error;
        if (write_last_path(app_paths().last_path_file, this_file, &error)) {
            app.log_message(QStringLiteral("✓ 'last_path.txt' successfully linked to modern JSON stream."),
                            QStringLiteral("ok"));
        } else {
            console_line("[PATH-LOG-ERROR] Konnte last_path nicht schreiben: " + s(error));
            failures.push_back(s(app_paths().last_path_file) + ": " + s(error));
        }
        // stored_file moves on only when the list has taken the new file. If the list could not be
        // written, the slot still names its earlier document, and the next successful save can
        // remove that record.
        if (auto list_error = update_autoload_after_save_as(app, written, this_file))
            failures.push_back(*list_error);
        else
            written->stored_file = this_file;

        // The dialog is done with here, ahead of the message boxes below; `window` is not used
        // after this line.
        window->close();

        // The slot whose steps were written takes the typed name and stays the active one.
        auto& modes = app.open_project()->modes;
        int idx = index_of(modes, written);
        // A slot that is no longer in the project falls back to the last position. With an empty
        // project idx stays -1, which skips the rename, and select_profile then keeps the active
        // mode.
        if (idx < 0) idx = static_cast<int>(modes.size()) - 1;
        if (idx >= 0 && modes[static_cast<size_t>(idx)]->name != *name) modes[static_cast<size_t>(idx)]->name = *name;
        app.select_profile(modes, idx);
        slot_views::rebuild_slot_list(app);

        if (!failures.empty()) {
            // The reasons are joined with "; " and thrown, so the catch block below shows an error
            // box and the success message is skipped. With two failures the text reads "the
            // profile was saved, but A; B".
            std::string text = "the profile was saved, but ";
            for (size_t i = 0; i < failures.size(); ++i) text += (i ? "; " : "") + failures[i];
            throw std::runtime_error(text);
        }
        showinfo(QStringLiteral("Success"),
                 QStringLiteral("Backup successful!\nSaved to: json-presets/") + q(*name) + QStringLiteral(".json"));
    } catch (const std::exception& e) {
        showerror(QStringLiteral("Crash Recovery"), QStringLiteral("Error while writing: ") + QString::fromUtf8(e.what()));
    }
}

// ---- slot management -------------------------------------------------------------------------

void confirm_and_save(VuvoDIVApp& app, AddSlotDialog* popup) {
    // Runs when the NEW PRESET popup is confirmed. A blank name does nothing and leaves the popup
    // open. The backup folder is made first, since a failure there must not leave a half-added
    // slot, and only then does the slot join the project.
    const QString name = popup->entry_name->text().trimmed();
    if (name.isEmpty()) return;

    const QString backup_dir = slot_files::preset_backup_dir();
    if (!QDir().mkpath(backup_dir)) {
        // The popup stays open; nothing is added.
        console_line("Exception in popup callback: cannot create " + s(backup_dir));
        app.log_message(QStringLiteral("❌ Preset backup folder cannot be created: ") + backup_dir, QStringLiteral("err"));
        return;
    }
    // Only the file name goes through backup_safe_name; the slot keeps the name as it was typed,
    // without the outer blanks.
    const QString file = QDir(backup_dir).filePath(q(slot_files::backup_safe_name(s(name))) + QStringLiteral(".json"));

    // No stored_file is set: the backup is not the slot's own document. That link comes with the
    // first SAVE or SAVE AS.
    auto mode = std::make_shared<Mode>(s(name));
    mode->description = "Custom Ziziv Udur Preset";
    mode->steps = slot_files::default_day_steps();
    // The slot has to be in the project before the backup is built, because
    // build_preset_backup_document gets the whole project and finds the slot by its name.
    app.open_project()->modes.push_back(mode);

    // A backup that cannot be written is reported, but the new slot stays in memory and is
    // selected below.
    try {
        const Json doc = build_preset_backup_document(*app.open_project(), s(name));
        write_text_or_throw(file, preset_backup_text(doc));
        app.log_message(QStringLiteral("✓ Preset saved successfully: ") + file, QStringLiteral("info"));
    } catch (const std::exception& e) {
        console_line(std::string("[⚠️ JSON File Write Error] ") + e.what());
        app.log_message(std::string("❌ Preset backup not written: ") + e.what(), "err");
    }

    slot_views::rebuild_slot_list(app);
    // The new slot was appended, so its index is the last one.
    app.select_profile(app.open_project()->modes, static_cast<int>(app.open_project()->modes.size()) - 1);
    popup->close();
}

// Archives the active slot in three stages: its records leave the autoload list, its document
// moves to the archive folder, then the slot leaves the project. The project in memory changes
// last, so an error in the first two stages leaves the slot in the window.
void execute_profile_wipe(VuvoDIVApp& app, DeleteSlotDialog* popup) {
    try {
        if (!app.active_slot_mode()) throw std::runtime_error("no active slot");
        // The name is copied because it is still needed for the list after this point,
        // independently of what happens to the mode.
        const std::string name = app.active_slot_mode()->name;
        const AppPaths& paths = app_paths();

        if (!QDir().mkpath(paths.archive_dir)) throw std::runtime_error("cannot create " + s(paths.archive_dir));

        // The list loses the slot's records first; when the document then cannot be moved, the
        // list gets its old bytes back, so the slot is either archived and unlisted or untouched.
        std::optional<std::string> profile_path;
        QByteArray list_before;
        bool list_written = false;
        if (QFileInfo::exists(paths.autoload_slots_path)) {
            QString error;
            // The raw bytes are kept beside the parsed document, so that the list can be put back
            // exactly as it was, including its formatting.
            if (!read_file(paths.autoload_slots_path, &list_before, &error))
                throw std::runtime_error(s(paths.autoload_slots_path) + ": " + s(error));
            const Json doc = read_document(paths.autoload_slots_path);
            // Removes the records by slot name and hands back the document's path, which decides
            // below whether there is a file to archive.
            const Json out = autoload_after_delete(doc, name, &profile_path);
            write_text_or_throw(paths.autoload_slots_path, autoload_text(out));
            list_written = true;
            console_line("🔥 AUTOLOAD ENTFERNT: " + name);
        }

        // A slot that was never saved, or whose file is already gone, has nothing to move; only
        // the list and the project change then.
        if (profile_path && QFileInfo::exists(q(*profile_path))) {
            const QString target =
                QDir(paths.archive_dir).filePath(checked_file_name(QFileInfo(q(*profile_path)).fileName()));
            try {
                move_replacing(q(*profile_path), target);
            } catch (const std::exception&) {
                // The list gets its old content back only if it was rewritten above. The rethrow
                // carries the reason for the failed move to the outer catch block, which logs it
                // and leaves the popup open.
                if (list_written) write_file_atomic(paths.autoload_slots_path, list_before);
                throw;
            }
            console_line("📦 PROFIL ARCHIVIERT: " + s(target));
        }

        auto& modes = app.open_project()->modes;
        // The slot is looked up by identity, so another slot with the same name is not erased in
        // its place.
        const int idx = index_of(modes, app.active_slot_mode());
        if (idx < 0) throw std::runtime_error("the active slot is not in the project");
        modes.erase(modes.begin() + idx);

        // The project never stays without a slot: make_active below takes modes.front(), which
        // needs at least one. delete_mode already refuses to delete the last slot, so this is a
        // second guard.
        if (modes.empty()) modes.push_back(std::make_shared<Mode>("Modus 1"));
        slot_views::make_active(app, 0, modes.front());

        slot_views::rebuild_slot_list(app);
        slot_views::refresh_step_list(app, app.active_slot_mode());
        // The editor, step list and indicators follow the new active slot.
        slot_views::set_editor_mode(app, app.active_slot_mode());
        slot_views::redraw_editor(app);
        app.update_global_status_indicators();
        popup->close();
    } catch (const std::exception& e) {
        console_line(std::string("❌ DELETE ERROR: ") + e.what());
        // The popup stays open; the user learns why nothing happened.
        app.log_message(std::string("❌ DELETE ERROR: ") + e.what(), "err");
    }
}

// The habitat-care engine's modules as the slot's switches say.
void set_engine_modules_of(VuvoDIVApp& app, const Mode& mode) {
    // A switch the slot has not set counts as off. Each module is therefore set on every call, and
    // nothing stays switched on from the slot shown before.
    slot_views::set_engine_module(app, "moon_cycle", mode.moon.value_or(false));
    slot_views::set_engine_module(app, "seasonal_light", mode.seasonal.value_or(false));
    slot_views::set_engine_module(app, "algae_guard", mode.algae_guard.value_or(false));
    slot_views::set_engine_module(app, "fish_acclimation", mode.acclimation.value_or(false));
}

}  // namespace

// ---- selection ---------------------------------------------------------------------------------

void VuvoDIVApp::select_profile(const std::vector<ModePtr>& modes, int index) {
    // This overload finds the slot for an index and leaves the actual switch to the overload
    // below.
    if (modes.empty()) {
        // No slot to select: keep the active mode, as it must always be a mode.
        select_profile(active_mode, index);
        return;
    }
    // A position outside the list selects the nearest slot.
    index = std::clamp(index, 0, static_cast<int>(modes.size()) - 1);
    select_profile(modes[static_cast<size_t>(index)], index);
}

// The one place that brings the bars, step list, editor, indicators, live view and slot list in
// line with a slot. A null mode keeps the active one. The index is stored as given, so callers of
// this overload have to pass one that fits the mode.
void VuvoDIVApp::select_profile(const ModePtr& mode, int index) {
    console_line("[🔍 SCOUT] Starte Tiefenscan der App-Variablen...");
    if (curve_editor) console_line(" -> GEFUNDEN: self.curve_editor ist vom Typ <class 'DayScheduleEditor'>");
    console_line("[🔍 SCOUT] Scan beendet.");

    // Both fields are set before the first view call, because the views are handed the window and
    // the new active mode.
    if (mode) active_mode = mode;
    active_slot_idx = index;

    slot_views::set_bars_project(*this, project);
    slot_views::refresh_step_list(*this, active_mode);
    slot_views::set_editor_mode(*this, active_mode);
    slot_views::redraw_editor(*this);
    update_global_status_indicators();
    handle_timeline_simulation_moved(0);
    slot_views::rebuild_slot_list(*this);
    const size_t count = active_mode ? active_mode->steps.size() : 0;
    slot_views::set_step_count_title(*this, QStringLiteral("TIME STEPS (%1 Steps)").arg(count));
}

// Lighter than select_profile: the index, step list and indicators stay as they are, and only the
// active mode and the editor's drawing change.
void VuvoDIVApp::show_as_active_mode(const ModePtr& mode) {
    active_mode = mode;
    slot_views::redraw_editor(*this);
}

// Returns the project held so far and passes its ownership to the caller. Neither active_mode nor
// the views are touched, so the caller has to bring them in line with the new project.
ProjectPtr VuvoDIVApp::exchange_project(ProjectPtr other) { return std::exchange(project, std::move(other)); }

// ---- documents ----------------------------------------------------------------------------------

Json VuvoDIVApp::build_current_export_data() {
    // The dereference below needs a mode; callers get an exception to show, and no empty document.
    if (!active_mode) throw std::runtime_error("Kein aktives Profil im RAM vorhanden!");
    return build_profile_document(*active_mode, active_mode->name, export_switches(*this));
}

// ---- SAVE ----------------------------------------------------------------------------------------

void VuvoDIVApp::ZWECK_CYBERPUNK_SAVE_CURRENT() {
    guarded_console_call([this]() {
        const AppPaths& paths = app_paths();
        // The file has to exist even when it holds no path for this slot; until then the user is
        // sent to SAVE AS, which writes it.
        if (!QFileInfo::exists(paths.last_path_file)) {
            showwarning(QStringLiteral("⚠️ NO ACTIVE STREAM"),
                        QStringLiteral("No existing JSON profile found.\nUse SAVE AS first."));
            return;
        }
        const std::optional<QString> linked =
            active_mode ? slot_files::linked_path(paths.last_path_file, active_mode->name) : std::nullopt;
        // Without a linked path the profile goes to the presets folder under the mode's name; one
        // already there is replaced only after the same question.
        const QString existing = linked ? *linked : save_target_in_presets(presets_dir, active_mode);
        if (!linked) {
            console_line("🆕 Kein JSON vorhanden - neues Profil wird angelegt");
            // Nothing would be overwritten, so the save runs without a question. An unusable name
            // also comes this way, and save_current_to then reports it.
            if (existing.isEmpty() || !QFileInfo::exists(existing)) {
                save_current_to(linked);
                return;
            }
        }
        const QString question = QStringLiteral("Existing profile will be overwritten!\n\n") +
                                 QFileInfo(existing).fileName() + QStringLiteral("\n\nContinue?");
        // The save goes on once the box is answered YES, unless the window is gone by then.
        QPointer<VuvoDIVApp> self(this);
        // The answer arrives after this function has returned, so `linked` is captured by value.
        // For the same reason the save gets its own guarded call, as the outer one has ended by
        // then.
        askyesno(QStringLiteral("💾 SECURE DATA STREAM"), question, [self, linked](bool yes) {
            if (!yes || !self) return;
            guarded_console_call([&] { self->save_current_to(linked); }, "[SAVE] ");
        });
    }, "[SAVE] ");
}

// Writes the active slot to its linked document, or to a new one in the presets folder, and then
// updates the records that point to it. The document comes first, so neither last_path.txt nor the
// autoload list names a file that could not be written.
void VuvoDIVApp::save_current_to(const std::optional<QString>& linked) {
    const AppPaths& paths = app_paths();
    try {
        if (!active_mode) throw std::runtime_error("Kein aktives Profil im RAM vorhanden!");
        // Built in full before the target is opened, so an error while building leaves the old
        // file as it was.
        const Json doc = build_current_export_data();
        const QString target =
            linked ? *linked
                   : QDir(presets_dir).filePath(checked_file_name(slot_files::save_file_name(active_mode->name)));
        console_line((linked ? "💾 EXISTING JSON OVERWRITE: " : "🆕 NEW JSON CREATED: ") + s(target));
        write_document_or_throw(target, doc);
        const std::string this_file = s(target);

        // A linked save leaves last_path.txt alone, since the path came from there. For a new file
        // a failure here ends the save before the autoload list is touched, and the error box
        // shows the reason.
        if (!linked) {
            QString error;
            if (!write_last_path(paths.last_path_file, this_file, &error)) throw std::runtime_error(s(error));
            console_line("💾 LAST PATH LINKED: " + this_file);
        }

        std::optional<std::string> list_error;
        // The list has its own try block so that its failure can be reported as a partial success:
        // the profile itself is already on disk.
        try {
            Json list = without_earlier_record(autoload_slots_of(read_slot_list_or_empty(paths.autoload_slots_path)),
                                               *this, active_mode, this_file);
            std::vector<std::string> missing;
            // Records whose file is gone are dropped and come back in `missing` for the console.
            // The slot's own file was written above, so it passes path_exists.
            AutoloadEntries entries = autoload_after_save(list, this_file, active_mode->name, path_exists, &missing);
            for (const auto& m : missing) console_line("🧹 AUTOLOAD ENTFERNT – DATEI NICHT VORHANDEN: " + m);
            const Json out = autoload_document(entries);
            write_text_or_throw(paths.autoload_slots_path, autoload_text(out));
            console_line("💾 AUTOLOAD UPDATED: " + compact_json(out["slots"], false));
            // Set last, once the list is on disk. Until then the earlier path is still needed to
            // find the record that has to go.
            active_mode->stored_file = this_file;
        } catch (const std::exception& e) {
            console_line(std::string("❌ AUTOLOAD SAVE ERROR: ") + e.what());
            list_error = e.what();
        }
        // The document is on disk, yet the slot would not come back at the next start.
        if (list_error)
            throw std::runtime_error("the profile was saved, but the autoload list was not updated: " + *list_error);

        showinfo(QStringLiteral("✅ STREAM COMPLETE"), QStringLiteral("Profile successfully saved."));
    } catch (const std::exception& e) {
        showerror(QStringLiteral("🔥 SAVE FAILURE"), QString::fromUtf8(e.what()));
    }
}

void VuvoDIVApp::ZWECK_CYBERPUNK_SAVE_NEU() {
    guarded_console_call([this]() {
        // execute_cyber_save uses the open project without checking it, so the dialog is not
        // offered without one.
        if (!project) {
            showwarning(QStringLiteral("Warning"), QStringLiteral("No active profile found in memory to save!"));
            return;
        }
        auto* window = new SaveAsDialog(this, [this](SaveAsDialog* w) { execute_cyber_save(*this, w); });
        window->show_centred();
        window->entry_filename->setFocus();
    }, "[SAVE AS] ");
}

// ---- LOAD ----------------------------------------------------------------------------------------

void VuvoDIVApp::ZWECK_CYBERPUNK_LOAD_NEU(const QString& start_dir) {
    guarded_console_call([this, start_dir]() {
        const QString presets = presets_dir.isEmpty() ? app_paths().presets_dir : presets_dir;
        // An empty start_dir means the LOAD button; a set one is a folder the user picked in the
        // browser. The picked folder is shown even when it holds no profile, as the switch to the
        // presets folder applies only to the first case.
        QString folder = start_dir.isEmpty() ? slot_files::load_browser_start_dir() : start_dir;
        // Saved profiles live in the presets folder: LOAD opens there while the start folder holds
        // no profile and the presets folder does.
        if (start_dir.isEmpty() && slot_files::list_browser_folder(folder).files.empty() &&
            !slot_files::list_browser_folder(presets).files.empty())
            folder = presets;
        if (!QFileInfo(folder).isDir()) folder = QDir::currentPath();
        LoadBrowserPanel::Actions actions;
        actions.places.emplace_back(QStringLiteral("⭐  MY PROFILES  (") + presets + QLatin1Char(')'), presets);
        const QString backups = slot_files::preset_backup_dir();
        // The backup folder is made with the first new preset, so its entry appears only once the
        // folder exists. The entry for the presets is offered in any case.
        if (QFileInfo(backups).isDir())
            actions.places.emplace_back(QStringLiteral("🗂  BACKUPS  (") + backups + QLatin1Char(')'), backups);
        // Changing the folder comes back into this same function, which builds a new panel for the
        // chosen folder.
        actions.open_folder = [this](const QString& f) { ZWECK_CYBERPUNK_LOAD_NEU(f); };
        actions.load = [this](const QString& f, LoadBrowserPanel* panel) { _inline_file_selected(f, panel); };
        new LoadBrowserPanel(this, folder, std::move(actions));
    }, "[LOAD] ");
}

// Works in three stages: the file is read and checked into a new mode, the project and the active
// slot are changed, then the records and the views follow. A file that fails in the first stage
// leaves the project untouched and the browser open for another choice.
void VuvoDIVApp::_inline_file_selected(const QString& filepath, QWidget* ui_overlay) {
    if (filepath.isEmpty() || !QFileInfo::exists(filepath)) return;
    try {
        const Json doc = read_document(filepath);
        const std::string display = slot_files::load_display_name(filepath);
        if (!doc.is_object()) throw std::runtime_error("the file holds no JSON object (no Reefcanvas profile)");
        if (!doc.contains("timeline"))
            throw std::runtime_error("JSON enthält kein gültiges Reefcanvas Profil (keine Timeline gefunden)");

        // The whole document is read into the new slot before the project changes.
        auto loaded = std::make_shared<Mode>(profile_name_of(doc).value_or(display));
        loaded->description = "Reefcanvas Profile";
        loaded->stored_file = s(filepath);
        loaded->steps = read_timeline(doc["timeline"]);
        loaded->weather_sync = truthy(effect_value(doc, "weather", "enabled"));
        loaded->moon = truthy(effect_value(doc, "moon", "enabled"));
        loaded->seasonal = truthy(effect_value(doc, "seasonal", "enabled"));
        loaded->algae_guard = truthy(effect_value(doc, "algae_guard", "enabled"));
        loaded->acclimation = truthy(effect_value(doc, "acclimation", "enabled"));

        // This is the same shared object as `project`, so the changes below reach the open project
        // directly. Assigning it back further down matters only when a new one was made here.
        ProjectPtr proj = project;
        if (!proj) {
            console_line("🔥 KEIN PROJEKT VORHANDEN -> ERSTELLE NEUES PROJECT");
            proj = std::make_shared<Project>();
            proj->modes.clear();
        }
        // Removes the stand-by slot that the start puts in when no profile was loaded. All three
        // conditions are needed, so that a slot the user has filled, or one of several, is not
        // thrown away with it.
        if (proj->modes.size() == 1 && proj->modes.front()->name == "Modus 1" && proj->modes.front()->steps.empty()) {
            console_line("🧹 Entferne leeren Standard-Modus");
            proj->modes.clear();
        }
        apply_project_members(*proj, doc);
        // Channel names or colours from the file change the project in place; the bar rows follow.
        const bool channels_from_file = (doc.contains("ch_names") && truthy(doc["ch_names"])) ||
                                        (doc.contains("ch_colors") && truthy(doc["ch_colors"]));

        // Slots are told apart by name here and not by file. When one of that name is already in
        // memory it keeps its steps, and the mode just read is dropped.
        auto same = std::find_if(proj->modes.begin(), proj->modes.end(),
                                 [&](const ModePtr& m) { return m->name == loaded->name; });
        if (same != proj->modes.end()) {
            console_line("⚠ PROFIL BEREITS IM RAM: " + loaded->name);
        } else {
            proj->modes.push_back(loaded);
            console_line("✅ NEUES PROFIL HINZUGEFÜGT: " + loaded->name);
        }
        proj->active_mode = 0;
        project = proj;
        active_slot_idx = 0;
        active_mode = project->modes.front();

        // A list that cannot be written does not undo the load. The reason is kept and decides
        // below which message the log shows.
        std::optional<std::string> list_error;
        try {
            const QString list_path = app_paths().autoload_slots_path;
            if (!QFileInfo::exists(list_path)) console_line("🔥 AUTOLOAD DATEI NICHT GEFUNDEN, ERSTELLE NEU");
            std::optional<Json> removed;
            bool already = false;
            const Json out =
                autoload_after_browser_load(read_slot_list_or_empty(list_path), s(filepath), &removed, &already);
            if (removed) console_line("🗑 AUTOLOAD SLOT ENTFERNT: " + compact_json(*removed, false));
            if (already) console_line("⚠ Profil bereits vorhanden: " + s(filepath));
            write_text_or_throw(list_path, autoload_text_escaped(out));
        } catch (const std::exception& e) {
            console_line(std::string("❌ AUTOLOAD SAVE ERROR: ") + e.what());
            list_error = e.what();
        }

        // The program folder may be read-only: recording the last load is best effort.
        const QString last_copy = QDir(BASE_DIR).filePath(QStringLiteral("last_path.txt"));
        QString error;
        // An installed program's folder is not the place for it, and the data folder's
        // last_path.txt is SAVE's own: the copy (which nothing reads) is then not written.
        if (program_file_target(last_copy) != last_copy)
            console_line("[📡 Path-Sicherung] Konnte " + s(last_copy) + " nicht schreiben: " +
                         "the program's folder is not writable (an installed program); the copy is left out");
        else if (write_last_path(last_copy, s(QDir::cleanPath(QFileInfo(filepath).absoluteFilePath())), &error))
            console_line("[📡 Path-Sicherung] Absolute Route gesichert unter: " + s(last_copy));
        else
            console_line("[📡 Path-Sicherung] Konnte " + s(last_copy) + " nicht schreiben: " + s(error));

        slot_views::set_bars_project(*this, project);
        if (channels_from_file) slot_views::refresh_bars_channels(*this);
        slot_views::rebuild_slot_list(*this);
        slot_views::refresh_step_list(*this, active_mode);
        slot_views::set_editor_project(*this, project);
        slot_views::set_editor_mode(*this, active_mode);
        slot_views::redraw_editor(*this);
        handle_timeline_simulation_moved(0);

        // The profile is loaded by now. A view that fails while the slot is selected must not turn
        // this into "JSON-Load failed", so it is caught here and the editor is drawn again.
        try {
            if (!project->modes.empty()) select_profile(project->modes, 0);
        } catch (const std::exception& e) {
            console_line(std::string("[⚙️ Auto-Trigger Failure] ") + e.what());
            slot_views::redraw_editor(*this);
        }

        if (list_error)
            log_message("❌ Profile '" + display + "' loaded, but the autoload list was not updated (it will not load " +
                            "at the next start): " + *list_error,
                        "err");
        else
            log_message(QStringLiteral("✓ Profile '") + q(display) + QStringLiteral("' loaded successfully via JSON UI."),
                        QStringLiteral("ok"));
        // The call comes from the panel itself, so the panel is hidden at once but deleted only
        // when control is back in the event loop. Deleting it here would pull it away under its
        // own handler.
        if (ui_overlay) {
            ui_overlay->hide();
            ui_overlay->deleteLater();
        }
    } catch (const std::exception& e) {
        log_message(QStringLiteral("❌ JSON-Load failed: ") + QString::fromUtf8(e.what()), QStringLiteral("err"));
        console_line(std::string("[❌ Cyberpunk Callback Error] ") + e.what());
    }
}

// ---- start-up autoload ----------------------------------------------------------------------------

// ---- the program's own restart ------------------------------------------------------------------

bool VuvoDIVApp::hand_over_slots(const QString& mark) {
    // Writes the whole project and the acclimatisation state to a file for the next process,
    // including edits that were never saved. `mark` goes into the document, and _take_over_slots
    // passes the mark of its own start when it reads the file back.
    const QString path = app_paths().restart_handover_path;
    if (!project || path.isEmpty()) return false;
    RestartHandover h;
    h.project = *project;
    // The stored index is only the fallback; the position of the active mode in the list replaces
    // it when the mode is found there.
    h.active_slot = active_slot_idx;
    // The active mode object is the one the editor shows; its place in the list is the slot.
    const auto it = std::find(project->modes.begin(), project->modes.end(), active_mode);
    if (it != project->modes.end()) h.active_slot = static_cast<int>(it - project->modes.begin());
    h.acclim_active = acclim_active;
    h.acclim_start_time = acclim_start_time;
    h.acclim_total_days = acclim_total_days;
    h.acclim_days_stored = acclim_days_stored;
    // Handed over so that the new process does not report the same failing autosave file a second
    // time.
    for (const QString& file : autosave_failures_reported) h.autosave_failures_reported.push_back(s(file));
    QString error;
    if (!write_file_atomic(path, pretty_json(restart_handover_document(h, s(mark)), false), &error)) {
        console_line("❌ [RESTART] The slots could not be handed over to the new start: " + s(path) + ": " + s(error));
        return false;
    }
    console_line("💾 [RESTART] " + std::to_string(h.project.modes.size()) + " slots handed over to the new start: " + s(path));
    return true;
}

bool VuvoDIVApp::_take_over_slots() {
    // Reading the mark also clears it, so the hand-over is tried once per process. An empty mark
    // means an ordinary start, which goes on with the autoload list.
    const QString mark = std::exchange(restart_mark_of_this_start(), QString());
    if (mark.isEmpty()) return false;
    const QString path = app_paths().restart_handover_path;
    RestartHandover h;
    // Everything is read into `h` first, and no member of the window changes until that has
    // succeeded. The file is removed on both ways out, so a later start cannot pick up an old
    // state.
    try {
        QByteArray bytes;
        QString read_error;
        if (!read_file(path, &bytes, &read_error)) throw std::runtime_error(s(path) + ": " + s(read_error));
        Json doc;
        std::string parse_error;
        if (!parse_json_text(bytes.toStdString(), &doc, &parse_error)) throw std::runtime_error(s(path) + ": " + parse_error);
        h = read_restart_handover(doc, s(mark));
    } catch (const std::exception& e) {
        QFile::remove(path);
        console_line(std::string("⚠ [RESTART] Hand-over not taken: ") + e.what());
        log_message(std::string("⚠️ The slots of the program before the restart could not be taken over (") + e.what() +
                        "); the autoload list is loaded instead.",
                    "warn");
        return false;
    }
    QFile::remove(path);

    project = std::make_shared<Project>(std::move(h.project));
    // Both indexes come from a file and are brought into range. This, like the access below, needs
    // at least one mode in the project.
    active_slot_idx = std::clamp(h.active_slot, 0, static_cast<int>(project->modes.size()) - 1);
    project->active_mode = std::clamp(project->active_mode, 0, static_cast<int>(project->modes.size()) - 1);
    active_mode = project->modes[static_cast<size_t>(active_slot_idx)];
    acclim_active = h.acclim_active;
    acclim_start_time = h.acclim_start_time;
    acclim_total_days = h.acclim_total_days;
    acclim_days_stored = h.acclim_days_stored;
    autosave_failures_reported.clear();
    for (const std::string& file : h.autosave_failures_reported) autosave_failures_reported.insert(q(file));

    slot_views::set_bars_project(*this, project);
    slot_views::set_editor_project(*this, project);
    if (slot_views::has_right_sidebar(*this))
        slot_views::set_weather_switches(*this, active_mode->cloud_drift.value_or(false), active_mode->thunderstorm.value_or(false));
    // The modules are set from the slot's switches first. After that the acclimatisation box gets
    // the state that was handed over, which may differ from the slot's switch.
    if (tankwarden) {
        set_engine_modules_of(*this, *active_mode);
        if (slot_views::has_right_sidebar(*this)) {
            slot_views::set_acclim_active(*this, acclim_active);
            slot_views::set_acclim_days_text(*this, QString::number(to_int(acclim_total_days).value_or(7)) + QStringLiteral(" Days"));
        }
    }
    // Only the status display can fail here; the slots are already taken over, so the error is
    // printed and the start goes on.
    try {
        slot_views::update_bio_engine_status(*this);
    } catch (const std::exception& e) {
        console_line(std::string("⚠️ TANKWARDEN UI SYNC ERROR: ") + e.what());
    }
    slot_views::rebuild_slot_list(*this);
    console_line("✅ [SYSTEM-START] " + std::to_string(project->modes.size()) + " slots taken over from the program before the restart.");
    log_message("✓ Restart: " + std::to_string(project->modes.size()) + " slots taken over as they were.", "ok");
    return true;
}

void VuvoDIVApp::_auto_load_at_start() {
    // The program's own restart brings the slots as they were, instead of the autoload list.
    if (_take_over_slots()) {
        // The index is copied now, because the rendering runs later and active_slot_idx could have
        // changed by then.
        const int slot = active_slot_idx;
        after(startup_delay(200), [this, slot]() { _delayed_kaltstart_rendering(slot); });
        slot_views::set_play_idle(*this);
        return;
    }
    const QString list_path = app_paths().autoload_slots_path;
    if (!QFileInfo::exists(list_path)) {
        QString error;
        if (write_document(list_path, autoload_document({}), false, &error))
            console_line("🆕 AUTOLOAD FILE CREATED: " + s(list_path));
        else
            console_line("❌ AUTOLOAD CREATE ERROR: " + s(error));
    }
    try {
        const Json list = autoload_slots_of(read_document(list_path));
        if (is_older_autoload_form(list)) console_line("⚠ ALTES AUTOLOAD FORMAT ERKANNT");
        // The check demands a regular file, so a record whose path has become a folder is dropped
        // like one whose file is gone.
        const AutoloadPrune pruned = prune_autoload(list, is_regular_file);
        for (const auto& d : pruned.dropped) {
            switch (d.reason) {
            case AutoloadDrop::NoFile:
                console_line("⚠ AUTOLOAD SLOT OHNE DATEI ENTFERNT: " + compact_json(d.entry.fields, false));
                break;
            case AutoloadDrop::NotFound:
                console_line("🗑 AUTOLOAD PROFIL NICHT GEFUNDEN - ENTFERNE SLOT: " + slot_files::plain_text(d.entry.slot()) +
                             " " + slot_files::plain_text(d.entry.name()) + " " + d.entry.file());
                break;
            case AutoloadDrop::NotJson:
                console_line("⚠ AUTOLOAD DATEI KEIN JSON - ENTFERNE SLOT: " + d.entry.file());
                break;
            }
        }
        // The file is written only when records were dropped, so an intact list is not touched at
        // each start.
        if (pruned.changed()) {
            // A list that cannot be rewritten (full disk, read-only) still names the readable
            // slots: they load all the same.
            QString error;
            if (write_file_atomic(list_path, autoload_text(autoload_document(pruned.kept)), &error)) {
                console_line("💾 AUTOLOAD BEREINIGT: " + s(list_path));
            } else {
                console_line("❌ AUTOLOAD CLEANUP ERROR: " + s(list_path) + ": " + s(error));
                log_message("⚠️ Autoload list could not be cleaned up: " + s(list_path) + ": " + s(error), "warn");
            }
        } else {
            console_line("✅ AUTOLOAD INTEGRITY CHECK: " + std::to_string(pruned.kept.size()) + " Slots gültig");
        }

        // The profiles are gathered in a separate project, which replaces the window's own only
        // after the loop. An exception on the way therefore leaves `project` as it was.
        auto fresh = std::make_shared<Project>();
        fresh->modes.clear();
        // Kept outside the loop because the number of unread records is needed afterwards. Only
        // loaded profiles count against the limit: with eight records, the third unreadable, the
        // loop stops at next = 6 with five slots filled and reports two more.
        size_t next = 0;
        for (; next < pruned.kept.size() && fresh->modes.size() < kMaxSlots; ++next) {
            const AutoloadEntry& entry = pruned.kept[next];
            // prune_autoload kept only entries naming an existing ".json" file.
            const std::string file = entry.file();
            // A document that cannot be read or built is skipped; the others still load.
            try {
                const Json doc = read_document(q(file));
                if (!doc.is_object()) throw std::runtime_error("the document is not a JSON object");
                // A document without a timeline adds its project-wide members but takes up no
                // slot.
                if (!doc.contains("timeline")) {
                    apply_project_members(*fresh, doc);
                    continue;
                }
                auto mode = std::make_shared<Mode>(profile_name_of(doc).value_or("JSON Timeline"));
                mode->description = "Reefcanvas Timeline Preset";
                mode->stored_file = file;
                mode->smooth_fading = truthy(effect_value(doc, "fading", "enabled"));
                mode->weather_sync = truthy(effect_value(doc, "weather", "enabled"));
                mode->cloud_drift = truthy(effect_value(doc, "weather", "cloud_drift"));
                mode->thunderstorm = truthy(effect_value(doc, "weather", "thunderstorm"));
                mode->moon = truthy(effect_value(doc, "moon", "enabled"));
                mode->acclimation = truthy(effect_value(doc, "acclimation", "enabled"));
                mode->seasonal = truthy(effect_value(doc, "seasonal", "enabled"));
                mode->algae_guard = truthy(effect_value(doc, "algae_guard", "enabled"));
                // Read before the project-wide members are applied, so a broken timeline throws
                // while `fresh` is still free of anything from this document.
                mode->steps = read_timeline(doc["timeline"]);

                apply_project_members(*fresh, doc);
                if (slot_views::has_right_sidebar(*this))
                    slot_views::set_weather_switches(*this, *mode->cloud_drift, *mode->thunderstorm);
                if (*mode->acclimation) {
                    const Json days = effect_value(doc, "acclimation", "days");
                    const Json start = effect_value(doc, "acclimation", "start_time");
                    // The window counts with a number, and 7 stands in for anything else. The raw
                    // value is kept beside it, so that export_switches can write it back in its
                    // own form: a stored text "10" counts as 7 days here and is saved again as
                    // that text while the window still says 7.
                    acclim_total_days = days.is_number() ? days.get<double>() : 7.0;
                    acclim_days_stored = days.is_null() && !effect_has(doc, "acclimation", "days") ? Json(7) : days;
                    acclim_start_time = start.is_number() ? start.get<double>() : now_seconds();
                }
                fresh->modes.push_back(mode);
            } catch (const std::exception& e) {
                console_line("⚠ AUTOLOAD PROFIL ÜBERSPRUNGEN: " + file + " " + e.what());
                log_message("⚠️ Autoload skipped an unreadable profile: " + file, "warn");
            }
        }

        // A list longer than the slots (SAVE appends without a limit) keeps its entries; only the
        // first five profiles take a slot.
        if (next < pruned.kept.size())
            log_message("⚠️ Autoload: only " + std::to_string(kMaxSlots) + " slots are loaded; " +
                            std::to_string(pruned.kept.size() - next) + " more listed profiles stay in the list.",
                        "warn");
        // active_mode is taken from modes.front() below, so an empty or wholly unreadable list
        // still gets one empty slot.
        if (fresh->modes.empty()) fresh->modes.push_back(std::make_shared<Mode>("Modus 1"));
        fresh->active_mode = 0;
        project = fresh;
        slot_views::set_bars_project(*this, project);
        slot_views::set_editor_project(*this, project);
        active_slot_idx = 0;
        active_mode = project->modes.front();

        if (active_mode && tankwarden) {
            set_engine_modules_of(*this, *active_mode);
            // The state is read back from the engine and not from the slot's switch. A module the
            // engine does not list counts as off.
            const auto modules = slot_views::engine_modules(*this);
            bool acclim_state = false;
            if (modules) {
                auto it = modules->find("fish_acclimation");
                acclim_state = it != modules->end() && it->second;
            }
            if (slot_views::has_right_sidebar(*this)) {
                slot_views::set_acclim_active(*this, acclim_state);
                const auto whole_days = to_int(acclim_total_days).value_or(7);
                slot_views::set_acclim_days_text(*this, QString::number(whole_days) + QStringLiteral(" Days"));
                // A running acclimatisation keeps its stored start and length; only one without a
                // start moment begins now, with the days shown in the box.
                if (acclim_state && !(acclim_start_time > 0)) {
                    // The box text is cut at the blanks and its first part read as a number, so
                    // "14 Days" gives 14. A text without a readable number leaves 7.
                    double days = 7.0;
                    if (auto text = slot_views::acclim_days_text(*this)) {
                        const QString first = text->split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
                        if (auto v = to_double_text(s(first))) days = *v;
                    }
                    acclim_total_days = days;
                    // The raw value belonged to the earlier setting; without it export_switches
                    // writes the number from the window.
                    acclim_days_stored.reset();
                    acclim_start_time = now_seconds();
                }
            }
        }

        try {
            slot_views::update_bio_engine_status(*this);
        } catch (const std::exception& e) {
            console_line(std::string("⚠️ TANKWARDEN UI SYNC ERROR: ") + e.what());
        }

        slot_views::rebuild_slot_list(*this);
        console_line("✅ [SYSTEM-START] Autoload sauber ausgeführt.");
    } catch (const std::exception& e) {
        console_line(std::string("Autoload Error: ") + e.what());
        // The user's slots did not come back: say so where the user looks, not only on the console.
        log_message(std::string("⚠️ Autoload failed, saved slots were not loaded: ") + e.what(), "warn");
    }

    // Stands outside the try block, so the window is drawn and the PLAY button reset even when the
    // autoload failed.
    after(startup_delay(200), [this]() { _delayed_kaltstart_rendering(); });
    slot_views::set_play_idle(*this);
}

// The first full drawing, run with a delay after the start. The step list and editor are filled
// again after select_profile, so they show the active mode even when that call threw part of the
// way through.
void VuvoDIVApp::_delayed_kaltstart_rendering(int slot) {
    try {
        select_profile(project->modes, slot);
    } catch (const std::exception& e) {
        console_line(std::string("[❌ Kaltstart RAM-Weichen Fehler] ") + e.what());
    }
    slot_views::refresh_step_list(*this, active_mode);
    slot_views::set_editor_mode(*this, active_mode);
    slot_views::redraw_editor(*this);
    handle_timeline_simulation_moved(0);
    // The button labels are only decoration at this point, so a failure is printed and the closing
    // log line still appears.
    try {
        slot_views::relabel_slot_button(*this, "new", QStringLiteral("📄 NEW PRESET"), theme::slot_action_look(theme::SlotAction::New).text);
        slot_views::relabel_slot_button(*this, "name", QStringLiteral("✏️ RENAME"), theme::slot_action_look(theme::SlotAction::Rename).text);
        slot_views::relabel_slot_button(*this, "delete", QStringLiteral("❌ DELETE"), theme::slot_action_look(theme::SlotAction::Delete).text);
        slot_views::relabel_slot_button(*this, "copy", QStringLiteral("■ COPY"), theme::slot_action_look(theme::SlotAction::Copy).text);
    } catch (const std::exception& e) {
        console_line(std::string("[⚠️ Kaltstart-Force Error] ") + e.what());
    }
    const QString name = active_mode ? q(active_mode->name) : QStringLiteral("Profil");
    log_message(QStringLiteral("✓ Autoload: '") + name + QStringLiteral("' loaded and linked."), QStringLiteral("ok"));
}

// ---- slot management -------------------------------------------------------------------------------

void VuvoDIVApp::add_mode() {
    guarded_console_call([this]() {
        // The limit is checked before the popup opens. The slot itself is added by
        // confirm_and_save once the popup is confirmed.
        if (project->modes.size() >= kMaxSlots) {
            log_message(QStringLiteral("⚠️ Maximum of 5 active profile slots reached!"), QStringLiteral("warn"));
            return;
        }
        auto* popup = new AddSlotDialog(this, [this](AddSlotDialog* p) { confirm_and_save(*this, p); });
        popup->show_centred();
        popup->entry_name->setFocus();
        after(120, [this]() {
            slot_views::relabel_slot_button(*this, "new", QStringLiteral("📄 NEW PRESET"), theme::slot_action_look(theme::SlotAction::New).text);
        });
    }, "[NEW PRESET] ");
}

void VuvoDIVApp::rename_mode() {
    guarded_console_call([this]() {
        if (!active_mode) return;
        // The slot is held from the moment the dialog opens, so the answer renames that slot even
        // if another one has become active in the meantime.
        ModePtr target = active_mode;
        auto* dialog = new RenameSlotDialog(this, QStringLiteral("Rename profile '") + q(target->name) + QStringLiteral("' to:"));
        // SAVE and the live autosave build file names from the slot's name: a name that would
        // not be one plain file in the presets folder is refused while the dialog is open.
        dialog->set_name_check([this](const QString& name) { return slot_files::refused_slot_name(presets_dir, s(name)); });
        // The dialog is a child of this window: its answer never arrives after the window's end.
        dialog->ask([this, target](const std::optional<QString>& answer) {
            guarded_console_call([&]() {
                // A cancelled dialog gives no answer, and a name of blanks counts the same: the
                // slot keeps its name.
                if (!answer || answer->trimmed().isEmpty()) return;
                const QString name = answer->trimmed();
                // Only the slot in memory is renamed. No file or list record changes, and
                // stored_file still names the earlier document, which lets a save under the new
                // name remove the old record.
                target->name = s(name);
                slot_views::rebuild_slot_list(*this);
                log_message(QStringLiteral("✓ JSON Profile successfully renamed to '") + name + QStringLiteral("'."),
                            QStringLiteral("ok"));
            }, "[RENAME] ");
        });
    }, "[RENAME] ");
}

void VuvoDIVApp::delete_mode() {
    guarded_console_call([this]() {
        // The project has to keep one slot, so the dialog is not even opened for the last one.
        if (project->modes.size() <= 1) {
            showwarning(QStringLiteral("⚠️ DELETE BLOCKED"), QStringLiteral("At least one profile must remain active."));
            return;
        }
        const QString name = active_mode ? q(active_mode->name) : QStringLiteral("Selected");
        auto* popup =
            new DeleteSlotDialog(this, name, [this](DeleteSlotDialog* p) { execute_profile_wipe(*this, p); });
        popup->show_centred();
    }, "[DELETE] ");
}

void VuvoDIVApp::copy_mode() {
    guarded_console_call([this]() {
        if (project->modes.size() >= kMaxSlots || !active_mode) return;
        // Only the description and the steps are taken over. Without a stored_file the copy is not
        // tied to the original's document, so saving it leaves the original's autoload record
        // alone.
        auto copy = std::make_shared<Mode>(active_mode->name + " (Copy)");
        copy->description = active_mode->description.value_or("Ziziv Udur Preset");
        // The steps are held through pointers. Copying just the vector would let both slots share
        // them, and an edit in one would change the other, which is why copy_steps is used.
        copy->steps = slot_files::copy_steps(active_mode->steps);
        project->modes.push_back(copy);
        slot_views::rebuild_slot_list(*this);
        select_profile(project->modes, static_cast<int>(project->modes.size()) - 1);
    }, "[COPY] ");
}

// ---- live autosave -----------------------------------------------------------------------------------

void VuvoDIVApp::handle_editor_data_mutated() {
    // Comes before the autosave and outside its try block, so the edit can be undone even when
    // nothing can be written.
    commit_slot_edit();  // the edit becomes a level of the slot's undo history
    // UI thread: the keeper learns that the edit is not on disk, once per file until a write of
    // that file succeeds again.
    auto report = [](VuvoDIVApp& app, const QString& file, const QString& error) {
        // insert() reports whether the file was new to the set, so only the first failure of a
        // file is logged. The writer's success callback removes the file again, and a later
        // failure is then reported anew.
        if (app.autosave_failures_reported.insert(file).second)
            app.log_message(QStringLiteral("❌ Live autosave failed, the last edit is not on disk: ") + error,
                            QStringLiteral("err"));
    };
    QString file;
    try {
        ModePtr mode = active_mode;
        // Without an active mode the project's own current one is saved; without either there is
        // nothing to write.
        if (!mode && project && !project->modes.empty()) mode = project->mode();
        if (!mode) return;
        const QString name = slot_files::autosave_file_name(mode->name);
        // Set before the name is checked, so that a refused name is reported under its own path
        // and the once-per-file rule holds for it too.
        file = QDir::current().filePath(name);
        checked_file_name(name);
        const std::string text = document_text(build_step_list_document(*mode));
        // The document is built here, from the mode as the editor left it; the file is written on
        // a worker so that an edit never waits for the disk.
        if (!autosave_writer) {
            // The writer is made at the first edit and used again for later ones. Its callbacks
            // hand their work over through this_job_progress, because the window's members belong
            // to the UI thread, and check `self` there in case the window is gone.
            QPointer<VuvoDIVApp> self(this);
            autosave_writer = std::make_unique<BackgroundWriter>(
                [self, report](const QString& path, const QString& error) {
                    console_line("[⚠️ Central Autosave Failed] " + s(error));
                    this_job_progress()([self, report, path, error]() {
                        if (self) report(*self, path, error);
                    });
                },
                [self](const QString& path) {
                    this_job_progress()([self, path]() {
                        if (self) self->autosave_failures_reported.erase(path);
                    });
                });
        }
        // This QByteArray constructor copies the bytes, so the worker does not depend on `text`,
        // which ends with this function.
        autosave_writer->write(file, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    } catch (const std::exception& e) {
        // Covers what fails before the writer gets the data, such as a refused name or a document
        // that cannot be built. Such errors go through the same report as a failed write.
        console_line(std::string("[⚠️ Central Autosave Failed] ") + e.what());
        report(*this, file, QString::fromUtf8(e.what()));
    }
}

}  // namespace rc
