/*
 * Generates encrypted sample logs for the benchmarks and returns their paths, skipping the work
 * when a file of the right size is already there. One log is random bytes with two blocks
 * encrypted by hand. The others are text lines that WriteLinesLog pulls from a callback, gathers
 * into pieces of about 4 MiB, encrypts and writes in order. The callback gets each line's number
 * and byte offset, and the service log uses the offset to place its needle. TServiceLog carries
 * its random state, clock and current service from one entry to the next, so each entry depends on
 * the draws before it.
 */
#include "bench/BenchLogs.h"

#include "crypto/Encryption.h"
#include "crypto/LogKey.h"
#include "crypto/Rijndael.h"
#include "crypto/SecureWipe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace vortelle::bench {

namespace {

// A missing or unreadable file sets error instead of throwing and so counts as the wrong size. The
// size is compared first because the call on the left of && is what fills error.
bool SizeIs(const std::filesystem::path& Path, std::uint64_t Size) {
    std::error_code error;
    return std::filesystem::file_size(Path, error) == Size && !error;
}

// A std::ofstream reports trouble through its state and not by throwing, so the state is tested
// after each write. A file that could not be opened shows up here as well, at its first write.
void WriteOrThrow(std::ofstream& Out, const void* Bytes, std::size_t Count) {
    Out.write(static_cast<const char*>(Bytes), static_cast<std::streamsize>(Count));
    if (!Out) {
        throw std::runtime_error("Cannot write the benchmark log");
    }
}

} // namespace

std::filesystem::path BenchFolder() {
    // A variable that is set but empty is treated like one that is not set; otherwise the path
    // would be empty.
    const char* folder = std::getenv("VORTELLE_BENCH_DIR");
    const std::filesystem::path dir = folder != nullptr && *folder != '\0'
                                          ? std::filesystem::path(folder)
                                          : std::filesystem::temp_directory_path();
    // A folder that already exists is no error here; one that cannot be made throws
    // std::filesystem::filesystem_error.
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path MakeNeedleLog(std::uint64_t Size) {
    const std::filesystem::path path =
        BenchFolder() / ("vortelle-bench-" + std::to_string(Size) + ".log");
    if (SizeIs(path, Size)) {
        return path;
    }
    std::printf("writing %s\n", path.string().c_str());
    // For a Size of 1 GiB the needle goes at 1023 MiB, which lies in the piece that starts at 1020
    // MiB, 3 MiB into it.
    const std::uint64_t plant = Size - (1 << 20);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint8_t> piece(4 << 20);
    // An xorshift generator, stepped by the three shifts below. Mixing Size into the start value
    // gives logs of different sizes different bytes. The state must not be zero, since xorshift
    // would then give zeros for ever.
    std::uint64_t state = 0x9E3779B97F4A7C15u ^ Size;
    for (std::uint64_t at = 0; at < Size; at += piece.size()) {
        for (std::size_t i = 0; i < piece.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(piece.data() + i, &state, 8);
        }
        // The buffer is filled whole each time, but the last piece writes just what is still
        // missing. With a Size of 10 MiB the pieces written are 4, 4 and 2 MiB.
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), Size - at));
        if (plant >= at && plant < at + count) {
            // CBC: C[k] = E(P[k] xor C[k-1]); the blocks after stay random.
            const ByteString key = SHA1Digest(kPassphrase, false);
            TRijndael cipher;
            // 160 is the key length in bits: a SHA-1 digest has 20 bytes.
            cipher.Init(key.data(), 160, nullptr);
            std::uint8_t plain[32];
            // The 32 bytes are two cipher blocks: CR LF at 0, the needle's 18 characters at 2 to
            // 19, spaces at 20 to 29 and CR LF at 30. The line breaks put the needle on a line of
            // its own amid the random text. It crosses the block boundary at 16, so both blocks
            // have to decrypt properly for it to be found.
            std::memset(plain, ' ', sizeof plain);
            std::memcpy(plain, "\r\n", 2);
            std::memcpy(plain + 2, kNeedle, sizeof kNeedle - 1);
            std::memcpy(plain + 30, "\r\n", 2);
            std::uint8_t* const blocks = piece.data() + (plant - at);
            // The blocks must be done in order, each encrypted before the next is mixed. The first
            // is chained to the 16 random bytes in front of it, the second to the ciphertext the
            // first round has just left in the buffer.
            for (int b = 0; b < 2; ++b) {
                for (int i = 0; i < 16; ++i) {
                    blocks[b * 16 + i] = plain[b * 16 + i] ^ blocks[b * 16 + i - 16];
                }
                cipher.EncryptECB(blocks + b * 16, blocks + b * 16);
            }
        }
        WriteOrThrow(out, piece.data(), count);
    }
    return path;
}

std::filesystem::path
WriteLinesLog(const std::string& Name, std::uint64_t Size,
              const std::function<std::string(std::uint64_t, std::uint64_t)>& Line) {
    const std::filesystem::path path = BenchFolder() / Name;
    // Size is the whole test and the contents are not looked at. Name must therefore hold whatever
    // else decides the contents, such as a seed, and a change to the lines takes effect only once
    // the old file is gone.
    if (SizeIs(path, Size)) {
        return path;
    }
    std::printf("writing %s\n", path.string().c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    TRijndael cipher;
    DeriveLogKey(kPassphrase, ByteString(), "SHA1").InitCipher(cipher);
    std::string piece;
    std::vector<char> encrypted;
    std::uint64_t written = 0;
    std::uint64_t number = 0;
    try {
        while (written < Size) {
            // Line has to return text sooner or later, as this loop ends only when 4 MiB are
            // gathered. The offset passed on counts the bytes already written plus those still
            // waiting in piece, so it stays right across pieces.
            while (piece.size() < (4 << 20)) {
                piece += Line(number++, written + piece.size());
            }
            // Whole blocks for the chain, the log's end cut where the size
            // asks; what is left of the piece goes on in the next one.
            const auto count = static_cast<std::size_t>(
                std::min<std::uint64_t>(Size - written, piece.size() - piece.size() % 16));
            encrypted.resize(count);
            cipher.Encrypt(piece.data(), encrypted.data(), static_cast<std::uint32_t>(count));
            WriteOrThrow(out, encrypted.data(), count);
            written += count;
            // Removes just what was written. The rest is the start of the next piece and must stay
            // in front of the lines added to it.
            piece.erase(0, count);
        }
    } catch (...) {
        // The file is closed before it is removed because Windows normally refuses to delete an
        // open one. The exception then goes on to the caller, and no partial log is left in the
        // folder.
        out.close();
        std::filesystem::remove(path);
        throw;
    }
    SecureWipeContainer(piece);
    return path;
}

std::filesystem::path MakeFilterLog(std::uint64_t Size) {
    return WriteLinesLog(
        "vortelle-bench-filter-" + std::to_string(Size) + ".log", Size,
        [](std::uint64_t Number, std::uint64_t) {
            char line[160];
            // Each line is one millisecond after the one before, and the time starts again at
            // midnight after 86,400,000 lines while the date stays the same. Number 3,661,001
            // gives 01:01:01.001.
            const auto ms = static_cast<unsigned>(Number % 86400000);
            const auto worker = static_cast<unsigned>(Number % 16);
            const auto request = static_cast<unsigned long long>(Number);
            // The first error is Number 5000, the next 15000. Number 5000 has worker 08 and a
            // timeout of 15000 ms. Adding at least 10000 and at most 99999 in all is what keeps
            // the timeout at five digits.
            if (Number % 10000 == 5000) {
                std::snprintf(line, sizeof line,
                              "2026-12-15 %02u:%02u:%02u.%03u ERROR [worker-%02u] request %08llu "
                              "failed: upstream timeout=%05u ms\r\n",
                              ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, worker,
                              request, static_cast<unsigned>(10000 + Number % 90000));
            } else {
                // The widths fit the largest values, 996 and 999982, so the INFO lines all have
                // the same length while request numbers stay within eight digits.
                std::snprintf(line, sizeof line,
                              "2026-12-15 %02u:%02u:%02u.%03u INFO  [worker-%02u] request %08llu "
                              "handled in %3u ms, status ok, bytes %6u\r\n",
                              ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60, ms % 1000, worker,
                              request, static_cast<unsigned>(Number % 997),
                              static_cast<unsigned>(Number % 999983));
            }
            return std::string(line);
        });
}

namespace {

enum class ELayout {
    Log4j,
    NLog,
    Serilog,
    DotNetConsole,
    Python,
    Glog,
    Logcat,
    Logfmt,
    Json,
    Nginx,
    Syslog,
};

// The order matters: TServiceLog::Next uses the value as an index into its level name, letter and
// severity tables. A new or moved level needs the same change in each of them.
enum class ELevel { Debug, Info, Warn, Error };

struct TService {
    ELayout Layout;
    // The strings are prefixes or whole names, as the layout needs. Log4j adds a thread number
    // from 1 to 12 to Thread, and Glog adds a source line number. Namespace is read only for stack
    // traces and is empty where the layout writes none.
    const char* Name;   // logger, category, tag or program
    const char* Thread; // thread name, or a source file for glog
    const char* Namespace;
};

// The services of the log: one layout each, several per layout as in a host
// that gathers the logs of its services into one file.
constexpr TService kServices[] = {
    {ELayout::Log4j, "c.a.orders.OrderService", "http-nio-8080-exec-", "com.acme.orders"},
    {ELayout::Log4j, "o.s.web.servlet.DispatcherServlet", "http-nio-8080-exec-", "com.acme.web"},
    {ELayout::Log4j, "c.a.stock.ReservationJob", "scheduling-", "com.acme.stock"},
    {ELayout::NLog, "Acme.Billing.InvoiceWorker", "", "Acme.Billing"},
    {ELayout::NLog, "Acme.Billing.Smtp.MailSender", "", "Acme.Billing.Smtp"},
    {ELayout::Serilog, "Acme.Gateway", "", "Acme.Gateway"},
    {ELayout::DotNetConsole, "Acme.Api.Controllers.OrdersController", "", "Acme.Api"},
    {ELayout::DotNetConsole, "Microsoft.AspNetCore.Hosting.Diagnostics", "", "Acme.Api"},
    {ELayout::Python, "worker.tasks", "", "worker"},
    {ELayout::Python, "sqlalchemy.engine.Engine", "", "worker"},
    {ELayout::Glog, "indexer", "shard_server.cc:", ""},
    {ELayout::Logcat, "ActivityManager", "", ""},
    {ELayout::Logcat, "AcmeSync", "", ""},
    {ELayout::Logfmt, "edge-proxy", "", ""},
    {ELayout::Json, "payments", "", ""},
    {ELayout::Json, "notifications", "", ""},
    {ELayout::Nginx, "nginx", "", ""},
    {ELayout::Syslog, "sshd", "", ""},
    {ELayout::Syslog, "cron", "", ""},
};

constexpr const char* kPaths[] = {"/api/v2/orders", "/api/v2/items",    "/api/v2/customers",
                                  "/health",        "/api/v2/invoices", "/static/app.js",
                                  "/api/v2/search"};
// GET stands here three times so that half of the picks are GET.
constexpr const char* kMethods[] = {"GET", "GET", "GET", "POST", "PUT", "DELETE"};
constexpr const char* kClasses[] = {"OrderRepository", "StockClient",    "InvoiceBuilder",
                                    "RetryPolicy",     "HttpConnection", "MessageHandler",
                                    "CacheLoader",     "SessionFactory"};
constexpr const char* kMethodNames[] = {"Load",   "Reserve", "Build",  "Execute", "Send",
                                        "Handle", "Get",     "Commit", "Open",    "Read"};
constexpr const char* kExceptions[] = {
    "System.InvalidOperationException: The connection was closed while the request was in "
    "progress.",
    "System.TimeoutException: The operation has timed out after 00:00:30.",
    "System.NullReferenceException: Object reference not set to an instance of an object.",
    "System.IO.IOException: Unable to read data from the transport connection: Connection reset "
    "by peer."};
constexpr const char* kJavaExceptions[] = {
    "java.lang.IllegalStateException: Stock reservation timed out after 5000 ms",
    "org.springframework.dao.DataAccessResourceFailureException: Unable to acquire JDBC "
    "Connection",
    "java.util.concurrent.TimeoutException: Request to inventory-service timed out",
    "java.lang.NullPointerException: Cannot invoke \"Customer.getId()\" because \"customer\" is "
    "null"};
constexpr const char* kJavaCauses[] = {
    "java.net.SocketTimeoutException: Read timed out",
    "java.sql.SQLTransientConnectionException: HikariPool-1 - Connection is not available, "
    "request timed out after 30000ms.",
    "java.io.IOException: Broken pipe"};

// Takes the length from the array's type, so passing a plain pointer does not compile, and entries
// can be added to the tables without changing the code that draws from them.
template <typename T, std::size_t N> constexpr std::size_t Count(const T (&)[N]) noexcept {
    return N;
}

// Appends printf-style text to Out.
template <typename... TArgs> void Add(std::string& Out, const char* Format, TArgs... Args) {
    // Args go on to a C variadic function, so strings must be passed as const char* and numbers in
    // the exact type the format names. That is why the callers cast their random numbers.
    char text[1024];
    const int length = std::snprintf(text, sizeof text, Format, Args...);
    // snprintf returns the length the full text would have had, or a negative number on failure. A
    // text of 1500 characters therefore adds the 1023 that fit, and a failure adds nothing.
    Out.append(text, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof text} - 1)));
}

} // namespace

// The state moves on by a fixed odd step and the result is mixed from a copy, so any seed works,
// zero included. Each call shifts the sequence: one more draw anywhere in Next changes the entries
// that follow.
std::uint64_t TServiceLog::Random() noexcept {
    // splitmix64
    std::uint64_t z = (fState += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

std::string TServiceLog::Next() {
    // The counter starts at zero, so the first call picks a service too.
    if (fRunLeft == 0) {
        fService = static_cast<std::size_t>(Below(Count(kServices)));
        // The inner draw picks the bound: a quarter of the runs have 1 to 200 entries, the others
        // 1 to 24. That makes about 34 entries a run on average.
        fRunLeft = 1 + Below(Below(4) == 0 ? 200 : 24);
    }
    --fRunLeft;
    const TService& service = kServices[fService];
    // Steps of 0 to 39 ms, so neighbouring entries can share a timestamp but the counter never
    // goes back.
    fMillis += Below(40);
    const std::uint64_t roll = Below(1000);
    // Out of 1000 rolls, 30 are errors, 80 warnings, 450 infos and 440 debug entries. A roll of
    // 109 is still a warning, 110 an info.
    const ELevel level = roll < 30    ? ELevel::Error
                         : roll < 110 ? ELevel::Warn
                         : roll < 560 ? ELevel::Info
                                      : ELevel::Debug;
    // The clock starts at 08:00, so a fMillis of 3,725,042 gives 09:02:05.042.
    const auto ms = static_cast<unsigned>(fMillis % 1000);
    const auto sec = static_cast<unsigned>(fMillis / 1000 % 60);
    const auto min = static_cast<unsigned>(fMillis / 60000 % 60);
    const auto hour = static_cast<unsigned>((8 + fMillis / 3600000) % 24);
    const auto day = static_cast<unsigned>(15 + fMillis / 86400000 % 14);
    const auto id = static_cast<unsigned long long>(100000 + Below(900000));
    // One request in ten may take up to 4999 ms; the others stay below 120 ms.
    const auto took = static_cast<unsigned>(Below(Below(10) == 0 ? 5000 : 120));
    const char* path = kPaths[Below(Count(kPaths))];
    const char* method = kMethods[Below(Count(kMethods))];
    const auto status = static_cast<unsigned>(level == ELevel::Error  ? 500 + Below(4)
                                              : level == ELevel::Warn ? 404
                                                                      : 200);

    // The message itself, shared by the layouts.
    std::string message;
    // None of these texts holds a double quote, a backslash or a line break. The Logfmt and Json
    // layouts put the message between quotes without escaping it, so a new text has to keep to
    // this.
    switch (level) {
    case ELevel::Debug:
        switch (Below(4)) {
        case 0:
            Add(message, "Cache lookup for key item:%llu hit=%s in %u us", id,
                Below(3) == 0 ? "false" : "true", took);
            break;
        case 1:
            Add(message, "Executing query SELECT id, name, price FROM items WHERE id = %llu", id);
            break;
        case 2:
            Add(message, "Acquired connection %u from pool (active=%u, idle=%u)",
                static_cast<unsigned>(Below(64)), static_cast<unsigned>(Below(32)),
                static_cast<unsigned>(Below(16)));
            break;
        default:
            Add(message, "Headers: accept=application/json, x-request-id=%016llx",
                static_cast<unsigned long long>(Random()));
            break;
        }
        break;
    case ELevel::Info:
        switch (Below(4)) {
        case 0:
            Add(message, "%s %s/%llu responded %u in %u.%04u ms", method, path, id, status, took,
                static_cast<unsigned>(Below(10000)));
            break;
        case 1:
            Add(message, "Order %llu accepted for customer %u (%u items, total %u.%02u EUR)", id,
                static_cast<unsigned>(Below(99999)), static_cast<unsigned>(1 + Below(9)),
                static_cast<unsigned>(Below(900)), static_cast<unsigned>(Below(100)));
            break;
        case 2:
            Add(message, "Job batch-%llu finished: %u records processed, %u skipped", id,
                static_cast<unsigned>(Below(100000)), static_cast<unsigned>(Below(20)));
            break;
        default:
            Add(message, "User u%u signed in from 10.%u.%u.%u", static_cast<unsigned>(Below(9999)),
                static_cast<unsigned>(Below(256)), static_cast<unsigned>(Below(256)),
                static_cast<unsigned>(Below(256)));
            break;
        }
        break;
    case ELevel::Warn:
        switch (Below(3)) {
        case 0:
            // Adding 1000 keeps the time from falling below the threshold the text names.
            Add(message, "Slow request %s %s/%llu took %u ms (threshold 1000 ms)", method, path, id,
                1000 + took);
            break;
        case 1:
            Add(message, "Retrying call to inventory-service (attempt %u of 5) after %u ms",
                static_cast<unsigned>(1 + Below(4)), took);
            break;
        default:
            Add(message, "Connection pool near capacity: %u of 64 in use",
                static_cast<unsigned>(56 + Below(8)));
            break;
        }
        break;
    case ELevel::Error:
        switch (Below(3)) {
        case 0:
            Add(message, "Failed to process order %llu: upstream timeout after %u ms", id,
                5000 + took);
            break;
        case 1:
            Add(message, "Unhandled exception while handling %s %s/%llu", method, path, id);
            break;
        default:
            Add(message, "Could not send invoice %llu to billing@customer%u.example", id,
                static_cast<unsigned>(Below(999)));
            break;
        }
        break;
    }

    std::string entry;
    entry.reserve(512);
    // These tables and the ones inside the cases are indexed by ELevel. The padded names are all
    // five characters wide, which lines up the columns after them.
    static constexpr const char* kUpper[] = {"DEBUG", "INFO", "WARN", "ERROR"};
    static constexpr const char* kPadded[] = {"DEBUG", "INFO ", "WARN ", "ERROR"};
    static constexpr const char* kLower[] = {"debug", "info", "warn", "error"};
    const auto l = static_cast<std::size_t>(level);
    // Seven errors in ten ask for a trace. The draw is made only for errors, and also for layouts
    // that have no trace, where the last switch adds nothing.
    const bool trace = level == ELevel::Error && Below(10) < 7;
    switch (service.Layout) {
    case ELayout::Log4j:
        Add(entry, "2026-12-%02u %02u:%02u:%02u,%03u %s [%s%u] %s - %s\n", day, hour, min, sec, ms,
            kPadded[l], service.Thread, static_cast<unsigned>(1 + Below(12)), service.Name,
            message.c_str());
        break;
    case ELayout::NLog: {
        static constexpr const char* kNLog[] = {"DEBUG", "INFO", "WARN", "ERROR"};
        // The digit after the milliseconds makes a fraction of four digits.
        Add(entry, "2026-12-%02u %02u:%02u:%02u.%03u%u|%s|%s|%s\n", day, hour, min, sec, ms,
            static_cast<unsigned>(Below(10)), kNLog[l], service.Name, message.c_str());
        break;
    }
    case ELayout::Serilog: {
        static constexpr const char* kSerilog[] = {"DBG", "INF", "WRN", "ERR"};
        Add(entry, "[%02u:%02u:%02u %s] %s\n", hour, min, sec, kSerilog[l], message.c_str());
        break;
    }
    case ELayout::DotNetConsole: {
        static constexpr const char* kConsole[] = {"dbug", "info", "warn", "fail"};
        // The message goes on a second line indented by six spaces; a trace uses the same indent
        // below.
        Add(entry, "%s: %s[%u]\n      %s\n", kConsole[l], service.Name,
            level == ELevel::Error ? 0u : static_cast<unsigned>(Below(3)), message.c_str());
        break;
    }
    case ELayout::Python:
        Add(entry, "2026-12-%02u %02u:%02u:%02u,%03u - %s - %s - %s\n", day, hour, min, sec, ms,
            service.Name, level == ELevel::Warn ? "WARNING" : kUpper[l], message.c_str());
        break;
    case ELayout::Glog: {
        static constexpr char kGlog[] = {'I', 'I', 'W', 'E'};
        // Three random digits after the milliseconds make up the six digits of microseconds. Debug
        // entries are written with the letter I, like infos.
        Add(entry, "%c12%02u %02u:%02u:%02u.%03u%03u %5u %s%u] %s\n",
            level == ELevel::Debug ? 'I' : kGlog[l], day, hour, min, sec, ms,
            static_cast<unsigned>(Below(1000)), static_cast<unsigned>(20000 + Below(40)),
            service.Thread, static_cast<unsigned>(40 + Below(400)), message.c_str());
        break;
    }
    case ELayout::Logcat: {
        static constexpr char kLogcat[] = {'D', 'I', 'W', 'E'};
        Add(entry, "12-%02u %02u:%02u:%02u.%03u %5u %5u %c %s: %s\n", day, hour, min, sec, ms,
            static_cast<unsigned>(1200 + Below(8)), static_cast<unsigned>(1200 + Below(300)),
            kLogcat[l], service.Name, message.c_str());
        break;
    }
    case ELayout::Logfmt:
        Add(entry,
            "time=2026-12-%02uT%02u:%02u:%02u.%03uZ level=%s service=%s msg=\"%s\" "
            "request_id=%016llx duration_ms=%u\n",
            day, hour, min, sec, ms, kLower[l], service.Name, message.c_str(),
            static_cast<unsigned long long>(Random()), took);
        break;
    case ELayout::Json:
        Add(entry,
            "{\"timestamp\":\"2026-12-%02uT%02u:%02u:%02u.%03uZ\",\"level\":\"%s\",\"logger\":"
            "\"%s\",\"message\":\"%s\",\"traceId\":\"%016llx\",\"spanId\":\"%08x\"}\n",
            day, hour, min, sec, ms, kLower[l], service.Name, message.c_str(),
            static_cast<unsigned long long>(Random()), static_cast<unsigned>(Random()));
        break;
    case ELayout::Nginx:
        // Neither form uses message; both are built from method, path and id directly. The text
        // was still drawn above, so its random numbers are used up for this layout too.
        if (level == ELevel::Info || level == ELevel::Debug) {
            // Most of nginx's lines are the access log's, which has no level.
            Add(entry,
                "10.%u.%u.%u - - [%02u/Dec/2026:%02u:%02u:%02u +0000] \"%s %s/%llu HTTP/1.1\" %u "
                "%u \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"\n",
                static_cast<unsigned>(Below(256)), static_cast<unsigned>(Below(256)),
                static_cast<unsigned>(Below(256)), day, hour, min, sec, method, path, id, status,
                static_cast<unsigned>(Below(65536)));
        } else {
            Add(entry,
                "2026/12/%02u %02u:%02u:%02u [%s] %u#%u: *%llu %s while connecting to upstream, "
                "client: 10.0.%u.%u, server: api.acme.test, request: \"%s %s HTTP/1.1\", "
                "upstream: \"http://127.0.0.1:8080%s\", host: \"api.acme.test\"\n",
                day, hour, min, sec, level == ELevel::Warn ? "warn" : "error",
                static_cast<unsigned>(900 + Below(8)), static_cast<unsigned>(900 + Below(8)), id,
                level == ELevel::Warn ? "upstream server temporarily disabled"
                                      : "connect() failed (111: Connection refused)",
                static_cast<unsigned>(Below(256)), static_cast<unsigned>(Below(256)), method, path,
                path);
        }
        break;
    case ELayout::Syslog: {
        // RFC 3164: the priority is facility * 8 + severity; user-level (1)
        // for sshd, daemon (3) for cron.
        static constexpr unsigned kSeverity[] = {7, 6, 4, 3};
        const unsigned facility = std::strcmp(service.Name, "sshd") == 0 ? 1 : 3;
        // An sshd error gets 1 * 8 + 3 = 11, a cron info 3 * 8 + 6 = 30.
        Add(entry, "<%u>Dec %2u %02u:%02u:%02u host01 %s[%u]: %s\n", facility * 8 + kSeverity[l],
            day, hour, min, sec, service.Name, static_cast<unsigned>(1000 + Below(9000)),
            message.c_str());
        break;
    }
    }
    if (!trace) {
        return entry;
    }
    const char* ns = service.Namespace;
    switch (service.Layout) {
    case ELayout::Log4j: {
        Add(entry, "%s\n", kJavaExceptions[Below(Count(kJavaExceptions))]);
        const auto frames = 4 + Below(20);
        for (std::uint64_t f = 0; f < frames; ++f) {
            // Picked once per frame because the class and the source file must agree, as in
            // com.acme.orders.CacheLoader.Load(CacheLoader.java:57).
            const char* cls = kClasses[Below(Count(kClasses))];
            Add(entry, "\tat %s.%s.%s(%s.java:%u)\n", ns, cls,
                kMethodNames[Below(Count(kMethodNames))], cls,
                static_cast<unsigned>(20 + Below(600)));
        }
        Add(entry, "\tat org.springframework.web.servlet.FrameworkServlet.service(FrameworkServlet."
                   "java:883)\n");
        if (Below(2) == 0) {
            Add(entry, "Caused by: %s\n", kJavaCauses[Below(Count(kJavaCauses))]);
            Add(entry, "\tat java.base/java.net.SocketInputStream.socketRead0(Native Method)\n");
            Add(entry, "\tat java.base/java.net.SocketInputStream.read(SocketInputStream.java:"
                       "168)\n");
            // Java counts here the frames shared with the trace above. That is the random ones
            // plus the fixed FrameworkServlet frame, so 4 random frames give "... 5 more".
            Add(entry, "\t... %u more\n", static_cast<unsigned>(frames + 1));
        }
        break;
    }
    case ELayout::NLog:
    case ELayout::Serilog:
    case ELayout::DotNetConsole: {
        // The three .NET layouts share one trace; only the console logger indents it, to match its
        // message line.
        const char* indent = service.Layout == ELayout::DotNetConsole ? "      " : "";
        Add(entry, "%s%s\n", indent, kExceptions[Below(Count(kExceptions))]);
        const auto frames = 3 + Below(16);
        for (std::uint64_t f = 0; f < frames; ++f) {
            const char* cls = kClasses[Below(Count(kClasses))];
            const char* name = kMethodNames[Below(Count(kMethodNames))];
            // One frame in four is an async method without a file and line, so traces mix both
            // shapes.
            if (Below(4) == 0) {
                Add(entry, "%s   at %s.%s.%sAsync(CancellationToken cancellationToken)\n", indent,
                    ns, cls, name);
            } else {
                Add(entry, "%s   at %s.%s.%s() in C:\\src\\%s\\%s.cs:line %u\n", indent, ns, cls,
                    name, ns, cls, static_cast<unsigned>(10 + Below(400)));
            }
            if (Below(8) == 0) {
                Add(entry, "%s--- End of stack trace from previous location ---\n", indent);
            }
        }
        break;
    }
    case ELayout::Python: {
        // Python puts the exception last, after the frames, where the Java and .NET traces begin
        // with it. Each of the 2 to 7 frames takes two lines, the place and the source text.
        Add(entry, "Traceback (most recent call last):\n");
        const auto frames = 2 + Below(6);
        for (std::uint64_t f = 0; f < frames; ++f) {
            Add(entry, "  File \"/srv/worker/%s/%s.py\", line %u, in %s\n", ns,
                kClasses[Below(Count(kClasses))], static_cast<unsigned>(10 + Below(300)),
                kMethodNames[Below(Count(kMethodNames))]);
            Add(entry, "    result = self.client.%s(request, timeout=30)\n",
                kMethodNames[Below(Count(kMethodNames))]);
        }
        Add(entry, "TimeoutError: [Errno 110] Connection timed out\n");
        break;
    }
    default:
        break;
    }
    return entry;
}

std::filesystem::path MakeServiceLog(std::uint64_t Size, std::uint64_t Seed) {
    TServiceLog log(Seed);
    // A log of 3 MiB gets the needle at 2 MiB, one of 1 MiB at 512 KiB. Halving small sizes keeps
    // the subtraction from wrapping below zero.
    const std::uint64_t plant = Size > (2 << 20) ? Size - (1 << 20) : Size / 2;
    bool planted = false;
    return WriteLinesLog("vortelle-bench-service-" + std::to_string(Size) + "-" +
                             std::to_string(Seed) + ".log",
                         Size, [&](std::uint64_t, std::uint64_t At) {
                             // At is where a line starts, so the needle's line goes in between two
                             // entries, at the first start on or after plant, and splits none. The
                             // flag is needed because every later line passes the offset test as
                             // well. The captured references stay valid, as WriteLinesLog calls
                             // this only before it returns.
                             if (!planted && At >= plant) {
                                 planted = true;
                                 return std::string("2026-12-15 23:59:59,999 WARN  [main] ") +
                                        kNeedle + " planted for the find\n";
                             }
                             return log.Next();
                         });
}

} // namespace vortelle::bench
