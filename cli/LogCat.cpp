#include "cli/LogCat.h"

#include "crypto/Encryption.h"
#include "crypto/SecureWipe.h"
#include "logcore/TextCheck.h"
#include "sysutil/CodePage.h"
#include "sysutil/ProcessMemoryGuard.h"
#include "sysutil/Settings.h"
#include "sysutil/SystemUtils.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vortelle {

namespace {

constexpr const char* kProgram = "vortelle-cat";
// Large enough that system calls and the hand-over between threads cost
// little next to the decryption, small enough to stay in the processor's
// cache; the peak memory stays a few MiB for any input.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::size_t kBlock = 16;
// How long a named pipe may go without a writer before it is reported.
constexpr int kPipeWriterWaitMs = 1000;
// A pass phrase file larger than this is not a pass phrase file.
constexpr std::size_t kMaxPassphraseFile = 64 * 1024;

const char* const kUsage =
    "Usage: vortelle-cat [OPTION]... [FILE]...\n"
    "Decrypt Vortelle encrypted logs and write the plain text to standard output.\n"
    "With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  --passphrase-file FILE  read the pass phrase from FILE (its bytes, less one\n"
    "                          trailing line break) instead of using the configured\n"
    "                          DefaultPassphrase\n"
    "  --hash SHA1|MD5|none    how the key is derived from the pass phrase\n"
    "                          (default SHA1; none uses the pass phrase bytes)\n"
    "  --utf8                  convert the text from the viewer's code page to UTF-8\n"
    "                          (default: write the plain bytes unchanged)\n"
    "  -h, --help              show this help and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "Exit status: 0 if every file was decrypted, 1 if any failed, 2 for a usage error.\n";

class EUsage : public Exception {
public:
    using Exception::Exception;
};

// Standard output failed: nothing further can be delivered.
class EWrite : public Exception {
public:
    using Exception::Exception;
};

struct TOptions {
    std::optional<std::string> PassphraseFile;
    std::string HashName = "SHA1";
    bool Utf8 = false;
    bool Help = false;
    bool Version = false;
    std::vector<std::string> Files;
};

testing_seam::TReadHook gReadHook;

// A byte string that is wiped when it goes out of scope.
struct TSecret {
    ByteString Bytes;
    ~TSecret() { SecureWipe(Bytes.data(), Bytes.size()); }
};

void WriteAll(int Fd, const void* Data, std::size_t Size) {
    const auto* p = static_cast<const char*>(Data);
    while (Size != 0) {
        const ssize_t n = ::write(Fd, p, Size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EWrite(std::string("Cannot write to standard output. ") + std::strerror(errno));
        }
        p += n;
        Size -= static_cast<std::size_t>(n);
    }
}

void PrintError(const std::string& Message) {
    const std::string line = std::string(kProgram) + ": " + Message + "\n";
    try {
        WriteAll(STDERR_FILENO, line.data(), line.size());
    } catch (const EWrite&) {
        // Nowhere left to report it.
    }
}

// System error descriptions lose trailing blanks, line breaks and periods.
std::string TrimDescription(std::string Text) {
    while (!Text.empty() && (static_cast<unsigned char>(Text.back()) <= 32 || Text.back() == '.')) {
        Text.pop_back();
    }
    return Text;
}

std::string FullPath(const std::string& Name) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(Name, error);
    return error ? Name : absolute.lexically_normal().string();
}

std::string CannotOpen(const std::string& Path, const std::string& Description) {
    return "Cannot open file \"" + Path + "\". " + TrimDescription(Description);
}

TOptions ParseArguments(int argc, char** argv) {
    TOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg == "-" || arg.rfind("-", 0) != 0) {
            options.Files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Options that take a value accept it as "--name value" or "--name=value".
        const auto value = [&](const std::string& Name) -> std::optional<std::string> {
            if (arg == Name) {
                if (i + 1 >= argc) {
                    throw EUsage("option '" + Name + "' needs a value");
                }
                return std::string(argv[++i]);
            }
            if (arg.rfind(Name + "=", 0) == 0) {
                return arg.substr(Name.size() + 1);
            }
            return std::nullopt;
        };
        if (arg == "-h" || arg == "--help") {
            options.Help = true;
        } else if (arg == "--version") {
            options.Version = true;
        } else if (arg == "--utf8") {
            options.Utf8 = true;
        } else if (const auto file = value("--passphrase-file")) {
            options.PassphraseFile = *file;
        } else if (const auto hash = value("--hash")) {
            if (*hash != "SHA1" && *hash != "MD5" && *hash != "none") {
                throw EUsage("invalid value '" + *hash + "' for --hash (use SHA1, MD5 or none)");
            }
            // DecryptData uses the pass phrase raw for any name but MD5 and SHA1.
            options.HashName = *hash;
        } else {
            throw EUsage("unknown option '" + arg + "'");
        }
    }
    if (options.Files.empty()) {
        options.Files.emplace_back("-");
    }
    return options;
}

// One input: a file opened without ever blocking, or standard input.
class TInput {
public:
    explicit TInput(const std::string& Name) {
        if (Name == "-") {
            fPath = "standard input";
            fFd = STDIN_FILENO;
            return;
        }
        fPath = FullPath(Name);
        fFd = ::open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fFd < 0) {
            throw Exception(CannotOpen(fPath, std::strerror(errno)));
        }
        fOwned = true;
        struct stat info {};
        if (::fstat(fFd, &info) != 0) {
            throw Exception(CannotOpen(fPath, std::strerror(errno)));
        }
        if (S_ISDIR(info.st_mode)) {
            throw Exception(CannotOpen(fPath, std::strerror(EISDIR)));
        }
        if (S_ISREG(info.st_mode)) {
            fRegular = true;
            fSize = static_cast<std::uint64_t>(info.st_size);
        } else if (S_ISFIFO(info.st_mode)) {
            WaitForWriter();
        } else {
            // Devices and sockets are not logs: /dev/zero would never end.
            throw Exception(CannotOpen(fPath, "It is not a regular file or a pipe"));
        }
        // From here on reads may wait for a pipe's writer.
        const int flags = ::fcntl(fFd, F_GETFL);
        ::fcntl(fFd, F_SETFL, flags & ~O_NONBLOCK);
    }

    ~TInput() {
        WipeEarly();
        if (fOwned) {
            ::close(fFd);
        }
    }
    TInput(const TInput&) = delete;
    TInput& operator=(const TInput&) = delete;

    const std::string& Path() const noexcept { return fPath; }
    bool IsRegular() const noexcept { return fRegular; }
    // The size a regular file had when it was opened; none for a pipe.
    std::optional<std::uint64_t> KnownSize() const noexcept {
        return fRegular ? std::optional<std::uint64_t>(fSize) : std::nullopt;
    }

    // Reads what is available, up to Size bytes; 0 at the end.
    std::size_t Read(std::uint8_t* Buffer, std::size_t Size) {
        if (fEarlyUsed < fEarly.size()) {
            const std::size_t n = std::min(Size, fEarly.size() - fEarlyUsed);
            std::memcpy(Buffer, fEarly.data() + fEarlyUsed, n);
            fEarlyUsed += n;
            if (fEarlyUsed == fEarly.size()) {
                WipeEarly();
            }
            return n;
        }
        for (;;) {
            const ssize_t r = ::read(fFd, Buffer, Size);
            if (r >= 0) {
                fTotal += static_cast<std::uint64_t>(r);
                if (fRegular && gReadHook) {
                    gReadHook(fPath, fTotal);
                }
                return static_cast<std::size_t>(r);
            }
            if (errno != EINTR) {
                throw Exception("Cannot read file \"" + fPath + "\". " +
                                TrimDescription(std::strerror(errno)));
            }
        }
    }

    // A regular file that ends before the size it had when it was opened was
    // cut short while being read; its last bytes would be decrypted wrongly.
    void CheckComplete() const {
        if (fRegular && fTotal < fSize) {
            throw Exception("Stream read error: \"" + fPath +
                            "\" became shorter while it was read");
        }
    }

private:
    // A named pipe nobody writes to would block the first read for ever.
    // Wait a moment for a writer and report the pipe when none comes.
    void WaitForWriter() {
        char first[4096];
        for (int attempt = 0; attempt < 2; ++attempt) {
            const ssize_t r = ::read(fFd, first, sizeof first);
            if (r > 0) {
                fEarly.assign(first, static_cast<std::size_t>(r));
                fTotal += static_cast<std::uint64_t>(r);
                // A pipe may carry a pass phrase as well as a log.
                SecureWipe(first, static_cast<std::size_t>(r));
                return;
            }
            if (r < 0 && errno == EAGAIN) {
                return; // a writer is connected; its data will come
            }
            pollfd poller{fFd, POLLIN, 0};
            int ready = 0;
            do {
                ready = ::poll(&poller, 1, kPipeWriterWaitMs);
            } while (ready < 0 && errno == EINTR);
            if (ready > 0 && (poller.revents & POLLHUP) != 0 && (poller.revents & POLLIN) == 0) {
                return; // a writer came and went without data: an empty input
            }
        }
        throw Exception(CannotOpen(fPath, "No process is writing to this pipe"));
    }

    std::string fPath;
    int fFd = -1;
    bool fOwned = false;
    bool fRegular = false;
    std::uint64_t fSize = 0;
    std::uint64_t fTotal = 0;
    // The first bytes of a pipe, read while waiting for its writer.
    std::string fEarly;
    std::size_t fEarlyUsed = 0;

    void WipeEarly() noexcept {
        SecureWipe(fEarly.data(), fEarly.size());
        fEarly.clear();
        fEarlyUsed = 0;
    }
};

ByteString ReadPassphraseFile(const std::string& Name) {
    TInput input(Name);
    TSecret content;
    // Room for the largest accepted file up front: a string that grows
    // would free copies of the pass phrase without wiping them.
    content.Bytes.reserve(kMaxPassphraseFile + 4096);
    std::uint8_t buffer[4096];
    for (;;) {
        const std::size_t n = input.Read(buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        content.Bytes.append(reinterpret_cast<const char*>(buffer), n);
        if (content.Bytes.size() > kMaxPassphraseFile) {
            SecureWipeObject(buffer);
            throw Exception("The pass phrase file \"" + input.Path() + "\" is too large");
        }
    }
    SecureWipeObject(buffer);
    ByteString& bytes = content.Bytes;
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.pop_back();
        if (!bytes.empty() && bytes.back() == '\r') {
            bytes.pop_back();
        }
    }
    // An empty pass phrase would silently select the configured one.
    if (bytes.empty()) {
        throw Exception("The pass phrase file \"" + input.Path() + "\" is empty");
    }
    return ByteString(bytes);
}

// The chunks of one input, each with headroom in front so the
// unfinished block of the chunk before can be joined to it. A regular file is
// read ahead on a thread of its own, so reading and decrypting overlap; a
// pipe is read directly, since its reads may wait for ever and could not be
// called off. Every buffer is wiped when the reader goes: it held plaintext.
class TChunkReader {
public:
    TChunkReader(TInput& Input, bool ReadAhead)
        : fInput(Input), fSlots(ReadAhead ? kReadAheadSlots : 1) {
        for (auto& slot : fSlots) {
            slot.Bytes.reset(new (std::align_val_t{kHeadroom})
                                 std::uint8_t[kHeadroom + kBufferSize]);
        }
        if (ReadAhead) {
            fThread = std::thread([this] { ReadLoop(); });
        }
    }

    ~TChunkReader() {
        if (fThread.joinable()) {
            {
                const std::lock_guard lock(fMutex);
                fStop = true;
            }
            fChanged.notify_all();
            fThread.join();
        }
        for (auto& slot : fSlots) {
            SecureWipe(slot.Bytes.get(), kHeadroom + kBufferSize);
        }
    }
    TChunkReader(const TChunkReader&) = delete;
    TChunkReader& operator=(const TChunkReader&) = delete;

    // The next chunk, at most kBufferSize bytes with kHeadroom writable bytes in
    // front; empty at the end of the input. It stays valid until the next
    // call. Throws what reading threw.
    std::pair<std::uint8_t*, std::size_t> Next() {
        if (!fThread.joinable()) {
            std::uint8_t* data = fSlots[0].Bytes.get() + kHeadroom;
            return {data, fInput.Read(data, kBufferSize)};
        }
        std::unique_lock lock(fMutex);
        if (fHolding) {
            fSlots[fConsumer].Filled = false;
            fConsumer = (fConsumer + 1) % fSlots.size();
            fChanged.notify_all();
        }
        fChanged.wait(lock, [&] { return fSlots[fConsumer].Filled; });
        fHolding = true;
        TSlot& slot = fSlots[fConsumer];
        if (slot.Error) {
            std::rethrow_exception(slot.Error);
        }
        return {slot.Bytes.get() + kHeadroom, slot.Size};
    }

private:
    static constexpr std::size_t kReadAheadSlots = 4;

    // Chunks start on a cache line; the headroom in front holds the carried
    // bytes of an unfinished block.
    static constexpr std::size_t kHeadroom = 64;

    struct TAlignedDelete {
        void operator()(std::uint8_t* p) const {
            ::operator delete[](p, std::align_val_t{kHeadroom});
        }
    };

    struct TSlot {
        std::unique_ptr<std::uint8_t[], TAlignedDelete> Bytes;
        std::size_t Size = 0;
        bool Filled = false;
        std::exception_ptr Error;
    };

    void ReadLoop() {
        for (std::size_t index = 0;; index = (index + 1) % fSlots.size()) {
            TSlot& slot = fSlots[index];
            {
                std::unique_lock lock(fMutex);
                fChanged.wait(lock, [&] { return fStop || !slot.Filled; });
                if (fStop) {
                    return;
                }
            }
            std::size_t size = 0;
            std::exception_ptr error;
            try {
                // Fill the chunk, so every chunk but the last is whole blocks.
                while (size < kBufferSize) {
                    const std::size_t n =
                        fInput.Read(slot.Bytes.get() + kHeadroom + size, kBufferSize - size);
                    if (n == 0) {
                        break;
                    }
                    size += n;
                }
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(fMutex);
                slot.Size = size;
                slot.Error = error;
                slot.Filled = true;
            }
            fChanged.notify_all();
            if (size == 0 || error) {
                return;
            }
        }
    }

    TInput& fInput;
    std::vector<TSlot> fSlots;
    std::thread fThread;
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::size_t fConsumer = 0;
    bool fHolding = false;
    bool fStop = false;
};

class TLogCat {
public:
    TLogCat(const TOptions& Options, const ByteString& Passphrase)
        : fOptions(Options), fPassphrase(Passphrase) {
        if (fOptions.Utf8) {
            fCodePage.emplace(AnsiCodePage());
        }
    }

    ~TLogCat() { SecureWipe(fText.data(), fText.size()); }
    TLogCat(const TLogCat&) = delete;
    TLogCat& operator=(const TLogCat&) = delete;

    void Decrypt(const std::string& Name) {
        TInput input(Name);
        TLogDecryptor decryptor(fPassphrase, "", fOptions.HashName);
        std::optional<TCodePageDecoder> decoder;
        if (fCodePage) {
            decoder.emplace(*fCodePage);
        }
        TChunkReader reader(input, input.IsRegular());
        // Judged from a sample as the plain text passes, so a wrong pass
        // phrase or a file that is not an encrypted log can be told apart
        // from a log at no cost worth measuring.
        TTextStreamJudge text(input.KnownSize());
        // Whole blocks are decrypted in place as they arrive; the bytes of an
        // unfinished block are put in front of the next chunk.
        std::uint8_t carry[kBlock];
        std::size_t carried = 0;
        std::uint8_t* data = carry;
        for (;;) {
            const auto [chunk, n] = reader.Next();
            if (n == 0) {
                break;
            }
            data = chunk - carried;
            std::memcpy(data, carry, carried);
            const std::size_t available = carried + n;
            const std::size_t whole = available - available % kBlock;
            const std::size_t plain = decryptor.Update(data, whole, data);
            text.Feed({data, plain});
            Emit(decoder, data, plain, false);
            carried = available - whole;
            std::memcpy(carry, data + whole, carried);
        }
        input.CheckComplete();
        std::size_t tail = decryptor.Update(carry, carried, carry);
        tail += decryptor.Finish(carry + tail);
        text.Feed({carry, tail});
        Emit(decoder, carry, tail, true);
        SecureWipeObject(carry);
        // A warning, not a failure: the decryption itself succeeded, and the
        // text is delivered all the same.
        if (!text.LooksLikeText()) {
            PrintError((Name == "-" ? input.Path() : Name) +
                       ": this does not look like text (another pass phrase, or not an "
                       "encrypted log?)");
        }
    }

private:
    void Emit(std::optional<TCodePageDecoder>& Decoder, const std::uint8_t* Data, std::size_t Size,
              bool Last) {
        if (!Decoder) {
            WriteAll(STDOUT_FILENO, Data, Size);
            return;
        }
        SecureWipe(fText.data(), fText.size());
        fText = Decoder->ToUtf8({reinterpret_cast<const char*>(Data), Size}, Last);
        WriteAll(STDOUT_FILENO, fText.data(), fText.size());
    }

    const TOptions& fOptions;
    const ByteString& fPassphrase;
    std::optional<TCodePage> fCodePage;
    std::string fText;
};

std::string ToUtf8(const Text& Value) {
    std::string out;
    for (const char16_t c : Value) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

} // namespace

namespace testing_seam {
void SetReadHook(TReadHook Hook) {
    gReadHook = std::move(Hook);
}
} // namespace testing_seam

int RunLogCat(int argc, char** argv) {
    // Before any setting or file is read, and before a log is decrypted.
    GuardProcessMemory(kProgram);
    TOptions options;
    try {
        options = ParseArguments(argc, argv);
    } catch (const EUsage& e) {
        PrintError(e.Message());
        PrintError(std::string("Try '") + kProgram + " --help' for more information.");
        return 2;
    }
    try {
        if (options.Help) {
            WriteAll(STDOUT_FILENO, kUsage, std::strlen(kUsage));
            return 0;
        }
        if (options.Version) {
            const std::string line =
                std::string(kProgram) + " " + ToUtf8(GetFileVersionText(u"")) + "\n";
            WriteAll(STDOUT_FILENO, line.data(), line.size());
            return 0;
        }

        // Made in place: a moved short string would leave its bytes behind.
        TSecret passphrase{options.PassphraseFile ? ReadPassphraseFile(*options.PassphraseFile)
                                                  : LoadDefaultPassphrase()};
        // The key does not depend on the file: a pass phrase the cipher
        // refuses is reported once, not once per file.
        try {
            TLogDecryptor check(passphrase.Bytes, "", options.HashName);
        } catch (const ECipher& e) {
            throw Exception(std::string(e.what()) +
                            ": with --hash none the pass phrase must be 1 to 32 bytes long");
        }

        TLogCat cat(options, passphrase.Bytes);
        bool failed = false;
        for (const std::string& file : options.Files) {
            try {
                cat.Decrypt(file);
            } catch (const EWrite&) {
                throw;
            } catch (const std::bad_alloc&) {
                PrintError("Out of memory");
                failed = true;
            } catch (const std::exception& e) {
                PrintError(e.what());
                failed = true;
            }
        }
        return failed ? 1 : 0;
    } catch (const std::bad_alloc&) {
        PrintError("Out of memory");
    } catch (const std::exception& e) {
        PrintError(e.what());
    }
    return 1;
}

} // namespace vortelle
