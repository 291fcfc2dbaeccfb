// Renames that never replace what is at the new name, on every road the file system leaves.
#include "runtime/FileMoves.h"

#include "TempDir.h"
#include "TestFiles.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace pelnor {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// A system call that fails with `error` whatever it is given, as a file system without it
// answers.
struct Refusal {
    long call;
    int error;
};

// Makes `refused` hold for the rest of this process; false when the kernel refuses the filter.
bool refuse(const std::vector<Refusal>& refused) {
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (const Refusal& refusal : refused) {
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(refusal.call), 0, 1));
        program.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<__u32>(refusal.error)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// Whether this kernel lets a process filter its own calls, tried in a child.
bool filtersAllowed() {
    const pid_t child = ::fork();
    if (child == 0) {
        std::_Exit(refuse({}) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// What goes wrong moving files and a folder in `dir`, the folder where `foldersMove`; empty
// when nothing does.
std::string faultsOfMoves(const fs::path& dir, bool foldersMove) {
    std::string faults;
    const auto fault = [&](const std::string& what) { faults += what + "\n"; };

    writeFile(dir / "a", "first");
    if (!rename_no_replace(dir / "a", dir / "b") || fs::exists(dir / "a") ||
        readFile(dir / "b") != "first") {
        fault("a file was not moved to a free name");
    }

    writeFile(dir / "c", "second");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    for (const char* taken : {"b", "dangling"}) {
        errno = 0;
        if (rename_no_replace(dir / "c", dir / taken) || errno != EEXIST) {
            fault(std::string("moved over ") + taken + ": " + std::strerror(errno));
        }
    }
    if (readFile(dir / "b") != "first" || readFile(dir / "c") != "second" ||
        !fs::is_symlink(dir / "dangling")) {
        fault("a refused move changed a file");
    }

    fs::create_directory(dir / "folder");
    writeFile(dir / "folder/inside", "kept");
    const bool folderMoved = rename_no_replace(dir / "folder", dir / "moved");
    if (folderMoved != foldersMove ||
        readFile(dir / (folderMoved ? "moved/inside" : "folder/inside")) != "kept") {
        fault(std::string("a folder was moved or not: ") + std::strerror(errno));
    }
    errno = 0;
    if (rename_no_replace(dir / "missing", dir / "elsewhere") || errno != ENOENT) {
        fault("a missing file was reported moved");
    }
    return faults;
}

TEST(FileMoves, NothingAtTheNewNameIsReplacedOnAnyRoad) {
    const struct Case {
        const char* name;
        std::vector<Refusal> refused;
        bool foldersMove = true;
    } cases[] = {
        {"a file system whose rename refuses a taken name", {}},
        // With the plain rename refused too, a file can move only by its hard link, and a
        // folder, which has none, not at all.
        {"one without that rename, with hard links",
         {{SYS_renameat2, EINVAL}, {SYS_rename, EACCES}, {SYS_renameat, EACCES}},
         false},
        {"one without either", {{SYS_renameat2, EINVAL}, {SYS_linkat, EPERM}}},
    };
    if (!filtersAllowed()) {
        GTEST_SKIP() << "this kernel lets no process filter its own calls";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // In a child process, which keeps its refusals to the end.
        EXPECT_EXIT(
            {
                if (!refuse(c.refused)) {
                    std::_Exit(2);
                }
                // A refused call says so for paths that do not exist, where it would say
                // ENOENT; the "at" calls take (folder, path, folder, path, flags).
                for (const Refusal& refusal : c.refused) {
                    const bool at = refusal.call != SYS_rename;
                    if ((at ? ::syscall(refusal.call, AT_FDCWD, "/missing/a", AT_FDCWD,
                                        "/missing/b", 0)
                            : ::syscall(refusal.call, "/missing/a", "/missing/b")) != -1 ||
                        errno != refusal.error) {
                        std::fprintf(stderr, "call %ld not refused\n", refusal.call);
                        std::_Exit(3);
                    }
                }
                const std::string faults = faultsOfMoves(dir.path(), c.foldersMove);
                std::fputs(faults.c_str(), stderr);
                std::_Exit(faults.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace pelnor
