// The three standard descriptors, made sure of before the program opens
// anything, and standard input read for the modes that take a file there.
// A descriptor the program was started without (`savnotes 2>&-`) would
// otherwise go to the first file it opens, and a message meant for standard
// error would be written into that file.
#pragma once

#include <cstddef>

// Opens the null device on each of descriptors 0, 1 and 2 that is not open,
// leaving open ones as they are. false when one cannot be opened so, or when
// what stands at `null_device` is no character device (a broken container
// or chroot can have a plain file there, which messages would then be
// written into); the program must then open nothing.
bool standard_descriptors_open(const char* null_device = "/dev/null");

// Up to `n` bytes of standard input, waiting for them as a pipe makes one
// wait: the count read, 0 at its end, -1 when it cannot be read. A read cut
// short by a signal is made again.
long standard_input_read(void* buffer, size_t n);
