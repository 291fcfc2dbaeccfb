#include "audio/MainThreadSampler.h"

#include <dlfcn.h>
#include <pthread.h>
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

// Shared with the signal handler: written by it, read by the sampler after the semaphore.
struct Shared {
    std::uintptr_t stackTop = 0;
    std::uintptr_t stackBottom = 0;
    std::array<std::uintptr_t, MainThreadSampler::kMaxFrames> frames{};
    std::atomic<std::size_t> count = 0;
    std::atomic<bool> wanted = false;
    sem_t done;
};

Shared shared;

void onSignal(int, siginfo_t*, void* context) {
    if (!shared.wanted.exchange(false)) {
        return;
    }
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    std::uintptr_t pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    std::uintptr_t fp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
    std::uintptr_t pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
    std::uintptr_t fp = static_cast<std::uintptr_t>(uc->uc_mcontext.regs[29]);
#else
    std::uintptr_t pc = 0;
    std::uintptr_t fp = 0;
#endif
    std::size_t count = 0;
    if (pc != 0) {
        shared.frames[count++] = pc;
    }
    while (count < shared.frames.size() && fp != 0 && fp >= shared.stackBottom && fp % 8 == 0 &&
           fp + 16 <= shared.stackTop) {
        const auto* frame = reinterpret_cast<const std::uintptr_t*>(fp);
        const std::uintptr_t ret = frame[1] & 0x7fffffffffffULL;
        if (ret == 0) {
            break;
        }
        shared.frames[count++] = ret;
        const std::uintptr_t next = frame[0];
        if (next <= fp) {
            break;
        }
        fp = next;
    }
    shared.count.store(count);
    sem_post(&shared.done);
}

} // namespace

MainThreadSampler::MainThreadSampler()
    : process_(::getpid()), thread_(static_cast<pid_t>(::syscall(SYS_gettid))) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* address = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &address, &size) == 0) {
            shared.stackBottom = reinterpret_cast<std::uintptr_t>(address);
            shared.stackTop = shared.stackBottom + size;
        }
        pthread_attr_destroy(&attr);
    }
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
