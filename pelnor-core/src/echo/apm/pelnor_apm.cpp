/*
 * Wraps a reference-counted WebRTC module and its stream format in one heap object that C callers
 * hold as an opaque pointer.
 */
#include "echo/apm/pelnor_apm.h"

#include "echo/apm/ApmConfig.h"

#include <new>

namespace {
constexpr int kSampleRate = 16000; // PELNOR_APM_FRAME_LEN samples are 10 ms
} // namespace

struct pelnor_apm {
    rtc::scoped_refptr<webrtc::AudioProcessing> module;
    webrtc::StreamConfig stream{kSampleRate, 1};
};

extern "C" pelnor_apm* pelnor_apm_new(void) {
    // Both failure paths end in null, and the half-made wrapper is deleted before returning.
    auto* apm = new (std::nothrow) pelnor_apm;
    if (!apm) {
        return nullptr;
    }
    apm->module = webrtc::AudioProcessingBuilder().Create();
    if (!apm->module) {
        delete apm;
        return nullptr;
    }
    apm->module->ApplyConfig(pelnor::apmConfig());
    return apm;
}

extern "C" void pelnor_apm_free(pelnor_apm* apm) {
    delete apm;
}

extern "C" int pelnor_apm_process_render(pelnor_apm* apm, const float* frame, float* out) {
    // The module expects an array of channel pointers; with a single channel, the address of the
    // pointer serves as that array.
    return apm->module->ProcessReverseStream(&frame, apm->stream, apm->stream, &out);
}

extern "C" int pelnor_apm_process_capture(pelnor_apm* apm, const float* frame, float* out) {
    return apm->module->ProcessStream(&frame, apm->stream, apm->stream, &out);
}
