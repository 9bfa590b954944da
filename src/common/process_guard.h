#pragma once
// Process-wide safety settings every executable of the program applies first thing in main().

namespace rc {

// A peer that resets a connection makes the next write on it fail with EPIPE; without this the
// kernel's SIGPIPE would end the whole process instead (TLS writes go through OpenSSL's plain
// write(), which cannot ask for MSG_NOSIGNAL). Idempotent.
void ignore_broken_pipes();

}  // namespace rc
