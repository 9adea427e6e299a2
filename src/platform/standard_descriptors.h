// The three standard descriptors, made sure of before the program opens
// anything. A descriptor the program was started without (`savnotes 2>&-`)
// would otherwise go to the first file it opens, and a message meant for
// standard error would be written into that file.
#pragma once

// Opens the null device on each of descriptors 0, 1 and 2 that is not open,
// leaving open ones as they are. false when one cannot be opened so, or when
// what stands at `null_device` is no character device (a broken container
// or chroot can have a plain file there, which messages would then be
// written into); the program must then open nothing.
bool standard_descriptors_open(const char* null_device = "/dev/null");
