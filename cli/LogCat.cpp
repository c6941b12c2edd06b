#include "cli/LogCat.h"

#include "cli/ChunkPipeline.h"
#include "cli/EscapedText.h"
#include "cli/Input.h"
#include "cli/LevelFilter.h"
#ifndef _WIN32
#include "cli/MappedDecryption.h"
#endif
#include "cli/Options.h"
#include "cli/PassphraseFile.h"
#include "cli/ProgramArguments.h"
#include "cli/SummaryPass.h"
#include "cli/SummaryText.h"
#include "cli/TimeFilter.h"
#include "crypto/Encryption.h"
#include "crypto/SecureWipe.h"
#include "logcore/PassphraseProbe.h"
#include "logcore/RepeatedBlocks.h"
#include "logcore/TextCheck.h"
#include "sysutil/CodePage.h"
#include "sysutil/ProcessMemoryGuard.h"
#include "sysutil/Settings.h"
#include "sysutil/SystemUtils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace vortelle {

namespace {

constexpr std::size_t kBlock = 16;
// The most threads the lines of a chunk are walked on with --level.
constexpr unsigned kLevelThreads = 8;
// The most threads the lines of a chunk are walked on with --since or
// --until: reading each head's time costs as much again as its level, so
// more threads pay before the decryption and the joins set the pace.
constexpr unsigned kTimeThreads = 12;
// With --level, the processors from which a log is decrypted on three
// threads.
constexpr unsigned kLevelDecryptionProcessors = 4;
// The levels --summary counts without --level: errors and warnings.
constexpr ELevel kSummaryLevel = ELevel::Warning;
// The summary's text is written in pieces of about this size.
constexpr std::size_t kSummaryWriteBytes = std::size_t{64} << 10;

// Standard output failed: nothing further can be delivered.
class EWrite : public Exception {
public:
    using Exception::Exception;
};

void WriteAll(int Fd, std::span<const std::uint8_t> Bytes) {
    while (!Bytes.empty()) {
        const ssize_t n = ::write(Fd, Bytes.data(), Bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EWrite(std::string("Cannot write to standard output. ") + std::strerror(errno));
        }
        Bytes = Bytes.subspan(static_cast<std::size_t>(n));
    }
}

void WriteAll(int Fd, std::string_view Bytes) {
    WriteAll(Fd, {reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size()});
}

// Every message goes out here, its control characters escaped: file names,
// pass phrase names and arguments in it may hold any byte.
void PrintError(const std::string& Message) {
    const std::string line = std::string(kProgramName) + ": " + EscapedText(Message) + "\n";
    try {
        WriteAll(STDERR_FILENO, line);
    } catch (const EWrite&) {
        // Nowhere left to report it.
    }
}

// Reports on standard error each run of repeated cipher blocks found in the
// file Name of Size bytes: a warning, the output stays what it is.
void ReportRepeatedBlocks(const std::string& Name, const TRepeatedBlocks& Found,
                          std::uint64_t Size) {
    for (const TRepeatedRun& run : Found.Kept()) {
        PrintError(Name + ": " + RepeatedRunText(run, Size));
    }
    if (Found.Count() > Found.Kept().size()) {
        PrintError(Name + ": " + MoreRepeatedRunsText(Found.Count() - Found.Kept().size()));
    }
}

class TLogCat {
public:
    // Others are the further pass phrases to try on a log that does not read
    // as text with Passphrase, in order; empty when none is to be tried.
    TLogCat(const TOptions& Options, const ByteString& Passphrase,
            std::span<const TNamedPassphrase> Others)
        : fOptions(Options), fPassphrase(Passphrase), fOthers(Others) {
        if (fOptions.Utf8) {
            fCodePage.emplace(AnsiCodePage());
        }
    }
    TLogCat(const TLogCat&) = delete;
    TLogCat& operator=(const TLogCat&) = delete;

    void Decrypt(const std::string& Name) {
        TInput input(Name);
        std::optional<TCodePageDecoder> decoder;
        if (fCodePage) {
            decoder.emplace(*fCodePage);
        }
        fFilter.reset();
        fSummary.reset();
        fTimeFilter.reset();
        const std::string shownName = Name == "-" ? input.Path() : Name;
        if (fOptions.Summary) {
            fSummary.emplace(fOptions.Level.value_or(kSummaryLevel),
                             TSummaryPass::kDefaultLearnBytes,
                             std::min(AvailableProcessors(), kLevelThreads));
            if (fOptions.Files.size() > 1) {
                fSummaryName = shownName;
            }
        } else if (fOptions.Since || fOptions.Until) {
            TTimeRange range;
            if (fOptions.Since) {
                range.Since = ParseTimeQuery(*fOptions.Since);
            }
            if (fOptions.Until) {
                range.Until = ParseTimeQuery(*fOptions.Until);
            }
            range.Least = fOptions.Level;
            fTimeFilter.emplace(
                range,
                [shownName](const std::string& Text) { PrintError(shownName + ": " + Text); },
                TTimeFilter::kDefaultLearnBytes, std::min(AvailableProcessors(), kTimeThreads));
        } else if (fOptions.Level) {
            fFilter.emplace(*fOptions.Level, TLevelFilter::kDefaultLearnBytes,
                            std::min(AvailableProcessors(), kLevelThreads));
        }
        // Judged from a sample as the plain text passes, so a wrong pass
        // phrase or a file that is not an encrypted log can be told apart
        // from a log at no cost worth measuring.
        TTextStreamJudge text(input.KnownSize());
        // The ciphertext, in file order: runs of repeated blocks in it are
        // not encrypted data. The chunks decrypted through the mapping come
        // with their own reports, which are joined here; the rest is scanned
        // as it passes.
        fMappedRuns = TRepeatedBlocks();
        // The ciphertext of the same places, kept only when there are other
        // pass phrases to try on it.
        std::optional<TCipherSample> sample;
        if (!fOthers.empty()) {
            sample.emplace(input.KnownSize());
        }
        // Whole blocks are decrypted in place as they arrive and written
        // straight from there; the bytes of an unfinished block are put in
        // front of the next chunk. Chunks come in order, on either of the
        // pipeline's threads, one at a time.
        // A large file is decrypted from the system's file cache, its whole
        // chunks on two threads at once; its end, the bytes it may have
        // grown by and any file else are read and decrypted as they come,
        // chained on from the last block taken.
        ByteString previous;
        const std::uint64_t mapped = DecryptMapped(input, text, sample, decoder, previous);
        TLogDecryptor decryptor(fPassphrase, previous, fOptions.HashName);
        input.SkipTo(mapped);
        // The rest is scanned from the last block of the mapped chunks on,
        // so that a run across the border is one run.
        fBlocks = TRepeatedBlockScan(mapped - previous.size());
        fBlocks.Feed({reinterpret_cast<const std::uint8_t*>(previous.data()), previous.size()});
        TWiped<std::array<std::uint8_t, kBlock>> carry;
        std::size_t carried = 0;
        const auto decryptChunk = [&](std::span<std::uint8_t> Chunk) {
            std::uint8_t* const data = Chunk.data() - carried;
            std::memcpy(data, carry->data(), carried);
            const std::size_t available = carried + Chunk.size();
            const std::size_t whole = available - available % kBlock;
            const std::span<std::uint8_t> blocks(data, whole);
            if (sample) {
                sample->Feed(blocks);
            }
            fBlocks.Feed(blocks);
            const std::size_t plain = decryptor.Update(blocks, blocks);
            text.Feed({data, plain});
            Emit(decoder, {data, plain}, false);
            carried = available - whole;
            std::memcpy(carry->data(), data + whole, carried);
        };
        fPipeline.Run([&input](std::span<std::uint8_t> Buffer) { return input.Read(Buffer); },
                      decryptChunk, fPipeline.ModeFor(input.IsRegular(), input.KnownSize()));
        input.CheckComplete();
        const std::span<std::uint8_t> last(*carry);
        if (sample) {
            sample->Feed(last.first(carried));
        }
        fBlocks.Feed(last.first(carried));
        std::size_t tail = decryptor.Update(last.first(carried), last);
        tail += decryptor.Finish(last.subspan(tail));
        text.Feed(last.first(tail));
        Emit(decoder, last.first(tail), true);
        const std::uint64_t scanned = fBlocks.Position();
        fMappedRuns.Append(fBlocks.Finish());
        ReportRepeatedBlocks(Name == "-" ? input.Path() : Name, fMappedRuns, scanned);
        // A warning, not a failure: the decryption itself succeeded, and the
        // text is delivered all the same.
        if (!text.LooksLikeText()) {
            PrintError(shownName + ": this does not look like text (another pass phrase, or not an "
                                   "encrypted log?)");
            // Named, never used: the output stays that of the pass phrase asked for.
            if (const TNamedPassphrase* other =
                    sample ? FirstReadingAsText(*sample, fOthers, fOptions.HashName) : nullptr) {
                PrintError(shownName + ": it reads as text with the pass phrase \"" + other->Name +
                           "\" (--passphrase-name " + other->Name + ")");
            }
        }
        // Nothing was written: no entry has a time to compare.
        if (fTimeFilter && !fTimeFilter->SawTime()) {
            throw Exception(shownName + ": no line has a timestamp, so --since and --until keep "
                                        "nothing");
        }
    }

private:
    // Decrypts the whole chunks of a large regular file through a mapping
    // and gives their count of bytes (0 when the file is not decrypted that
    // way), and in Previous the last ciphertext block of them, which the rest
    // of the file is chained on from.
    std::uint64_t DecryptMapped([[maybe_unused]] TInput& Input,
                                [[maybe_unused]] TTextStreamJudge& Text,
                                [[maybe_unused]] std::optional<TCipherSample>& Sample,
                                [[maybe_unused]] std::optional<TCodePageDecoder>& Decoder,
                                [[maybe_unused]] ByteString& Previous) {
#ifdef _WIN32
        return 0;
#else
        const TFile* const file = Input.File();
        if (file == nullptr) {
            return 0;
        }
        const std::uint64_t size = file->Size();
        const std::uint64_t whole = size - size % TMappedDecryption::kChunkSize;
        if (whole < 2 * TMappedDecryption::kChunkSize) {
            return 0;
        }
        const int fd = static_cast<int>(file->Handle());
        const TLogCipher cipher(fPassphrase, "", fOptions.HashName);
        // With --level the caller's thread walks each chunk's lines (with the
        // filter's threads) before it decrypts again: a second helper keeps
        // the decryption going meanwhile.
        const bool shared = fPipeline.ModeFor(true, size) == TChunkPipeline::TMode::Shared;
        const unsigned threads = !shared ? 1
                                 : (fFilter || fSummary || fTimeFilter) &&
                                         AvailableProcessors() >= kLevelDecryptionProcessors
                                     ? 3
                                     : 2;
        const std::uint64_t mapped = TMappedDecryption::Run(
            fd, whole, size, cipher, threads,
            [&](std::span<const std::uint8_t> Cipher, std::span<std::uint8_t> Plain,
                const TRepeatedBlocks& Runs) {
                if (Sample) {
                    Sample->Feed(Cipher);
                }
                fMappedRuns.Append(Runs);
                Text.Feed(Plain);
                Emit(Decoder, Plain, false);
                const auto last = Cipher.last(kBlock);
                Previous.assign(reinterpret_cast<const char*>(last.data()), kBlock);
            },
            [&](std::uint64_t End) {
                Input.Taken(End);
                return Input.StillHolds(End);
            });
        if (mapped < whole) {
            // Pages cut away end the run without a look: this one notes the
            // cut, so that bytes read beyond it once the file grew again are
            // not taken for its own.
            static_cast<void>(Input.StillHolds(mapped));
        }
        return mapped;
#endif
    }

    // Writes the plain text of the log, or with --level, --since or --until
    // the entries kept of it, in order; Last marks its end.
    void Emit(std::optional<TCodePageDecoder>& Decoder, std::span<std::uint8_t> Plain, bool Last) {
        if (fSummary) {
            fSummary->Feed(Plain);
            if (Last) {
                fSummary->Finish();
                WriteSummary(Decoder);
            }
            return;
        }
        if (fTimeFilter) {
            const auto write = [&](std::span<const std::uint8_t> Bytes) {
                Write(Decoder, Bytes, false);
            };
            fTimeFilter->Feed(Plain, write);
            if (Last) {
                fTimeFilter->Finish(write);
                Write(Decoder, {}, true);
            }
            return;
        }
        if (!fFilter) {
            Write(Decoder, Plain, Last);
            return;
        }
        const auto write = [&](std::span<const std::uint8_t> Bytes) {
            Write(Decoder, Bytes, false);
        };
        fFilter->Feed(Plain, write);
        if (Last) {
            fFilter->Finish(write);
            Write(Decoder, {}, true);
        }
    }

    // Writes the summary's table of the file just read, led by its name
    // ("==> name <==") when several files are read.
    void WriteSummary(std::optional<TCodePageDecoder>& Decoder) {
        std::vector<TTemplateRow> rows = fSummary->Table().Rows();
        SortRows(rows);
        // The table is decrypted text: it is made in a wiped buffer, written
        // and wiped a piece at a time.
        TWiped<std::string> text;
        text->reserve(kSummaryWriteBytes + 8 * kTemplateBytes + 256);
        const auto flush = [&] {
            Write(Decoder, {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()},
                  false);
            text.Wipe();
        };
        if (fSummaryName) {
            *text += "==> ";
            AppendEscaped(*text, *fSummaryName);
            *text += " <==\n";
        }
        *text += SummaryHeader();
        for (const TTemplateRow& row : rows) {
            AppendSummaryRow(*text, row, fSummary->UnsaidDate());
            if (text->size() >= kSummaryWriteBytes) {
                flush();
            }
        }
        flush();
        Write(Decoder, {}, true);
    }

    void Write(std::optional<TCodePageDecoder>& Decoder, std::span<const std::uint8_t> Plain,
               bool Last) {
        if (!Decoder) {
            WriteAll(STDOUT_FILENO, Plain);
            return;
        }
        fText = Decoder->ToUtf8({reinterpret_cast<const char*>(Plain.data()), Plain.size()}, Last);
        WriteAll(STDOUT_FILENO, *fText);
    }

    const TOptions& fOptions;
    const ByteString& fPassphrase;
    std::span<const TNamedPassphrase> fOthers;
    std::optional<TCodePage> fCodePage;
    TWiped<std::string> fText;
    // With --level: the entries of the file being decrypted that are kept.
    std::optional<TLevelFilter> fFilter;
    // With --summary: the templates of the file being decrypted, and its
    // name when several files are summed up.
    std::optional<TSummaryPass> fSummary;
    std::optional<std::string> fSummaryName;
    // With --since or --until (and --level, if given): the entries kept.
    std::optional<TTimeFilter> fTimeFilter;
    // The runs of repeated blocks in the chunks of the file being decrypted
    // that were decrypted through the mapping, and the scan of the rest.
    TRepeatedBlocks fMappedRuns;
    TRepeatedBlockScan fBlocks;
    // Its buffers serve every file in turn.
    TChunkPipeline fPipeline;
};

} // namespace

int RunLogCat(int argc, char** argv) {
    // Before any setting or file is read, and before a log is decrypted.
    GuardProcessMemory(kProgramName);
#ifdef _WIN32
    // Bytes in and out as they are: no CR added before LF, no end at Ctrl-Z.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
    TOptions options;
    try {
        options = ParseOptions(ProgramArguments(argc, argv));
    } catch (const EUsage& e) {
        PrintError(e.Message());
        PrintError(UsageErrorHint());
        return 2;
    }
    try {
        if (options.Help) {
            WriteAll(STDOUT_FILENO, HelpText());
            return 0;
        }
        if (options.Version) {
            WriteAll(STDOUT_FILENO, VersionLine(GetFileVersionText(u"")));
            return 0;
        }

        // With the configured pass phrase, the settings' further ones are
        // tried on a log that does not read as text with it.
        std::vector<TNamedPassphrase> named;
        std::optional<TWiped<ByteString>> chosen;
        if (options.PassphraseFile) {
            chosen.emplace(ReadPassphraseFile(*options.PassphraseFile));
        } else if (options.PassphraseName) {
            for (TNamedPassphrase& candidate : LoadNamedPassphrases()) {
                if (candidate.Name == *options.PassphraseName) {
                    chosen.emplace(std::move(candidate.Passphrase));
                    break;
                }
            }
            if (!chosen) {
                PrintError(UnknownPassphraseName(*options.PassphraseName).Message());
                PrintError(UsageErrorHint());
                return 2;
            }
        } else {
            chosen.emplace(LoadDefaultPassphrase());
            named = LoadNamedPassphrases();
        }
        const TWiped<ByteString>& passphrase = *chosen;
        // The key does not depend on the file: a pass phrase the cipher
        // refuses is reported once, not once per file.
        try {
            TLogDecryptor check(*passphrase, "", options.HashName);
        } catch (const ECipher& e) {
            throw Exception(std::string(e.what()) +
                            ": with --hash none the pass phrase must be 1 to 32 bytes long");
        }

        TLogCat cat(options, *passphrase, named);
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
