// first_calls SECONDS ADDRESSES FROM-TO OUTPUT PROGRAM [ARG...]
//
// Runs PROGRAM under ptrace for SECONDS and writes to OUTPUT, in the order the program first
// reached them, the functions of ADDRESSES it ran ("f ADDRESS") and the pages of FROM-TO it
// read ("d ADDRESS"): addresses of the file, hexadecimal. ADDRESSES lists the entry points of
// PROGRAM's own functions, hexadecimal, one a line; FROM-TO is a range of its read-only data.
// Each entry point gets a breakpoint before the program's first instruction, and the data is
// made unreadable; the first thread that reaches an entry point or a page records it and makes
// it whole, so that each costs one stop and the program keeps close to its own pace. Then the
// program is killed, so that nothing of its ending is recorded. A child it forks gets its code
// and its data back and is let go.
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

pid_t program = 0;

void endProgram(int) {
    kill(program, SIGKILL);
}

[[noreturn]] void fail(const std::string& what) {
    std::cerr << "first_calls: " << what << ": " << std::strerror(errno) << '\n';
    if (program > 0) {
        kill(program, SIGKILL);
    }
    std::exit(1);
}

// The lowest address at which the file the process runs is mapped: where a position-
// independent program's address 0 is.
std::uintptr_t loadBase(pid_t pid) {
    char exe[4096] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    if (readlink(link.c_str(), exe, sizeof exe - 1) < 0) {
        fail("reading " + link);
    }
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.ends_with(std::string(" ") + exe)) {
            return std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        }
    }
    fail(std::string("no mapping of ") + exe);
}

std::string hex(char kind, std::uintptr_t address) {
    char line[32];
    std::snprintf(line, sizeof line, "%c %lx", kind, static_cast<unsigned long>(address));
    return line;
}

// Writes a copy of the original bytes where the program's breakpoints stand in a forked child's
// own memory.
void restore(pid_t child, const std::unordered_map<std::uintptr_t, unsigned char>& original) {
    const int memory = open(("/proc/" + std::to_string(child) + "/mem").c_str(), O_RDWR);
    if (memory < 0) {
        return;
    }
    for (const auto& [address, byte] : original) {
        pwrite(memory, &byte, 1, static_cast<off_t>(address));
    }
    close(memory);
}

// The address of a system call instruction in the loader's code, which stays mapped.
std::uintptr_t findSyscall(pid_t pid, int memory) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(" r-xp ") == std::string::npos ||
            line.find("/ld-linux") == std::string::npos) {
            continue;
        }
        const std::uintptr_t from = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        const std::uintptr_t to = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
        std::vector<unsigned char> code(to - from);
        if (pread(memory, code.data(), code.size(), static_cast<off_t>(from)) <= 0) {
            break;
        }
        for (std::size_t at = 0; at + 1 < code.size(); ++at) {
            if (code[at] == 0x0f && code[at + 1] == 0x05) {
                return from + at;
            }
        }
    }
    fail("no system call instruction in the loader");
}

// Has the stopped thread call mprotect(from, size, protection), and puts it back as it was.
void protect(pid_t thread, std::uintptr_t syscall, std::uintptr_t from, std::size_t size,
             int protection) {
    user_regs_struct saved{};
    ptrace(PTRACE_GETREGS, thread, nullptr, &saved);
    user_regs_struct call = saved;
    call.rax = SYS_mprotect;
    call.orig_rax = static_cast<unsigned long long>(-1);
    call.rdi = from;
    call.rsi = size;
    call.rdx = static_cast<unsigned long long>(protection);
    call.rip = syscall;
    ptrace(PTRACE_SETREGS, thread, nullptr, &call);
    ptrace(PTRACE_SINGLESTEP, thread, nullptr, nullptr);
    int status = 0;
    waitpid(thread, &status, __WALL);
    ptrace(PTRACE_GETREGS, thread, nullptr, &call);
    if (call.rax != 0) {
        errno = -static_cast<int>(call.rax);
        fail("mprotect in the program");
    }
    ptrace(PTRACE_SETREGS, thread, nullptr, &saved);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: first_calls SECONDS ADDRESSES FROM-TO OUTPUT PROGRAM [ARG...]\n";
        return 2;
    }
    const unsigned seconds = static_cast<unsigned>(std::stoul(argv[1]));
    std::vector<std::uintptr_t> entries;
    {
        std::ifstream list(argv[2]);
        std::string line;
        while (std::getline(list, line)) {
            if (!line.empty()) {
                entries.push_back(std::stoull(line, nullptr, 16));
            }
        }
    }

    program = fork();
    if (program < 0) {
        fail("fork");
    }
    if (program == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execvp(argv[5], argv + 5);
        _exit(127);
    }
    int status = 0;
    if (waitpid(program, &status, 0) != program || !WIFSTOPPED(status)) {
        fail("starting " + std::string(argv[5]));
    }
    ptrace(PTRACE_SETOPTIONS, program, nullptr,
           PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_EXITKILL);

    const std::uintptr_t base = loadBase(program);
    const int memory = open(("/proc/" + std::to_string(program) + "/mem").c_str(), O_RDWR);
    if (memory < 0) {
        fail("opening the program's memory");
    }
    // Breakpoint address -> the byte it replaced, while it stands.
    std::unordered_map<std::uintptr_t, unsigned char> original;
    std::unordered_map<std::uintptr_t, bool> known;
    const unsigned char trap = 0xcc;
    for (const std::uintptr_t entry : entries) {
        const std::uintptr_t address = base + entry;
        unsigned char byte = 0;
        if (known.contains(address) || pread(memory, &byte, 1, static_cast<off_t>(address)) != 1 ||
            pwrite(memory, &trap, 1, static_cast<off_t>(address)) != 1) {
            continue;
        }
        original[address] = byte;
        known[address] = true;
    }
    std::cerr << "first_calls: " << original.size() << " breakpoints\n";
    const std::string range = argv[3];
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t dataFrom = base + (std::stoull(range, nullptr, 16) & ~(kPage - 1));
    const std::uintptr_t dataTo =
        base +
        ((std::stoull(range.substr(range.find('-') + 1), nullptr, 16) + kPage - 1) & ~(kPage - 1));
    const std::uintptr_t syscall = findSyscall(program, memory);
    protect(program, syscall, dataFrom, dataTo - dataFrom, PROT_NONE);

    std::signal(SIGALRM, endProgram);
    alarm(seconds);

    std::vector<std::string> order;
    pid_t resumed = program;
    int signal = 0;
    for (;;) {
        ptrace(PTRACE_CONT, resumed, nullptr, signal);
        signal = 0;
        resumed = waitpid(-1, &status, __WALL);
        if (resumed < 0) {
            if (errno == EINTR) {
                resumed = 0;
                continue;
            }
            break; // no child left
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            resumed = 0;
            continue;
        }
        const int stop = WSTOPSIG(status);
        const int event = status >> 16;
        if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK) {
            unsigned long child = 0;
            ptrace(PTRACE_GETEVENTMSG, resumed, nullptr, &child);
            int childStatus = 0;
            waitpid(static_cast<pid_t>(child), &childStatus, __WALL);
            // A vforked child shares the program's memory until it runs another program.
            if (event == PTRACE_EVENT_FORK) {
                restore(static_cast<pid_t>(child), original);
                protect(static_cast<pid_t>(child), syscall, dataFrom, dataTo - dataFrom, PROT_READ);
            }
            ptrace(PTRACE_DETACH, static_cast<pid_t>(child), nullptr, nullptr);
            continue;
        }
        if (event != 0) {
            continue; // a new thread: it starts stopped and is resumed when it reports
        }
        if (stop == SIGTRAP) {
            user_regs_struct registers{};
            ptrace(PTRACE_GETREGS, resumed, nullptr, &registers);
            const std::uintptr_t address = registers.rip - 1;
            if (known.contains(address)) {
                if (const auto standing = original.find(address); standing != original.end()) {
                    pwrite(memory, &standing->second, 1, static_cast<off_t>(address));
                    original.erase(standing);
                    order.push_back(hex('f', address - base));
                }
                registers.rip = address;
                ptrace(PTRACE_SETREGS, resumed, nullptr, &registers);
                continue;
            }
            signal = SIGTRAP;
            continue;
        }
        if (stop == SIGSEGV) {
            siginfo_t fault{};
            ptrace(PTRACE_GETSIGINFO, resumed, nullptr, &fault);
            const auto address = reinterpret_cast<std::uintptr_t>(fault.si_addr);
            if (address >= dataFrom && address < dataTo) {
                const std::uintptr_t page = address & ~(kPage - 1);
                protect(resumed, syscall, page, kPage, PROT_READ);
                order.push_back(hex('d', page - base));
                continue;
            }
        }
        // A thread's first stop is its own; any other signal is the program's.
        if (stop != SIGSTOP) {
            signal = stop;
        }
    }

    std::ofstream output(argv[4]);
    for (const std::string& entry : order) {
        output << entry << '\n';
    }
    std::cerr << "first_calls: " << order.size() << " functions and pages reached\n";
    return 0;
}
