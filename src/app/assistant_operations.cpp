// The schedule assistant on the main window: the prompt dialog, the AI request with its review
// window, and dictation into the prompt box.
#include <QPlainTextEdit>
#include <QPointer>
#include <exception>
#include <memory>

#include "app/main_window.h"
#include "assistant/ai_schedule.h"
#include "assistant/dictation.h"
#include "common/console.h"
#include "common/jobs.h"
#include "ui/assistant/ai_prompt_dialog.h"
#include "ui/assistant/ai_review_window.h"
#include "ui/theme/status_ring.h"

namespace rc {

// Leads from the prompt dialog to background work and back. A review request starts a job that
// computes the schedule, and the job's closing function opens the review window with it. A
// dictation request starts a job that sends status, transcript and log lines back through its
// progress function. Both jobs hold the main window through a QPointer and check it before they
// touch a widget. entry_ai_prompt links the two halves: the dialog stores its box there, and the
// transcript is written to it.
void VuvoDIVApp::open_ai_prompt_dialog() {
    auto* dialog = new AiPromptDialog(*this);
    entry_ai_prompt = dialog->prompt_box;
    connect(
        dialog, &AiPromptDialog::review_requested, this,
        [this](const QString& text, const std::function<void()>& built, const std::function<bool()>& wanted) {
            open_ai_review_popup(text, built, wanted);
        },
        Qt::DirectConnection);
    connect(dialog, &AiPromptDialog::dictation_requested, this, [this] { start_microphone_dictation(); }, Qt::DirectConnection);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void VuvoDIVApp::open_ai_review_popup(const QString& text_input, std::function<void()> built,
                                      std::function<bool()> wanted) {
    const QString prompt = text_input.trimmed();
    if (prompt.isEmpty()) {
        // built also runs when nothing was requested, so a caller waiting for it is released on
        // blank text just as after an answer. Only a main window that is gone skips the call.
        if (built) built();
        return;
    }
    // The request may take up to its time-out: it runs as a job, the window follows on the UI thread.
    // The job's stop (the window's end) ends the request too.
    const AiServiceConfig config = AiServiceConfig::from_settings();
    QPointer<VuvoDIVApp> self(this);
    // The worker fills this object and the closing function empties it. Shared ownership keeps it
    // alive until both closures are done.
    auto points = std::make_shared<Json>();
    start_job(
        QStringLiteral("AI request"),
        [prompt, config, points](const StopToken& stop, const JobProgress&) {
            // The captured config is const inside this closure, so the cancel flag is set on a
            // local copy.
            AiServiceConfig service = config;
            service.cancel = stop.cancel_flag();
            try {
                *points = calculate_ai_schedule(prompt.toStdString(), service);
            } catch (const std::exception& e) {
                // A failed request doesn't end the flow: the default schedule takes the place of
                // the answer and the review window still opens.
                console_line(std::string("[AI] Berechnung fehlgeschlagen: ") + e.what());
                *points = default_ai_schedule();
            }
        },
        [self = std::move(self), prompt, points, built = std::move(built), wanted = std::move(wanted)]() mutable {
            if (!self) return;
            // An empty wanted counts as yes, so a caller without a dialog to watch can leave it
            // out.
            if (wanted && !wanted()) {
                console_line("[AI] Prompt dialog closed before the answer: no review window.");
                if (built) built();
                return;
            }
            auto* window = new AiReviewWindow(*self, prompt, std::move(*points));
            VuvoDIVApp* app = self;
            connect(
                window, &AiReviewWindow::slot_added, app,
                [app](const std::vector<ModePtr>& modes, int index) { app->select_profile(modes, index); },
                Qt::DirectConnection);
            window->setWindowModality(Qt::ApplicationModal);
            window->show();
            if (built) built();
        });
}

void VuvoDIVApp::start_microphone_dictation() {
    // One dictation at a time: further requests end here until a status arrives with busy set to
    // false.
    if (dictation_running) return;
    dictation_running = true;
    const SpeechServiceConfig config = SpeechServiceConfig::from_settings();
    QPointer<VuvoDIVApp> self(this);
    start_job(QStringLiteral("Dictation"), [config, self](const StopToken&, const JobProgress& progress) {
        DictationHooks hooks;
        hooks.status = [self, progress](const QString& text, bool busy) {
            progress([self, text, busy] {
                if (!self) return;
                if (self->cyber_ring) self->cyber_ring->update_status(text, busy);
                // Kept apart from the ring's check, so the flag is cleared even when the window
                // has no ring.
                if (!busy) self->dictation_running = false;
            });
        };
        hooks.transcript = [self, progress](const std::string& text) {
            progress([self, text] {
                // The box of the newest prompt dialog at this moment; a closed dialog drops the text.
                if (!self || !self->entry_ai_prompt) return;
                self->entry_ai_prompt->setPlainText(QString::fromStdString(text));
            });
        };
        hooks.log = [self, progress](const QString& message, const QString& level) {
            progress([self, message, level] {
                if (self) self->log_message(message, level);
            });
        };
        _record_thread(config, hooks);
    });
}

}  // namespace rc
