// Passing a thread's cancellation through the library's catch-alls.
#ifndef QUIB_THREADCANCEL_H
#define QUIB_THREADCANCEL_H

#include <cxxabi.h>

// glibc cancels a thread (and ends one in pthread_exit) by unwinding its
// stack with abi::__forced_unwind, which every catch-all must rethrow:
// swallowing it aborts the process.  Its handler is given a null object,
// which UBSan's null check reports as the handler binds its reference, so
// the functions holding such a handler are marked with this.
#define QUIB_PASSES_CANCEL __attribute__((no_sanitize("null")))

#endif
