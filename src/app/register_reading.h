// Reading the register from outside the full-screen program: notes.dat is
// opened read-only and locked shared, so that readers (the check, the
// export) run side by side but never beside a full-screen copy, which locks
// it exclusively. Every call goes through the file seam.
#pragma once

#include <string>

// Opens notes.dat for reading under a shared lock and returns its handle;
// 0, with the one line to print in `refusal`, when there is no register,
// it cannot be read, or a full-screen copy holds it. Closing the handle
// gives the lock back.
int register_open_shared(std::string& refusal);
