#pragma once

#include <unistd.h>

#include <utility>

namespace Orvendal {

// An open file descriptor, closed when it goes; -1 holds none.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : m_Fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_Fd(std::exchange(other.m_Fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_Fd, other.m_Fd);
        return *this;
    }
    ~Descriptor()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }

    int Get() const noexcept { return m_Fd; }
    bool Valid() const noexcept { return m_Fd >= 0; }

private:
    int m_Fd;
};

} // namespace Orvendal
