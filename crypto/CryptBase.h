#pragma once

// Common frame of the cipher and hash components: the error classes, the
// component base, the abstract cipher and hash, and the chaining modes.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace vortelle {

class TStream;
class TMemoryStream;

// Bytes of any value, NUL included: file contents, pass phrases, keys, digests.
using ByteString = std::string;
// UTF-16 text: everything the user sees.
using Text = std::u16string;

// Base of every error of the system; what() is the message as shown to users.
class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : fMessage(std::move(Message)) {}
    const char* what() const noexcept override { return fMessage.c_str(); }
    const std::string& Message() const noexcept { return fMessage; }

private:
    std::string fMessage;
};

class ECipher : public Exception {
public:
    using Exception::Exception;
};

class EBlockCipher : public ECipher {
public:
    using ECipher::ECipher;
};

class EHash : public Exception {
public:
    using Exception::Exception;
};

// Component base: a component may be created with an owner, which then
// destroys it together with itself. Components are heap objects.
class TComponent {
public:
    explicit TComponent(TComponent* AOwner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return fOwner; }
    std::size_t ComponentCount() const noexcept { return fComponents.size(); }

private:
    TComponent* fOwner;
    std::vector<TComponent*> fComponents;
};

// Abstract hash component. A new hash is burnt (all state zero); Init starts a
// message, Update adds to it, Final writes the digest and burns.
class THash : public TComponent {
public:
    ~THash() override = default;

    // Class-level values; each algorithm hides these with its own.
    static constexpr std::int32_t GetId() { return -1; }
    static Text GetAlgorithm() { return {}; }
    static constexpr std::int32_t GetHashSize() { return -1; }
    static constexpr bool SelfTest() { return false; }

    // The same values for the most-derived class of this instance.
    virtual std::int32_t Id() const { return GetId(); }
    virtual Text Algorithm() const { return GetAlgorithm(); }
    virtual std::int32_t HashSize() const { return GetHashSize(); }

    virtual void Init() {}
    // Writes HashSize()/8 bytes to Digest and burns. Throws EHash when not initialised.
    virtual void Final(void* /*Digest*/) {}
    virtual void Burn() {}
    // Throws EHash ("Hash not initialized") when not initialised, also for Size 0.
    virtual void Update(const void* /*Buffer*/, std::uint32_t /*Size*/) {}

    // Hashes up to Size bytes read from Stream in 8192-byte chunks; the number
    // of reads is fixed by Size, a short read is not repeated.
    void UpdateStream(TStream& Stream, std::uint64_t Size);
    // Hashes the bytes of Str.
    void UpdateStr(const ByteString& Str);
    // Hashes Str as UTF-16 code units in little-endian byte order.
    void UpdateUnicodeStr(const Text& Str);

    bool Initialized() const noexcept { return fInitialized; }

protected:
    explicit THash(TComponent* AOwner) : TComponent(AOwner) {}
    bool fInitialized = false;
};

// Names a hash class: answers its class-level values and creates instances.
class THashClass {
public:
    template <class T> static THashClass Of() noexcept {
        return THashClass(&T::GetId, &T::GetAlgorithm, &T::GetHashSize, &T::SelfTest,
                          [](TComponent* AOwner) -> THash* { return new T(AOwner); });
    }

    std::int32_t GetId() const { return fGetId(); }
    Text GetAlgorithm() const { return fGetAlgorithm(); }
    std::int32_t GetHashSize() const { return fGetHashSize(); }
    bool SelfTest() const { return fSelfTest(); }
    // A new instance owned by AOwner, or by the caller when AOwner is null.
    THash* Create(TComponent* AOwner) const { return fCreate(AOwner); }

    bool operator==(const THashClass& Other) const noexcept { return fCreate == Other.fCreate; }

private:
    THashClass(std::int32_t (*AGetId)(), Text (*AGetAlgorithm)(), std::int32_t (*AGetHashSize)(),
               bool (*ASelfTest)(), THash* (*ACreate)(TComponent*))
        : fGetId(AGetId), fGetAlgorithm(AGetAlgorithm), fGetHashSize(AGetHashSize),
          fSelfTest(ASelfTest), fCreate(ACreate) {}

    std::int32_t (*fGetId)();
    Text (*fGetAlgorithm)();
    std::int32_t (*fGetHashSize)();
    bool (*fSelfTest)();
    THash* (*fCreate)(TComponent*);
};

// Chaining modes of the block ciphers; a new cipher uses cmCBC.
enum class TCipherMode : std::uint8_t {
    cmCBC = 0,
    cmCFB8bit = 1,
    cmCFBblock = 2,
    cmOFB = 3,
    cmCTR = 4
};

// Abstract cipher component.
//
// Burning must always run the most-derived class's Burn, also on creation and
// destruction. C++ does not dispatch to an override from a base constructor or
// destructor, so every concrete (final) cipher calls BurnAsCreated() in its
// constructor and BurnAsDestroyed() in its destructor, where its own Burn is
// the one that runs.
class TCipher : public TComponent {
public:
    ~TCipher() override = default;

    static constexpr std::int32_t GetId() { return -1; }
    static Text GetAlgorithm() { return {}; }
    static constexpr std::int32_t GetMaxKeySize() { return -1; }
    static constexpr bool SelfTest() { return false; }

    virtual std::int32_t Id() const { return GetId(); }
    virtual Text Algorithm() const { return GetAlgorithm(); }
    virtual std::int32_t MaxKeySize() const { return GetMaxKeySize(); }

    // Burns any earlier key, then checks Size (in bits): it must be a non-zero
    // multiple of 4 no greater than MaxKeySize(), else ECipher "Invalid key size"
    // is thrown and the cipher stays burnt. InitVector may be null.
    virtual void Init(const void* Key, std::uint32_t Size, const void* InitVector);
    // Forgets the key and the vectors. Never throws, may be repeated.
    virtual void Burn();
    virtual void Reset() {}
    virtual void Encrypt(const void* /*Indata*/, void* /*Outdata*/, std::uint32_t /*Size*/) {}
    virtual void Decrypt(const void* /*Indata*/, void* /*Outdata*/, std::uint32_t /*Size*/) {}
    // Encrypt then Base64-encode; Base64-decode then decrypt.
    virtual ByteString EncryptString(const ByteString& Str);
    virtual ByteString DecryptString(const ByteString& Str);
    // As above, on the UTF-16 little-endian bytes of the text.
    virtual Text EncryptUnicodeString(const Text& Str);
    virtual Text DecryptUnicodeString(const Text& Str);

    // Initialises with the digest of Key under a fresh HashType instance, using
    // min(hash size, MaxKeySize()) bits and no vector. Any error inside becomes
    // ECipher "Unable to allocate sufficient memory for hash digest".
    void InitStr(const ByteString& Key, const THashClass& HashType);
    void InitUnicodeStr(const Text& Key, const THashClass& HashType);

    // Reads Size bytes from InStream in chunks of at most 8 MiB, passes each
    // through Encrypt or Decrypt and writes it to OutStream. Returns the count.
    std::uint64_t EncryptStream(TStream& InStream, TStream& OutStream, std::uint64_t Size);
    std::uint64_t DecryptStream(TStream& InStream, TStream& OutStream, std::uint64_t Size);
    // Encrypts or decrypts in place the first min(Size, 16384, stream size)
    // bytes of a memory stream and returns the count used.
    std::uint32_t PartialEncryptStream(TMemoryStream& AStream, std::uint32_t Size);
    std::uint32_t PartialDecryptStream(TMemoryStream& AStream, std::uint32_t Size);

    bool Initialized() const noexcept { return fInitialized; }

protected:
    explicit TCipher(TComponent* AOwner) : TComponent(AOwner) {}

    // For the constructor and destructor of every concrete cipher.
    void BurnAsCreated() { Burn(); }
    void BurnAsDestroyed() noexcept;

    bool fInitialized = false;

private:
    void InitFromDigest(const void* Key, std::size_t Size, const THashClass& HashType);
};

// Abstract block cipher: chaining-mode selection and the block operations.
class TBlockCipher : public TCipher {
public:
    static constexpr std::int32_t GetBlockSize() { return -1; }
    virtual std::int32_t BlockSize() const { return GetBlockSize(); }

    TCipherMode CipherMode() const noexcept { return fCipherMode; }
    void SetCipherMode(TCipherMode Value) noexcept { fCipherMode = Value; }

    // Run the mode operation that CipherMode() names; a value above cmCTR does nothing.
    void Encrypt(const void* Indata, void* Outdata, std::uint32_t Size) override;
    void Decrypt(const void* Indata, void* Outdata, std::uint32_t Size) override;
    // The string conveniences use 8-bit CFB whatever CipherMode() holds.
    ByteString EncryptString(const ByteString& Str) override;
    ByteString DecryptString(const ByteString& Str) override;
    Text EncryptUnicodeString(const Text& Str) override;
    Text DecryptUnicodeString(const Text& Str) override;

    virtual void SetIV(const void* /*Value*/) {}
    virtual void GetIV(void* /*Value*/) {}
    virtual void EncryptECB(const void* /*Indata*/, void* /*Outdata*/) {}
    virtual void DecryptECB(const void* /*Indata*/, void* /*Outdata*/) {}
    virtual void EncryptCBC(const void* /*Indata*/, void* /*Outdata*/, std::uint32_t /*Size*/) {}
    virtual void DecryptCBC(const void* /*Indata*/, void* /*Outdata*/, std::uint32_t /*Size*/) {}
    virtual void EncryptCFB8bit(const void* /*Indata*/, void* /*Outdata*/, std::uint32_t /*Size*/) {
    }
    virtual void DecryptCFB8bit(const void* /*Indata*/, void* /*Outdata*/, std::uint32_t /*Size*/) {
    }
    virtual void EncryptCFBblock(const void* /*Indata*/, void* /*Outdata*/,
                                 std::uint32_t /*Size*/) {}
    virtual void DecryptCFBblock(const void* /*Indata*/, void* /*Outdata*/,
                                 std::uint32_t /*Size*/) {}
    virtual void EncryptOFB(const void* /*Indata*/, void* /*Outdata*/, std::uint32_t /*Size*/) {}
    virtual void DecryptOFB(const void* /*Indata*/, void* /*Outdata*/, std::uint32_t /*Size*/) {}
    virtual void EncryptCTR(const void* /*Indata*/, void* /*Outdata*/, std::uint32_t /*Size*/) {}
    virtual void DecryptCTR(const void* /*Indata*/, void* /*Outdata*/, std::uint32_t /*Size*/) {}

protected:
    explicit TBlockCipher(TComponent* AOwner) : TCipher(AOwner) {}
    // The concrete algorithm's key setup; called by Init after the size check.
    virtual void ExpandKey(const void* /*Key*/, std::uint32_t /*Size*/) {}

    TCipherMode fCipherMode = TCipherMode::cmCBC;
};

// Standard Base64 (RFC 4648 alphabet, "=" padding). Decoding skips characters
// outside the alphabet and stops at the first "=".
ByteString Base64Encode(const ByteString& Data);
ByteString Base64Decode(const ByteString& Data);

namespace testing_seam {
// Called by a concrete cipher's destructor after it has burnt itself, while
// the object is still whole, so tests can see what destruction left behind.
using TCipherDestroyHook = void (*)(const TCipher&);
void SetCipherDestroyHook(TCipherDestroyHook Hook) noexcept;
} // namespace testing_seam

} // namespace vortelle
