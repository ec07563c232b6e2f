#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Writes all size bytes to the file descriptor, going on after a partial
// write or a signal. False when a write fails.
inline bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, p, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
