#include "link/ordered_sender.h"

#include <QString>

#include <utility>

namespace rc {

OrderedSender::OrderedSender() : queue_(QStringLiteral("Live values"), DrainQueue::AtStop::Drop) {}

OrderedSender::~OrderedSender() = default;  // the queue drops what waits

void OrderedSender::submit(Job job) {
    // One key: a newer job replaces the waiting one.
    const auto send = [job = std::move(job)] {
        try {
            job();
        } catch (...) {
            // A failed send is the job's own business; the sender goes on with the next one.
        }
    };
    try {
        if (queue_.push(QString(), send)) ++replaced_;
    } catch (...) {
        // No job could start; the next submission tries again.
    }
}

std::size_t OrderedSender::replaced() const { return replaced_.load(); }

bool OrderedSender::idle() const { return queue_.idle(); }

}  // namespace rc
