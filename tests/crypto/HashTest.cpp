/*
 * Checks SHA-1 and MD5 through their common interface: known digests, different ways of cutting
 * the input, the bit count, the burnt state, UTF-16 and stream input, class-level values and
 * ownership. Templates take the hash class as a parameter, so both algorithms run through the same
 * steps. A hash has to go through Init, then updates, then Final, and Final burns it, so each
 * reuse starts with another Init. Expected values come from the fixed vectors, from a fresh hash
 * fed in one call, or from a slower feeding of the same bytes. The SHA-1 tier is pinned for a
 * scope while digests are compared across tiers.
 */
#include "crypto/CpuFeatures.h"
#include "crypto/Md5.h"
#include "crypto/Sha1.h"
#include "crypto/Streams.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vortelle {
namespace {

using test::Hex;

// Hashes the message with a new object and a single UpdateStr, which makes it the reference for
// tests that feed the same bytes differently. GetHashSize counts bits and must be a compile-time
// constant here: 160 gives a 20-byte array, 128 gives 16.
template <class H> std::string DigestOf(const std::string& Message) {
    H hash;
    std::uint8_t digest[H::GetHashSize() / 8];
    hash.Init();
    hash.UpdateStr(Message);
    hash.Final(digest);
    return Hex(digest, sizeof digest);
}

// The digests are lowercase hex text, compared as strings with what Hex returns. Message is a
// std::string so that a vector can be built by repetition.
struct TVector {
    const char* Name;
    std::string Message;
    const char* Sha1;
    const char* Md5;
};

// SHA-1: FIPS 180 examples and RFC 3174 section 7.3; MD5: RFC 1321 appendix
// A.5. The runs of "a" of 55 to 65 bytes, where the padding moves to a second
// block, were checked with coreutils' sha1sum and md5sum.
const std::vector<TVector>& Vectors() {
    // Built on the first call and handed out by reference, so the million-byte message is not
    // copied for each caller.
    static const std::vector<TVector> vectors = {
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "a", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "message digest", "c12252ceda8be8994d5fa0290a47231c1d16aae3",
         "f96b697d7cb7938d525a2f31aaf161d0"},
        {"alphabet", "abcdefghijklmnopqrstuvwxyz", "32d10c7b8cf96570ca04ce37f2a19d84240d3a89",
         "c3fcd3d76192e4007dfb496cca67e13b"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "8215ef0796a20bcaaae116d3876c664a"},
        {"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "761c457bf73b14d27e9e9265c46f4b4dda11f940", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"digits x8",
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "50abf5706a150990a08b2c5ea40fa0e585554732", "57edf4a22be3c955ac49da2e2107b67a"},
        {"55 a", std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a",
         "ef1772b6dff9a122358552954ad0df65"},
        {"56 a", std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699",
         "3b0c8ac703f828b04c6c197006d17218"},
        {"63 a", std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5",
         "b06521f39153d618550606be297466d5"},
        {"64 a", std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d",
         "014842d480b571495a4a0363793f7367"},
        {"65 a", std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b",
         "c743a45e0d2e6a95cb859adae0248435"},
        {"million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "7707d6ae4e027c70eea2a935c2296f21"},
    };
    return vectors;
}

// Feeds one message in several ways and expects the same digest each time. Apart from the first
// check, which makes its own object, the feedings share one hash, so they also show that Init
// fully revives a hash that Final has burnt.
template <class H> void CheckFeedings(const std::string& Message, const std::string& Expected) {
    constexpr std::size_t kSize = H::GetHashSize() / 8;
    std::uint8_t digest[kSize];
    H hash;
    {
        SCOPED_TRACE("whole");
        EXPECT_EQ(DigestOf<H>(Message), Expected);
    }
    {
        SCOPED_TRACE("one byte at a time");
        hash.Init();
        for (const char c : Message) {
            hash.Update(&c, 1);
        }
        hash.Final(digest);
        EXPECT_EQ(Hex(digest, kSize), Expected);
    }
    // For 65 bytes the cuts are 1, 32 and 64. For an empty message size() - 1 wraps to the largest
    // size_t, and both that cut and cut 1 exceed the length and are skipped; the cut at 0 remains
    // and makes two empty updates.
    for (const std::size_t cut : {std::size_t{1}, Message.size() / 2, Message.size() - 1}) {
        if (cut > Message.size()) {
            continue;
        }
        SCOPED_TRACE("split at " + std::to_string(cut));
        hash.Init();
        hash.Update(Message.data(), static_cast<std::uint32_t>(cut));
        hash.Update(Message.data() + cut, static_cast<std::uint32_t>(Message.size() - cut));
        hash.Final(digest);
        EXPECT_EQ(Hex(digest, kSize), Expected);
    }
    {
        SCOPED_TRACE("unaligned source");
        // The spare byte in front puts the message one byte past the start of the allocation, so
        // block reads cannot rely on word alignment. With an empty message the pointer is one past
        // the end and the length is 0, so nothing is read.
        std::vector<char> shifted(Message.size() + 1);
        std::copy(Message.begin(), Message.end(), shifted.begin() + 1);
        hash.Init();
        hash.Update(shifted.data() + 1, static_cast<std::uint32_t>(Message.size()));
        hash.Final(digest);
        EXPECT_EQ(Hex(digest, kSize), Expected);
    }
}

// SHA-1 on every tier this processor has.
TEST(HashTest, KnownAnswersHoldForEveryWayOfFeeding) {
    for (const auto& v : Vectors()) {
        SCOPED_TRACE(v.Name);
        for (const TSha1Tier tier : AvailableSha1Tiers()) {
            SCOPED_TRACE(std::string("SHA1 ") + Sha1TierName(tier));
            // The pin needs a name: an unnamed temporary would be destroyed at the end of this
            // statement, before CheckFeedings runs.
            const testing_seam::TScopedSha1Tier pin(tier);
            CheckFeedings<TSha1>(v.Message, v.Sha1);
        }
        {
            SCOPED_TRACE("MD5");
            CheckFeedings<TMd5>(v.Message, v.Md5);
        }
    }
}

// The digest of Message fed in Pieces-byte updates, or when Pieces is 0 in
// three updates cut at Cut1 and Cut2.
template <class H>
std::string DigestFed(const std::string& Message, std::size_t Pieces, std::size_t Cut1 = 0,
                      std::size_t Cut2 = 0) {
    H hash;
    std::uint8_t out[H::GetHashSize() / 8];
    hash.Init();
    // Takes positions rather than lengths. From must not exceed To, since the unsigned difference
    // would wrap.
    const auto update = [&](std::size_t From, std::size_t To) {
        hash.Update(Message.data() + From, static_cast<std::uint32_t>(To - From));
    };
    // A caller that passes the message length as Pieces gets one whole update, except at length 0.
    // There Pieces is 0, so the other branch runs with both cuts at 0 and makes three empty
    // updates.
    if (Pieces != 0) {
        for (std::size_t at = 0; at < Message.size(); at += Pieces) {
            // The last piece is cut to what is left: 16 bytes in pieces of 7 are fed as 0 to 7, 7
            // to 14 and 14 to 16. An empty message gets no update at all.
            update(at, std::min(Message.size(), at + Pieces));
        }
    } else {
        update(0, Cut1);
        update(Cut1, Cut2);
        update(Cut2, Message.size());
    }
    hash.Final(out);
    return Hex(out, sizeof out);
}

// Every length from 0 to 4096 bytes of random data, whole and cut into three
// updates at random places, so whole blocks are compressed many per call,
// straight and after a partly filled buffer: each gives the digest of the
// message fed seven bytes at a time, which compresses one gathered block per
// call. For SHA-1 that reference is the portable tier's, and every tier is
// held to it.
TEST(HashTest, WholeBlocksAndEveryTierAgreeWithGatheredBlocks) {
    // The fixed seed gives the same data and cuts on every run, so a reported length and pair of
    // cuts can be reproduced.
    std::mt19937 random(7);
    std::string data(4096, '\0');
    for (auto& c : data) {
        c = static_cast<char>(random());
    }
    for (std::size_t length = 0; length <= data.size(); ++length) {
        const std::string message = data.substr(0, length);
        // The modulus is length + 1, so a cut may fall on either end of the message, giving an
        // empty first or last update, and length 0 does not divide by zero.
        std::size_t cut1 = random() % (length + 1), cut2 = random() % (length + 1);
        // DigestFed subtracts neighbouring cuts, so they must be in ascending order.
        if (cut1 > cut2) {
            std::swap(cut1, cut2);
        }
        SCOPED_TRACE("length " + std::to_string(length) + ", cut at " + std::to_string(cut1) +
                     " and " + std::to_string(cut2));
        const std::string md5 = DigestFed<TMd5>(message, 7);
        // ASSERT ends the test at the first mismatch; otherwise one broken code path could report
        // failures for thousands of lengths.
        ASSERT_EQ(DigestFed<TMd5>(message, length), md5) << "MD5 whole";
        ASSERT_EQ(DigestFed<TMd5>(message, 0, cut1, cut2), md5) << "MD5 in three updates";

        std::string sha1;
        {
            // The inner block ends this pin before the loop below sets its own, while the digest
            // outlives it in sha1.
            const testing_seam::TScopedSha1Tier pin(TSha1Tier::Portable);
            sha1 = DigestFed<TSha1>(message, 7);
        }
        for (const TSha1Tier tier : AvailableSha1Tiers()) {
            SCOPED_TRACE(std::string("SHA1 ") + Sha1TierName(tier));
            const testing_seam::TScopedSha1Tier pin(tier);
            ASSERT_EQ(DigestFed<TSha1>(message, length), sha1) << "whole";
            ASSERT_EQ(DigestFed<TSha1>(message, 0, cut1, cut2), sha1) << "in three updates";
        }
    }
}

// 2^32 bits and one byte more: the bit count carries into its high word.
// Expected digests of 536870913 zero bytes from coreutils.
TEST(HashTest, BitCountCarriesPastFourGigabits) {
    // 512 chunks of 2^20 bytes are 2^29 bytes, exactly 2^32 bits. The single byte added after the
    // loop brings the count to 2^32 + 8.
    const std::string chunk(1 << 20, '\0');
    TSha1 sha1;
    TMd5 md5;
    sha1.Init();
    md5.Init();
    for (int i = 0; i < 512; ++i) {
        sha1.UpdateStr(chunk);
        md5.UpdateStr(chunk);
    }
    // The empty literal still holds its terminating zero, so a length of 1 reads one valid zero
    // byte.
    sha1.Update("", 1);
    md5.Update("", 1);
    // The count has to be read before Final, which clears the state.
    EXPECT_EQ(testing_seam::HashBitCount(sha1), (std::uint64_t{1} << 32) + 8);
    // Sized for SHA-1 and used again for MD5, which fills the first 16 bytes; the second Hex call
    // therefore stops at 16.
    std::uint8_t digest[20];
    sha1.Final(digest);
    EXPECT_EQ(Hex(digest, 20), "3e1bb536d18494c32e66ef9f479d65bbe0d863de");
    md5.Final(digest);
    EXPECT_EQ(Hex(digest, 16), "ea3b62c6b93cb3625a1fd76777985f5a");
}

TEST(HashTest, BitCountOfOneUpdateAddsTheTopBitsAndTheCarry) {
    TSha1 hash;
    hash.Init();
    // 0xFFFFFFF8 is 2^32 - 8, so the 8 bits of one byte bring the low word to 0 and carry 1 into
    // the high word. Setting the count directly avoids feeding half a gigabyte. No digest is
    // taken, as the count no longer matches the data.
    testing_seam::SetHashBitCount(hash, 0xFFFFFFF8);
    hash.Update("x", 1);
    EXPECT_EQ(testing_seam::HashBitCount(hash), std::uint64_t{1} << 32);
}

// Walks one object through its life cycle, so the order of the steps matters: new, initialized,
// finished, restarted in mid-message, and burnt without Final.
template <class H> void CheckBurntState() {
    H hash;
    std::uint8_t digest[H::GetHashSize() / 8] = {};
    // Passes when the action raises EHash with exactly this text. An exception of another type is
    // not caught here and fails the test through the framework.
    const auto notInitialized = [](auto&& Action) {
        try {
            Action();
            ADD_FAILURE() << "no error raised";
        } catch (const EHash& e) {
            EXPECT_STREQ(e.what(), "Hash not initialized");
        }
    };
    // A new hash is burnt: every operation but Init raises, also for empty input.
    EXPECT_FALSE(hash.Initialized());
    notInitialized([&] { hash.Update("a", 1); });
    notInitialized([&] { hash.UpdateStr(""); });
    notInitialized([&] { hash.UpdateUnicodeStr(u""); });
    notInitialized([&] { hash.Final(digest); });

    hash.Init();
    hash.UpdateStr("");
    hash.UpdateStr("abc");
    EXPECT_TRUE(hash.Initialized());
    hash.Final(digest);
    // Final burns: all state is zero again and the hash refuses further input.
    EXPECT_FALSE(hash.Initialized());
    EXPECT_TRUE(testing_seam::HashStateIsZero(hash));
    notInitialized([&] { hash.UpdateStr("abc"); });
    // Holds the digest of "abc" from the Final that succeeded, so a refused Final that touched the
    // buffer would show up as a difference.
    const std::string before = Hex(digest, sizeof digest);
    notInitialized([&] { hash.Final(digest); });
    EXPECT_EQ(Hex(digest, sizeof digest), before) << "a refused Final wrote the digest";

    // Init in the middle of a message starts over.
    hash.Init();
    // These nine bytes do not fill a block and are still buffered at the next Init. Were they or
    // their bit count kept, the digest would differ from that of "abc" alone.
    hash.UpdateStr("discarded");
    hash.Init();
    hash.UpdateStr("abc");
    hash.Final(digest);
    EXPECT_EQ(Hex(digest, sizeof digest), DigestOf<H>("abc"));

    hash.Init();
    hash.UpdateStr("abc");
    // Burn is called with input still pending, so the buffered bytes must be wiped as well as the
    // chaining state.
    hash.Burn();
    EXPECT_TRUE(testing_seam::HashStateIsZero(hash));
}

TEST(HashTest, BurntStateRefusesInputAndFinalBurns) {
    {
        SCOPED_TRACE("SHA1");
        CheckBurntState<TSha1>();
    }
    {
        SCOPED_TRACE("MD5");
        CheckBurntState<TMd5>();
    }
}

TEST(HashTest, UnicodeStringsAreHashedAsUtf16LittleEndian) {
    TSha1 hash;
    std::uint8_t digest[20];
    hash.Init();
    hash.UpdateUnicodeStr(u"ab\u20AC");
    hash.Final(digest);
    // The euro sign U+20AC becomes the bytes AC 20, low byte first. The explicit length 6 is
    // needed because the literal contains zero bytes; without it the string would end after "a".
    EXPECT_EQ(Hex(digest, 20), DigestOf<TSha1>(std::string("a\0b\0\xAC\x20", 6)));
    // The same text in UTF-8 takes five bytes and must give another digest.
    EXPECT_NE(Hex(digest, 20), DigestOf<TSha1>("ab\xE2\x82\xAC"));
}

// A stream that records how much each read asked for and delivers at most
// Available bytes in all.
class TRecordingStream final : public TStream {
public:
    explicit TRecordingStream(std::size_t Available) : fAvailable(Available) {}
    std::size_t Read(void* Buffer, std::size_t Count) override {
        fRequests.push_back(Count);
        // The delivered count grows by no more than what is left, so the subtraction cannot wrap.
        // Once the stream is used up, reads return 0.
        const std::size_t n = std::min(Count, fAvailable - fDelivered);
        std::memset(Buffer, 'a', n);
        fDelivered += n;
        return n;
    }
    std::size_t Write(const void*, std::size_t) override { return 0; }
    const std::vector<std::size_t>& Requests() const { return fRequests; }

private:
    std::size_t fAvailable;
    std::size_t fDelivered = 0;
    std::vector<std::size_t> fRequests;
};

TEST(HashTest, UpdateStreamReadsFixedChunksAndHashesWhatArrives) {
    struct TCase {
        std::uint64_t Size;
        std::size_t Available;
        std::vector<std::size_t> Requests;
    };
    // Requests lists the sizes asked for, not those received. With 9000 bytes available the three
    // reads return 8192, 808 and 0, yet the last request is still 100, because the remaining size
    // falls by what was asked for.
    const TCase cases[] = {
        {2 * 8192 + 100, 1 << 20, {8192, 8192, 100}},
        {2 * 8192 + 100, 9000, {8192, 8192, 100}}, // a short stream: reads are not repeated
        {8192, 1 << 20, {8192}},
        {0, 1 << 20, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.Size) + ", available " +
                     std::to_string(c.Available));
        TRecordingStream stream(c.Available);
        TSha1 hash;
        std::uint8_t digest[20];
        hash.Init();
        hash.UpdateStream(stream, c.Size);
        hash.Final(digest);
        EXPECT_EQ(stream.Requests(), c.Requests);
        // Only delivered bytes count: the short stream must give the digest of 9000 bytes, not of
        // 16484.
        const auto hashed = std::min<std::uint64_t>(c.Size, c.Available);
        EXPECT_EQ(Hex(digest, 20), DigestOf<TSha1>(std::string(hashed, 'a')));
    }
}

TEST(HashTest, UpdateStreamOnABurntHashRaisesAfterItsFirstRead) {
    TRecordingStream stream(1 << 20);
    TMd5 hash;
    EXPECT_THROW(hash.UpdateStream(stream, 3 * 8192), EHash);
    // The size allows for three reads, so a single recorded request shows that the error came when
    // the first chunk was fed to the hash. With size 0 there is neither a read nor an update, and
    // even a burnt hash raises nothing.
    EXPECT_EQ(stream.Requests(), std::vector<std::size_t>{8192});
    TRecordingStream empty(0);
    EXPECT_NO_THROW(hash.UpdateStream(empty, 0));
    EXPECT_TRUE(empty.Requests().empty());
}

TEST(HashTest, ClassLevelValuesAndSelfTests) {
    EXPECT_EQ(TSha1::GetId(), 2);
    EXPECT_EQ(TSha1::GetAlgorithm(), u"SHA1");
    EXPECT_EQ(TSha1::GetHashSize(), 160);
    EXPECT_EQ(TMd5::GetId(), 16);
    EXPECT_EQ(TMd5::GetAlgorithm(), u"MD5");
    EXPECT_EQ(TMd5::GetHashSize(), 128);
    // The base class answers with neutral values, and its SelfTest fails. Its size of -1 is no
    // digest length, so the base cannot stand in for H in the templates above.
    EXPECT_EQ(THash::GetId(), -1);
    EXPECT_EQ(THash::GetAlgorithm(), u"");
    EXPECT_EQ(THash::GetHashSize(), -1);
    EXPECT_FALSE(THash::SelfTest());
    EXPECT_TRUE(TSha1::SelfTest());
    EXPECT_TRUE(TMd5::SelfTest());

    // Through a class reference, and through an instance held as its base.
    const THashClass hashClass = THashClass::Of<TMd5>();
    EXPECT_EQ(hashClass.GetId(), 16);
    EXPECT_EQ(hashClass.GetAlgorithm(), u"MD5");
    EXPECT_EQ(hashClass.GetHashSize(), 128);
    EXPECT_TRUE(hashClass.SelfTest());
    // Created without an owner, so the unique_ptr alone has to free it. The calls go through a
    // THash pointer and must still give the values of SHA-1.
    std::unique_ptr<THash> instance(THashClass::Of<TSha1>().Create(nullptr));
    EXPECT_EQ(instance->Id(), 2);
    EXPECT_EQ(instance->Algorithm(), u"SHA1");
    EXPECT_EQ(instance->HashSize(), 160);
}

TEST(HashTest, AnOwnerDestroysTheComponentsItOwns) {
    auto owner = std::make_unique<TSha1>();
    // A raw pointer is enough here, since the owner frees whatever is still on its list when it is
    // destroyed.
    THash* owned = THashClass::Of<TMd5>().Create(owner.get());
    owned->Init();
    EXPECT_EQ(owner->ComponentCount(), 1u);
    delete owned; // freeing it early takes it off its owner's list
    EXPECT_EQ(owner->ComponentCount(), 0u);
    THashClass::Of<TMd5>().Create(owner.get())->Init();
    owner.reset(); // and the owner frees what is left; LeakSanitizer would object otherwise
}

} // namespace
} // namespace vortelle
