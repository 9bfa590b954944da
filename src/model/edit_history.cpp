/*
 * Turns edits of a mode's steps into levels that can be undone and redone. begin() snapshots the
 * steps, the caller edits them, and commit() describes the difference and either extends the
 * newest level or pushes another; undo() and redo() exchange the live steps for a kept snapshot.
 * Steps are matched by object, not by minute, so a moved step is still recognised. An edit in
 * progress sits in pending_, which undo() and redo() clear, so a commit() after them records
 * nothing.
 */
#include "model/edit_history.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace rc {

namespace {

// A field left out here would make an edit of that field alone look like no change, and commit()
// would discard it.
bool same_step(const Step& a, const Step& b) {
    return a.time_min == b.time_min && a.brightness == b.brightness && a.fade == b.fade &&
           a.storm_fx_active == b.storm_fx_active;
}

std::string channel_name(const std::vector<std::string>& names, std::size_t ch) {
    if (ch < names.size() && !names[ch].empty()) return names[ch];
    return "Channel " + std::to_string(ch + 1);
}

int value_at(const Step& s, std::size_t ch) { return ch < s.brightness.size() ? s.brightness[ch] : 0; }

const char* fade_word(bool fade) { return fade ? "FADE" : "JUMP"; }

}  // namespace

// ---- snapshots ----------------------------------------------------------------------------------

StepsSnapshot StepsSnapshot::of(const Mode& mode) {
    StepsSnapshot out;
    out.entries.reserve(mode.steps.size());
    // Each entry shares the step object and copies its values. The shared pointer keeps a deleted
    // step alive for a later undo; null entries are left out.
    for (const StepPtr& s : mode.steps)
        if (s) out.entries.push_back({s, *s});
    return out;
}

void StepsSnapshot::restore(Mode& mode) const {
    std::vector<StepPtr> steps;
    steps.reserve(entries.size());
    // Values go back into the original objects, so other holders of a step see them too, and older
    // snapshots still match by pointer.
    for (const Entry& e : entries) {
        *e.step = e.value;
        steps.push_back(e.step);
    }
    mode.steps = std::move(steps);
}

bool StepsSnapshot::same_as(const Mode& mode) const {
    std::size_t i = 0;
    for (const StepPtr& s : mode.steps) {
        if (!s) continue;
        if (i >= entries.size() || entries[i].step != s || !same_step(entries[i].value, *s)) return false;
        ++i;
    }
    return i == entries.size();
}

// The old values come from the snapshot and the new ones from the live objects it points to, so
// this must run before a restore. Tests go from the list as a whole down to one channel, and the
// first that fits gives the text.
EditSummary describe_edit(const StepsSnapshot& before, const Mode& after, const std::vector<std::string>& ch_names) {
    std::set<const Step*> before_set, after_set;
    for (const auto& e : before.entries) before_set.insert(e.step.get());
    for (const StepPtr& s : after.steps)
        if (s) after_set.insert(s.get());
    std::vector<const Step*> added;
    for (const StepPtr& s : after.steps)
        if (s && !before_set.count(s.get())) added.push_back(s.get());
    std::vector<const StepsSnapshot::Entry*> removed;
    for (const auto& e : before.entries)
        if (!after_set.count(e.step.get())) removed.push_back(&e);

    if (added.size() == 1 && removed.empty()) return {"Step " + added.front()->time_str() + " added", {}};
    if (removed.size() == 1 && added.empty()) return {"Step " + removed.front()->value.time_str() + " deleted", {}};
    // A step exchanged for another object counts as one added and one removed, and lands here even
    // at the same minute.
    if (!added.empty() || !removed.empty()) {
        return {"Steps replaced (" + std::to_string(before.entries.size()) + " → " +
                    std::to_string(after_set.size()) + " steps)",
                {}};
    }

    std::vector<const StepsSnapshot::Entry*> changed;
    for (const auto& e : before.entries)
        if (!same_step(e.value, *e.step)) changed.push_back(&e);
    if (changed.empty()) return {"Step order changed", {}};
    if (changed.size() > 1) return {std::to_string(changed.size()) + " steps changed", {}};

    const Step& old = changed.front()->value;
    const Step& now = *changed.front()->step;
    const std::string at = "Step " + old.time_str();
    if (old.time_min != now.time_min) return {at + " moved to " + now.time_str(), {}};
    if (old.fade != now.fade) return {at + ": " + fade_word(old.fade) + " → " + fade_word(now.fade), {}};
    std::vector<std::size_t> channels;
    for (std::size_t ch = 0; ch < std::max(old.brightness.size(), now.brightness.size()); ++ch)
        if (value_at(old, ch) != value_at(now, ch)) channels.push_back(ch);
    if (channels.size() == 1) {
        const std::size_t ch = channels.front();
        char key[64];
        // The address and channel identify the value. The level that stores this key also holds
        // the step in its snapshot, so the address cannot pass to another step meanwhile.
        std::snprintf(key, sizeof key, "%p:%zu", static_cast<const void*>(&now), ch);
        return {at + ", " + channel_name(ch_names, ch) + ": " + std::to_string(value_at(old, ch)) + "% → " +
                    std::to_string(value_at(now, ch)) + "%",
                key};
    }
    return {at + " changed", {}};
}

// ---- history ------------------------------------------------------------------------------------

EditHistory::SlotHistory* EditHistory::find(const ModePtr& mode) {
    auto it = slots_.find(mode.get());
    // The address alone may belong to a newer mode; locking the weak pointer confirms that it is
    // the same one.
    if (it == slots_.end() || it->second.mode.lock() != mode) return nullptr;
    return &it->second;
}

const EditHistory::SlotHistory* EditHistory::find(const ModePtr& mode) const {
    auto it = slots_.find(mode.get());
    if (it == slots_.end() || it->second.mode.lock() != mode) return nullptr;
    return &it->second;
}

EditHistory::SlotHistory& EditHistory::slot(const ModePtr& mode) {
    // Histories of slots that are gone are dropped; a new slot at a freed address starts empty.
    std::erase_if(slots_, [](const auto& entry) { return entry.second.mode.expired(); });
    SlotHistory& h = slots_[mode.get()];
    if (h.mode.lock() != mode) h = SlotHistory{mode, {}, {}, false};
    return h;
}

void EditHistory::begin(const ModePtr& mode, std::string label) {
    if (!mode) {
        pending_.reset();
        return;
    }
    pending_ = Pending{mode, StepsSnapshot::of(*mode), std::move(label)};
}

std::optional<std::string> EditHistory::commit(const std::vector<std::string>& ch_names, Clock::time_point now) {
    if (!pending_) return std::nullopt;
    Pending p = std::move(*pending_);
    pending_.reset();
    const ModePtr mode = p.mode.lock();
    // Leaving here keeps the redo levels: only a real change clears them.
    if (!mode || p.steps.same_as(*mode)) return std::nullopt;

    SlotHistory& h = slot(mode);
    h.redo.clear();
    const EditSummary summary = describe_edit(p.steps, *mode, ch_names);
    // Labelled edits stay separate levels, and can_merge is false after an undo or redo so that
    // the next edit cannot fold into an older level.
    if (p.label.empty() && !summary.merge_key.empty() && h.can_merge && !h.undo.empty()) {
        Level& top = h.undo.back();
        if (top.merge_key == summary.merge_key && now - top.at <= merge_window) {
            // One more change of the same value: the level keeps the steps before the first one.
            top.at = now;
            if (top.steps.same_as(*mode)) {
                h.undo.pop_back();  // back where the burst started: nothing left to undo
                h.can_merge = false;
                return std::nullopt;
            }
            // Described again from the start of the burst: 40 to 45 to 50 reads "40% → 50%".
            top.text = describe_edit(top.steps, *mode, ch_names).text;
            return top.text;
        }
    }
    h.undo.push_back(Level{std::move(p.steps), p.label.empty() ? summary.text : p.label,
                           p.label.empty() ? summary.merge_key : std::string(), now});
    while (h.undo.size() > kLevels) h.undo.pop_front();
    h.can_merge = true;
    return h.undo.back().text;
}

std::optional<std::string> EditHistory::undo(const ModePtr& mode) {
    pending_.reset();
    SlotHistory* h = mode ? find(mode) : nullptr;
    if (!h || h->undo.empty()) return std::nullopt;
    Level level = std::move(h->undo.back());
    h->undo.pop_back();
    // The current steps must be captured before restore() overwrites the live objects, or redo
    // would have nothing to return to.
    h->redo.push_back(Level{StepsSnapshot::of(*mode), level.text, {}, {}});
    level.steps.restore(*mode);
    h->can_merge = false;
    return level.text;
}

std::optional<std::string> EditHistory::redo(const ModePtr& mode) {
    pending_.reset();
    SlotHistory* h = mode ? find(mode) : nullptr;
    if (!h || h->redo.empty()) return std::nullopt;
    Level level = std::move(h->redo.back());
    h->redo.pop_back();
    // No trim to kLevels is needed: this level came out of the undo list, and commit() clears redo
    // before it adds one.
    h->undo.push_back(Level{StepsSnapshot::of(*mode), level.text, {}, {}});
    level.steps.restore(*mode);
    h->can_merge = false;
    return level.text;
}

std::size_t EditHistory::undo_levels(const ModePtr& mode) const {
    const SlotHistory* h = mode ? find(mode) : nullptr;
    return h ? h->undo.size() : 0;
}

std::size_t EditHistory::redo_levels(const ModePtr& mode) const {
    const SlotHistory* h = mode ? find(mode) : nullptr;
    return h ? h->redo.size() : 0;
}

}  // namespace rc
