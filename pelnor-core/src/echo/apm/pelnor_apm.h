#pragma once

// The WebRTC audio-processing module behind a C interface, in a shared library of its own
// (libpelnor-apm.so) that the program opens on first use: the module's own interface is C++,
// which the program's stand-ins for a library's functions do not cover. WebRtcAudioProcessing
// is what the rest of the program calls.
//
// A module is used from one thread at a time; different modules from any threads.

#ifdef __cplusplus
extern "C" {
#endif

// One module of 16 kHz mono streams with the echo canceller's configuration (ApmConfig.h).
typedef struct pelnor_apm pelnor_apm;

// The frame every call takes and gives: 10 ms at 16 kHz.
enum { PELNOR_APM_FRAME_LEN = 160 };

// A new module, which the caller owns and frees with pelnor_apm_free; null when the module
// could not be built.
pelnor_apm* pelnor_apm_new(void);

// Frees `apm` (null is ignored).
void pelnor_apm_free(pelnor_apm* apm);

// Takes one far-end frame of PELNOR_APM_FRAME_LEN samples from `frame` and writes the
// module's copy of it to `out` (as long). 0 when done, else the module's error code.
int pelnor_apm_process_render(pelnor_apm* apm, const float* frame, float* out);

// Takes one microphone frame of PELNOR_APM_FRAME_LEN samples from `frame` and writes it,
// cleaned, to `out` (as long). 0 when done, else the module's error code.
int pelnor_apm_process_capture(pelnor_apm* apm, const float* frame, float* out);

#ifdef __cplusplus
}
#endif
