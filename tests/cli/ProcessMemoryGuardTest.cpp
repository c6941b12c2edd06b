// vortelle-cat keeps decrypted text in: while it decrypts, the other
// processes of its user cannot reach its memory through /proc or ptrace, a
// crash leaves no core file, and where the system refuses to guard it, it
// says so once and decrypts all the same.

#include "crypto/Encryption.h"
#include "tests/support/UnprivilegedProcess.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

namespace vortelle {
namespace {

using test::TChildProcess;
using test::TOpenFolder;

// A developer's build configured with VORTELLE_ALLOW_CORE_DUMPS=ON keeps
// dumps and debugging: there the tests expect the opposite.
#if defined(VORTELLE_ALLOW_CORE_DUMPS)
constexpr bool kGuarded = false;
#else
constexpr bool kGuarded = true;
#endif

const ByteString kPassphrase = "guarded pass phrase";

std::string PlainText() {
    std::string text;
    for (int line = 1; line <= 200; ++line) {
        text += "decrypted line " + std::to_string(line) + " of a guarded log\n";
    }
    return text;
}

// vortelle-cat as a user without privileges, reading a log from a pipe that
// stays open: it has written the start of the text and waits for more.
class GuardedCatTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = test::UnprivilegedRunUnavailable();
        if (!why.empty()) {
            GTEST_SKIP() << "cannot run vortelle-cat as a user without privileges: " << why;
        }
        fCat = test::CopyProgram(VORTELLE_CAT_PATH, fPrograms.Path());
        fPassphraseFile = test::WriteReadable(fPrograms.Path() / "pass", kPassphrase);
    }

    // Starts it in the working folder and waits for decrypted text.
    std::unique_ptr<TChildProcess> StartDecrypting() {
        auto cat = std::make_unique<TChildProcess>(
            std::vector<std::string>{fCat, "--passphrase-file", fPassphraseFile},
            test::TStartOptions{.Folder = fWork.Path()});
        EXPECT_TRUE(cat->Write(EncryptData(fPlain, kPassphrase, "", "SHA1")));
        const std::string start = cat->ReadOutput(1024, std::chrono::seconds(60));
        EXPECT_EQ(start, fPlain.substr(0, 1024));
        return cat;
    }

    TOpenFolder fPrograms;
    TOpenFolder fWork;
    std::string fCat;
    std::string fPassphraseFile;
    const std::string fPlain = PlainText();
};

TEST_F(GuardedCatTest, OtherProcessesOfItsUserCannotReachItsMemory) {
    const auto cat = StartDecrypting();
    ASSERT_FALSE(HasFailure());
    test::ExpectMemoryGuarded(cat->Pid(), kGuarded);
}

TEST_F(GuardedCatTest, ACrashAfterItWroteDecryptedTextLeavesNoCoreFile) {
    const std::string why = test::CoresNotLeftInWorkingFolder();
    if (!why.empty()) {
        GTEST_SKIP() << "nothing to see here: " << why;
    }
    const auto cat = StartDecrypting();
    ASSERT_FALSE(HasFailure());
    test::ExpectCrashLeavesNoCore(*cat, fWork, kGuarded);
}

#if defined(__x86_64__) || defined(__aarch64__)
// A seccomp filter that refuses making the process non-dumpable (EPERM),
// lowering the core file size limit (EACCES), or both, and allows all else.
std::vector<sock_filter> RefusingFilter(bool Dumpable, bool CoreLimit) {
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#endif
    const auto argument = [](int Index) {
        return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * Index);
    };
    const auto load = [](std::uint32_t Offset) {
        return sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Offset);
    };
    const auto skipUnless = [](std::uint32_t Value, std::uint8_t Skip) {
        return sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Value, 0, Skip);
    };
    const auto refuse = [](int Error) {
        return sock_filter BPF_STMT(BPF_RET | BPF_K,
                                    SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(Error));
    };
    const std::uint32_t number = offsetof(seccomp_data, nr);
    std::vector<sock_filter> filter = {
        load(offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    if (Dumpable) {
        filter.insert(filter.end(), {load(number), skipUnless(__NR_prctl, 3), load(argument(0)),
                                     skipUnless(PR_SET_DUMPABLE, 1), refuse(EPERM)});
    }
    if (CoreLimit) {
#if defined(__NR_setrlimit)
        filter.insert(filter.end(), {load(number), skipUnless(__NR_setrlimit, 3), load(argument(0)),
                                     skipUnless(RLIMIT_CORE, 1), refuse(EACCES)});
#endif
        // prlimit64(pid, RLIMIT_CORE, new, old) sets a limit when new is not
        // null; the low half of the pointer is looked at, which a real
        // buffer's address practically never has zero.
        filter.insert(filter.end(), {load(number), skipUnless(__NR_prlimit64, 5), load(argument(1)),
                                     skipUnless(RLIMIT_CORE, 3), load(argument(2)),
                                     BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0), refuse(EACCES)});
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return filter;
}

TEST(RefusedCatGuard, IsSaidOnceAndTheLogIsStillDecrypted) {
    const TOpenFolder folder;
    const std::string plain = PlainText();
    const std::string log =
        test::WriteReadable(folder.Path() / "a.log", EncryptData(plain, kPassphrase, "", "SHA1"));
    const std::string passphraseFile = test::WriteReadable(folder.Path() / "pass", kPassphrase);
    const std::string said = "vortelle-cat: cannot switch off core dumps: ";
    struct TCase {
        const char* Name;
        bool Dumpable;
        bool CoreLimit;
        std::string Err;
    };
    const TCase cases[] = {
        {"non-dumpable refused", true, false, said + "Operation not permitted\n"},
        {"core limit refused", false, true, said + "Permission denied\n"},
        {"both refused", true, true, said + "Operation not permitted\n"},
    };
    // AddressSanitizer lowers the core limit itself at start, and gives up
    // when it cannot.
    const char* const asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":disable_coredump=0";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<sock_filter> filter = RefusingFilter(c.Dumpable, c.CoreLimit);
        const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
        TChildProcess cat({VORTELLE_CAT_PATH, "--passphrase-file", passphraseFile, log},
                          {.Environment = {asanOptions},
                           .Unprivileged = false,
                           .CoreUnlimited = false,
                           .BeforeExec = [&program] {
                               return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                                      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
                           }});
        const std::string out = cat.ReadOutput(plain.size() + 1, std::chrono::seconds(60));
        const int status = cat.Wait();
        if (WIFEXITED(status) && WEXITSTATUS(status) == TChildProcess::kBeforeExecFailed) {
            GTEST_SKIP() << "seccomp filters cannot be set here";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(cat.Err(), kGuarded ? c.Err : "");
        EXPECT_TRUE(out == plain) << out.size() << " bytes out";
    }
}
#endif

} // namespace
} // namespace vortelle
