#include "audio/MainThreadSampler.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <format>

namespace corvela {

namespace {

const int kSignal = SIGRTMIN + 5;
// Room for the handler's own frames and the signal trampoline above the sample.
constexpr std::size_t kHandlerFrames = 8;

// Shared with the signal handler: written by it, read by the sampler after the semaphore.
struct Shared {
    std::array<void*, MainThreadSampler::kMaxFrames + kHandlerFrames> trace{};
    std::array<std::uintptr_t, MainThreadSampler::kMaxFrames> frames{};
    std::atomic<std::size_t> count = 0;
    std::atomic<bool> wanted = false;
    sem_t done;
};

Shared shared;

std::uintptr_t interruptedAt(const ucontext_t* uc) {
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void onSignal(int, siginfo_t*, void* context) {
    if (!shared.wanted.exchange(false)) {
        return;
    }
    const std::uintptr_t pc = interruptedAt(static_cast<const ucontext_t*>(context));
    // glibc's unwinder follows the unwind tables, which code has whether or not it keeps frame
    // pointers (the distribution's libraries do not), and steps through the signal frame.
    const int depth = ::backtrace(shared.trace.data(), static_cast<int>(shared.trace.size()));
    // The trace begins in this handler; the sample begins at the interrupted instruction.
    int from = 0;
    while (from < depth && reinterpret_cast<std::uintptr_t>(shared.trace[from]) != pc) {
        ++from;
    }
    std::size_t count = 0;
    if (from == depth) {
        if (pc != 0) {
            shared.frames[count++] = pc;
        }
    } else {
        for (int i = from; i < depth && count < shared.frames.size(); ++i) {
            shared.frames[count++] = reinterpret_cast<std::uintptr_t>(shared.trace[i]);
        }
    }
    shared.count.store(count);
    sem_post(&shared.done);
}

} // namespace

MainThreadSampler::MainThreadSampler()
    : process_(::getpid()), thread_(static_cast<pid_t>(::syscall(SYS_gettid))) {
    // The first backtrace() loads the unwinder, which allocates: never in the handler.
    std::array<void*, 1> first{};
    ::backtrace(first.data(), static_cast<int>(first.size()));
    sem_init(&shared.done, 0, 0);
    struct sigaction action{};
    action.sa_sigaction = &onSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(kSignal, &action, nullptr);
}
MainThreadSampler::~MainThreadSampler() {
    struct sigaction action{};
    action.sa_handler = SIG_IGN;
    sigaction(kSignal, &action, nullptr);
}

std::vector<std::uintptr_t> MainThreadSampler::sample() {
    while (sem_trywait(&shared.done) == 0) {
        // A late answer to an earlier sample.
    }
    shared.count.store(0);
    shared.wanted.store(true);
    if (::syscall(SYS_tgkill, process_, thread_, kSignal) != 0) {
        shared.wanted.store(false);
        return {};
    }
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += 100'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    int waited = 0;
    while ((waited = sem_timedwait(&shared.done, &deadline)) != 0 && errno == EINTR) {
    }
    if (waited != 0) {
        shared.wanted.store(false);
        return {};
    }
    const std::size_t count = shared.count.load();
    return {shared.frames.begin(), shared.frames.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::string MainThreadSampler::describe(const std::vector<std::uintptr_t>& frames) {
    std::string text;
    for (std::uintptr_t address : frames) {
        if (!text.empty()) {
            text += " < ";
        }
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fname &&
            info.dli_fbase) {
            text +=
                std::format("{}+0x{:x}", std::filesystem::path(info.dli_fname).filename().string(),
                            address - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
            if (info.dli_sname) {
                text += ' ';
                text += std::string(info.dli_sname).substr(0, 80);
            }
        } else {
            text += std::format("0x{:x}", address);
        }
    }
    return text;
}

} // namespace corvela
