#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

// A file descriptor and its closing: its owner closes it when it goes, or when it is reset.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : descriptor(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        reset(std::exchange(other.descriptor, -1));
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return descriptor; }
    bool open() const { return descriptor >= 0; }
    void reset(int replacement = -1)
    {
        if (descriptor >= 0) {
            close(descriptor);
        }
        descriptor = replacement;
    }

private:
    int descriptor = -1;
};

// The two ends of a pipe, each closed by its owner.
struct Pipe {
    Descriptor read;
    Descriptor write;

    // Opens the pipe with pipe2's flags; 0, or the system's error.
    int open(int flags)
    {
        int ends[2] = {-1, -1};
        if (pipe2(ends, flags) != 0) {
            return errno;
        }
        read.reset(ends[0]);
        write.reset(ends[1]);
        return 0;
    }
};
