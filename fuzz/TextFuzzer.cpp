// Text conversion on arbitrary bytes: a code page conversion in one call must
// equal the streaming decoder fed in arbitrary pieces (UTF-8 and UTF-16 calls
// mixed), and the memo's mending (line breaks, NUL -> U+2400) must give the
// same text in one call, in pieces, and by the plain rule written out below.

#include "logcore/LogText.h"
#include "sysutil/CodePage.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Single-byte, double-byte and UTF-8 code pages, the ones the locale table
// gives and a few more.
constexpr std::array<int, 16> kCodePages = {1252, 1251, 1250, 1253, 1254, 1255, 1256, 1257,
                                            1258, 874,  932,  936,  949,  950,  437,  65001};

[[noreturn]] void Fail(const char* What, int CodePage) {
    std::fprintf(stderr, "text fuzzer: %s (code page %d)\n", What, CodePage);
    std::abort();
}

const vortelle::TCodePage* CodePage(std::size_t Index) {
    static std::array<std::unique_ptr<vortelle::TCodePage>, kCodePages.size()> cache;
    static std::array<bool, kCodePages.size()> missing{};
    if (!cache[Index] && !missing[Index]) {
        try {
            cache[Index] = std::make_unique<vortelle::TCodePage>(kCodePages[Index]);
        } catch (const std::exception&) {
            missing[Index] = true; // iconv of this system has no converter for it
        }
    }
    return cache[Index].get();
}

// The memo's rule: CR LF, a lone CR and a lone LF are each one line break
// ("\n"); LF CR is two; NUL is shown as U+2400.
std::u16string MendReference(const std::u16string& In) {
    std::u16string out;
    for (std::size_t i = 0; i < In.size(); ++i) {
        const char16_t c = In[i];
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < In.size() && In[i + 1] == u'\n') {
                ++i;
            }
        } else if (c == u'\0') {
            out += vortelle::kNulSymbol;
        } else {
            out += c;
        }
    }
    return out;
}

// UTF-16 (with whole surrogate pairs, as conversions give) as UTF-8, and
// valid UTF-8 as UTF-16, written out plainly as the references.
std::string EncodeUtf8(const std::u16string& In) {
    std::string out;
    for (std::size_t i = 0; i < In.size(); ++i) {
        std::uint32_t c = In[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < In.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (In[++i] - 0xDC00u);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string DecodeUtf8(const std::string& In) {
    std::u16string out;
    for (std::size_t i = 0; i < In.size();) {
        const auto lead = static_cast<unsigned char>(In[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < In.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(In[i + k]) & 0x3F);
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

// Place for the large-log view's line splitting: once it exists, split the
// converted text into its lines here and check that joining them with "\n"
// gives MendReference(text), so both views show the same text.

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    using namespace vortelle;
    FuzzedDataProvider provider(Data, Size);
    const std::size_t index =
        provider.ConsumeIntegralInRange<std::size_t>(0, kCodePages.size() - 1);
    std::vector<std::size_t> splits(provider.ConsumeIntegralInRange<std::size_t>(0, 5));
    for (auto& s : splits) {
        s = provider.ConsumeIntegralInRange<std::size_t>(0, 40);
    }
    const std::uint8_t modes = provider.ConsumeIntegral<std::uint8_t>();
    const std::string bytes = provider.ConsumeRemainingBytesAsString();
    const int number = kCodePages[index];

    const TCodePage* codePage = CodePage(index);
    if (codePage == nullptr) {
        return 0;
    }
    const std::u16string whole = codePage->ToUtf16(bytes);
    if (codePage->ToUtf8(bytes) != EncodeUtf8(whole)) {
        Fail("ToUtf8 and ToUtf16 disagree", number);
    }
    if (codePage->IsSingleByte() && whole.size() != bytes.size()) {
        Fail("a single-byte code page changed the length", number);
    }

    // The same decoder converts the text twice: after the last piece it must
    // be ready for a new text.
    TCodePageDecoder decoder(*codePage);
    for (int round = 0; round < 2; ++round) {
        std::u16string pieces;
        std::size_t done = 0;
        std::size_t call = 0;
        do {
            const std::size_t n = splits.empty() || call >= 2 * splits.size()
                                      ? bytes.size() - done
                                      : std::min(splits[call % splits.size()], bytes.size() - done);
            const bool last = done + n == bytes.size();
            if ((modes >> (call % 8)) & 1) {
                const std::string utf8 =
                    decoder.ToUtf8(std::string_view(bytes).substr(done, n), last);
                pieces += DecodeUtf8(utf8);
            } else {
                pieces += decoder.ToUtf16(std::string_view(bytes).substr(done, n), last);
            }
            done += n;
            ++call;
        } while (done < bytes.size());
        if (pieces != whole) {
            Fail("the decoder fed in pieces differs from one conversion", number);
        }
    }

    // Mending: the rule, one call, and pieces that carry a CR across.
    const std::u16string expected = MendReference(whole);
    std::u16string shown = whole;
    MendMemoText(shown);
    if (shown != expected) {
        Fail("MendMemoText differs from the line-break rule", number);
    }
    std::u16string mended;
    std::u16string buffer;
    bool afterCR = false;
    std::size_t done = 0;
    for (std::size_t call = 0; done < whole.size(); ++call) {
        const std::size_t n = splits.empty()
                                  ? whole.size()
                                  : std::min(splits[call % splits.size()] + 1, whole.size() - done);
        buffer.assign(whole, done, n);
        const std::size_t kept = MendMemoText(buffer, afterCR);
        if (kept > n) {
            Fail("MendMemoText grew the text", number);
        }
        mended.append(buffer, 0, kept);
        done += n;
    }
    if (mended != expected) {
        Fail("MendMemoText in pieces differs from one call", number);
    }
    return 0;
}
