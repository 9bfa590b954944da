#pragma once
// Undo and redo of a slot's steps. Before an edit the slot's steps are kept as they are (the same
// step objects and their values at that moment); the edit becomes one level of that slot's
// history when it changed something. An undo puts the kept list, objects and values back; a redo
// puts back what the undo replaced. Every slot has its own history.
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"

namespace rc {

// A slot's steps at one moment: the list order, the step objects and their values.
struct StepsSnapshot {
    struct Entry {
        StepPtr step;
        Step value;
    };
    std::vector<Entry> entries;

    static StepsSnapshot of(const Mode& mode);
    // The mode takes this list again; each step object takes its kept values.
    void restore(Mode& mode) const;
    bool same_as(const Mode& mode) const;
};

// What an edit did, read from the steps before and after it.
struct EditSummary {
    std::string text;       // for the log view, e.g. "Step 08:00 added"
    std::string merge_key;  // successive edits of one value share it; empty: never merged
};
// `ch_names` names the channels in the text (missing names: "Channel N").
EditSummary describe_edit(const StepsSnapshot& before, const Mode& after, const std::vector<std::string>& ch_names);

class EditHistory {
public:
    using Clock = std::chrono::steady_clock;
    // Levels kept per slot; the oldest goes first.
    static constexpr std::size_t kLevels = 200;
    // Edits of one value (the same step and channel) closer together than this form one level:
    // a burst of wheel notches, a drag along a bar, the value box's arrows held down.
    std::chrono::milliseconds merge_window{1000};

    // Before an edit of `mode`: keeps its steps as they are now. A later call replaces an edit
    // begun and never committed. `label` names the edit instead of the text read from the change.
    void begin(const ModePtr& mode, std::string label = {});
    // After the edit begun last: records it as a level of its slot when the steps changed.
    // Returns the level's text, or nothing when nothing was recorded.
    std::optional<std::string> commit(const std::vector<std::string>& ch_names, Clock::time_point now = Clock::now());
    // Forgets an edit begun and not committed.
    void drop_pending() { pending_.reset(); }

    // Restores the steps before the newest level of `mode`'s slot; returns that level's text, or
    // nothing when the slot has none.
    std::optional<std::string> undo(const ModePtr& mode);
    // Restores the steps the newest undo replaced; returns the level's text, or nothing.
    std::optional<std::string> redo(const ModePtr& mode);

    std::size_t undo_levels(const ModePtr& mode) const;
    std::size_t redo_levels(const ModePtr& mode) const;

private:
    struct Level {
        StepsSnapshot steps;
        std::string text;
        std::string merge_key;
        Clock::time_point at{};
    };
    struct SlotHistory {
        std::weak_ptr<Mode> mode;
        std::deque<Level> undo;
        std::vector<Level> redo;
        bool can_merge = false;  // the newest level was recorded by the last action on this slot
    };
    struct Pending {
        std::weak_ptr<Mode> mode;
        StepsSnapshot steps;
        std::string label;
    };

    SlotHistory* find(const ModePtr& mode);
    const SlotHistory* find(const ModePtr& mode) const;
    SlotHistory& slot(const ModePtr& mode);

    std::map<const Mode*, SlotHistory> slots_;
    std::optional<Pending> pending_;
};

}  // namespace rc
