#pragma once
// A loopback TCP listener that never accepts: a connection to it completes (while its queue has
// room) and then nothing ever answers. Closed when it goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace rc::test {

class SilentListener {
public:
    // `backlog` as listen() takes it; 0 lets one waiting connection fill the queue.
    explicit SilentListener(int backlog) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address_;
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address_), size) == 0 && ::listen(fd_, backlog) == 0 &&
              ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &size) == 0;
    }
    ~SilentListener() {
        if (filler_ >= 0) ::close(filler_);
        if (fd_ >= 0) ::close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    bool ok() const { return ok_; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(ntohs(address_.sin_port)) + path;
    }
    // Takes the queue's one place with a connection nobody accepts (backlog 0): later connections
    // are never taken. False when the connection failed.
    bool fill_queue() {
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return filler_ >= 0 && ::connect(filler_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0;
    }

private:
    int fd_ = -1;
    int filler_ = -1;
    bool ok_ = false;
    sockaddr_in address_{};
};

}  // namespace rc::test
