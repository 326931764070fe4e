// The signals that end a program, for the programs that must tidy up when
// one comes: remove a temporary file, put a terminal's colours back.
#pragma once

#include <initializer_list>

// Sanitizers catch the crash signals themselves, to report where they came
// from: the programs leave those to them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TINT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TINT_SANITIZED 1
#endif
#endif

namespace tint {

#ifdef TINT_SANITIZED
inline constexpr bool Sanitized = true;
#else
inline constexpr bool Sanitized = false;
#endif

// Whether the default action of sig ends the process.
bool EndsProcess(int sig);

// The signals of a crash: they come of the program's own fault.
bool IsCrash(int sig);

// Installs handler (with flags, one signal at a time) for every signal whose
// default action ends the process, but SIGKILL, which cannot be caught, the
// C library's own real-time signals, which refuse a handler, those in
// leave, and the crash signals unless crashes. A signal ignored at start
// (nohup, a background job) stays ignored.
void CatchEndingSignals(void (*handler)(int), int flags, bool crashes, std::initializer_list<int> leave = {});

}  // namespace tint
