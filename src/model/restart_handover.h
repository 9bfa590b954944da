#pragma once
// What the program's own restart carries from the program it replaces to the new start: the
// slots exactly as they were (names, steps, effect switches, source files, the channels), the
// active slot, the acclimatisation and the autosave files whose failure the log already named.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "model/model.h"

namespace rc {

struct RestartHandover {
    Project project;
    int active_slot = 0;
    bool acclim_active = false;
    double acclim_start_time = 0.0;
    double acclim_total_days = 7.0;
    std::optional<Json> acclim_days_stored;
    std::vector<std::string> autosave_failures_reported;
};

// The hand-over document; `mark` is the restart's mark, which the new start must present.
Json restart_handover_document(const RestartHandover& handover, const std::string& mark);
// The hand-over of a document written for `mark`; throws ModelError when the document is not one,
// was written for another mark, or holds no slot.
RestartHandover read_restart_handover(const Json& document, const std::string& mark);

}  // namespace rc
