#pragma once
// Process-wide safety settings every executable of the program applies first thing in main().

namespace rc {

// A peer that resets a connection makes the next write on it fail with EPIPE; without this the
// kernel's SIGPIPE would end the whole process instead (TLS writes go through OpenSSL's plain
// write(), which cannot ask for MSG_NOSIGNAL). Idempotent.
void ignore_broken_pipes();

// A program started with standard input, output or error closed (a launcher may do that) would
// have the next file it opens take that descriptor: console lines would go into the lock file or
// the display connection. Each of the three that is closed is opened on /dev/null. Call before
// anything opens a file. Idempotent.
void open_standard_descriptors();

}  // namespace rc
